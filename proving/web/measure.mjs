// What the figures of the page share: the one median, the weight of what a visit fetched, and the
// main thread's busy time as the engine reports it.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {waitFor} from './wait.mjs';

// The middle value, or the mean of the two middle values: one slow frame or start on a busy
// machine hardly moves it.
export function median(values) {
  if (values.length === 0) throw new Error('no values to take a median of');
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// What the server's visitors fetched from its site, each file once, as gzip -9 would send it.
export function fetchedWeight(server) {
  let bytes = 0;
  for (const name of server.fetched) {
    const file = path.join(server.site, name);
    if (fs.existsSync(file)) bytes += zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
  }
  return bytes;
}

// The main thread's busy time in ms per second over the next `frames` animation frames (counted by
// the watcher's ticks), where the engine reports it (Chromium's DevTools protocol: TaskDuration).
export async function busyMsPerSecond(page, frames, timeout) {
  const metrics = () => page.puppeteer.metrics();
  const ticks = await page.evaluate('__watch.ticks');
  const before = await metrics();
  await waitFor(
    () => page.evaluate(`__watch.ticks >= ${ticks + frames}`),
    `${frames} animation frames`,
    timeout,
  );
  const after = await metrics();
  return ((after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp)) * 1000;
}

// One collection may leave what only the next frees: just after the page's start, its heap was 50
// to 180 KB smaller after the second than after the first, and the same after the third. A heap is
// collected until it stops falling, at most this many times.
const kMostCollections = 5;

// The JavaScript heaps of a page and of each of its workers once garbage collection frees no more,
// in bytes, page first, in Chromium (the DevTools protocol): what V8 holds in its heap (usedSize)
// and the contents of the ArrayBuffers it keeps outside it (backingStorageSize), where a typed
// array's words live. The watcher's record of frames, which grows with each, is emptied first.
export async function heapsInUse(page) {
  await page.evaluate('__watch.frames = []');
  const cdp = await page.puppeteer.createCDPSession();
  try {
    const sizes = [];
    for (const session of [cdp, ...page.puppeteer.workers().map((worker) => worker.client)]) {
      let size = Infinity;
      for (let collections = 0; collections < kMostCollections; ++collections) {
        await session.send('HeapProfiler.collectGarbage');
        const {usedSize, backingStorageSize} = await session.send('Runtime.getHeapUsage');
        if (backingStorageSize === undefined) {
          throw new Error("this browser does not report its ArrayBuffers' contents");
        }
        if (usedSize + backingStorageSize >= size) break;
        size = usedSize + backingStorageSize;
      }
      sizes.push(size);
    }
    return sizes;
  } finally {
    await cdp.detach();
  }
}

// Whether the page has let go of what its WeakRef `name` (an expression) refers to: garbage is
// collected until it has, at most kMostCollections times, in Chromium (the DevTools protocol).
export async function letGo(page, name) {
  const devtools = await page.puppeteer.createCDPSession();
  try {
    for (let collections = 0; collections < kMostCollections; ++collections) {
      await devtools.send('HeapProfiler.collectGarbage');
      if (await page.evaluate(`${name}.deref() === undefined`)) return true;
    }
    return false;
  } finally {
    await devtools.detach();
  }
}
