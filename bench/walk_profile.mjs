// Where the page's time goes while walking: a CPU profile (the DevTools protocol's sampling
// profiler, every 100 µs) of the page's main thread and of its painter's worker over --seconds of
// walking (watch.mjs's kWalk), in headless Chromium on SwiftShader, 3 s after the first frame was
// shown. Each sample's time goes to the function it was in, and the functions to the parts of a
// walking frame: the program's WebAssembly (its frame and the fixed-function layer: the release
// build does not name its functions apart), the toolkit's copying of the frame's words (the
// layer's calls kept as words, and present's comparing and copying), posting the frame, the rest
// of the toolkit's script, the worker's replay (painter.js) and its WebGL calls, the watcher the
// bench serves the page with, and the browser's own work that no script is on the stack for.
// Prints ms per second for each part, the median of --runs browser starts (a sample taken while
// a busy machine has the thread descheduled gives that time to whatever was running), and the
// functions that took most in the last.
//
// Usage: node bench/walk_profile.mjs [--site DIR] [--seconds S] [--runs N]
//        (web/build builds the site)
import {parseArgs} from 'node:util';

import {launch} from '../proving/web/engines.mjs';
import {median} from '../proving/web/measure.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {kWalk, watcher} from '../proving/web/watch.mjs';
import {firstShown} from './figures.mjs';

const kSettleMs = 3000;
const kTop = 8;

// The parts, the first that matches a function's name and file taking its time.
const kParts = [
  ['idle', /^\(idle\)/],
  ["program's WebAssembly", /cubewalk\.wasm/],
  ["copying the frame's words", /^(_WebGL(Draw|Clear|Viewport)|record|reserve|present|begin) cu/],
  ['posting', /^(postMessage|painter\.post) /],
  ["toolkit's other script", /cubewalk\.js/],
  ['watcher', /index\.html|pptr|worker\.js/],
  ["painter's replay", /painter\.js/],
  ["browser's own", /^\(program\)/],
  ['garbage collector', /^\(garbage collector\)/],
  ['native calls (WebGL, timers, events)', /./],
];

// Each function's self time in ms, as "name file:line", most first.
function selfTimes(profile) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const times = new Map();
  profile.samples.forEach((id, i) => {
    const frame = nodes.get(id).callFrame;
    const file = frame.url.split('/').pop();
    const name = `${frame.functionName || '(anonymous)'} ${file}:${frame.lineNumber}`;
    times.set(name, (times.get(name) || 0) + (profile.timeDeltas[i + 1] || 0) / 1e3);
  });
  return [...times].sort((a, b) => b[1] - a[1]);
}

// Each part's ms per second in the profile, and the functions that took most.
function parts(profile, seconds) {
  const times = selfTimes(profile);
  const perSecond = new Map(kParts.map(([part]) => [part, 0]));
  for (const [name, ms] of times) {
    const [part] = kParts.find(([, pattern]) => pattern.test(name));
    perSecond.set(part, perSecond.get(part) + ms / seconds);
  }
  return {perSecond, most: times.slice(0, kTop)};
}

// One browser start: the parts of each thread's profile over `seconds` of walking.
async function profileWalk(site, seconds) {
  const server = await serveSite(site, watcher(['clock', 'frames', 'calls', 'working']));
  const browser = await launch('chromium');
  try {
    const page = await browser.open(`${server.base}/index.html`);
    await firstShown(page);
    await page.evaluate(`new Promise((resolve) => setTimeout(resolve, ${kSettleMs}))`);
    const tab = page.puppeteer;
    const threads = [['main thread', await tab.createCDPSession()]];
    for (const worker of tab.workers()) threads.push(["painter's worker", worker.client]);
    for (const [, session] of threads) {
      await session.send('Profiler.enable');
      await session.send('Profiler.setSamplingInterval', {interval: 100});
      await session.send('Profiler.start');
    }
    const began = await page.evaluate(`${kWalk}, performance.now()`);
    const ended = await page.evaluate(
      `new Promise((resolve) => setTimeout(resolve, ${seconds * 1e3}))
        .then(() => (clearInterval(__walking), performance.now()))`,
    );
    const result = {};
    for (const [title, session] of threads) {
      const {profile} = await session.send('Profiler.stop');
      result[title] = parts(profile, (ended - began) / 1e3);
    }
    return result;
  } finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
  }
}

async function walkProfiles() {
  const {values: args} = parseArgs({
    options: {
      site: {type: 'string', default: 'build/web'},
      seconds: {type: 'string', default: '5'},
      runs: {type: 'string', default: '3'},
    },
  });
  const runs = [];
  for (let i = 0; i < Number(args.runs); ++i) {
    runs.push(await profileWalk(args.site, Number(args.seconds)));
  }
  for (const title of ['main thread', "painter's worker"]) {
    const of = runs.filter((run) => run[title]).map((run) => run[title]);
    if (of.length === 0) continue;
    console.log(`${title}, ms per s, median of ${of.length} (each run):`);
    for (const [part] of kParts) {
      if (part === 'idle') continue;
      const each = of.map((run) => run.perSecond.get(part));
      const shown = each.map((value) => value.toFixed(1)).join(', ');
      console.log(`  ${part}: ${median(each).toFixed(1)} (${shown})`);
    }
    console.log('  most, in the last run:');
    for (const [name, ms] of of.at(-1).most) console.log(`    ${ms.toFixed(0)} ms ${name}`);
  }
}

await walkProfiles();
