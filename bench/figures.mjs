// What the bench's figures mean, for the page's measure (bench/web-measure.mjs): the same as
// bench/figures.h says for the desktop and Windows programs.
//
// Run as a program: the page's figures side by side with the same scene written with three.js
// (bench/peer), in one run, in headless Chromium on SwiftShader:
// - first frame shown (kStartUpFigure), the median of --starts browser starts each, in alternating
//   order: the page opened as the browser starts, as on a first visit (the browser's own graphics
//   start with it, and on SwiftShader its compositor's first frames hold up every GPU context for
//   up to a second), and the page opened in a browser already running (its compositor keeping up);
// - the main thread's tasks over kLongMs while starting, the page's own and the browser's, in a
//   trace of each of --traced fresh starts (bench/start_tasks.mjs);
// - the main thread's busy time (the DevTools protocol's task duration), the time the page's
//   workers spend on its messages and animation frames (the page draws in one where it can; the
//   protocol has no task duration for a worker), the processor time of the renderer's main thread,
//   of the page's workers' threads and of all its threads (the kernel's count, which holds a
//   worker's work between its handlers too), and the calls on WebGL contexts per second, over
//   kSpanMs at rest (from kRestAfterMs after the first frame was shown) and over kSpanMs while
//   walking (watch.mjs's kWalk), in each of those starts: their medians;
// - key to picture, and tap to picture on an emulated phone's walking buttons, in display refreshes
//   and ms, median and 95th percentile (bench/key_to_picture.mjs);
// - Lighthouse's performance score on its mobile and desktop presets, as it measures it
//   (score × 100, unrounded), the median of --lighthouse runs (one run's score moves by 10 or
//   more with the machine's load), the pages served as ./run --web serves them (web/serve.py).
// Prints a Markdown table with the ratios and the goals beside, and whether each is met.
//
// Usage: node bench/figures.mjs --site DIR --peer DIR [--starts N] [--presses N] [--traced N]
//        [--lighthouse N]
//        (web/build and bench/peer/build build the two sites first)

