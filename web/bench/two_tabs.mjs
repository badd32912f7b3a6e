// How often two tabs of the game keep both of two actions made at the same moment: Debian's
// headless Chromium over the page that web/build writes. Each pair starts afresh: a saved entry
// with coins and records enough for every hero, two new tabs of the game, and then each tab
// presses its button in its next frame (window.flipwall.press), before either has seen the
// other's write: hero 2 in the first tab's shop, and hero 3 in the second's (--second 3) or the
// daily gift on its menu (--second daily_bonus). A pair counts as kept when, a second and a half
// later, the entry holds both actions and the coins both changed.
//
//   (cd web/tests && npm ci)   once, for playwright-core
//   node web/bench/two_tabs.mjs [--pairs 20] [--second 3|daily_bonus] [--no-locks]
//
// --no-locks takes the page's Web Locks away (as a page outside a secure context has none).
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first.
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {serve} from "../server.mjs";
import {firstPage, framesPass, inScene, launch, pageDir, tapObject} from "../tests/browser.mjs";

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const pairs = Number(arg("--pairs", "20"));
const second = arg("--second", "3");
const noLocks = process.argv.includes("--no-locks");
if (!(pairs > 0) || !["3", "daily_bonus"].includes(second)) {
  console.error("usage: node web/bench/two_tabs.mjs [--pairs N] [--second 3|daily_bonus] [--no-locks]");
  process.exit(2);
}
const kBefore = {gold: 10000, first: 1, lvl_e: 200, hard: 50, timer: 50};
const kGoldAfter = 10000 - 100 + (second === "3" ? -250 : 50);

const server = await serve(pageDir());
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), "flipwall-two-tabs-"));
const browser = await launch(profile);
try {
  if (noLocks) await browser.addInitScript(() => Object.defineProperty(navigator, "locks", {value: undefined}));
  // A page of the site that is not the game: it sets the saved entry while no game runs.
  const keeper = await firstPage(browser);
  await keeper.goto(url + "no-such-page");
  const entry = async () => JSON.parse(await keeper.evaluate(() => localStorage.getItem("flipwall.store")));
  let kept = 0;
  for (let i = 0; i < pairs; ++i) {
    await keeper.evaluate((s) => localStorage.setItem("flipwall.store", JSON.stringify(s)), kBefore);
    const tabs = [await browser.newPage(), await browser.newPage()];
    await Promise.all(tabs.map((t) => t.goto(url)));
    for (const t of tabs) await inScene(t, "menu");
    await tapObject(tabs[0], "shop");
    if (second === "3") await tapObject(tabs[1], "shop");
    for (const t of tabs) await framesPass(t, 60);
    await Promise.all([tabs[0].evaluate(() => window.flipwall.press("2")),
                       tabs[1].evaluate((n) => window.flipwall.press(n), second)]);
    await new Promise((r) => setTimeout(r, 1500));
    const e = await entry();
    const both = e["2"] === 1 && (second === "3" ? e["3"] === 1 : typeof e.Gift === "string");
    if (both && e.gold === kGoldAfter) {
      ++kept;
    } else {
      console.log(`pair ${i + 1}: hero 2 ${e["2"] === 1 ? "owned" : "lost"}, ${second === "3" ? "hero 3 " + (e["3"] === 1 ? "owned" : "lost") : "gift " + (e.Gift ? "claimed" : "lost")}, ${e.gold} coins (${kGoldAfter} if both)`);
    }
    for (const t of tabs) await t.close();
  }
  console.log(`${kept} of ${pairs} pairs kept both actions (${second === "3" ? "two purchases" : "a purchase and the gift"}, ${noLocks ? "without" : "with"} Web Locks)`);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, {recursive: true, force: true});
}
