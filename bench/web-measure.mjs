// Measures the page in one browser engine (proving/web/engines.mjs), side by side in one run:
// start-up (bench/figures.mjs) against the engine's own floor, a minimal page that makes a WebGL
// context and clears it once, shown the same way; and the frame period against its bound, the
// later of the program's frame timer plus the time to draw and the browser's refresh interval (the
// page draws at most once per animation frame). Each run starts the browser anew, loads the floor
// page twice (the second load counts: the browser's first WebGL context starts its GPU process, a
// cost the page would otherwise be spared; the floor page also times the refresh interval), then
// the page, and samples its frames; every figure is the median over the runs, a ratio the median
// of the runs' ratios. Prints one row of the table that bench/web-measure heads.
//
// With --peer, each run also measures the scene as written with three.js (bench/peer) the same way,
// in a browser start of its own (a page loaded after another starts later: a second page in the
// same browser was 100 to 200 ms slower either way), page and peer in alternating order; and
// --peer-rows receives a table's rows for both: the weight of what the visit fetched (each file
// once, gzip -9), start-up, and the main thread's busy milliseconds per second once drawing (the
// DevTools protocol's task duration: Chromium only).
//
// The page is served with a watcher before its own scripts, which pins Date.now to the tests'
// second (so the arrangement is the tests' own), times each frame (from its clear to the return of
// its last draw call) and notes when the first frame is shown and how many animation frames the
// browser has run since.
//
// Usage: node bench/web-measure.mjs --engine NAME [--site DIR] [--runs N] [--samples N]
//                                   [--peer DIR --peer-rows FILE]
import fs from 'node:fs';
import {parseArgs} from 'node:util';

import {ENGINES, launch} from '../proving/web/engines.mjs';
import {busyMsPerSecond, fetchedWeight, median} from '../proving/web/measure.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {waitFor} from '../proving/web/wait.mjs';
import {kWalk, watcher} from '../proving/web/watch.mjs';
import {kTimerIntervalMs} from './figures.mjs';

const kLimitMs = 120000;
// The animation frames the main thread's time is taken over, once the first frame has been shown
// and kSettleFrames more have run: ten seconds at 60 Hz (over three, the same page's figure ranged
// from 75 to 123 ms per second between browser starts).
const kBusyFrames = 600;
const kSettleFrames = 30;
// The animation frames the floor page times the refresh interval over.
const kRefreshFrames = 60;

// Shown: the browser has run an animation frame after the one whose rendering update presents what
// was drawn before it.
const kShownThen = 'requestAnimationFrame(() => requestAnimationFrame(() => SHOWN))';

const kFloorPage = `<!doctype html><html><head><meta charset="utf-8"><title>floor</title></head>
<body><canvas id="canvas" width="640" height="480"></canvas><script>
const gl = document.getElementById('canvas').getContext('webgl', {alpha: false});
gl.clearColor(0.5, 0.5, 0.5, 1); gl.clear(gl.COLOR_BUFFER_BIT);
${kShownThen.replace('SHOWN', 'window.__shown = performance.now(), refresh([])')};
function refresh(times) {
  times.push(performance.now());
  if (times.length <= ${kRefreshFrames}) return requestAnimationFrame(() => refresh(times));
  window.__refreshPeriods = times.slice(1).map((time, i) => time - times[i]);
}
</script></body></html>`;

function waitUntil(page, expression) {
  return waitFor(() => page.evaluate(expression), expression, kLimitMs);
}

// Serves a site, with the watcher as the first script of index.html, and the floor page.
async function serve(site, name) {
  const watching = watcher(['clock', 'frames', 'ticks']);
  return Object.assign(await serveSite(site, watching, {'/floor.html': kFloorPage}), {name});
}

// One visit: ms from navigation to the first frame shown, what was fetched, and with busy, the main
// thread's busy time once drawing, with samples, the medians of the frame period and of drawing.
async function visit(engine, browser, server, samples, busy) {
  server.fetched.clear();
  const page = await browser.open(`${server.base}/index.html`);
  await waitUntil(
    page,
    `window.__watch && __watch.shown !== undefined &&
     __watch.ticks >= __watch.ticksAtShown + ${kSettleFrames}`,
  );
  const shownMs = await page.evaluate('__watch.shown');
  const busyMs =
    busy && ENGINES[engine].browser === 'chrome'
      ? await busyMsPerSecond(page, kBusyFrames, kLimitMs)
      : undefined;
  const result = {shownMs, busyMs};
  if (samples > 0) {
    // A page at rest draws nothing: the frames are sampled while it walks (kWalk).
    const drawn = await page.evaluate('__watch.frames.length');
    await page.evaluate(kWalk);
    await waitUntil(page, `__watch.frames.length > ${drawn + samples + 5}`);
    await page.evaluate('clearInterval(__walking)');
    const frames = await page.evaluate(`__watch.frames.slice(-${samples + 1})`);
    const periods = frames.slice(1).map((frame, i) => frame.start - frames[i].start);
    const draws = frames.slice(0, -1).map((frame) => frame.end - frame.start);
    Object.assign(result, {periodMs: median(periods), drawMs: median(draws)});
  }
  result.weight = fetchedWeight(server);
  return result;
}

