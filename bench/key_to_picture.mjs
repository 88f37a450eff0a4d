// Key to picture, and tap to picture: how long after a key goes down, or a finger touches a walking
// button, the frame that shows its step is drawn, in display refreshes (the browser's animation
// frames) and milliseconds, for the page and for the scene as written with three.js (bench/peer),
// in the same run, in headless Chromium. The keys come through the browser's input path (the
// DevTools protocol), w and s in turn, so the walk stays in place; the taps likewise, on the
// buttons for w and s of a phone's page (emulated: touch, a phone's screen). Between presses the
// page waits a few refreshes, and in a second series of keys until it rests (no WebGL call and no
// program timer for a while): resting must not add latency. The peer draws every refresh and never
// rests. Prints Markdown rows: median and 95th percentile. bench/figures.mjs runs the same series.
//
// Usage: node bench/key_to_picture.mjs --site DIR --peer DIR [--presses N] [--rested N]
import {parseArgs} from 'node:util';
import {pathToFileURL} from 'node:url';

import {kPortrait} from '../proving/web/devices.mjs';
import {launch} from '../proving/web/engines.mjs';
import {median} from '../proving/web/measure.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {waitFor} from '../proving/web/wait.mjs';
import {watcher} from '../proving/web/watch.mjs';

const kLimitMs = 60000;
const kGapFrames = 5; // animation frames between presses in the first series
const kRestMs = 1000; // no WebGL call and no program timer for this long: at rest
const kAtRest = `performance.now() - Math.max(__watch.calledAt, __watch.timedAt) >= ${kRestMs}`;

// The watcher's parts the series read.
export const kInputParts = ['clock', 'frames', 'calls', 'timers', 'ticks'];

// The input's time and the animation frames run until then, as the window first hears it: a key
// going down, or a finger touching the screen.
export const kInputWatch = `
  for (const type of ['keydown', 'pointerdown']) {
    addEventListener(type, () => {
      __watch.inputAt = performance.now();
      __watch.inputTicks = __watch.ticks;
    }, true);
  }`;

export function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

// One press of a key, or a tap on the button that gives it, and the first frame drawn after it:
// [refreshes, ms].
async function press(page, key, tap) {
  const drawn = await page.evaluate('__watch.frames.length');
  if (tap) {
    const [x, y] = await page.evaluate(`(() => {
      const box = document.querySelector('#controls [data-key="${key}"]').getBoundingClientRect();
      return [box.x + box.width / 2, box.y + box.height / 2];
    })()`);
    await page.puppeteer.touchscreen.tap(x, y);
  } else {
    await page.puppeteer.keyboard.press(key);
  }
  const until = `__watch.frames.length > ${drawn} && __watch.inputAt !== undefined &&
                 __watch.frames.at(-1).start >= __watch.inputAt`;
  await waitFor(() => page.evaluate(until), until, kLimitMs);
  // Refreshes: animation frames from the input to the one that drew the step, which hands it to the
  // screen; ms: from the input to the end of that frame's drawing.
  return page.evaluate(`(() => {
    const frame = __watch.frames.find((f) => f.start >= __watch.inputAt);
    return [frame.ticks - __watch.inputTicks, frame.end - __watch.inputAt];
  })()`);
}

// `count` presses (w and s in turn), each after `between()` resolves; taps with `tap`.
export async function series(page, count, between, tap = false) {
  const results = [];
  for (let i = 0; i < count; ++i) {
    await between();
    results.push(await press(page, i % 2 === 0 ? 'w' : 's', tap));
  }
  return results;
}

// Waits `kGapFrames` animation frames: the pause between presses.
export function gap(page) {
  return page.evaluate(`new Promise((resolve) => {
    let left = ${kGapFrames};
    const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  })`);
}

// The figures of a series: medians and 95th percentiles of refreshes and ms.
export function summary(results) {
  const refreshes = results.map((r) => r[0]);
  const ms = results.map((r) => r[1]);
  return {
    count: results.length,
    refreshes: median(refreshes),
    refreshes95: percentile(refreshes, 0.95),
    ms: median(ms),
    ms95: percentile(ms, 0.95),
  };
}

function row(name, results) {
  const s = summary(results);
  return (
    `| ${name} | ${s.count} | ${s.refreshes} | ${s.refreshes95} |` +
    ` ${s.ms.toFixed(1)} ms | ${s.ms95.toFixed(1)} ms |`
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
  const watching = watcher(kInputParts) + kInputWatch;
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
      console.log(row(name, await series(page, Number(args.presses), () => gap(page))));
      if (name === 'cubewalk') {
        const rest = () => waitFor(() => page.evaluate(kAtRest), kAtRest, kLimitMs);
        console.log(row(`${name}, from rest`, await series(page, Number(args.rested), rest)));
      }
      const phone = await browser.open(`${server.base}/index.html`, 1, kPortrait);
      await waitFor(
        () => phone.evaluate('window.__watch && __watch.frames.length > 0'),
        'a first frame on the phone',
        kLimitMs,
      );
      const taps = await series(phone, Number(args.presses), () => gap(phone), true);
      console.log(row(`${name}, taps on a phone`, taps));
    } finally {
      await browser.close();
      server.close();
    }
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
