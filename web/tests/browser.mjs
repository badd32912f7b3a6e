// What the browser tests and the browser benchmark share: the built page, Debian's Chromium
// (Playwright downloads no browser here) and a phone's screen, touch and pixel density.
import {execFileSync} from "node:child_process";
import {accessSync, constants} from "node:fs";
import {delimiter, dirname, join} from "node:path";
import {fileURLToPath} from "node:url";
import {chromium} from "playwright-core";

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
