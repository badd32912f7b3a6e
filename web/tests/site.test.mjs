// The web site as a host serves it: the folder web/build writes, put at a path of a host
// (https://example.org/games/flipwall/, here on this machine's own address), not at its root.
// Every file it asks for comes from that folder, the game plays and installs its service
// worker there, and a reload plays with the network cut. Two copies of different builds at two
// paths of one host keep each its own build for offline play. The page and its menu name the
// version the desktop binary names.
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first; the
// desktop binary is $FLIPWALL_BIN, or build/flipwall.
import {test} from "node:test";
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {firstPage, inScene, launch, pageDir, root, watchConsole} from "./browser.mjs";
import {serve} from "../server.mjs";

// A host's folder with the site at each of `paths`; `edit(path, dir)` may change a copy.
function hostWith(paths, edit = () => {}) {
  const host = mkdtempSync(join(tmpdir(), "flipwall-host-"));
  for (const path of paths) {
    const dir = join(host, path);
    mkdirSync(dir, {recursive: true});
    cpSync(pageDir(), dir, {recursive: true});
    edit(path, dir);
  }
  return host;
}

// A served host and a browser on a fresh profile, closed and removed when the test ends.
async function servedHost(t, host) {
  const server = await serve(host);
  const profile = mkdtempSync(join(tmpdir(), "flipwall-chromium-"));
  const browser = await launch(profile);
  t.after(async () => {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
    rmSync(host, {recursive: true, force: true});
  });
  return {browser, origin: `http://127.0.0.1:${server.address().port}`};
}

// Opens the game at `url` and waits for its menu and for its service worker to take over.
async function openGame(page, url) {
  await page.goto(url);
  await inScene(page, "menu");
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return {scope: registration.scope, caches: await caches.keys()};
  });
}

async function reloadsOffline(browser, page) {
  await browser.setOffline(true);
  try {
    await page.reload();
    await inScene(page, "menu");
    return page.evaluate(() => navigator.serviceWorker.controller !== null);
  } finally {
    await browser.setOffline(false);
  }
}

test("the site at a path of a host asks only for its own files, plays and plays offline", async (t) => {
  const {browser, origin} = await servedHost(t, hostWith(["games/flipwall"]));
  const url = `${origin}/games/flipwall/`;
  const page = await firstPage(browser);
  const seen = watchConsole(page);
  const asked = [];
  page.on("request", (r) => asked.push(r.url()));
  const failed = [];
  page.on("response", (r) => r.status() >= 400 && failed.push(`${r.status()} ${r.url()}`));

  const worker = await openGame(page, url);
  assert.equal(worker.scope, url);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]').href;
    const m = await (await fetch(link)).json();
    const icons = await Promise.all(m.icons.map(async (i) => (await fetch(new URL(i.src, link))).status));
    return {start: new URL(m.start_url, link).href, scope: new URL(m.scope, link).href, icons};
  });
  assert.deepEqual(manifest, {start: url, scope: url, icons: manifest.icons.map(() => 200)});
  assert.ok(await reloadsOffline(browser, page), "the service worker serves the reload");
  assert.deepEqual(asked.filter((a) => !a.startsWith(url)), [], "only the site's own files");
  assert.deepEqual(failed, []);
  assert.deepEqual(seen.errors, []);
});

test("the page says the version the desktop game says, while it loads and in the menu", async (t) => {
  const binary = process.env.FLIPWALL_BIN || join(root, "build", "flipwall");
  const version = execFileSync(binary, ["--version"], {encoding: "utf8"}).trim().replace(/^flipwall /, "");
  assert.match(version, /^\d+\.\d+\.\d+$/);
  const html = readFileSync(join(pageDir(), "index.html"), "utf8");
  assert.match(html, new RegExp(`<div id="about">Flipwall ${version.replace(/\./g, "\\.")}</div>`));
  const {browser, origin} = await servedHost(t, hostWith(["flipwall"]));
  const page = await firstPage(browser);
  await page.goto(`${origin}/flipwall/`);
  await inScene(page, "menu");
  const label = await page.evaluate(() => window.flipwall.dump("scene").find((o) => o.name === "t_version"));
  assert.equal(label.text, version);
  assert.equal(await page.evaluate(() => document.getElementById("about")), null, "the about line goes with the loading");
});

test("two builds at two paths of one host keep each its own offline copy", async (t) => {
  // The second copy a build of its own: its service worker names another build.
  const host = hostWith(["stable", "beta"], (path, dir) => {
    if (path !== "beta") return;
    const sw = join(dir, "sw.js");
    writeFileSync(sw, readFileSync(sw, "utf8").replace(/const BUILD = "([0-9a-f]+)"/, 'const BUILD = "beta$1"'));
  });
  const {browser, origin} = await servedHost(t, host);
  const stable = await firstPage(browser);
  await openGame(stable, `${origin}/stable/`);
  const beta = await browser.newPage();
  const after = await openGame(beta, `${origin}/beta/`);
  assert.deepEqual(after.caches.map((c) => c.split(" ")[1]).sort(), [`${origin}/beta/`, `${origin}/stable/`]);
  await beta.close();
  assert.ok(await reloadsOffline(browser, stable), "the first copy still plays offline");
});
