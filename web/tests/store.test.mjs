// The browser's store as a player with two tabs, a full storage or a damaged value meets it:
// Debian's headless Chromium over the page that web/build writes (see browser.mjs).
import {test} from "node:test";
import assert from "node:assert/strict";
import {
  firstPage, framesPass, inScene, phone, savedEntry, servedToABrowser, status, tapObject, wait, watchConsole,
} from "./browser.mjs";

// A panel slides for about half a second; a touch meanwhile only stops it.
const kSlideFrames = 60;
const kPrices = {2: 100, 3: 250, 4: 400, 5: 600, 6: 900, 7: 1300, 8: 2000};
// A player with coins and records enough for every hero of the shop.
const kRich = {gold: 10000, first: 1, lvl_e: 200, hard: 50, timer: 50};

// The game's values in the saved entry (without the store's own "#tabs").
async function savedValues(page) {
  const entry = await savedEntry(page);
  delete entry["#tabs"];
  return entry;
}

// Fills the origin's storage until it takes not one character more; how many keys it took.
const fillStorage = (page) =>
  page.evaluate(() => {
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

const freeStorage = (page) =>
  page.evaluate(() => {
    for (const k of Object.keys(localStorage)) if (k.startsWith("fill-")) localStorage.removeItem(k);
  });

// Two tabs of the game on `url`, on a saved entry of `saved`, both in the menu.
async function twoTabs(browser, url, saved) {
  const tabA = await firstPage(browser);
  const seenA = watchConsole(tabA);
  await tabA.goto(url);
  await inScene(tabA, "menu");
  await tabA.evaluate((s) => localStorage.setItem("flipwall.store", JSON.stringify(s)), saved);
  await tabA.reload();
  await inScene(tabA, "menu");
  const tabB = await browser.newPage();
  const seenB = watchConsole(tabB);
  await tabB.goto(url);
  await inScene(tabB, "menu");
  return {tabA, tabB, seenA, seenB};
}

async function openPanel(page, button) {
  await tapObject(page, button);
  await framesPass(page, kSlideFrames);
}

// Each tab presses its button in its next frame, at the same moment: neither has seen the
// other's write when it acts.
async function atOnce(tabA, nameA, tabB, nameB) {
  const pressed = await Promise.all([
    tabA.evaluate((n) => window.flipwall.press(n), nameA),
    tabB.evaluate((n) => window.flipwall.press(n), nameB),
  ]);
  assert.deepEqual(pressed, [true, true], `${nameA} and ${nameB} are on screen`);
}

// The entry holds `want` (some of its values), and both tabs see what it holds. Without Web Locks
// a tab may write over the other's save for a moment before it puts it in again, so the entry
// and the tabs are read together until they agree, rather than the entry once and then the tabs.
async function settlesOn(tabA, tabB, want) {
  let saved, seen;
  for (const until = Date.now() + wait.timeout; ; ) {
    saved = await savedValues(tabA);
    seen = [(await status(tabA)).store, (await status(tabB)).store];
    const holds = Object.entries(want).every(([k, v]) => saved[k] === v);
    if (holds && seen.every((s) => Object.entries(saved).every(([k, v]) => s[k] === v))) return saved;
    assert.ok(Date.now() < until, `never settled on ${JSON.stringify(want)}: the entry ${JSON.stringify(saved)}, the tabs ${JSON.stringify(seen)}`);
    await new Promise((resolve) => setTimeout(resolve, wait.polling));
  }
}

// Purchases in both tabs in the same frame, then a purchase in one and the daily gift in the
// other: every purchase is owned and paid, the gift's coins count.
async function actTogether(tabA, tabB) {
  await openPanel(tabA, "shop");
  await openPanel(tabB, "shop");
  let gold = 10000;
  for (const [a, b] of [["2", "3"], ["4", "5"], ["6", "7"]]) {
    await atOnce(tabA, a, tabB, b);
    gold -= kPrices[a] + kPrices[b];
    const saved = await settlesOn(tabA, tabB, {[a]: 1, [b]: 1});
    assert.equal(saved.gold, gold, `${a} and ${b} bought at once: both paid`);
  }
  await openPanel(tabB, "back");
  await atOnce(tabA, "8", tabB, "daily_bonus");
  gold += 50 - kPrices[8];
  const saved = await settlesOn(tabA, tabB, {8: 1});
  assert.equal(typeof saved.Gift, "string", "the gift is claimed");
  assert.equal(saved.gold, gold, "the hero paid, the gift's 50 coins given");
}

// What a tab's shop shows: each hero button's tag and price (null once it has none), and the
// coins on the shop's label.
const shopShows = (page, heroes) =>
  page.evaluate((names) => {
    const scene = window.flipwall.dump("scene");
    const shows = {coins: scene.find((o) => o.name === "t_gold2").text};
    for (const n of names) {
      const price = scene.find((o) => o.name === "text_price" && o.parent === n);
      shows[n] = {tag: scene.find((o) => o.name === n).tag, price: price ? price.text : null};
    }
    return shows;
  }, heroes);

// The shop of each tab as `want` says, once the other tab's writes have reached it.
async function shopsShow(tabs, want) {
  const heroes = Object.keys(want).filter((k) => k !== "coins");
  for (const tab of tabs) {
    await tab.waitForFunction(
      ([names, w]) => {
        const scene = window.flipwall.dump("scene");
        if (scene.find((o) => o.name === "t_gold2").text !== w.coins) return false;
        return names.every((n) => {
          const price = scene.find((o) => o.name === "text_price" && o.parent === n);
          return scene.find((o) => o.name === n).tag === w[n].tag && (price ? price.text : null) === w[n].price;
        });
      },
      [heroes, want],
      wait,
    ).catch(async (e) => {
      assert.deepEqual(await shopShows(tab, heroes), want);
      throw e;
    });
  }
}

// Two fresh tabs in the shop with 1000 coins. Two purchases at once that each tab could pay
// alone but not both: one is undone, so the coins never fall below 0 and each hero owned is paid
// for, and both shops show which. Then a hero bought in one tab is shown owned in the other,
// whose press on it chooses it and takes no coins.
async function shopsTogether(browser, url) {
  for (const page of browser.pages()) await page.close();
  const {tabA, tabB, seenA, seenB} = await twoTabs(browser, url, {...kRich, gold: 1000});
  await openPanel(tabA, "shop");
  await openPanel(tabB, "shop");
  await atOnce(tabA, "5", tabB, "6");
  // Settled: a purchase made, and the entry and both tabs hold the same coins and heroes.
  let saved;
  for (const until = Date.now() + wait.timeout; ; ) {
    saved = await savedValues(tabA);
    const seen = [(await status(tabA)).store, (await status(tabB)).store];
    const agree = seen.every((v) => ["gold", "5", "6"].every((k) => v[k] === saved[k]));
    if (agree && (saved["5"] === 1 || saved["6"] === 1)) break;
    assert.ok(Date.now() < until, `the tabs never agree with the entry ${JSON.stringify(saved)}`);
    await new Promise((resolve) => setTimeout(resolve, wait.polling));
  }
  assert.ok(saved.gold >= 0, JSON.stringify(saved));
  assert.ok((saved["5"] === 1) !== (saved["6"] === 1), `one of the two heroes bought: ${JSON.stringify(saved)}`);
  const bought = saved["5"] === 1 ? "5" : "6";
  const undone = bought === "5" ? "6" : "5";
  assert.equal(saved.gold, 1000 - kPrices[bought], `hero ${bought} paid, hero ${undone} undone: ${JSON.stringify(saved)}`);
  assert.equal(saved[undone] || 0, 0);
  await shopsShow([tabA, tabB], {
    coins: String(saved.gold),
    [bought]: {tag: "HeroSelect", price: null},
    [undone]: {tag: "HeroBuy", price: String(kPrices[undone])},
  });
  for (const tab of [tabA, tabB]) assert.equal((await status(tab)).store.gold, saved.gold);

  assert.equal(await tabA.evaluate(() => window.flipwall.press("2")), true);
  const gold = saved.gold - kPrices[2];
  await shopsShow([tabA, tabB], {coins: String(gold), 2: {tag: "HeroSelect", price: null}});
  assert.equal(await tabB.evaluate(() => window.flipwall.press("2")), true);
  await tabA.waitForFunction(() => JSON.parse(localStorage.getItem("flipwall.store")).CurrentHero === 2, null, wait);
  const after = await savedValues(tabA);
  assert.equal(after.gold, gold, "hero 2 paid for once");
  assert.deepEqual(seenA.errors, []);
  assert.deepEqual(seenB.errors, []);
}

test("the browser's store across two tabs and a full storage", async (t) => {
  const {url, browser} = await servedToABrowser(t, {locale: "en-US"});
  const {tabA, tabB, seenA, seenB} = await twoTabs(browser, url, kRich);
  assert.equal(await tabA.evaluate(() => window.flipwallStorageLocks), true, "a secure context has Web Locks");

  await t.test("two tabs acting in the same frame never erase each other's action", async () => {
    await actTogether(tabA, tabB);
    assert.deepEqual(seenA.errors, []);
    assert.deepEqual(seenB.errors, []);
  });

  await t.test("a write the full storage refuses is told once and lands once there is room", async () => {
    await tabB.close();
    await tabA.bringToFront();
    assert.ok((await fillStorage(tabA)) > 0);
    await openPanel(tabA, "back");
    const before = await savedEntry(tabA);
    // A run: its launch and its leaps are new keys the full storage cannot take.
    await openPanel(tabA, "play");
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

    await freeStorage(tabA);
    await tabA.waitForFunction(() => (JSON.parse(localStorage.getItem("flipwall.store")).Jumps || 0) >= 3, null, wait);
    const saved = await savedEntry(tabA);
    const shown = (await status(tabA)).store;
    assert.equal(saved.lvl_type, 1, "the launch landed with the leaps");
    assert.equal(saved.Jumps, shown.Jumps);
    assert.equal(refused(seenA), 1);
    assert.equal(seenA.warnings.filter((w) => w === "progress is saved again").length, 1, JSON.stringify(seenA.warnings));
    assert.deepEqual(seenA.errors, []);
  });

  await t.test("two purchases the coins pay one at a time but not together: one is undone", async () => {
    await shopsTogether(browser, url);
  });
});

test("without Web Locks, two tabs compare and retry", async (t) => {
  // Web Locks exist only in a secure context: the page then saves without them.
  const {url, browser} = await servedToABrowser(t, {locale: "en-US"});
  await browser.addInitScript(() => Object.defineProperty(navigator, "locks", {value: undefined}));
  const {tabA, tabB, seenA, seenB} = await twoTabs(browser, url, kRich);
  assert.equal(await tabA.evaluate(() => window.flipwallStorageLocks), false);

  await t.test("two tabs acting in the same frame never erase each other's action", async () => {
    await actTogether(tabA, tabB);
  });

  await t.test("a save written over by a tab that had not seen it is put in again", async () => {
    // Tab B writes the entry as it was before tab A's next save, as a tab that had not seen that
    // save yet would: tab A finds its save missing and puts it in again.
    const before = await tabB.evaluate(() => localStorage.getItem("flipwall.store"));
    const flies = () => JSON.parse(localStorage.getItem("flipwall.store")).CurrentHero === 4;
    assert.equal(await tabA.evaluate(() => window.flipwall.press("4")), true, "tab A, in the shop, flies hero 4");
    await tabA.waitForFunction(flies, null, wait);
    const events = await tabA.evaluate(() => window.flipwallStorageChanges);
    await tabB.evaluate((text) => localStorage.setItem("flipwall.store", text), before);
    await tabA.waitForFunction((n) => window.flipwallStorageChanges > n && JSON.parse(localStorage.getItem("flipwall.store")).CurrentHero === 4, events, wait);
    const saved = await savedValues(tabA);
    const old = JSON.parse(before);
    delete old["#tabs"];
    assert.deepEqual(saved, {...old, CurrentHero: 4}, "nothing else changed");
    await tabB.waitForFunction(() => window.flipwall.status().store.CurrentHero === 4, null, wait);
    assert.deepEqual(seenA.errors, []);
    assert.deepEqual(seenB.errors, []);
  });

  await t.test("two purchases the coins pay one at a time but not together: one is undone", async () => {
    await shopsTogether(browser, url);
  });
});

test("a full storage at the start and values the game cannot read", async (t) => {
  const {url, browser} = await servedToABrowser(t, {locale: "en-US"});
  const tab = await firstPage(browser);
  const seen = watchConsole(tab);
  await tab.goto(url);
  await inScene(tab, "menu");
  // A lone surrogate in a text (as JSON.stringify writes one), coins that are not whole and a
  // number beyond 32 bits: those keys alone read as never written.
  await tab.evaluate(() =>
    localStorage.setItem("flipwall.store",
      '{"gold": 1000, "first": 1, "1": 1, "2": 1, "Gift": "\\ud800", "Jumps": 1000.5, "Death": 2147483648}'));
  assert.ok((await fillStorage(tab)) > 0);
  await tab.reload();
  await inScene(tab, "menu");
  const shown = (await status(tab)).store;
  assert.equal(shown.gold, 1000, "the saved coins, storage full or not");
  assert.equal(shown["2"], 1);
  for (const key of ["Gift", "Jumps", "Death"]) assert.equal(shown[key], undefined, key);
  const told = seen.warnings.filter((w) => w.startsWith("store:"));
  assert.equal(told.length, 1, JSON.stringify(seen.warnings));
  for (const key of ["Gift", "Jumps", "Death"]) assert.ok(told[0].includes(`"${key}"`), told[0]);

  // Bought on the full storage: kept, and saved once there is room.
  await openPanel(tab, "shop");
  await tapObject(tab, "3");
  await tab.waitForFunction(() => window.flipwall.status().store["3"] === 1, null, wait);
  assert.equal((await savedEntry(tab))["3"], undefined);
  await freeStorage(tab);
  await tab.waitForFunction(() => JSON.parse(localStorage.getItem("flipwall.store"))["3"] === 1, null, wait);
  const saved = await savedEntry(tab);
  assert.equal(saved.gold, 750);
  assert.equal(saved.Jumps, 1000.5, "a value the game cannot read stays as it is until the game writes it");
  assert.deepEqual(seen.errors, []);
});
