// Replays between the builds, through the page that web/build writes and the desktop binary: a
// run recorded in the browser (with the page's own frame times and touches, after a death and
// its reload) replays on the desktop to the same end, the run that died replays on both to the
// very same dumps, one recorded on the desktop replays in the browser to the very same dumps, and
// a link to the page with #run=CODE opens straight into that replay, whose share button gives
// the link again and which leaves nothing saved behind.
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
// An easy level on which a hero left alone dies within seconds.
const deadly = ["--scene", "1", "--set", "lvl_type=1", "--set", "lvl_cur=4"];

function desktop(flags) {
  return execFileSync(desktopBinary(), ["--headless", "--store", ":memory:", ...flags],
                      {stdio: ["ignore", "pipe", "ignore"]}).toString().trim().split("\n");
}

// The page's game with runner flags from its address: the page, and its first `count` printed
// lines once it has printed them.
async function pageGame(browser, url, flags, count) {
  const page = await firstPage(browser);
  const seen = watchConsole(page);
  const lines = [];
  const printed = new Promise((resolve) => {
    page.on("console", (m) => {
      if (m.type() === "log" && lines.push(m.text()) === count) resolve();
    });
  });
  await page.goto(`${url}?${flags.map((f) => "flag=" + encodeURIComponent(f)).join("&")}`);
  const done = (async () => {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the page printed ${lines.length} of ${count} lines`)), 90000);
    });
    await Promise.race([printed, late]).finally(() => clearTimeout(timer));
    assert.deepEqual([...seen.errors, ...seen.warnings], []);
    return lines.slice(0, count);
  })();
  done.catch(() => {});  // awaited by the caller; not an unhandled rejection meanwhile
  return {page, lines: done};
}

const pageLines = async (browser, url, flags, count) => (await pageGame(browser, url, flags, count)).lines;

// A finger's tap on the game at a pixel of its 450 × 800 screen; false once the game has ended.
async function touch(page, x, y) {
  const s = await status(page);
  if (!s) return false;
  const [ax, ay, aw] = s.area;  // the game's area in canvas pixels
  const dpr = s.canvas[2];
  const box = await page.locator("#game").boundingBox();
  await page.touchscreen.tap(box.x + (ax + x * aw / 450) / dpr, box.y + (ay + y * aw / 450) / dpr);
  return true;
}

// What is the run's own: every object but the kept ones (the ad channel counts time across
// scenes; the music follows the real time since the start) and the ghost (drawn from the
// player's best run, which a replay does not race), the world but its music.
function runOf([store, scene, world]) {
  const w = JSON.parse(world);
  delete w.music;
  const theRuns = (o) => o.name !== "ADS" && o.name !== "_MUSIC" && o.name !== "ghost";
  return {store: JSON.parse(store), scene: JSON.parse(scene).filter(theRuns), world: w};
}

test("a run after a death, with the page's touches, replays on the desktop; the builds replay each other's runs alike",
     async (t) => {
  const {url, browser} = await servedToABrowser(t, {viewport: {width: 390, height: 700}, deviceScaleFactor: 2});
  // The browser's own frame times (no --dt): the hero is left alone until it dies; once the
  // level is loaded again the player touches the screen, left and right, until the game ends.
  const live = await pageGame(browser, url, [...start, ...deadly, "--frames", "900", "--record", "-", ...dumps], 4);
  const {page} = live;
  // (The status is null until the game has started.)
  await page.waitForFunction(() => {
    const s = window.flipwall && window.flipwall.status();
    return Boolean(s && s.store.Death >= 1 && window.flipwall.pointOf("hero") === null);
  }, null, wait);
  await page.waitForFunction(() => window.flipwall.pointOf("hero") !== null, null, wait);
  const kept = await page.evaluate(() => window.flipwall.replays());
  for (let i = 0; await touch(page, i % 2 ? 330 : 120, 600); ++i) await page.waitForTimeout(300);
  const played = await live.lines;
  const code = played[0];
  assert.match(code, /^[A-Za-z0-9_-]+$/);
  const there = runOf(played.slice(1));
  assert.ok(there.store.Death >= 1, "the hero died before the run recorded");
  assert.ok(there.store.Jumps >= 1, "the touches made the hero leap");
  const here = runOf(desktop([...start, "--replay", code, ...dumps]));
  assert.deepEqual(here.scene, there.scene, "the run's scene");
  assert.deepEqual(here.world, there.world, "the world");
  for (const [key, value] of Object.entries(here.store))
    assert.deepEqual(value, there.store[key], `the store's ${key}`);

  // The run that died, as the game kept it, and the one recorded at the end: the death, its
  // overlay, the shake and the reload, and the touches after them, replay to the very same
  // dumps on the desktop and here.
  const died = Object.keys(kept).filter((k) => k.startsWith("last "));
  assert.equal(died.length, 1, `the game kept the run that died: ${Object.keys(kept)}`);
  const runs = [kept[died[0]], code];
  for (const [i, run] of runs.entries()) {
    const end = desktop([...start, "--replay", run, ...dumps]);
    if (i === 0) assert.equal(JSON.parse(end[0]).Death, 1, "the first run is the one that died");
    assert.deepEqual(await pageLines(browser, url, [...start, "--replay", run, ...dumps], 3), end, `run ${i + 1}`);
  }

  // Recorded on the desktop, replayed in the browser: the bot's timer run, and a level ended
  // while its death's overlay is up.
  for (const recording of [["--scene", "timelaps", "--set", "lvl_type=3", "--set", "lvl_cur=500", "--autoplay",
                            "--frames", "900"],
                           [...deadly, "--frames", "300"]]) {
    const [fromDesktop, store] = desktop([...start, ...recording, "--record", "-", "--dump-store"]);
    if (recording.includes("lvl_cur=4")) assert.equal(JSON.parse(store).Death, 1, "the recording ends after a death");
    const desktopEnd = desktop([...start, "--replay", fromDesktop, ...dumps]);
    assert.deepEqual(await pageLines(browser, url, [...start, "--replay", fromDesktop, ...dumps], 3), desktopEnd,
                     recording.join(" "));
  }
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

  // The share button, under the badge.
  await touch(page, 225, 159);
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
