// The browser build as a phone user meets it: Debian's headless Chromium with a phone's
// viewport, touch and a device pixel ratio of 2, over the page that web/build writes.
//
// The page is taken from $FLIPWALL_WEB_DIR, or built into build-web/test-site first.
import {test} from "node:test";
import assert from "node:assert/strict";
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {serve} from "../server.mjs";
import {
  framesPass, inScene, launch, pageDir, phone, root, status, tapObject, wait, watchConsole, whenOnScreen,
} from "./browser.mjs";

const socialPage = "https://social.example.com/flipwallgame";  // config/flipwall.json

// Every console error and uncaught exception of a page.
const watchErrors = (page) => watchConsole(page).errors;

// How much a screenshot shows: its size, how many colours (sampled) and the share of the
// commonest one. A blank page has one colour.
async function pictureOf(page, png) {
  return page.evaluate(async (b64) => {
    const blob = await (await fetch("data:image/png;base64," + b64)).blob();
    const image = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, image.width, image.height).data;
    const counts = new Map();
    let samples = 0;
    for (let i = 0; i < data.length; i += 4 * 5, ++samples) {
      const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    return {width: image.width, height: image.height, colours: counts.size, commonest: Math.max(...counts.values()) / samples};
  }, png.toString("base64"));
}

function assertDrawn(picture, what) {
  assert.equal(picture.width, phone.viewport.width * 2, `${what}: screenshot at the device's pixels`);
  assert.equal(picture.height, phone.viewport.height * 2);
  assert.ok(picture.colours >= 40, `${what}: only ${picture.colours} colours`);
  assert.ok(picture.commonest < 0.7, `${what}: one colour covers ${Math.round(picture.commonest * 100)}%`);
}

test("the browser build on a phone", async (t) => {
  const server = await serve(pageDir());
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), "flipwall-chromium-"));
  let browser = await launch(profile, {locale: "en-US"});
  t.after(async () => {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
  });
  let page = browser.pages()[0] || (await browser.newPage());
  let errors = watchErrors(page);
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
    assert.deepEqual(errors, []);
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
    assert.deepEqual(errors, []);
  });

  await t.test("taps on play and easy start a run, where one tap or click is one leap", async () => {
    await tapObject(page, "play");
    await tapObject(page, "easy");
    await inScene(page, "1");
    await framesPass(page, 5);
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
    assert.deepEqual(errors, []);
  });

  await t.test("a reload, and a new start of the browser, keep the saved state", async () => {
    await page.reload();
    await inScene(page, "menu");
    assert.equal((await status(page)).store.Jumps, jumps, "the game reads back what it stored");
    assert.deepEqual(errors, []);

    // Closing the browser is closing every tab; the next start is in Russian.
    await browser.close();
    browser = await launch(profile, {locale: "ru-RU"});
    page = browser.pages()[0] || (await browser.newPage());
    errors = watchErrors(page);
    await page.goto(url);
    await inScene(page, "menu");
    const s = await status(page);
    assert.equal(s.store.Jumps, jumps);
    assert.equal(s.language, "Russian");
    assert.deepEqual(errors, []);
  });

  await t.test("a damaged saved entry is kept aside and the game starts fresh", async () => {
    const warnings = [];
    page.on("console", (m) => {
      if (m.type() === "warning") warnings.push(m.text());
    });
    await page.evaluate(() => localStorage.setItem("flipwall.store", '{"Jumps": "not a number", "gold": 1.5}'));
    await page.reload();
    await inScene(page, "menu");
    const kept = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("flipwall.store.damaged-")));
    assert.equal(kept.length, 1, JSON.stringify(kept));
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kept[0]), '{"Jumps": "not a number", "gold": 1.5}');
    assert.equal((await status(page)).store.Jumps, undefined, "a fresh store");
    assert.ok(warnings.some((w) => w.includes(kept[0])), JSON.stringify(warnings));
    assert.deepEqual(errors, []);
  });
});
