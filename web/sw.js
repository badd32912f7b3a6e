// The page's service worker: keeps one build's files in one cache, so that after one visit the
// game starts and plays without the network. web/build writes BUILD (from the files' contents)
// and FILES (each file's SHA-256) into the copy it puts beside the page.
//
// A new build is a new sw.js: the browser installs it beside the old one, which goes on serving
// the pages it serves. The new one takes every file of its build from the server, checks each
// against its SHA-256 (a server caught between two builds fails the install, and the old build
// stays whole), and takes over once no page of the old build is open, deleting the old cache:
// a page is always served one build, never a mix.
"use strict";
const BUILD = "@BUILD@";
const FILES = {
@FILES@
};
// One cache per build and per place the game is served from (the folder of this file): two
// copies of the game at two paths of one host, a stable one and a test one say, keep each its
// own build for offline play.
const SCOPE = self.registration.scope;
const CACHE = "flipwall-" + BUILD + " " + SCOPE;

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const [name, hash] of Object.entries(FILES)) {
      const response = await fetch(new Request(name, {cache: "reload"}));
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      const got = await sha256(await response.clone().arrayBuffer());
      if (got !== hash) throw new Error(`${name} is not the file of build ${BUILD}`);
      await cache.put(name, response.clone());
      if (name === "index.html") await cache.put("./", response);
    }
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      // Other builds of this place, and caches named before they named their place.
      const here = name.endsWith(" " + SCOPE) || !name.includes(" ");
      if (name.startsWith("flipwall-") && here && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// This build's files from its cache; anything else from the network.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    return (await cache.match(request, {ignoreSearch: true})) || fetch(request);
  })());
});
