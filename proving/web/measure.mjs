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

// The processor time, in ms, that a Chromium browser (its process `pid` and those under it) has
// had so far: its renderers' main threads, their dedicated workers' threads, all its renderers'
// threads, its GPU process, and all of it. Read from the kernel's count for each thread (/proc), so
// that it holds what the DevTools protocol does not show: a worker's own rendering work between its
// handlers, a compositor's, the GPU process's. Counts come in the kernel's ticks (10 ms on Debian's
// kernels), so a figure per second wants a span of seconds.
export function browserCpuMs(pid) {
  const tickMs = 10;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // The process ended while the table was read.
    }
  }
  const processes = [pid];
  for (let at = 0; at < processes.length; ++at) {
    processes.push(...(children.get(processes[at]) || []));
  }
  const cpu = {main: 0, workers: 0, renderers: 0, gpu: 0, all: 0};
  for (const process of processes) {
    let type, threads;
    try {
      type = /--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${process}/cmdline`, 'utf8'))?.[1];
      threads = fs.readdirSync(`/proc/${process}/task`);
    } catch {
      continue;
    }
    for (const thread of threads) {
      try {
        const stat = fs.readFileSync(`/proc/${process}/task/${thread}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const ms = (Number(fields[11]) + Number(fields[12])) * tickMs;
        cpu.all += ms;
        if (type === 'gpu-process') cpu.gpu += ms;
        if (type !== 'renderer') continue;
        cpu.renderers += ms;
        if (Number(thread) === process) cpu.main += ms;
        else if (name.startsWith('DedicatedWorker')) cpu.workers += ms;
      } catch {
        // The thread ended while it was read.
      }
    }
  }
  return cpu;
}
