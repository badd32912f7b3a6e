// The phone's Back as the browser's own Back button gives it, which skips the history entries
// a page added without a user activation (Playwright's goBack does not skip them, and its
// evaluate counts as an activation): a windowed Chromium on its own Xvfb display, the Back key
// and the player's touch pressed through the X server by xdotool, and the page looked at over
// the DevTools protocol without a gesture.
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first.
import {test} from "node:test";
import assert from "node:assert/strict";
import {execFileSync, spawn} from "node:child_process";
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {chromium} from "playwright-core";
import {serve} from "../server.mjs";
import {chromiumOnPath, pageDir} from "./browser.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// An X server of its own; resolves to its display (":N") once it listens.
function startXvfb(t) {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x1000x24", "-nolisten", "tcp"],
                  {stdio: ["ignore", "ignore", "ignore", "pipe"]});
  t.after(() => x.kill());
  return new Promise((resolve, reject) => {
    let text = "";
    x.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    x.on("error", reject);
    x.on("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

test("the browser's Back: after the player's first touch, Backs in a row never leave the page", async (t) => {
  const display = await startXvfb(t);
  const server = await serve(pageDir());
  const profile = mkdtempSync(join(tmpdir(), "flipwall-back-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumOnPath(),
    headless: false,
    chromiumSandbox: process.getuid() !== 0,
    env: {...process.env, DISPLAY: display},
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--window-position=0,0",
           "--window-size=420,900"],
    viewport: null,
  });
  t.after(async () => {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
  });
  const xdotool = (...args) => execFileSync("xdotool", args, {env: {...process.env, DISPLAY: display}});
  const page = browser.pages()[0] || (await browser.newPage());
  const cdp = await browser.newCDPSession(page);
  const peek = async (expression) =>
    (await cdp.send("Runtime.evaluate", {expression, userGesture: false, returnByValue: true})).result.value;
  const until = async (expression, what) => {
    for (let waited = 0; waited < 30000; waited += 100) {
      if (await peek(expression).catch(() => false)) return;
      await sleep(100);
    }
    throw new Error(`waited 30 s for ${what}`);
  };
  const world = () => peek("JSON.stringify(window.flipwall.dump('world'))").then(JSON.parse);
  const pageUrl = `http://127.0.0.1:${server.address().port}/`;

  // The page the player came from, then the game.
  await page.goto(pageUrl + "icon-192.png");
  await page.goto(pageUrl);
  await until("!!(window.flipwall && window.flipwall.status())", "the game to start");
  // The pointer rests on the page, where the X server sends the keys; one click is the
  // player's first touch (on the menu's Play button).
  xdotool("mousemove", "210", "500", "click", "1");
  await until("navigator.userActivation.hasBeenActive", "the click to reach the page");
  const touchedAt = Date.now();
  await until("window.flipwall.press('easy')", "the mode panel");
  await until("window.flipwall.dump('scene').some((o) => o.name === 'hero' && o.active)", "the run");
  // A touch's activation lasts a few seconds: the Backs come after it has gone.
  await sleep(Math.max(0, touchedAt + 6000 - Date.now()));
  assert.equal(await peek("navigator.userActivation.isActive"), false);

  const back = async (expectation, what) => {
    xdotool("mousemove", "210", "500", "key", "alt+Left");
    await until(`location.href === ${JSON.stringify(pageUrl)} && (${expectation})`, what).catch(() => {});
    assert.equal(page.url(), pageUrl, `${what}: the page is still the game`);
    assert.ok(await peek(expectation), what);
  };
  await back("window.flipwall.dump('world').time_scale === 0", "Back in a run pauses it");
  assert.equal((await world()).scene, "1");
  await back("window.flipwall.status().scene === 'menu'", "Back while paused leaves for the menu");
  await sleep(1500);
  await back("window.flipwall.status().scene === 'menu'", "Back on the main panel does nothing");
});
