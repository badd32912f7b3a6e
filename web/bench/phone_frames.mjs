// How the browser build keeps time on a mid-range phone, beside the least a page can cost:
// Debian's headless Chromium with a phone's screen and touch and its CPU slowed four times
// (Emulation.setCPUThrottlingRate), over the page that web/build writes and over the floor page
// (web/bench/floor.html: a canvas at the screen's pixel density showing one unchanging frame).
// For each it measures the time to the first drawn frame, then over the menu and over a run
// (tapped every 0.4 s so that the hero leaps, dies now and then and the run reloads) the gaps
// between animation frames and the main thread's task time per frame (the DevTools protocol's
// Performance.getMetrics TaskDuration over the frames counted), and prints them with the game's
// figures as ratios to the floor page's of the same run. The goals: the menu's task time within
// 1.5 x the floor's and the run's within 1.3 x, the first drawn frame within 3 x, and 60
// frames a second (median gap at most 17 ms).
//
//   (cd web/tests && npm ci)   once, for playwright-core
//   node web/bench/phone_frames.mjs [--throttle 4] [--seconds 10] [--runs 3]
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first. Each page
// of each run gets a fresh browser profile (a first visit: nothing cached).
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {dirname, join} from "node:path";
import {fileURLToPath} from "node:url";
import {serve} from "../server.mjs";
import {firstPage, launch, pageDir, phone} from "../tests/browser.mjs";

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  const v = i >= 0 ? Number(process.argv[i + 1]) : fallback;
  if (!Number.isFinite(v) || v <= 0) {
    console.error(`phone_frames: ${name} needs a positive number`);
    process.exit(2);
  }
  return v;
}
const throttle = option("--throttle", 4);
const seconds = option("--seconds", 10);
const runs = option("--runs", 3);

// Before the page's own scripts: every animation frame's time, and when the first drawn frame
// came (milliseconds since the navigation began): the game's first frame on its canvas, or the
// floor page's picture.
function recordFrames() {
  const times = [];
  let first = null;
  const request = window.requestAnimationFrame.bind(window);
  const drawn = () => {
    if (window.floorDrawn) return true;
    const s = window.flipwall && window.flipwall.status();
    return Boolean(s && s.drawn > 0);
  };
  window.requestAnimationFrame = (callback) => request((now) => {
    callback(now);
    times.push(now);
    if (first === null && drawn()) first = performance.now();
  });
  window.__frames = {times, first: () => first};
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Over `ms` (doing `during` meanwhile): the gaps between animation frames, sorted, and the main
// thread's task time per frame in milliseconds.
async function measure(page, cdp, ms, during = async () => {}) {
  const taskSeconds = async () => {
    const {metrics} = await cdp.send("Performance.getMetrics");
    return metrics.find((m) => m.name === "TaskDuration").value;
  };
  const from = await page.evaluate(() => window.__frames.times.length);
  const tasks0 = await taskSeconds();
  const end = Date.now() + ms;
  while (Date.now() < end) await during();
  const tasks1 = await taskSeconds();
  const times = await page.evaluate((i) => window.__frames.times.slice(i), from);
  const gaps = [];
  for (let i = 1; i < times.length; ++i) gaps.push(times[i] - times[i - 1]);
  gaps.sort((a, b) => a - b);
  return {gaps, task: ((tasks1 - tasks0) * 1000) / Math.max(1, times.length)};
}

// A fresh browser on `url`, CPU slowed, until its first drawn frame; then `work(page, cdp)`.
async function withPage(url, work) {
  const profile = mkdtempSync(join(tmpdir(), "flipwall-bench-"));
  const browser = await launch(profile);
  try {
    const page = await firstPage(browser);
    await page.addInitScript(recordFrames);
    const cdp = await browser.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", {rate: throttle});
    await cdp.send("Performance.enable");
    await page.goto(url);
    await page.waitForFunction(() => window.__frames.first() !== null, null, {timeout: 60000, polling: 20});
    const first = await page.evaluate(() => window.__frames.first());
    return {first, ...(await work(page, cdp))};
  } finally {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
  }
}

const game = await serve(pageDir());
const bench = await serve(dirname(fileURLToPath(import.meta.url)));
const rows = [];
try {
  for (let run = 0; run < runs; ++run) {
    const floor = await withPage(`http://127.0.0.1:${bench.address().port}/floor.html`, async (page, cdp) => {
      await sleep(1000);
      return {still: await measure(page, cdp, seconds * 1000)};
    });
    const played = await withPage(`http://127.0.0.1:${game.address().port}/`, async (page, cdp) => {
      await sleep(1000);  // the menu settles
      const menu = await measure(page, cdp, seconds * 1000);
      await page.evaluate(() => window.flipwall.press("play"));
      await page.waitForFunction(() => window.flipwall.press("easy"), null, {timeout: 30000, polling: 100});
      await page.waitForFunction(() => window.flipwall.status().scene === "1", null, {timeout: 30000});
      const tapped = await measure(page, cdp, seconds * 1000, async () => {
        await page.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 2);
        await sleep(400);
      });
      return {menu, run: tapped};
    });
    rows.push({floor, played});
  }
} finally {
  game.close();
  bench.close();
}

const f = (v, w = 6) => v.toFixed(1).padStart(w);
const x = (v) => (v.toFixed(2) + " x").padStart(7);
console.log(`CPU slowed ${throttle} times, ${phone.viewport.width} x ${phone.viewport.height} at DPR ${phone.deviceScaleFactor}, ${seconds} s each`);
console.log("first drawn frame (ms after the navigation began); main-thread task time per frame (ms); gaps between animation frames: median / p95 (ms)");
console.log("run |  floor: first   task |  game: first (ratio) |  menu: task (ratio)   gaps      |  run: task (ratio)   gaps");
const ratios = {first: [], menu: [], run: [], menuGap: [], runGap: []};
rows.forEach((r, i) => {
  const {floor, played} = r;
  const base = floor.still.task;
  const first = played.first / floor.first, menu = played.menu.task / base, run = played.run.task / base;
  ratios.first.push(first), ratios.menu.push(menu), ratios.run.push(run);
  ratios.menuGap.push(quantile(played.menu.gaps, 0.5)), ratios.runGap.push(quantile(played.run.gaps, 0.5));
  const gaps = (g) => `${f(quantile(g, 0.5), 5)} / ${f(quantile(g, 0.95), 5)}`;
  console.log(`${String(i + 1).padStart(3)} | ${f(floor.first, 12)} ${f(base)} | ${f(played.first, 12)} ${x(first)} | ` +
              `${f(played.menu.task, 10)} ${x(menu)} ${gaps(played.menu.gaps)} | ${f(played.run.task, 9)} ${x(run)} ${gaps(played.run.gaps)}`);
});
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ok = median(ratios.menu) <= 1.5 && median(ratios.run) <= 1.3 && median(ratios.first) <= 3 &&
           median(ratios.menuGap) <= 17 && median(ratios.runGap) <= 17;
console.log(`medians: first frame ${median(ratios.first).toFixed(2)} x, menu ${median(ratios.menu).toFixed(2)} x, run ${median(ratios.run).toFixed(2)} x the floor page`);
console.log(ok ? "goal met: menu <= 1.5 x, run <= 1.3 x, first frame <= 3 x the floor page, median gaps <= 17 ms"
               : "goal NOT met (menu <= 1.5 x, run <= 1.3 x, first frame <= 3 x the floor page, median gaps <= 17 ms)");
