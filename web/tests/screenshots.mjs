// The screenshots in docs/: the browser build on a phone (with the safe-area insets of a phone
// with a notch), a small phone, a tablet and a phone held sideways, each in a run (and the
// phone in the menu too), taken by Debian's headless Chromium over the page web/build writes.
//
//   (cd web/tests && npm ci)   once, for playwright-core
//   node web/tests/screenshots.mjs
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first.
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {serve} from "../server.mjs";
import {firstPage, launch, pageDir, root, wait} from "./browser.mjs";

const screens = [
  {name: "phone", width: 390, height: 844, dpr: 2, insets: {top: 47, bottom: 34, left: 0, right: 0}, menu: true},
  {name: "small-phone", width: 360, height: 640, dpr: 2, insets: {top: 24, bottom: 0, left: 0, right: 0}},
  {name: "tablet", width: 768, height: 1024, dpr: 2, insets: {top: 24, bottom: 20, left: 0, right: 0}},
  {name: "landscape", width: 844, height: 390, dpr: 2, insets: {top: 0, bottom: 21, left: 47, right: 47}},
];

const server = await serve(pageDir());
const url = `http://127.0.0.1:${server.address().port}/`;
try {
  for (const s of screens) {
    const profile = mkdtempSync(join(tmpdir(), "flipwall-shots-"));
    const browser = await launch(profile, {viewport: {width: s.width, height: s.height}, deviceScaleFactor: s.dpr});
    try {
      const page = await firstPage(browser);
      const cdp = await browser.newCDPSession(page);
      await cdp.send("Emulation.setSafeAreaInsetsOverride", {insets: s.insets});
      await page.addInitScript(() => localStorage.setItem("flipwall.store", JSON.stringify({first: 1})));
      await page.goto(url);
      await page.waitForFunction(() => window.flipwall && window.flipwall.press("play"), null, wait);
      await page.waitForTimeout(600);
      if (s.menu) {
        await page.evaluate(() => window.flipwall.press("back_menu"));
        await page.waitForTimeout(1500);
        await page.screenshot({path: join(root, "docs", `${s.name}-menu.png`)});
        await page.waitForFunction(() => window.flipwall.press("play"), null, wait);
        await page.waitForTimeout(600);
      }
      await page.waitForFunction(() => window.flipwall.press("easy"), null, wait);
      await page.waitForFunction(() => window.flipwall.status().scene === "1", null, wait);
      // A few leaps into the run.
      for (let k = 0; k < 6; ++k) {
        await page.touchscreen.tap(s.width / 2, s.height / 2);
        await page.waitForTimeout(350);
      }
      await page.screenshot({path: join(root, "docs", `${s.name}-run.png`)});
      console.log(`docs/${s.name}-run.png` + (s.menu ? `, docs/${s.name}-menu.png` : ""));
    } finally {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    }
  }
} finally {
  server.close();
}
