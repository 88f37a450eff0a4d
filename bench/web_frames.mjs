// Frames the page draws against the frames the browser shows, and the main thread's time in the
// page's callbacks, in one engine, over RUNS browser starts of TICKS animation frames each. Prints
// one row of the table bench/web-frames heads: drawn per shown frame, and callback ms per second
// of page time (the page's timer and animation-frame callbacks), each the median over the runs.
// Usage: node bench/web_frames.mjs --engine NAME --site DIR --label TEXT [--runs N] [--ticks N]
import {parseArgs} from 'node:util';

import {launch} from '../proving/web/engines.mjs';
import {median} from '../proving/web/measure.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {waitFor} from '../proving/web/wait.mjs';
import {kWalk, watcher} from '../proving/web/watch.mjs';

const kLimitMs = 120000;

const {values: args} = parseArgs({
  options: {
    engine: {type: 'string', default: 'chromium'},
    site: {type: 'string', default: 'build/web'},
    label: {type: 'string', default: 'now'},
    runs: {type: 'string', default: '5'},
    ticks: {type: 'string', default: '180'},
  },
});

// One browser start: the page's figures over `ticks` animation frames of walking, once it has
// drawn a few.
async function measureOnce(server, ticks) {
  const browser = await launch(args.engine);
  try {
    const page = await browser.open(`${server.base}/index.html`);
    const until = (expression) => waitFor(() => page.evaluate(expression), expression, kLimitMs);
    // A page at rest draws nothing: it is measured while it walks, a step every 4 ms, 50 forward
    // and 50 back (past the cubes, the floor under the viewer looks the same at every step).
    await until('window.__watch && __watch.frames.length > 0');
    await page.evaluate(kWalk);
    await until('__watch.frames.length > 10');
    await page.evaluate('__watch.reset()');
    await until(`__watch.ticks >= ${ticks}`);
    const [drawn, shown, busy, span] = await page.evaluate(
      '[__watch.frames.length, __watch.ticks, __watch.busy, performance.now() - __watch.from]',
    );
    return {drawnPerShown: drawn / shown, callbackMsPerS: (busy / span) * 1000};
  } finally {
    await browser.close();
  }
}

const server = await serveSite(args.site, watcher(['frames', 'ticks', 'busy']));
try {
  const runs = [];
  for (let run = 0; run < Number(args.runs); ++run) {
    runs.push(await measureOnce(server, Number(args.ticks)));
  }
  const of = (figure) => median(runs.map(figure));
  console.log(
    `| ${args.engine} | ${args.label} | ${of((r) => r.drawnPerShown).toFixed(2)} |` +
      ` ${of((r) => r.callbackMsPerS).toFixed(0)} |`,
  );
} finally {
  server.close();
}
