// Measures the page in one browser engine (tests/web/engines.mjs), side by side in one run: start-up
// (bench/figures.mjs) against the engine's own floor, a minimal page that makes a WebGL context and
// clears it once, shown the same way; and the frame period against its bound of the program's
// frame timer plus the time to draw. Each run starts the browser anew, loads the floor page twice
// (the second load counts: the browser's first WebGL context starts its GPU process, a cost the
// page would otherwise be spared), then the page, and samples its frames; every figure is the
// median over the runs, a ratio the median of the runs' ratios. Prints one row of the table that
// bench/web-measure heads.
//
// The page is served with a watcher before its own scripts, which pins Date.now to the tests'
// second (so the arrangement is the tests' own), times each frame (from its clear to the return of
// its last draw call) and notes when the first frame is shown.
//
// Usage: node bench/web-measure.mjs --engine NAME [--site DIR] [--runs N] [--samples N]
import fs from 'node:fs';
import {parseArgs} from 'node:util';

import {launch} from '../tests/web/engines.mjs';
import {serveSite} from '../tests/web/serve.mjs';
import {kTimerIntervalMs, median} from './figures.mjs';

const kLimitMs = 120000;

// Shown: the browser has run an animation frame after the one whose rendering update presents what
// was drawn before it.
const kShownThen = 'requestAnimationFrame(() => requestAnimationFrame(() => SHOWN))';

const kWatch = `
(() => {
  Date.now = () => PINNED_MS;
  const watch = window.__watch = {frames: [], shown: undefined};
  const proto = WebGLRenderingContext.prototype;
  const clear = proto.clear, drawArrays = proto.drawArrays;
  proto.clear = function(mask) {
    const now = performance.now();
    watch.frames.push({start: now, end: now});
    if (watch.frames.length === 1) {
      ${kShownThen.replace('SHOWN', 'watch.shown = performance.now()')};
    }
    return clear.call(this, mask);
  };
  proto.drawArrays = function(mode, first, count) {
    const result = drawArrays.call(this, mode, first, count);
    if (watch.frames.length > 0) watch.frames[watch.frames.length - 1].end = performance.now();
    return result;
  };
})();
`;

const kFloorPage = `<!doctype html><html><head><meta charset="utf-8"><title>floor</title></head>
<body><canvas id="canvas" width="640" height="480"></canvas><script>
const gl = document.getElementById('canvas').getContext('webgl', {alpha: false});
gl.clearColor(0.5, 0.5, 0.5, 1); gl.clear(gl.COLOR_BUFFER_BIT);
${kShownThen.replace('SHOWN', 'window.__shown = performance.now()')};
</script></body></html>`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitUntil(page, expression) {
  const deadline = Date.now() + kLimitMs;
  while (!(await page.evaluate(expression))) {
    if (Date.now() > deadline) throw new Error(`still not true after ${kLimitMs} ms: ${expression}`);
    await sleep(50);
  }
}

// Serves the site, with the watcher as the first script of index.html, and the floor page.
function serve(site, pinnedMs) {
  return serveSite(site, kWatch.replace('PINNED_MS', pinnedMs), {'/floor.html': kFloorPage});
}

// One browser start: in ms from each page's navigation, the page's first frame shown and the floor
// page's clear shown; and the medians of the page's frame period and of its drawing.
async function measureOnce(engine, base, samples) {
  const browser = await launch(engine);
  try {
    let floorMs;
    for (let i = 0; i < 2; ++i) {
      const floor = await browser.open(`${base}/floor.html`);
      await waitUntil(floor, 'window.__shown !== undefined');
      floorMs = await floor.evaluate('__shown');
    }
    const page = await browser.open(`${base}/index.html`);
    await waitUntil(page, `window.__watch && __watch.shown !== undefined &&
                           __watch.frames.length > ${samples + 5}`);
    const [frames, shownMs] = await page.evaluate('[__watch.frames.slice(-' + (samples + 1) +
                                                  '), __watch.shown]');
    const periods = frames.slice(1).map((frame, i) => frame.start - frames[i].start);
    const draws = frames.slice(0, -1).map((frame) => frame.end - frame.start);
    return {shownMs, floorMs, periodMs: median(periods), drawMs: median(draws)};
  } finally {
    await browser.close();
  }
}

async function main() {
  const {values: args} = parseArgs({options: {
    'engine': {type: 'string', default: 'chromium'},
    'site': {type: 'string', default: 'build/web'},
    'runs': {type: 'string', default: '5'},
    'samples': {type: 'string', default: '200'},
  }});
  const second = fs.readFileSync(new URL('../tests/pinned-second', import.meta.url), 'utf8').trim();
  const pinnedMs = Date.parse(second.replace(' ', 'T') + 'Z');
  const server = await serve(args.site, pinnedMs);
  const runs = [];
  try {
    for (let run = 0; run < Number(args.runs); ++run) {
      runs.push(await measureOnce(args.engine, `http://127.0.0.1:${server.address().port}`,
                                  Number(args.samples)));
      console.error(`web-measure ${args.engine} run ${run + 1}: ${JSON.stringify(runs.at(-1))}`);
    }
  } finally {
    server.close();
  }
  const of = (figure) => median(runs.map(figure));
  const ms = (value, digits) => value.toFixed(digits) + ' ms';
  console.log(`| ${args.engine} | ${ms(of((r) => r.shownMs), 0)} | ${ms(of((r) => r.floorMs), 0)} |` +
              ` ${of((r) => r.shownMs / r.floorMs).toFixed(2)} | ${ms(of((r) => r.periodMs), 2)} |` +
              ` ${kTimerIntervalMs} ms + ${ms(of((r) => r.drawMs), 2)} |` +
              ` ${of((r) => r.periodMs / (kTimerIntervalMs + r.drawMs)).toFixed(3)} |`);
}

await main();
