// The game offline: the first visit keeps the whole build in a cache of its own,
// and every later visit starts from it, with no network. A new build gets a new
// cache, filled whole before it is used (or not at all: the old one stays); a page
// keeps the build it was opened with, so no page ever mixes two builds' files.
'use strict';
const BUILD = '@BUILD@';    // tools/web/build.sh writes the build's own id here
const FILES = [@FILES@];    // and every file of the site
const CACHE = 'gesture-kitchen-' + BUILD;
const pages = new Map();    // page (client) id -> the cache it opened with

// The page runs one of the two builds (threads where it is cross-origin isolated, as
// this worker is then too); only that one is kept.
const KEPT = FILES.filter(function (f) {
  const threads = /^game-mt\./.test(f), single = /^game\.(js|wasm)$/.test(f);
  return self.crossOriginIsolated ? !single : !threads;
});

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE)
    .then(function (c) { return c.addAll(KEPT.map(function (f) { return new Request(f, { cache: 'no-cache' }); })); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    const kept = new Set([CACHE].concat(Array.from(pages.values())));
    return Promise.all(names.filter(function (n) { return n.indexOf('gesture-kitchen-') === 0 && !kept.has(n); })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (e) {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  const page = req.mode === 'navigate';
  const name = page ? CACHE : (pages.get(e.clientId) || CACHE);
  if (page && e.resultingClientId) pages.set(e.resultingClientId, CACHE);
  e.respondWith(caches.open(name).then(function (c) {
    return c.match(req, { ignoreSearch: true }).then(function (hit) {
      return hit || (page ? c.match('./') : undefined);
    });
  }).then(function (hit) { return hit || fetch(req); }));
});
