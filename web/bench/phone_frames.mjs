// How the browser build keeps time on a mid-range phone: Debian's headless Chromium with a
// phone's screen and touch and its CPU slowed four times (Emulation.setCPUThrottlingRate), over
// the page that web/build writes. It measures the time to the first drawn frame, then the gaps
// between animation frames in the menu and in a run (tapped every 0.4 s so that the hero
// leaps, dies now and then and the run reloads), and prints them. The goal: first frame within
// 1.5 s, median gap at most 17 ms and p95 at most 20 ms (60 frames a second).
//
//   (cd web/tests && npm ci)   once, for playwright-core
//   node web/bench/phone_frames.mjs [--throttle 4] [--seconds 10] [--runs 3]
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first. Each run
// starts a fresh browser profile (a first visit: nothing cached).
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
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

// Before the page's own scripts: every animation frame's time, and when the first drawn
// frame of the game came (milliseconds since the navigation began).
function recordFrames() {
  const times = [];
  const work = [];
  let first = null;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((now) => {
    const start = performance.now();
    callback(now);
    work.push(performance.now() - start);
    times.push(now);
    if (first === null && window.flipwall) {
      const s = window.flipwall.status();
      if (s && s.drawn > 0) first = performance.now();
    }
  });
  window.__frames = {times, work, first: () => first};
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
function gaps({times, work}) {
  const out = [];
  for (let i = 1; i < times.length; ++i) out.push(times[i] - times[i - 1]);
  return Object.assign(out.sort((a, b) => a - b), {work: sorted(work)});
}
// The animation frames' times and the milliseconds of work in each, over `ms`.
async function framesFor(page, ms, during = async () => {}) {
  const from = await page.evaluate(() => window.__frames.times.length);
  const end = Date.now() + ms;
  while (Date.now() < end) await during();
  return page.evaluate((i) => ({times: window.__frames.times.slice(i), work: window.__frames.work.slice(i)}), from);
}
const sorted = (list) => [...list].sort((a, b) => a - b);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await serve(pageDir());
const url = `http://127.0.0.1:${server.address().port}/`;
const rows = [];
try {
  for (let run = 0; run < runs; ++run) {
    const profile = mkdtempSync(join(tmpdir(), "flipwall-bench-"));
    const browser = await launch(profile);
    try {
      const page = await firstPage(browser);
      await page.addInitScript(recordFrames);
      const cdp = await browser.newCDPSession(page);
      await cdp.send("Emulation.setCPUThrottlingRate", {rate: throttle});
      await page.goto(url);
      await page.waitForFunction(() => window.__frames.first() !== null, null, {timeout: 60000, polling: 20});
      const first = await page.evaluate(() => window.__frames.first());
      await sleep(1000);  // the menu settles
      const menu = gaps(await framesFor(page, seconds * 1000));
      await page.evaluate(() => window.flipwall.press("play"));
      await page.waitForFunction(() => window.flipwall.press("easy"), null, {timeout: 30000, polling: 100});
      await page.waitForFunction(() => window.flipwall.status().scene === "1", null, {timeout: 30000});
      const runGaps = gaps(await framesFor(page, seconds * 1000, async () => {
        await page.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 2);
        await sleep(400);
      }));
      rows.push({first, menu, run: runGaps});
    } finally {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    }
  }
} finally {
  server.close();
}

const f = (v) => v.toFixed(1).padStart(6);
console.log(`CPU slowed ${throttle} times, ${phone.viewport.width} x ${phone.viewport.height} at DPR ${phone.deviceScaleFactor}, ${seconds} s each`);
console.log("gaps between animation frames, and the work in each frame (the game's frame and its drawing), in ms");
console.log("run  first frame |  menu gap: median    p95    max  work: median    p95 |   run gap: median    p95    max  work: median    p95");
const cells = (g) => `${f(quantile(g, 0.5))} ${f(quantile(g, 0.95))} ${f(g[g.length - 1])}        ${f(quantile(g.work, 0.5))} ${f(quantile(g.work, 0.95))}`;
rows.forEach((r, i) => {
  console.log(`${String(i + 1).padStart(3)}       ${f(r.first)} |            ${cells(r.menu)} |            ${cells(r.run)}`);
});
const worst = (pick) => Math.max(...rows.map(pick));
const ok = worst((r) => r.first) <= 1500 && worst((r) => quantile(r.menu, 0.5)) <= 17 &&
           worst((r) => quantile(r.run, 0.5)) <= 17 && worst((r) => quantile(r.menu, 0.95)) <= 20 &&
           worst((r) => quantile(r.run, 0.95)) <= 20;
console.log(ok ? "goal met: first frame <= 1500 ms, median gap <= 17 ms, p95 <= 20 ms in every run"
               : "goal NOT met in every run (first frame <= 1500 ms, median gap <= 17 ms, p95 <= 20 ms)");
