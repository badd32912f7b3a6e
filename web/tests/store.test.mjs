// The browser's store as a player with two tabs, or a full storage, meets it: Debian's headless
// Chromium over the page that web/build writes (see browser.mjs).
import {test} from "node:test";
import assert from "node:assert/strict";
import {
  firstPage, framesPass, inScene, phone, savedEntry, servedToABrowser, status, tapObject, wait, watchConsole,
} from "./browser.mjs";

// A panel slides for about half a second; a touch meanwhile only stops it.
const kSlideFrames = 60;

test("the browser's store across two tabs and a full storage", async (t) => {
  const {url, browser} = await servedToABrowser(t, {locale: "en-US"});

  // Saved coins, the tutorial seen; then a second tab of the same game.
  const tabA = await firstPage(browser);
  const seenA = watchConsole(tabA);
  await tabA.goto(url);
  await inScene(tabA, "menu");
  await tabA.evaluate(() => localStorage.setItem("flipwall.store", JSON.stringify({gold: 1000, first: 1})));
  await tabA.reload();
  await inScene(tabA, "menu");
  const tabB = await browser.newPage();
  const seenB = watchConsole(tabB);
  await tabB.goto(url);
  await inScene(tabB, "menu");

  await t.test("a hero bought in one tab and the gift claimed in the other both stay", async () => {
    await tabA.bringToFront();
    await tapObject(tabA, "shop");
    await framesPass(tabA, kSlideFrames);
    await tapObject(tabA, "2");
    await tabA.waitForFunction(() => JSON.parse(localStorage.getItem("flipwall.store"))["2"] === 1, null, wait);
    // The other tab follows the purchase, then claims the gift on top of it.
    await tabB.bringToFront();
    await tabB.waitForFunction(() => window.flipwall.status().store.gold === 900, null, wait);
    await tapObject(tabB, "daily_bonus");
    await tabB.waitForFunction(() => JSON.parse(localStorage.getItem("flipwall.store")).Gift !== undefined, null, wait);
    const saved = await savedEntry(tabB);
    assert.equal(saved["2"], 1, "the hero bought in the first tab is still owned");
    assert.equal(saved.gold, 950, "100 paid for the hero, 50 given by the gift");
    await tabA.waitForFunction(() => window.flipwall.status().store.gold === 950, null, wait);
    assert.deepEqual(seenA.errors, []);
    assert.deepEqual(seenB.errors, []);
  });

  await t.test("a write the full storage refuses is told once and lands once there is room", async () => {
    await tabB.close();
    await tabA.bringToFront();
    // Fill the origin's storage until it takes not one character more.
    const filled = await tabA.evaluate(() => {
      let keys = 0;
      for (let size = 1 << 20; size >= 1; size = Math.floor(size / 2)) {
        for (;;) {
          try {
            localStorage.setItem("fill-" + keys, "x".repeat(size));
            ++keys;
          } catch (e) {
            break;
          }
        }
      }
      return keys;
    });
    assert.ok(filled > 0);
    const before = await savedEntry(tabA);
    // A run: its launch and its leaps are new keys the full storage cannot take.
    await tapObject(tabA, "back");
    await framesPass(tabA, kSlideFrames);
    await tapObject(tabA, "play");
    await framesPass(tabA, kSlideFrames);
    await tapObject(tabA, "easy");
    await inScene(tabA, "1");
    for (let i = 0; i < 3; ++i) {
      await tabA.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 2);
      await tabA.waitForFunction((n) => (window.flipwall.status().store.Jumps || 0) >= n, i + 1, wait);
    }
    assert.deepEqual(await savedEntry(tabA), before, "nothing could be saved");
    const refused = (s) => s.warnings.filter((w) => w.startsWith("progress cannot be saved")).length;
    assert.equal(refused(seenA), 1, JSON.stringify(seenA.warnings));
    assert.equal(seenA.warnings.filter((w) => w.includes("the browser's storage is full")).length, 1);

    await tabA.evaluate(() => {
      for (const k of Object.keys(localStorage)) if (k.startsWith("fill-")) localStorage.removeItem(k);
    });
    await tabA.waitForFunction(() => (JSON.parse(localStorage.getItem("flipwall.store")).Jumps || 0) >= 3, null, wait);
    const saved = await savedEntry(tabA);
    const shown = (await status(tabA)).store;
    assert.equal(saved.lvl_type, 1, "the launch landed with the leaps");
    assert.equal(saved.Jumps, shown.Jumps);
    assert.equal(refused(seenA), 1);
    assert.equal(seenA.warnings.filter((w) => w === "progress is saved again").length, 1, JSON.stringify(seenA.warnings));
    assert.deepEqual(seenA.errors, []);
  });
});
