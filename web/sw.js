// cubewalk's service worker: keeps the page's files so that the walk-through starts without a
// network. The cache is named by the build's content and the file list is the build's own; both
// are written in by web/stamp.mjs, so a rebuilt page is a changed worker, which the browser
// installs when it next looks for one (at the latest on the next visit) while an open page runs
// from the old cache. The new worker takes over at once: an open page it takes over says that a
// new version is ready and loads it on Start again, and the visit after shows the new build.
'use strict';

const kCache = 'cubewalk-@BUILD@';
const kFiles = ['@FILES@'];
const kOwnPrefix = 'cubewalk-';

self.addEventListener('install', (event) => {
  // Reloaded from the server, not the browser's HTTP cache, so that the files match the name.
  const requests = kFiles.map((file) => new Request(file, {cache: 'reload'}));
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(requests))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  const old = (name) => name.startsWith(kOwnPrefix) && name !== kCache;
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter(old).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// Cache first: the page's files come from the build kept here; anything else goes to the network.
// A query (the page takes none of its own) does not make another page.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((kept) => kept || fetch(event.request)),
  );
});