import {pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';

import {kPortrait} from '../proving/web/devices.mjs';
import {launch} from '../proving/web/engines.mjs';
import {median, browserCpuMs} from '../proving/web/measure.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {waitFor} from '../proving/web/wait.mjs';
import {kWalk, watcher} from '../proving/web/watch.mjs';
import {gap, kInputParts, kInputWatch, series, summary} from './key_to_picture.mjs';
import {lighthouse} from './lighthouse.mjs';
import {kLongMs, startTasks} from './start_tasks.mjs';

// The program arms a one-shot timer of this many milliseconds after each frame, so a frame comes at
// the earliest this long after the one before has been drawn and presented: the period's bound is
// this interval plus the time to draw and present.
export const kTimerIntervalMs = 5;

// Start-up runs from the program's start (for the page, its navigation) to its first frame shown:
// the first picture of the scene that has reached the program's viewable window (the canvas), as
// an observer outside the program sees it. In a browser that observer is the watcher the page is
// served with, at the browser's first rendering update after the first frame was handed to it; on
// X it reads the window back from the server.
export const kStartUpFigure = 'start-up, start to first frame shown';

const kLimitMs = 120000;
const kRestAfterMs = 4000; // after the first frame was shown: long past the page's 120 repeats
const kSpanMs = 5000; // the time each busy and calls figure is taken over
// A browser is running, past its start, once its compositor keeps up: this many animation frames
// in a row in its first tab, each within kKeepingUpMs of the one before.
const kKeepingUpFrames = 10;
const kKeepingUpMs = 25;

// The goals: the page's figure against the peer's (a ratio at most this), or a score at least this.
const kGoals = {
  restBusy: 0.05,
  walking: 1.0,
  firstFrame: 1.0,
  lighthouse: {mobile: 100, desktop: 100},
};

// The time of the page's first frame shown, once the watcher has seen it (bench/walk_profile.mjs
// waits for it too).
export function firstShown(page) {
  return waitFor(
    () => page.evaluate('window.__watch && __watch.shown !== undefined'),
    'the first frame shown',
    kLimitMs,
  ).then(() => page.evaluate('__watch.shown'));
}

// The main thread's busy ms, the page's workers' ms and the WebGL calls, each per second, over
// the next kSpanMs of the page's time.
// And the processor time (browserCpuMs), per second: on the renderers' main threads, on the page's
// workers' threads (all their work, where `working` has only their handlers of the page's messages
// and animation frames), in all the renderers' threads (the compositor's too), and in the whole
// browser (its GPU process drawing the frames too).
async function span(page, pid) {
  const metrics = () => page.puppeteer.metrics();
  const counts = () =>
    page.evaluate(
      '__watch.settle().then(() => [__watch.calls, __watch.working, performance.now()])',
    );
  const [before, countsBefore] = [await metrics(), await counts()];
  const [cpuBefore, cpuFrom] = [browserCpuMs(pid), performance.now()];
  await page.evaluate(`new Promise((resolve) => setTimeout(resolve, ${kSpanMs}))`);
  const [cpuAfter, cpuTo] = [browserCpuMs(pid), performance.now()];
  const [after, countsAfter] = [await metrics(), await counts()];
  const perSecond = (at) =>
    ((countsAfter[at] - countsBefore[at]) / (countsAfter[2] - countsBefore[2])) * 1e3;
  const cpu = (of) => ((cpuAfter[of] - cpuBefore[of]) / (cpuTo - cpuFrom)) * 1e3;
  return {
    busy: ((after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp)) * 1e3,
    working: perSecond(1),
    calls: perSecond(0),
    cpuMain: cpu('main'),
    cpuWorkers: cpu('workers'),
    cpuRenderers: cpu('renderers'),
    cpuAll: cpu('all'),
  };
}

// The first frame shown of the page opened in a browser already running.
async function startRunning(server) {
  const browser = await launch('chromium');
  try {
    const first = (await browser.browser.pages())[0];
    await first.evaluate(`new Promise((resolve) => {
      let last = performance.now(), inARow = 0;
      const frame = (now) => {
        inARow = now - last <= ${kKeepingUpMs} ? inARow + 1 : 0;
        last = now;
        inARow >= ${kKeepingUpFrames} ? resolve() : requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    })`);
    return await firstShown(await browser.open(`${server.base}/index.html`));
  } finally {
    await browser.close();
  }
}

// One browser start: the first frame shown, then at rest and walking; then the first frame shown
// in a browser already running.
async function start(server) {
  const result = {};
  const browser = await launch('chromium');
  try {
    const page = await browser.open(`${server.base}/index.html`);
    result.shownMs = await firstShown(page);
    await page.evaluate(`new Promise((resolve) => {
      const check = () => performance.now() - __watch.shown >= ${kRestAfterMs} ?
        resolve() : setTimeout(check, 100);
      check();
    })`);
    result.rest = await span(page, browser.pid());
    await page.evaluate(kWalk);
    result.walking = await span(page, browser.pid());
    await page.evaluate('clearInterval(__walking)');
  } finally {
    await browser.close();
  }
  result.runningShownMs = await startRunning(server);
  return result;
}

// The medians of spans' figures.
function spans(list) {
  const of = (figure) => median(list.map((s) => s[figure]));
  return {
    busy: of('busy'),
    working: of('working'),
    calls: of('calls'),
    cpuMain: of('cpuMain'),
    cpuWorkers: of('cpuWorkers'),
    cpuRenderers: of('cpuRenderers'),
    cpuAll: of('cpuAll'),
    // Of each start's own sum, not the sum of the two medians.
    busyAndWorking: median(list.map((s) => s.busy + s.working)),
    cpuMainAndWorkers: median(list.map((s) => s.cpuMain + s.cpuWorkers)),
  };
}

// Keys on the desktop page, taps on a phone's: `presses` each.
async function inputs(site, presses) {
  const server = await serveSite(site, watcher(kInputParts) + kInputWatch);
  const browser = await launch('chromium');
  try {
    const page = await browser.open(`${server.base}/index.html`);
    await firstShown(page);
    const keys = summary(await series(page, presses, () => gap(page)));
    const phone = await browser.open(`${server.base}/index.html`, 1, kPortrait);
    await firstShown(phone);
    const taps = summary(await series(phone, presses, () => gap(phone), true));
    return {keys, taps};
  } finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
  }
}

