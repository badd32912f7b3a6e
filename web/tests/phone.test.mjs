// The browser build as a phone user meets it: Debian's headless Chromium with a phone's
// viewport, touch and a device pixel ratio of 2, over the page that web/build writes: it draws
// sharp, plays, installs (manifest, icons, service worker), plays offline, vibrates at a
// death, pauses behind another tab, fills the bands a tall screen leaves with the scene's own
// background, keeps what it saved, and says no error or warning; and the
// page's frame against the desktop binary's frame of the same run. Objects are pressed through
// the page's test interface (window.flipwall.press, as the runner's --press); real touches are
// used where the touch itself is what is tested.
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first; the
// desktop binary is $FLIPWALL_BIN, or build/flipwall.
import {test} from "node:test";
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {join} from "node:path";
import {
  firstPage, framesPass, inScene, lookAtImage, phone, root, servedToABrowser, status, tapObject, wait, watchConsole,
  whenOnScreen,
} from "./browser.mjs";

const socialPage = "https://social.example.com/flipwallgame";  // config/flipwall.json

function desktopBinary() {
  return process.env.FLIPWALL_BIN || join(root, "build", "flipwall");
}

// Every console error and warning and every uncaught exception a page had (watchConsole).
const complaints = (seen) => [...seen.errors, ...seen.warnings.map((w) => `warning: ${w}`)];

// Presses an object through the test interface once it is on screen.
async function press(page, name) {
  await page.waitForFunction((n) => window.flipwall && window.flipwall.press(n), name, wait);
}

// The run, once its scene is up and a few frames have gone.
async function startRun(page) {
  await press(page, "play");
  await press(page, "easy");
  await inScene(page, "1");
  await framesPass(page, 5);
}

const dump = (page, kind) => page.evaluate((k) => window.flipwall.dump(k), kind);
const objectIn = (scene, name) => scene.find((o) => o.name === name && o.active);

// How much a screenshot shows: its size, how many colours (sampled) and the share of the
// commonest one. A blank page has one colour.
function pictureOf(page, png) {
  return lookAtImage(page, png, ({pixels: {data, width, height}}) => {
    const counts = new Map();
    let samples = 0;
    for (let i = 0; i < data.length; i += 4 * 5, ++samples) {
      const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    return {width, height, colours: counts.size, commonest: Math.max(...counts.values()) / samples};
  });
}

// The bands above and below the game's area in a screenshot: how many colours each shows
// (sampled), and in how many columns the band's row next to the area matches the area's own
// edge row (the scene continued, not bars).
function bandsOf(page, png, area) {
  return lookAtImage(page, png, ({pixels: {data: all, width, height}, arg: area}) => {
    const top = Math.floor(area[1]), bottom = Math.ceil(area[1] + area[3]);
    const row = (y) => all.subarray(y * width * 4, (y + 1) * width * 4);
    const near = (a, b, i) => Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) <= 24;
    const band = (y0, y1, outside, inside) => {
      const colours = new Set();
      for (let y = y0; y < y1; y += 3) {
        const d = row(y);
        for (let i = 0; i < d.length; i += 4 * 3) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      }
      const a = row(outside), b = row(inside);
      let same = 0;
      for (let i = 0; i < a.length; i += 4) same += near(a, b, i);
      return {rows: y1 - y0, colours: colours.size, seamless: same / width};
    };
    return {above: band(0, top - 1, top - 2, top + 1), below: band(bottom + 1, height, bottom + 1, bottom - 2)};
  }, area);
}

function assertBandsDrawn(bands, what, leastColours) {
  for (const [side, b] of Object.entries(bands)) {
    assert.ok(b.rows >= 100, `${what}: a band ${side} the game (${b.rows} rows)`);
    assert.ok(b.seamless >= 0.8, `${what}: the band ${side} continues the scene (${Math.round(b.seamless * 100)}%)`);
    assert.ok(b.colours >= leastColours, `${what}: the band ${side} shows ${b.colours} colours`);
  }
}

// The RGB bytes of a screenshot (a PNG), row after row.
function rgbOf(page, png) {
  return lookAtImage(page, png, ({pixels: {data}}) => Array.from(data.filter((_, i) => i % 4 !== 3)));
}

