// Replays between the builds, through the page that web/build writes and the desktop binary: a
// run recorded in the browser (with the page's own frame times) replays on the desktop to the
// same end, one recorded on the desktop replays in the browser to the very same dumps, and a
// link to the page with #run=CODE opens straight into that replay, whose share button gives the
// link again and which leaves nothing saved behind.
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first; the
// desktop binary is $FLIPWALL_BIN, or build/flipwall.
import {test} from "node:test";
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {join} from "node:path";
import {firstPage, inScene, root, savedEntry, servedToABrowser, status, wait, watchConsole} from "./browser.mjs";

const desktopBinary = () => process.env.FLIPWALL_BIN || join(root, "build", "flipwall");
const start = ["--seed", "7", "--date", "2026-12-23T10:00:00", "--lang", "English", "--set", "first=1"];
const dumps = ["--dump-store", "--dump-scene", "--dump-world"];

function desktop(flags) {
  return execFileSync(desktopBinary(), ["--headless", "--store", ":memory:", ...flags],
                      {stdio: ["ignore", "pipe", "ignore"]}).toString().trim().split("\n");
}

// The page's game with runner flags from its address, until it has printed `count` lines.
async function pageLines(browser, url, flags, count) {
  const page = await firstPage(browser);
  const seen = watchConsole(page);
  const lines = [];
  const printed = new Promise((resolve) => {
    page.on("console", (m) => {
      if (m.type() === "log" && lines.push(m.text()) === count) resolve();
    });
  });
  await page.goto(`${url}?${flags.map((f) => "flag=" + encodeURIComponent(f)).join("&")}`);
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the page printed ${lines.length} of ${count} lines`)), 90000);
  });
  await Promise.race([printed, late]).finally(() => clearTimeout(timer));
  assert.deepEqual([...seen.errors, ...seen.warnings], []);
  return lines;
}

// What is the run's own: every object but the kept ones (the ad channel counts time across
// scenes; the music follows the real time since the start), the world but its music.
function runOf([store, scene, world]) {
  const w = JSON.parse(world);
  delete w.music;
  return {store: JSON.parse(store), scene: JSON.parse(scene).filter((o) => o.name !== "ADS" && o.name !== "_MUSIC"),
          world: w};
}

test("a run recorded in the browser replays on the desktop, and one recorded on the desktop in the browser",
     async (t) => {
  const {url, browser} = await servedToABrowser(t, {viewport: {width: 450, height: 800}, deviceScaleFactor: 1});
  // The browser's own frame times (no --dt): an easy run from the menu, its first seconds with
  // the hero untouched (the page has no bot: that driver is the desktop program's).
  const played = await pageLines(browser, url, [...start, "--press", "play@60", "--press", "easy@160",
                                                "--frames", "480", "--record", "-", ...dumps], 4);
  const code = played[0];
  assert.match(code, /^[A-Za-z0-9_-]+$/);
  const there = runOf(played.slice(1));
  const here = runOf(desktop([...start, "--replay", code, ...dumps]));
  assert.deepEqual(here.scene, there.scene, "the run's scene");
  assert.deepEqual(here.world, there.world, "the world");
  for (const [key, value] of Object.entries(here.store))
    assert.deepEqual(value, there.store[key], `the store's ${key}`);
  assert.equal(there.world.scene, "1", "a run was played");

  // The same code played in the browser: the very same dumps as on the desktop.
  const replayedHere = desktop([...start, "--replay", code, ...dumps]);
  const replayedThere = await pageLines(browser, url, [...start, "--replay", code, ...dumps], 3);
  assert.deepEqual(replayedThere, replayedHere);

  // Recorded on the desktop, replayed in the browser.
  const recorded = desktop([...start, "--scene", "timelaps", "--set", "lvl_type=3", "--set", "lvl_cur=500",
                            "--autoplay", "--frames", "900", "--record", "-"]);
  const fromDesktop = recorded[0];
  const desktopEnd = desktop([...start, "--replay", fromDesktop, ...dumps]);
  assert.deepEqual(await pageLines(browser, url, [...start, "--replay", fromDesktop, ...dumps], 3), desktopEnd);
});

test("a #run= link opens straight into its replay, shares its link and saves nothing", async (t) => {
  const recorded = desktop([...start, "--scene", "1", "--set", "lvl_type=1", "--autoplay", "--frames", "600",
                            "--record", "-"]);
  const code = recorded[0];
  const {url, browser} = await servedToABrowser(t);
  const page = await firstPage(browser);
  const seen = watchConsole(page);
  await page.goto(`${url}?share=plain#run=${code}`);
  await inScene(page, "1");
  assert.equal((await status(page)).replaying, true);
  assert.equal(new URL(page.url()).hash, "", "the address keeps no replay");

  // The share button, under the badge (the engine's screen pixels 225, 159), in CSS pixels.
  const s = await status(page);
  const [ax, ay, aw] = s.area;  // the game's area in canvas pixels
  const dpr = s.canvas[2];
  const box = await page.locator("#game").boundingBox();
  await page.touchscreen.tap(box.x + (ax + 225 * aw / 450) / dpr, box.y + (ay + 159 * aw / 450) / dpr);
  await page.waitForFunction(() => window.flipwall.shared().length === 1, null, wait);
  assert.deepEqual(await page.evaluate(() => window.flipwall.shared()),
                   [{link: `${url}#run=${code}`, how: "clipboard"}]);

  await page.waitForFunction(() => window.flipwall.status().scene === "menu", null, {...wait, timeout: 60000});
  assert.equal((await status(page)).replaying, false);
  const saved = await savedEntry(page);
  assert.equal(saved.Jumps, undefined, `the replay's leaps are not the player's: ${JSON.stringify(saved)}`);
  assert.equal(saved.gold, undefined);
  assert.deepEqual([...seen.errors, ...seen.warnings], []);
});
