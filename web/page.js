// The page's side of the game (appended to flipwall.js): input, sound, visibility, and the
// test interface window.flipwall. The canvas is #game in index.html.
(function () {
  "use strict";
  const canvas = document.getElementById("game");

  // --- Input: the primary pointer only, one press per tap ------------------------------
  // CSS pixels of the canvas; touch-action: none (index.html) leaves every touch to the game,
  // without the browser's wait for a double tap or its zoom.
  function press(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    Module["_flipwall_press"](clientX - r.left, clientY - r.top);
  }
  if (window.PointerEvent) {
    canvas.addEventListener("pointerdown", function (e) {
      if (!e.isPrimary || (e.pointerType === "mouse" && e.button !== 0)) return;
      e.preventDefault();  // no emulated mouse events after a touch
      press(e.clientX, e.clientY);
    });
  } else {
    // Older browsers: the first finger on an empty screen, and mouse clicks that are not the
    // echo of a touch.
    let lastTouch = -1e9;
    canvas.addEventListener("touchstart", function (e) {
      e.preventDefault();
      lastTouch = performance.now();
      if (e.touches.length === e.changedTouches.length) press(e.changedTouches[0].clientX, e.changedTouches[0].clientY);
    }, {passive: false});
    canvas.addEventListener("mousedown", function (e) {
      if (e.button === 0 && performance.now() - lastTouch > 800) press(e.clientX, e.clientY);
    });
  }
  canvas.addEventListener("contextmenu", function (e) { e.preventDefault(); });
  window.addEventListener("keydown", function (e) {
    if (e.repeat) return;
    if (e.key === "Escape") {
      Module["_flipwall_back"]();
    } else if (e.key === " ") {
      e.preventDefault();
      const r = canvas.getBoundingClientRect();
      press(r.left + r.width / 2, r.top + r.height / 2);
    }
  });

  // --- Sound ------------------------------------------------------------------------------
  // A context may only start from a gesture: made on the first one, resumed on every later
  // one (some phones allow it only on touchend or click). Our mixer (WebAudio.cpp) makes the
  // samples; an AudioWorklet plays them on the browser's audio thread from a short queue of
  // blocks, asking for the next block each time it has played one, so that a slow frame on
  // the page's thread never breaks the sound. Browsers without AudioWorklet (or outside a
  // secure context, where it is not offered) get a script processor node instead, which
  // mixes on the page's thread when the sound needs it.
  const audio = {context: null, path: "none", block: 0, size: 0};
  const kWorkletBlock = 512;  // samples per block handed to the worklet
  const kWorkletAhead = 5;    // blocks queued ahead of what is heard: about 50 ms
  const kScriptBlock = 2048;  // the script processor's buffer
  const workletSource = `
    class FlipwallFeed extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.head = null;
        this.at = 0;
        this.port.onmessage = (e) => { this.queue.push(e.data); };
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        let i = 0;
        while (i < out.length) {
          if (!this.head) {
            this.head = this.queue.shift() || null;
            this.at = 0;
            if (!this.head) break;
          }
          const n = Math.min(out.length - i, this.head.length - this.at);
          out.set(this.head.subarray(this.at, this.at + n), i);
          i += n;
          this.at += n;
          if (this.at >= this.head.length) {
            this.head = null;
            this.port.postMessage(0);  // one block played: the next, please
          }
        }
        out.fill(0, i);  // the queue ran dry: silence until blocks come again
        return true;
      }
    }
    registerProcessor("flipwall-feed", FlipwallFeed);`;

  // The next block of samples; null once the game has ended (a test run's last frame).
  function mixBlock() {
    if (!audio.block || !Module["_flipwall_audio_mix"]()) return null;
    const at = audio.block >> 2;
    return HEAPF32.subarray(at, at + audio.size);
  }
  function startScriptProcessor() {
    audio.size = kScriptBlock;
    audio.block = Module["_flipwall_audio_open"](audio.context.sampleRate, audio.size);
    const node = audio.context.createScriptProcessor(kScriptBlock, 1, 1);
    node.onaudioprocess = function (e) {
      const out = e.outputBuffer.getChannelData(0);
      const block = mixBlock();
      if (block) out.set(block);
      else out.fill(0);
    };
    node.connect(audio.context.destination);
    audio.path = "script-processor";
  }
  async function startWorklet() {
    const url = URL.createObjectURL(new Blob([workletSource], {type: "text/javascript"}));
    try {
      await audio.context.audioWorklet.addModule(url);
    } finally {
      URL.revokeObjectURL(url);
    }
    const node = new AudioWorkletNode(audio.context, "flipwall-feed",
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
    audio.size = kWorkletBlock;
    audio.block = Module["_flipwall_audio_open"](audio.context.sampleRate, audio.size);
    const send = function () {
      const mixed = mixBlock();
      if (!mixed) return;  // the game has ended: the worklet plays its queue out, then silence
      const block = mixed.slice();
      node.port.postMessage(block, [block.buffer]);
    };
    node.port.onmessage = send;
    for (let k = 0; k < kWorkletAhead; ++k) send();
    node.connect(audio.context.destination);
    audio.path = "worklet";
  }
  function startAudio() {
    if (!audio.context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = new Context();
      audio.path = "starting";
      if (audio.context.audioWorklet && typeof AudioWorkletNode === "function") {
        startWorklet().catch(function (e) {
          console.debug("AudioWorklet unavailable (" + e.message + "); the sound is mixed on the page");
          startScriptProcessor();
        });
      } else {
        startScriptProcessor();
      }
    }
    if (audio.context.state === "suspended" && !document.hidden) audio.context.resume();
  }
  for (const type of ["pointerdown", "touchstart", "touchend", "mousedown", "click", "keydown"])
    window.addEventListener(type, startAudio, {capture: true, passive: true});

  // --- The store's entry in localStorage ------------------------------------------------
  // Another tab's writes reach this tab as storage events; the store looks at the count once a
  // frame and reads the entry again when it changed.
  window.flipwallStorageChanges = 0;
  window.addEventListener("storage", function () { window.flipwallStorageChanges++; });
  // The entry's text as the module can take it, or null. A lone surrogate (in the text, or as
  // a \u escape) has no UTF-8, and the module's conversion would swallow the character after
  // it: in an entry that is a JSON object such a value is handed over as null (a value the
  // store does not know, so that key alone reads as never written) and such a key is left out;
  // in any other text it is replaced by U+FFFD.
  const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
  window.flipwallStorageText = function (key) {
    let v = null;
    try { v = window.localStorage.getItem(key); } catch (e) {}
    if (v === null || !(loneSurrogate.test(v) || /\\u[dD][89a-fA-F]/.test(v))) return v;
    let parsed;
    try { parsed = JSON.parse(v); } catch (e) {}
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed))
      return v.replace(new RegExp(loneSurrogate.source, "g"), "\ufffd");
    const out = {};
    for (const k of Object.keys(parsed)) {
      if (loneSurrogate.test(k)) continue;
      const x = parsed[k];
      out[k] = typeof x === "string" && loneSurrogate.test(x) ? null : x;
    }
    return JSON.stringify(out);
  };
  // Web Locks (secure contexts only) keep two tabs from saving at the same moment: the store's
  // waiting work of that ticket runs once this tab holds the lock. A lock the browser refuses
  // after all (a sandboxed frame) lets the work run without it.
  window.flipwallStorageLocks = !!(window.isSecureContext && navigator.locks && navigator.locks.request);
  window.flipwallStorageLock = function (name, ticket) {
    let ran = false;
    const run = function () { ran = true; Module["_flipwall_store_locked"](ticket); };
    navigator.locks.request(name, run).catch(function () { if (!ran) run(); });
  };
  // A tab that goes saves at once what still waits for the lock.
  window.addEventListener("pagehide", function () {
    if (started) Module["_flipwall_store_leaving"]();
  });

  // --- The phone's Back ----------------------------------------------------------------
  // The page keeps a few history entries of its own above the one it was opened on; each Back
  // steps down one of them and the game hears it as its back button (Escape does the same).
  // Browsers skip, on Back, the entries a page adds without a user activation, so an entry
  // added while handling a Back would let the next Back leave the page. The entries are
  // therefore added while the player touches the page, enough for several Backs in a row (a
  // run paused, then left, then Back on the menu), and topped up at the next touch (not at a
  // key: a desktop browser's Back key, Alt+Left, reaches the page as a key first). The entry
  // added as the page opens (before any touch) counts only in browsers without that rule; at
  // its last own entry the page adds one even so, which is all those browsers need.
  const kBackEntries = 3;
  const depthOf = (state) => (state && state.flipwall === "back" && state.depth > 0 ? state.depth : 0);
  let heldDepth = 0;  // how many of its own entries the page stands on
  function addBackEntries(upTo) {
    for (heldDepth = depthOf(history.state); heldDepth < upTo;)
      history.pushState({flipwall: "back", depth: ++heldDepth}, "");
  }
  const activated = () => !navigator.userActivation || navigator.userActivation.isActive;
  if (window.history && history.pushState) {
    addBackEntries(1);
    for (const type of ["pointerup", "touchend", "click"])
      window.addEventListener(type, function () {
        if (heldDepth < kBackEntries && activated()) addBackEntries(kBackEntries);
      }, {capture: true, passive: true});
    window.addEventListener("popstate", function (e) {
      const depth = depthOf(e.state);
      const forward = depth > heldDepth;
      heldDepth = depth;
      if (forward) return;  // Forward to an entry a Back left: not a Back
      if (depth === 0) addBackEntries(1);
      if (Module["_flipwall_back"]) Module["_flipwall_back"]();
    });
  }

  // --- Sharing a replay -------------------------------------------------------------------
  // A replay is shared as a link to this page that opens straight into it (#run=CODE): through
  // the phone's share sheet where there is one, else copied to the clipboard. The address's
  // ?share=plain turns the share sheet off (the clipboard only, as on the desktop), for tests.
  const shareSheet = new URLSearchParams(location.search).get("share") !== "plain";
  window.flipwallShared = [];
  window.flipwallShare = function (code) {
    const link = location.origin + location.pathname + "#run=" + code;
    const copy = function () {
      window.flipwallShared.push({link: link, how: "clipboard"});
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(link).catch(function (e) {
          console.warn("the replay's link could not be copied: " + e.message);
        });
      }
    };
    if (shareSheet && navigator.share) {
      window.flipwallShared.push({link: link, how: "share sheet"});
      navigator.share({title: document.title, url: link}).catch(function (e) {
        if (e.name !== "AbortError") copy();  // the player closing the sheet is no failure
      });
    } else {
      copy();
    }
  };
  // The code of an address's #run=, once: the address keeps no replay afterwards, so a reload
  // starts the game as always.
  window.flipwallRunCode = function () {
    const m = /^#run=(.*)$/.exec(location.hash);
    if (!m) return "";
    history.replaceState(history.state, "", location.pathname + location.search);
    try {
      return decodeURIComponent(m[1]);
    } catch (e) {
      return m[1];
    }
  };

  // --- Hidden page ----------------------------------------------------------------------
  // The game hears of it (a run pauses); requestAnimationFrame rests by itself, and the
  // sound stops with it.
  document.addEventListener("visibilitychange", function () {
    Module["_flipwall_visible"](document.hidden ? 0 : 1);
    if (!audio.context) return;
    if (document.hidden) audio.context.suspend();
    else audio.context.resume();
  });

  // --- Held sideways -------------------------------------------------------------------
  // index.html shows the hint in landscape on a touch screen; it speaks the game's language.
  if (/^ru\b/i.test(navigator.language || "")) document.querySelector("#turn .text").textContent = "Поверните телефон";

  // --- Offline --------------------------------------------------------------------------
  // sw.js (written by web/build) keeps this build's files for play without the network.
  // Service workers exist only in secure contexts (https, or this machine's own address).
  if ("serviceWorker" in navigator && window.isSecureContext) {
    navigator.serviceWorker.register("sw.js").catch(function (e) {
      console.warn("the game cannot be kept for offline play: " + e.message);
    });
  }

  // --- Test interface ---------------------------------------------------------------------
  // Answers once the game has started (before: null).
  let started = false;
  addOnPostRun(function () { started = true; });
  // Calls a flipwall_* function with one text argument; returns what it returns.
  function withText(fn, text) {
    const bytes = lengthBytesUTF8(text) + 1;
    const at = stackSave();
    const arg = stackAlloc(bytes);
    stringToUTF8(text, arg, bytes);
    const answer = Module[fn](arg);
    stackRestore(at);
    return answer;
  }
  window.flipwall = {
    // Scene, frames, canvas, language, sound and store as the game sees them.
    status: function () { return started ? JSON.parse(UTF8ToString(Module["_flipwall_status"]())) : null; },
    // The runner's --dump-store, --dump-scene or --dump-world: kind "store", "scene" or "world".
    dump: function (kind) {
      if (!started) return null;
      const text = UTF8ToString(withText("_flipwall_dump", String(kind)));
      if (!text) throw new Error(`flipwall.dump: the kind is "store", "scene" or "world", not "${kind}"`);
      return JSON.parse(text);
    },
    // The replays the game keeps, {name: code}: "best MODE N" and "last N", N counting up.
    replays: function () { return started ? JSON.parse(UTF8ToString(Module["_flipwall_replays"]())) : null; },
    // A press where the main camera sees the active object of that name (in the next frame),
    // as the runner's --press makes it; false when it is not on screen.
    press: function (name) { return started && withText("_flipwall_press_object", String(name)) === 1; },
    // Where an object is on the page (CSS pixels of the viewport), or null when off screen.
    pointOf: function (name) {
      if (!started) return null;
      const answer = UTF8ToString(withText("_flipwall_object_point", String(name)));
      if (!answer) return null;
      const r = canvas.getBoundingClientRect();
      const xy = answer.split(",").map(Number);
      return {x: r.left + xy[0], y: r.top + xy[1]};
    },
    audioState: function () { return audio.context ? audio.context.state : "none"; },
    // The replays shared so far: {link, how}, how being "share sheet" or "clipboard".
    shared: function () { return window.flipwallShared.slice(); },
    // How the sound is played: "none" before the first gesture, "worklet", "script-processor".
    audioPath: function () { return audio.path; },
  };
})();