// One browser start for one site: the floor page's clear shown and the refresh interval, then the
// site's page.
async function measureOnce(engine, server, samples, busy) {
  const browser = await launch(engine);
  try {
    let floor;
    for (let i = 0; i < 2; ++i) {
      const page = await browser.open(`${server.base}/floor.html`);
      await waitUntil(page, 'window.__refreshPeriods !== undefined');
      floor = {
        floorMs: await page.evaluate('__shown'),
        refreshMs: median(await page.evaluate('__refreshPeriods')),
      };
    }
    return {...floor, ...(await visit(engine, browser, server, samples, busy))};
  } finally {
    await browser.close();
  }
}

async function main() {
  const {values: args} = parseArgs({
    options: {
      engine: {type: 'string', default: 'chromium'},
      site: {type: 'string', default: 'build/web'},
      runs: {type: 'string', default: '5'},
      samples: {type: 'string', default: '200'},
      peer: {type: 'string'},
      'peer-rows': {type: 'string'},
    },
  });
  if (Boolean(args.peer) !== Boolean(args['peer-rows'])) {
    throw new Error('--peer and --peer-rows go together');
  }
  const servers = [await serve(args.site, 'page')];
  if (args.peer) servers.push(await serve(args.peer, 'peer'));
  const runs = [];
  try {
    for (let run = 0; run < Number(args.runs); ++run) {
      // A browser start for each, in alternating order, so that neither always comes first.
      const order = run % 2 === 0 ? servers : [...servers].reverse();
      const visits = {};
      for (const server of order) {
        visits[server.name] = await measureOnce(
          args.engine,
          server,
          server.name === 'page' ? Number(args.samples) : 0,
          Boolean(args.peer),
        );
      }
      runs.push({...visits.page, peer: visits.peer});
      console.error(`web-measure ${args.engine} run ${run + 1}: ${JSON.stringify(runs.at(-1))}`);
    }
  } finally {
    for (const server of servers) server.close();
  }
  const of = (figure) => median(runs.map(figure));
  const ms = (value, digits) => value.toFixed(digits) + ' ms';
  const bound = (r) => Math.max(kTimerIntervalMs + r.drawMs, r.refreshMs);
  console.log(
    `| ${args.engine} | ${ms(
      of((r) => r.shownMs),
      0,
    )} | ${ms(
      of((r) => r.floorMs),
      0,
    )} |` +
      ` ${of((r) => r.shownMs / r.floorMs).toFixed(2)} | ${ms(
        of((r) => r.periodMs),
        2,
      )} |` +
      ` max(${kTimerIntervalMs} ms + ${ms(
        of((r) => r.drawMs),
        2,
      )},` +
      ` ${ms(
        of((r) => r.refreshMs),
        2,
      )}) | ${of((r) => r.periodMs / bound(r)).toFixed(3)} |`,
  );
  if (args.peer) {
    const busy = (r) => (r.busyMs === undefined ? NaN : r.busyMs);
    const kib = (bytes) => (bytes / 1024).toFixed(1) + ' KiB';
    const row = (name, pick) =>
      `| ${args.engine} | ${name} | ${kib(of((r) => pick(r).weight))} |` +
      ` ${ms(
        of((r) => pick(r).shownMs),
        0,
      )} | ${ms(
        of((r) => busy(pick(r))),
        0,
      )} |`;
    const ratio = (figure) => of((r) => figure(r) / figure(r.peer)).toFixed(2);
    fs.writeFileSync(
      args['peer-rows'],
      [
        row('cubewalk', (r) => r),
        row('three.js', (r) => r.peer),
        `| ${args.engine} | cubewalk / three.js | ${ratio((r) => r.weight)} |` +
          ` ${ratio((r) => r.shownMs)} | ${ratio(busy)} |`,
      ].join('\n') + '\n',
    );
  }
}

await main();
