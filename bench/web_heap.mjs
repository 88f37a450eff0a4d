// Where the page's heap goes over starts again, in Chromium: the program is quit and started again
// from inside the page (one script, run anew each time, so that the driver compiles nothing new a
// start), and after each start the heaps of the page and of its painter's worker are printed once
// garbage collection frees no more. At two starts (--compare) it takes a heap snapshot of each
// and prints what changed between them, by kind of object (the snapshot's type and name): how
// many more and how many bytes. With --save DIR the snapshots are kept there for DevTools' Memory
// panel, which shows who holds each object.
//
// Usage: node bench/web_heap.mjs [--site DIR] [--starts N] [--compare A,B] [--js-flags FLAGS]
//                                [--save DIR] [--top N]
import fs from 'node:fs';
import path from 'node:path';
import {parseArgs} from 'node:util';

import {ENGINES} from '../proving/web/engines.mjs';
import {heapsInUse} from '../proving/web/measure.mjs';
import {Session} from '../proving/web/session.mjs';

// Quits the program as Esc does and starts it again as the page's button does; resolves once the
// new program has drawn and the browser has shown five more frames.
const kStartAgain = `window.__startAgain = async () => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const until = async (condition) => {
    while (!condition()) await frame();
  };
  dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));
  await until(() => document.body.dataset.exitStatus === '0' && !again.hidden);
  const drawn = __watch.frames.length;
  again.click();
  await until(() => document.body.dataset.exitStatus === undefined && again.hidden &&
                    __watch.frames.length > drawn);
  for (let i = 0; i < 5; ++i) await frame();
}, true`;

// A heap snapshot through a DevTools session, as its parsed JSON.
async function snapshot(session, saveAs) {
  const chunks = [];
  const take = (event) => chunks.push(event.chunk);
  session.on('HeapProfiler.addHeapSnapshotChunk', take);
  try {
    await session.send('HeapProfiler.collectGarbage');
    await session.send('HeapProfiler.takeHeapSnapshot', {reportProgress: false});
  } finally {
    session.off('HeapProfiler.addHeapSnapshotChunk', take);
  }
  const text = chunks.join('');
  if (saveAs) fs.writeFileSync(saveAs, text);
  return JSON.parse(text);
}

// The snapshot's objects by kind ("type: name"): how many and their own bytes.
function kinds(heap) {
  const fields = heap.snapshot.meta.node_fields;
  const types = heap.snapshot.meta.node_types[0];
  const [type, name, size] = ['type', 'name', 'self_size'].map((field) => fields.indexOf(field));
  const counted = new Map();
  for (let at = 0; at < heap.nodes.length; at += fields.length) {
    const kind = `${types[heap.nodes[at + type]]}: ${heap.strings[heap.nodes[at + name]]}`
      .replace(/\s+/g, ' ')
      .slice(0, 90);
    const entry = counted.get(kind) ?? {count: 0, bytes: 0};
    entry.count += 1;
    entry.bytes += heap.nodes[at + size];
    counted.set(kind, entry);
  }
  return counted;
}

// The kinds whose bytes changed most from `before` to `after`, largest growth first.
function changes(before, after, top) {
  const rows = [];
  for (const kind of new Set([...before.keys(), ...after.keys()])) {
    const from = before.get(kind) ?? {count: 0, bytes: 0};
    const to = after.get(kind) ?? {count: 0, bytes: 0};
    if (to.bytes !== from.bytes || to.count !== from.count) {
      rows.push({kind, count: to.count - from.count, bytes: to.bytes - from.bytes});
    }
  }
  rows.sort((a, b) => b.bytes - a.bytes);
  const total = rows.reduce((sum, row) => sum + row.bytes, 0);
  return {total, rows: rows.slice(0, top)};
}

async function main() {
  const {values: args} = parseArgs({
    options: {
      site: {type: 'string', default: 'build/web'},
      starts: {type: 'string', default: '22'},
      compare: {type: 'string', default: '2,12'},
      'js-flags': {type: 'string'},
      save: {type: 'string'},
      top: {type: 'string', default: '25'},
    },
  });
  const compared = args.compare.split(',').map(Number);
  const starts = Math.max(Number(args.starts), ...compared);
  if (args['js-flags']) ENGINES.chromium.args.push(`--js-flags=${args['js-flags']}`);
  if (args.save) fs.mkdirSync(args.save, {recursive: true});
  const session = await Session.start({
    engine: 'chromium',
    site: args.site,
    parts: ['clock', 'frames'],
  });
  try {
    const page = await session.open('/index.html?heap');
    await page.load();
    await page.evaluate(kStartAgain);
    const devtools = await page.puppeteer.createCDPSession();
    const [worker] = page.puppeteer.workers();
    const taken = [];
    for (let start = 1; start <= starts; ++start) {
      await page.evaluate('__startAgain()');
      const [pageHeap, painterHeap] = await heapsInUse(page);
      console.log(
        `start ${start}: the page's heap ${pageHeap} bytes, its painter's ${painterHeap}`,
      );
      if (!compared.includes(start)) continue;
      const heaps = {};
      for (const [name, target] of [
        ['page', devtools],
        ['painter', worker?.client],
      ]) {
        if (!target) continue;
        const saveAs = args.save && path.join(args.save, `${name}-${start}.heapsnapshot`);
        heaps[name] = kinds(await snapshot(target, saveAs));
      }
      taken.push({start, heaps});
    }
    await devtools.detach();
    const [first, second] = taken;
    for (const name of Object.keys(first.heaps)) {
      const {total, rows} = changes(first.heaps[name], second.heaps[name], Number(args.top));
      console.log(
        `\nthe ${name}'s heap from start ${first.start} to start ${second.start}: ` +
          `${total} bytes more in the snapshot; the kinds of object that grew most:`,
      );
      for (const row of rows) {
        console.log(
          `${String(row.bytes).padStart(9)} B ${String(row.count).padStart(5)}  ${row.kind}`,
        );
      }
    }
  } finally {
    await session.close();
  }
}

await main();
