// Key to picture: how long after a key goes down the frame that shows its step is drawn, in
// display refreshes (the browser's animation frames) and milliseconds, for the page and for the
// scene as written with three.js (bench/peer), in the same run, in headless Chromium. The keys come
// through the browser's input path (the DevTools protocol), w and s in turn, so the walk stays in
// place. Between presses the page waits a few refreshes, and in a second series until it rests
// (no WebGL call and no program timer for a while): resting must not add latency. The peer draws
// every refresh and never rests. Prints Markdown rows: median and 95th percentile.
//
// Usage: node bench/key_to_picture.mjs --site DIR --peer DIR [--presses N] [--rested N]
import {parseArgs} from 'node:util';

import {launch} from '../proving/web/engines.mjs';
import {median} from '../proving/web/measure.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {waitFor} from '../proving/web/wait.mjs';
import {watcher} from '../proving/web/watch.mjs';

const kLimitMs = 60000;
const kGapFrames = 5; // animation frames between presses in the first series
const kRestMs = 1000; // no WebGL call and no program timer for this long: at rest
const kAtRest = `performance.now() - Math.max(__watch.calledAt, __watch.timedAt) >= ${kRestMs}`;

// The key's time and the animation frames run until then, as the window first hears it.
const kKeyWatch = `
  addEventListener('keydown', () => {
    __watch.keyAt = performance.now();
    __watch.keyTicks = __watch.ticks;
  }, true);`;

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

// One press and the first frame drawn after it: [refreshes, ms].
async function press(page, key) {
  const drawn = await page.evaluate('__watch.frames.length');
  await page.puppeteer.keyboard.press(key);
  const until = `__watch.frames.length > ${drawn} && __watch.keyAt !== undefined &&
                 __watch.frames.at(-1).start >= __watch.keyAt`;
  await waitFor(() => page.evaluate(until), until, kLimitMs);
  // Refreshes: animation frames from the key to the one that drew the step, which hands it to the
  // screen; ms: from the key to the end of that frame's drawing.
  return page.evaluate(`(() => {
    const frame = __watch.frames.find((f) => f.start >= __watch.keyAt);
    return [frame.ticks - __watch.keyTicks, frame.end - __watch.keyAt];
  })()`);
}

async function series(page, count, between) {
  const results = [];
  for (let i = 0; i < count; ++i) {
    await between();
    results.push(await press(page, i % 2 === 0 ? 'w' : 's'));
  }
  return results;
}

function row(name, results) {
  const refreshes = results.map((r) => r[0]);
  const ms = results.map((r) => r[1]);
  return (
    `| ${name} | ${results.length} | ${median(refreshes)} | ${percentile(refreshes, 0.95)} |` +
    ` ${median(ms).toFixed(1)} ms | ${percentile(ms, 0.95).toFixed(1)} ms |`
  );
}

async function main() {
  const {values: args} = parseArgs({
    options: {
      site: {type: 'string', default: 'build/web'},
      peer: {type: 'string'},
      presses: {type: 'string', default: '100'},
      rested: {type: 'string', default: '10'},
    },
  });
  const watching = watcher(['clock', 'frames', 'calls', 'timers', 'ticks']) + kKeyWatch;
  const sites = [['cubewalk', args.site]];
  if (args.peer) sites.push(['three.js', args.peer]);
  console.log('| page | presses | refreshes, median | 95th | ms, median | 95th |');
  console.log('|---|---|---|---|---|---|');
  for (const [name, site] of sites) {
    const server = await serveSite(site, watching);
    const browser = await launch('chromium');
    try {
      const page = await browser.open(`${server.base}/index.html`);
      await waitFor(
        () => page.evaluate('window.__watch && __watch.frames.length > 0'),
        'a first frame',
        kLimitMs,
      );
      const gap = () =>
        page.evaluate(`new Promise((resolve) => {
          let left = ${kGapFrames};
          const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
          requestAnimationFrame(step);
        })`);
      console.log(row(name, await series(page, Number(args.presses), gap)));
      if (name === 'cubewalk') {
        const rest = () => waitFor(() => page.evaluate(kAtRest), kAtRest, kLimitMs);
        console.log(row(`${name}, from rest`, await series(page, Number(args.rested), rest)));
      }
    } finally {
      await browser.close();
      server.close();
    }
  }
}

await main();