function assertDrawn(picture, what) {
  assert.equal(picture.width, phone.viewport.width * 2, `${what}: screenshot at the device's pixels`);
  assert.equal(picture.height, phone.viewport.height * 2);
  assert.ok(picture.colours >= 40, `${what}: only ${picture.colours} colours`);
  assert.ok(picture.commonest < 0.7, `${what}: one colour covers ${Math.round(picture.commonest * 100)}%`);
}

// Before the page's own scripts: navigator.vibrate records what it is asked (the headless
// browser has no motor), and emulateVisibility(false/true) tells the page what a phone tells
// it when another tab or app comes to the front and when the game comes back.
function pageStubs() {
  window.vibrations = [];
  Object.defineProperty(Navigator.prototype, "vibrate", {
    configurable: true,
    value: (pattern) => {
      window.vibrations.push(pattern);
      return true;
    },
  });
  let hidden = false;
  Object.defineProperty(Document.prototype, "hidden", {configurable: true, get: () => hidden});
  Object.defineProperty(Document.prototype, "visibilityState", {configurable: true, get: () => (hidden ? "hidden" : "visible")});
  window.emulateVisibility = (visible) => {
    hidden = !visible;
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

test("the browser build on a phone", async (t) => {
  const session = await servedToABrowser(t, {locale: "en-US"});
  const {url} = session;
  let {browser} = session;
  await browser.addInitScript(pageStubs);
  let page = await firstPage(browser);
  let seen = watchConsole(page);
  let jumps = 0;

  await t.test("it loads without console errors and draws the menu sharp, at the device's pixels", async () => {
    await page.goto(url);
    await inScene(page, "menu");
    await whenOnScreen(page, "play");
    await framesPass(page, 10);
    const s = await status(page);
    assert.deepEqual(s.canvas, [phone.viewport.width * 2, phone.viewport.height * 2, 2]);
    assert.equal(s.language, "English");
    // Every touch is the game's: no panning, zooming or double-tap wait.
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("game")).touchAction), "none");
    assert.equal(await page.evaluate(() => window.flipwall.audioState()), "none", "no sound before a gesture");
    const shot = await page.screenshot({path: join(root, "build-web", "menu.png")});
    assertDrawn(await pictureOf(page, shot), "menu");
    // The top and bottom bands a taller screen leaves carry the menu's own background (a flat
    // panel: only the way it meets the game's area tells it from a bar).
    assertBandsDrawn(await bandsOf(page, shot, s.area), "menu", 1);
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("an outside link opens in a new tab and the first touch starts the sound", async () => {
    await browser.route(socialPage + "*", (route) => route.fulfill({contentType: "text/plain", body: "social page"}));
    const opened = browser.waitForEvent("page", wait);
    await tapObject(page, "info");
    const tab = await opened;
    await tab.waitForURL(socialPage, wait);
    await tab.close();
    await page.waitForFunction(() => window.flipwall.audioState() === "running", null, wait);
    await page.waitForFunction(() => window.flipwall.status().audio.peak > 0, null, wait);
    assert.equal(await page.evaluate(() => window.flipwall.audioPath()), "worklet", "off the page's thread");
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("the launch shade dims the menu's labels exactly as it dims the shapes around them", async () => {
    // The class labels and the panel around them: nothing there moves while the shade comes.
    const regionOf = async () => {
      const at = await whenOnScreen(page, "t_class_name");
      return {x: Math.round(at.x - 80), y: Math.round(at.y - 30), width: 160, height: 60};
    };
    let lit = null, dim = null, share = 1;
    // A slow machine may let the launch through before a dimmed picture is taken: try again.
    for (let attempt = 0; attempt < 3 && dim === null; ++attempt) {
      await tapObject(page, "play");
      await framesPass(page, 60);  // the mode panel is in
      const clip = await regionOf();
      lit = await rgbOf(page, await page.screenshot({clip}));
      assert.ok(lit.filter((v) => v > 200).length > 100, "white label pixels in the region");
      await tapObject(page, "easy");
      // Screenshots until the shade has taken a fifth of the light at least, all in the menu.
      while ((await status(page)).scene === "menu") {
        const shot = await rgbOf(page, await page.screenshot({clip}));
        if ((await status(page)).scene !== "menu") break;
        let num = 0, den = 0;
        for (let i = 0; i < lit.length; ++i) num += lit[i] * shot[i], den += lit[i] * lit[i];
        if (num / den <= 0.8) {
          dim = shot;
          share = num / den;
          break;
        }
      }
      // Give the menu back: a cancelled launch lifts the shade; after a launch already through,
      // the page starts again (the stop button would ask for an advertisement).
      if ((await status(page)).scene === "menu") await tapObject(page, "back_menu");
      else await page.reload();
      await inScene(page, "menu");
      await whenOnScreen(page, "play");
      await framesPass(page, 90);  // the shade lifted
    }
    assert.ok(dim !== null, "a dimmed menu was seen");
    let worst = 0;
    for (let i = 0; i < lit.length; ++i) worst = Math.max(worst, Math.abs(dim[i] - lit[i] * share));
    assert.ok(worst <= 4, `a pixel is ${worst} off the shade's share ${share.toFixed(3)} of its light`);
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("play and easy start a run, where one tap or click is one leap", async () => {
    await startRun(page);
    jumps = (await status(page)).store.Jumps || 0;
    const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("flipwall.store")).Jumps || 0);

    await page.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 2);
    await page.waitForFunction((j) => (JSON.parse(localStorage.getItem("flipwall.store")).Jumps || 0) > j, jumps, wait);
    await framesPass(page, 10);
    assert.equal(await stored(), jumps + 1, "a tap is one press");
    await page.mouse.click(phone.viewport.width / 2, phone.viewport.height / 3);
    await page.waitForFunction((j) => (JSON.parse(localStorage.getItem("flipwall.store")).Jumps || 0) > j, jumps + 1, wait);
    await framesPass(page, 10);
    jumps += 2;
    assert.equal(await stored(), jumps, "a click is one press");
    assert.equal((await status(page)).scene, "1", "still in the run");

    const shot = await page.screenshot({path: join(root, "build-web", "run.png")});
    assertDrawn(await pictureOf(page, shot), "run");
    // The run's bands continue its backdrop and walls.
    assertBandsDrawn(await bandsOf(page, shot, (await status(page)).area), "run", 4);
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("a death vibrates the phone once, as long as the camera shakes", async () => {
    const deaths = (await dump(page, "store")).Death || 0;
    await page.waitForFunction((d) => (window.flipwall.dump("store").Death || 0) > d, deaths, {...wait, timeout: 60000});
    await page.waitForFunction(() => window.vibrations.length > 0, null, wait);
    await framesPass(page, 30);
    assert.deepEqual(await page.evaluate(() => window.vibrations), [300]);
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("a run behind another tab comes back paused, silent while away", async () => {
    await inScene(page, "1");
    await page.waitForFunction(() => window.flipwall.dump("scene").some((o) => o.name === "hero"), null, wait);
    await framesPass(page, 10);
    assert.equal((await dump(page, "world")).time_scale, 1);
    const pictures = objectIn(await dump(page, "scene"), "b_pause").behaviours.find((b) => b.class === "Texture_bank")
                       .fields.sprites;
    // Playwright keeps every page "visible"; the page is told what a phone tells it when
    // another tab or app comes to the front.
    const other = await browser.newPage();
    await page.evaluate(() => window.emulateVisibility(false));
    await framesPass(page, 20);
    const away = await dump(page, "world");
    assert.equal(away.time_scale, 0, "paused as by its pause button");
    assert.equal(objectIn(await dump(page, "scene"), "b_pause").sprite, pictures[1], "the button shows its play picture");
    await page.waitForFunction(() => window.flipwall.audioState() === "suspended", null, wait);  // no sound away
    const heroY = objectIn(await dump(page, "scene"), "hero").position[1];
    await other.close();
    await page.evaluate(() => window.emulateVisibility(true));
    await framesPass(page, 30);
    assert.equal((await dump(page, "world")).time_scale, 0, "back in front it waits for the player");
    assert.equal(objectIn(await dump(page, "scene"), "hero").position[1], heroY);
    await page.waitForFunction(() => window.flipwall.audioState() === "running", null, wait);
    await press(page, "b_pause");
    await page.waitForFunction(() => window.flipwall.dump("world").time_scale === 1, null, wait);
    assert.equal(objectIn(await dump(page, "scene"), "b_pause").sprite, pictures[0]);
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("the phone's Back pauses a run, leaves it once paused, closes a panel and never leaves the page",
               async () => {
    const start = {url: page.url(), entries: await page.evaluate(() => history.length)};
    const back = async () => {
      await page.goBack();
      await framesPass(page, 5);
      assert.equal(page.url(), start.url, "the page is still the game");
      assert.equal(await page.evaluate(() => history.length), start.entries, "a Back adds no history entry");
    };
    await inScene(page, "1");
    await page.waitForFunction(() => window.flipwall.dump("scene").some((o) => o.name === "hero" && o.active), null,
                               wait);
    await back();
    const paused = await dump(page, "world");
    assert.deepEqual([paused.scene, paused.time_scale], ["1", 0], "Back in a run pauses it");
    await back();
    await inScene(page, "menu");
    assert.equal((await dump(page, "world")).time_scale, 1, "Back while paused leaves as the stop button does");
    assert.equal((await dump(page, "store")).Jumps || 0, jumps, "neither Back is a leap");

    await whenOnScreen(page, "play");
    await tapObject(page, "shop");
    const stripAt = async () => objectIn(await dump(page, "scene"), "menus").position[0];
    await page.waitForFunction(() => window.flipwall.dump("scene").find((o) => o.name === "menus").position[0] === -10,
                               null, wait);
    await back();
    await page.waitForFunction(() => window.flipwall.dump("scene").find((o) => o.name === "menus").position[0] === 0,
                               null, wait);
    await back();  // on the main panel: nothing
    assert.equal(await stripAt(), 0);
    assert.equal((await status(page)).scene, "menu");
    await startRun(page);  // where the next test looks
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("the test interface dumps what the runner dumps and presses only what is on screen", async () => {
    const world = await dump(page, "world");
    assert.deepEqual(Object.keys(world), ["scene", "scene_index", "time_scale", "game_time", "gravity", "volume", "music"]);
    assert.deepEqual(await dump(page, "store"), (await status(page)).store);
    const scene = await dump(page, "scene");
    assert.ok(scene.length > 20 && scene.every((o) => "name" in o && "behaviours" in o && "position" in o));
    await assert.rejects(dump(page, "stores"), /"store", "scene" or "world", not "stores"/);
    assert.equal(await page.evaluate(() => window.flipwall.press("no such object")), false);
    assert.equal(await page.evaluate(() => window.flipwall.press("play")), false, "the menu's button is not in a run");
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("it installs: a manifest with icons that decode, and the tags for iOS", async () => {
    const meta = await page.evaluate(() => ({
      manifest: document.querySelector('link[rel="manifest"]').href,
      apple: document.querySelector('link[rel="apple-touch-icon"]').href,
      statusBar: document.querySelector('meta[name="apple-mobile-web-app-status-bar-style"]').content,
      viewport: document.querySelector('meta[name="viewport"]').content,
      theme: document.querySelector('meta[name="theme-color"]').content,
    }));
    assert.equal(meta.statusBar, "black-translucent");
    assert.match(meta.viewport, /viewport-fit=cover/);
    const manifest = await page.evaluate(async (u) => {
      const r = await fetch(u);
      return {type: r.headers.get("content-type"), body: await r.json()};
    }, meta.manifest);
    assert.equal(manifest.type, "application/manifest+json");
    const m = manifest.body;
    assert.equal(m.name, "Flipwall");
    assert.ok(m.short_name && m.short_name.length <= 12);
    assert.ok(["standalone", "fullscreen"].includes(m.display));
    assert.equal(m.orientation, "portrait");
    assert.equal(new URL(m.start_url, meta.manifest).href, url);
    assert.match(m.theme_color, /^#[0-9a-f]{6}$/);
    assert.equal(meta.theme, m.theme_color, "one theme colour, installed or opened");
    assert.match(m.background_color, /^#[0-9a-f]{6}$/);
    const icons = m.icons.map((i) => ({...i, src: new URL(i.src, meta.manifest).href}));
    icons.push({src: meta.apple, sizes: "180x180", purpose: "any"});
    for (const [size, purpose] of [["192x192", "any"], ["512x512", "any"], ["512x512", "maskable"]])
      assert.ok(icons.some((i) => i.sizes === size && i.purpose === purpose), `an icon of ${size} for ${purpose}`);
    for (const icon of icons) {
      const decoded = await lookAtImage(page, icon.src, ({pixels: {data, width, height}}) => {
        const colours = new Set();
        for (let i = 0; i < data.length; i += 4 * 7) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        return {size: `${width}x${height}`, colours: colours.size};
      });
      assert.equal(decoded.size, icon.sizes, icon.src);
      assert.ok(decoded.colours >= 20, `${icon.src}: a picture, not a blank (${decoded.colours} colours)`);
    }
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("nothing to tap under a notch or the home indicator; held sideways, a hint to turn", async () => {
    // A phone with a notch (47 CSS pixels) and a home indicator (34), as Chromium emulates them.
    const cdp = await browser.newCDPSession(page);
    await cdp.send("Emulation.setSafeAreaInsetsOverride", {insets: {top: 47, bottom: 34, left: 0, right: 0}});
    await framesPass(page, 5);
    const ratio = phone.deviceScaleFactor;
    let area = (await status(page)).area;
    assert.ok(area[1] >= 47 * ratio - 0.5, `the game starts below the notch (${area[1] / ratio})`);
    assert.ok(area[1] + area[3] <= (phone.viewport.height - 34) * ratio + 0.5, "and ends above the home indicator");
    const pause = await page.evaluate(() => window.flipwall.pointOf("b_pause"));
    assert.ok(pause && pause.y > 47, `the pause button is below the notch (${pause && pause.y})`);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("turn")).display), "none");

    // Sideways, the notch at the left: the game upright in the middle, the hint beside it.
    await cdp.send("Emulation.setSafeAreaInsetsOverride", {insets: {top: 0, bottom: 21, left: 47, right: 47}});
    await page.setViewportSize({width: phone.viewport.height, height: phone.viewport.width});
    await framesPass(page, 5);
    area = (await status(page)).area;
    assert.ok(area[3] > area[2] && area[0] >= 47 * ratio, `upright, clear of the notch: ${area}`);
    const hint = await page.evaluate(() => {
      const r = document.getElementById("turn").getBoundingClientRect();
      return {shown: getComputedStyle(document.getElementById("turn")).display !== "none", left: r.left, right: r.right};
    });
    assert.ok(hint.shown, "the hint to turn the phone shows");
    assert.ok(hint.left >= 47 && hint.right <= area[0] / ratio + 1, `beside the game: ${JSON.stringify(hint)}`);
    await page.setViewportSize(phone.viewport);
    await cdp.send("Emulation.setSafeAreaInsetsOverride", {insets: {}});
    await cdp.detach();
    await framesPass(page, 5);
    assert.deepEqual((await status(page)).canvas, [phone.viewport.width * 2, phone.viewport.height * 2, 2]);
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("the service worker is ready, and with the network cut a reload plays", async () => {
    const worker = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      return {script: registration.active.scriptURL, caches: await caches.keys()};
    });
    assert.equal(worker.script, url + "sw.js");
    assert.equal(worker.caches.length, 1, JSON.stringify(worker.caches));
    assert.match(worker.caches[0], /^flipwall-[0-9a-f]{16} /);
    assert.equal(worker.caches[0].slice(26), url, "the cache names the place it keeps");
    await browser.setOffline(true);
    try {
      await page.reload();
      await inScene(page, "menu");
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
      await startRun(page);
      await page.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 2);
      await page.waitForFunction((j) => (window.flipwall.dump("store").Jumps || 0) > j, jumps, wait);
      jumps += 1;
      await framesPass(page, 20);
      assert.equal((await status(page)).scene, "1", "a run without the network");
    } finally {
      await browser.setOffline(false);
    }
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("a reload, and a new start of the browser, keep the saved state", async () => {
    await page.reload();
    await inScene(page, "menu");
    assert.equal((await status(page)).store.Jumps, jumps, "the game reads back what it stored");
    assert.deepEqual(complaints(seen), []);

    // Closing the browser is closing every tab; the next start is in Russian.
    browser = await session.relaunch({locale: "ru-RU"});
    await browser.addInitScript(pageStubs);
    page = await firstPage(browser);
    seen = watchConsole(page);
    await page.goto(url);
    await inScene(page, "menu");
    const s = await status(page);
    assert.equal(s.store.Jumps, jumps);
    assert.equal(s.language, "Russian");
    assert.deepEqual(complaints(seen), []);
  });

  await t.test("a damaged saved entry is kept aside and the game starts fresh", async () => {
    // Cut short: not a JSON object at all (a value the game cannot read drops that key alone).
    await page.evaluate(() => localStorage.setItem("flipwall.store", '{"Jumps": 12, "gold": 1'));
    await page.reload();
    await inScene(page, "menu");
    const kept = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("flipwall.store.damaged-")));
    assert.equal(kept.length, 1, JSON.stringify(kept));
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kept[0]), '{"Jumps": 12, "gold": 1');
    assert.equal((await status(page)).store.Jumps, undefined, "a fresh store");
    assert.ok(seen.warnings.some((w) => w.includes(kept[0])), JSON.stringify(seen.warnings));
    assert.deepEqual(complaints(seen).filter((e) => !e.includes(kept[0])), [], "no other warning");
  });
});

test("the page and the headless desktop compose the same frame of the same run", async (t) => {
  // Through the menu's buttons into a timer-mode run until the hero has died and the test
  // interstitial (every request shown at once) covers the death's overlay: the scene, its trail,
  // the run's overlay and the ad's, after the same start-up (the configuration gives the ads their
  // ids). The timer mode shows no banner, whose band the page would keep below the game. The page
  // takes the runner's flags from its address; its canvas is the game's own size, so its frame is
  // the desktop's.
  const flags = ["--seed", "7", "--date", "2026-12-23T10:00:00", "--lang", "English", "--dt", "0.0166666667",
                 "--set", "first=1", "--press", "play@60", "--press", "timer@160", "--frames", "700",
                 "--ads-first-after", "0", "--ads-min-interval", "0", "--ads-show-delay", "0",
                 "--dump-store", "--dump-world", "--dump-frame"];
  const desktop = execFileSync(desktopBinary(), ["--headless", "--store", ":memory:", ...flags],
                               {stdio: ["ignore", "pipe", "ignore"]}).toString().trim().split("\n");
  assert.equal(desktop.length, 3, desktop.join("\n"));
  assert.match(desktop[0], /"Death":1/, "the hero died");
  assert.match(desktop[2], /"size":\[450\.0,800\.0\]/);

  const {url, browser} = await servedToABrowser(t, {viewport: {width: 450, height: 800}, deviceScaleFactor: 1});
  const page = await firstPage(browser);
  const seen = watchConsole(page);
  const dumps = [];
  const allDumped = new Promise((resolve) => {
    page.on("console", (m) => {
      if (m.type() === "log" && /^[{[]/.test(m.text()) && dumps.push(m.text()) === 3) resolve();
    });
  });
  const query = flags.map((f) => "flag=" + encodeURIComponent(f)).join("&");
  await page.goto(`${url}?${query}`);
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the page gave ${dumps.length} of 3 dumps`)), 60000);
  });
  await Promise.race([allDumped, late]).finally(() => clearTimeout(timer));
  assert.deepEqual(dumps.slice(0, 2), desktop.slice(0, 2), "the same store and world");
  assert.equal(dumps[2], desktop[2], "the same frame");
  assert.equal(await page.evaluate(() => localStorage.getItem("flipwall.store")), null, "a test run keeps nothing");
  assert.deepEqual(complaints(seen), []);
});
