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
  // one (some phones allow it only on touchend or click).
  const kBlock = 2048;
  const audio = {context: null, node: null, block: 0};
  function startAudio() {
    if (!audio.context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = new Context();
      audio.block = Module["_flipwall_audio_open"](audio.context.sampleRate, kBlock);
      audio.node = audio.context.createScriptProcessor(kBlock, 1, 1);
      audio.node.onaudioprocess = function (e) {
        Module["_flipwall_audio_mix"]();
        const at = audio.block >> 2;
        e.outputBuffer.getChannelData(0).set(HEAPF32.subarray(at, at + kBlock));
      };
      audio.node.connect(audio.context.destination);
    }
    if (audio.context.state === "suspended" && !document.hidden) audio.context.resume();
  }
  for (const type of ["pointerdown", "touchstart", "touchend", "mousedown", "click", "keydown"])
    window.addEventListener(type, startAudio, {capture: true, passive: true});

  // --- Another tab of the game -----------------------------------------------------------
  // Its writes to localStorage reach this tab as storage events; the store looks at the count
  // once a frame and reads the entry again when it changed.
  window.flipwallStorageChanges = 0;
  window.addEventListener("storage", function () { window.flipwallStorageChanges++; });

  // --- Hidden tab -----------------------------------------------------------------------
  // requestAnimationFrame rests by itself; the sound rests with it.
  document.addEventListener("visibilitychange", function () {
    Module["_flipwall_visible"](document.hidden ? 0 : 1);
    if (!audio.context) return;
    if (document.hidden) audio.context.suspend();
    else audio.context.resume();
  });

  // --- Test interface ---------------------------------------------------------------------
  // Answers once the game has started (before: null).
  let started = false;
  addOnPostRun(function () { started = true; });
  window.flipwall = {
    // Scene, frames, canvas, language, sound and store as the game sees them.
    status: function () { return started ? JSON.parse(UTF8ToString(Module["_flipwall_status"]())) : null; },
    // Where an object is on the page (CSS pixels of the viewport), or null when off screen.
    pointOf: function (name) {
      if (!started) return null;
      const bytes = lengthBytesUTF8(name) + 1;
      const at = stackSave();
      const text = stackAlloc(bytes);
      stringToUTF8(name, text, bytes);
      const answer = UTF8ToString(Module["_flipwall_object_point"](text));
      stackRestore(at);
      if (!answer) return null;
      const r = canvas.getBoundingClientRect();
      const xy = answer.split(",").map(Number);
      return {x: r.left + xy[0], y: r.top + xy[1]};
    },
    audioState: function () { return audio.context ? audio.context.state : "none"; },
  };
})();