// The long tasks of `count` traced starts: how many were the page's and the browser's, and the
// longest of each.
async function traced(site, count) {
  const tasks = [];
  for (let i = 0; i < count; ++i) tasks.push(...(await startTasks(site)).tasks);
  const of = (page) => {
    const mine = tasks.filter((t) => t.page === page);
    return {count: mine.length, longestMs: Math.max(0, ...mine.map((t) => t.ms))};
  };
  return {page: of(true), browser: of(false)};
}

// Lighthouse's performance score × 100 for the site on a preset, and its total blocking time:
// the medians of `runs` runs.
async function lighthouseFigures(site, preset, runs) {
  const reports = [];
  for (let i = 0; i < runs; ++i) reports.push(await lighthouse(site, preset));
  const scores = reports.map((report) => report.categories.performance.score * 100);
  return {
    scores,
    score: median(scores),
    blockingMs: median(reports.map((report) => report.audits['total-blocking-time'].numericValue)),
  };
}

async function figures() {
  const {values: args} = parseArgs({
    options: {
      site: {type: 'string', default: 'build/web'},
      peer: {type: 'string', default: 'build/peer/site'},
      starts: {type: 'string', default: '5'},
      presses: {type: 'string', default: '100'},
      traced: {type: 'string', default: '3'},
      lighthouse: {type: 'string', default: '3'},
    },
  });
  const sites = {cubewalk: args.site, peer: args.peer};
  const watching = watcher(['clock', 'frames', 'calls', 'timers', 'working']);
  const servers = {
    cubewalk: await serveSite(sites.cubewalk, watching),
    peer: await serveSite(sites.peer, watching),
  };
  const starts = {cubewalk: [], peer: []};
  try {
    for (let i = 0; i < Number(args.starts); ++i) {
      const order = i % 2 === 0 ? ['cubewalk', 'peer'] : ['peer', 'cubewalk'];
      for (const name of order) starts[name].push(await start(servers[name]));
      console.error(
        `figures: start ${i + 1}: ${JSON.stringify([starts.cubewalk.at(-1), starts.peer.at(-1)])}`,
      );
    }
  } finally {
    for (const server of Object.values(servers)) {
      server.closeAllConnections();
      server.close();
    }
  }
  const of = {};
  for (const name of ['cubewalk', 'peer']) {
    of[name] = {
      shownMs: median(starts[name].map((s) => s.shownMs)),
      runningShownMs: median(starts[name].map((s) => s.runningShownMs)),
      rest: spans(starts[name].map((s) => s.rest)),
      walking: spans(starts[name].map((s) => s.walking)),
      traced: await traced(sites[name], Number(args.traced)),
      ...(await inputs(sites[name], Number(args.presses))),
      lighthouse: {
        mobile: await lighthouseFigures(sites[name], 'mobile', Number(args.lighthouse)),
        desktop: await lighthouseFigures(sites[name], 'desktop', Number(args.lighthouse)),
      },
    };
    console.error(`figures: ${name}: ${JSON.stringify(of[name])}`);
  }
  const [page, peer] = [of.cubewalk, of.peer];
  const fixed = (value, digits) => value.toFixed(digits);
  const latency = (s) =>
    `${s.refreshes} / ${s.refreshes95} refreshes, ${fixed(s.ms, 1)} / ${fixed(s.ms95, 1)} ms`;
  const met = (yes) => (yes ? 'met' : 'not met');
  // A figure of both pages and the page's against the peer's, with the goal on it if it has one.
  const against = (name, show, figure, goal) => {
    const ratio = figure(page) / figure(peer);
    return goal === undefined
      ? [name, show, ratio, '', '']
      : [name, show, ratio, `<= ${goal}`, met(ratio <= goal)];
  };
  const rows = [
    against(
      'main thread at rest, ms per s',
      (f) => fixed(f.rest.busy, 1),
      (f) => f.rest.busy,
      kGoals.restBusy,
    ),
    ["the page's workers at rest, ms per s", (f) => fixed(f.rest.working, 1), null, '', ''],
    ['WebGL calls at rest, per s', (f) => fixed(f.rest.calls, 0), null, '', ''],
    against(
      'main thread walking, ms per s',
      (f) => fixed(f.walking.busy, 1),
      (f) => f.walking.busy,
    ),
    ["the page's workers walking, ms per s", (f) => fixed(f.walking.working, 1), null, '', ''],
    // The peer has no workers: its figure is its main thread's.
    against(
      "main thread and the page's workers walking, ms per s",
      (f) => fixed(f.walking.busyAndWorking, 1),
      (f) => f.walking.busyAndWorking,
      kGoals.walking,
    ),
    against(
      'processor time walking: main thread, ms per s',
      (f) => fixed(f.walking.cpuMain, 1),
      (f) => f.walking.cpuMain,
    ),
    [
      "processor time walking: the page's workers, ms per s",
      (f) => fixed(f.walking.cpuWorkers, 1),
      null,
      '',
      '',
    ],
    against(
      "processor time walking: main thread and the page's workers, ms per s",
      (f) => fixed(f.walking.cpuMainAndWorkers, 1),
      (f) => f.walking.cpuMainAndWorkers,
      kGoals.walking,
    ),
    against(
      "processor time walking: all the renderer's threads, ms per s",
      (f) => fixed(f.walking.cpuRenderers, 1),
      (f) => f.walking.cpuRenderers,
    ),
    against(
      'processor time walking: the whole browser, ms per s',
      (f) => fixed(f.walking.cpuAll, 1),
      (f) => f.walking.cpuAll,
    ),
    ['WebGL calls walking, per s', (f) => fixed(f.walking.calls, 0), null, '', ''],
    against(
      `first frame shown, median of ${args.starts} starts`,
      (f) => `${fixed(f.shownMs, 0)} ms`,
      (f) => f.shownMs,
      kGoals.firstFrame,
    ),
    against(
      `first frame shown in a browser already running, median of ${args.starts} starts`,
      (f) => `${fixed(f.runningShownMs, 0)} ms`,
      (f) => f.runningShownMs,
      kGoals.firstFrame,
    ),
    [
      `the page's tasks over ${kLongMs} ms while starting, in ${args.traced} starts: number,` +
        ' longest',
      (f) => `${f.traced.page.count}, ${fixed(f.traced.page.longestMs, 0)} ms`,
      null,
      '0',
      met(page.traced.page.count === 0),
    ],
    [
      `the browser's own tasks over ${kLongMs} ms while starting: number, longest`,
      (f) => `${f.traced.browser.count}, ${fixed(f.traced.browser.longestMs, 0)} ms`,
      null,
      '',
      '',
    ],
    [`key to picture, median / 95th of ${args.presses}`, (f) => latency(f.keys), null, '', ''],
    [
      `tap to picture on a phone, median / 95th of ${args.presses}`,
      (f) => latency(f.taps),
      null,
      '',
      '',
    ],
    ...['mobile', 'desktop'].flatMap((preset) => [
      [
        `Lighthouse performance, ${preset}, median of ${args.lighthouse} runs (each run)`,
        (f) =>
          `${fixed(f.lighthouse[preset].score, 1)} (${f.lighthouse[preset].scores
            .map((score) => fixed(score, 0))
            .join(', ')})`,
        null,
        `>= ${kGoals.lighthouse[preset]}`,
        met(page.lighthouse[preset].score >= kGoals.lighthouse[preset]),
      ],
      [
        `Lighthouse total blocking time, ${preset}, median`,
        (f) => `${fixed(f.lighthouse[preset].blockingMs, 0)} ms`,
        null,
        '',
        '',
      ],
    ]),
  ];
  console.log('| figure | cubewalk | three.js | ratio | goal | |');
  console.log('|---|---|---|---|---|---|');
  for (const [name, show, ratio, goal, verdict] of rows) {
    const shownRatio = ratio === null || !Number.isFinite(ratio) ? '' : fixed(ratio, 3);
    console.log(
      `| ${name} | ${show(page)} | ${show(peer)} | ${shownRatio} | ${goal} | ${verdict} |`,
    );
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await figures();
