// What the browser tests and the browser benchmark share: the built page, Debian's Chromium
// (Playwright downloads no browser here), a phone's screen, touch and pixel density, and the
// looks at the game's test interface (window.flipwall) and at its pictures.
import {execFileSync} from "node:child_process";
import {accessSync, constants, mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {delimiter, dirname, join} from "node:path";
import {fileURLToPath} from "node:url";
import {chromium} from "playwright-core";
import {serve} from "../server.mjs";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

// The page from $FLIPWALL_WEB_DIR, or built into build-web/test-site first.
export function pageDir() {
  if (process.env.FLIPWALL_WEB_DIR) return process.env.FLIPWALL_WEB_DIR;
  const dir = join(root, "build-web", "test-site");
  execFileSync(join(root, "web", "build"), [dir], {stdio: "inherit"});
  return dir;
}

// Chromium as Debian installs it, found on PATH.
export function chromiumOnPath() {
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  }
  throw new Error("no chromium on PATH (tools/setup --web installs Debian's)");
}

// A headless Chromium with its own profile folder, as a phone (options may change that).
export function launch(profile, extra = {}) {
  return chromium.launchPersistentContext(profile, {
    executablePath: chromiumOnPath(),
    headless: true,
    // Chromium's sandbox cannot start as root; Playwright then passes --no-sandbox.
    chromiumSandbox: process.getuid() !== 0,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
    ...phone,
    ...extra,
  });
}

// The page served on this machine and a headless Chromium on a fresh profile (options as
// launch's) for the test `t`: both closed, and the profile removed, when the test ends.
// `session.browser` is the one open now; session.relaunch(options) closes it (every tab with
// it) and starts another on the same profile.
export async function servedToABrowser(t, options = {}) {
  const server = await serve(pageDir());
  const profile = mkdtempSync(join(tmpdir(), "flipwall-chromium-"));
  const session = {
    url: `http://127.0.0.1:${server.address().port}/`,
    browser: await launch(profile, options),
    async relaunch(again = {}) {
      await session.browser.close();
      session.browser = await launch(profile, again);
      return session.browser;
    },
  };
  t.after(async () => {
    await session.browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
  });
  return session;
}

// The tab a freshly launched browser opens with (or a new one).
export async function firstPage(browser) {
  return browser.pages()[0] || (await browser.newPage());
}

// --- Waiting on the game's test interface (window.flipwall in page.js) ---------------------

export const wait = {timeout: 30000, polling: 50};

// Every console error and uncaught exception of a page, and its warnings (what the game says).
export function watchConsole(page) {
  const seen = {errors: [], warnings: []};
  page.on("console", (m) => {
    if (m.type() === "error") seen.errors.push(`console: ${m.text()}`);
    if (m.type() === "warning") seen.warnings.push(m.text());
  });
  page.on("pageerror", (e) => seen.errors.push(`exception: ${e.message}`));
  return seen;
}

export const status = (page) => page.evaluate(() => window.flipwall.status());
// The game has started and shows that scene.
export const inScene = (page, scene) =>
  page.waitForFunction((s) => window.flipwall && window.flipwall.status() && window.flipwall.status().scene === s, scene, wait);

export async function whenOnScreen(page, name) {
  await page.waitForFunction((n) => window.flipwall && window.flipwall.pointOf(n) !== null, name, wait);
  return page.evaluate((n) => window.flipwall.pointOf(n), name);
}

// A real touch where the object is on screen.
export async function tapObject(page, name) {
  const at = await whenOnScreen(page, name);
  await page.touchscreen.tap(at.x, at.y);
}

export async function framesPass(page, n) {
  const from = (await status(page)).frames;
  await page.waitForFunction((f) => window.flipwall.status().frames >= f, from + n, wait);
}

// The saved entry as the page's localStorage holds it.
export const savedEntry = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("flipwall.store") || "{}"));

// --- Pictures ---------------------------------------------------------------------------

// Decodes an image in the page (a screenshot's PNG bytes, or the address of an image) and
// runs `look` there on its pixels: look({pixels: {data, width, height}, arg}), data as RGBA
// bytes row after row. Returns what `look` returns (it runs in the page: it sees nothing of
// this file).
export async function lookAtImage(page, image, look, arg = null) {
  const src = typeof image === "string" ? image : "data:image/png;base64," + image.toString("base64");
  const pixels = await page.evaluateHandle(async (s) => {
    const bitmap = await createImageBitmap(await (await fetch(s)).blob());
    const g = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    g.drawImage(bitmap, 0, 0);
    return {data: g.getImageData(0, 0, bitmap.width, bitmap.height).data, width: bitmap.width, height: bitmap.height};
  }, src);
  try {
    return await page.evaluate(look, {pixels, arg});
  } finally {
    await pixels.dispose();
  }
}
