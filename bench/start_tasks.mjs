// Where the page's start-up time goes on the main thread: a Chrome trace of a fresh start in
// headless Chromium (a browser start of its own each, so that the browser's graphics start cold,
// as on a first visit), from navigation to the first frame shown, and each task of the page's main
// thread longer than kLongMs, with what it spent its time on: the page's script (evaluation,
// timers, animation frames, promise continuations: the WebAssembly's instantiation and the
// program's main), waits on the GPU process (making a GPU context: the browser's own for its
// compositor, or the page's getContext('webgl'); shader compile status), parsing, style and
// layout. A task that spent most of its time on work of the page's script is the page's; the others
// are the browser's own.
// With --slowdown, the CPU is slowed as Lighthouse's mobile preset does (4×; the GPU process is
// not slowed).
//
// Usage: node bench/start_tasks.mjs [--site DIR] [--starts N] [--slowdown N]
import {parseArgs} from 'node:util';
import {pathToFileURL} from 'node:url';

import {launch} from '../proving/web/engines.mjs';
import {serveSite} from '../proving/web/serve.mjs';
import {waitFor} from '../proving/web/wait.mjs';
import {watcher} from '../proving/web/watch.mjs';

// A task longer than this blocks input noticeably: the browsers' and Lighthouse's long task.
export const kLongMs = 50;
const kLimitMs = 120000;
const kCategories = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8',
  'v8.wasm',
  'blink',
  'toplevel',
  'gpu',
  'loading',
  'blink.user_timing',
];
// What a task's time is told by: the trace's names for the work inside it, shorter.
const kKinds = {
  EvaluateScript: 'script',
  FunctionCall: 'script',
  TimerFire: 'timer',
  FireAnimationFrame: 'animation frame',
  BlinkScheduler_PerformMicrotaskCheckpoint: 'promise continuations',
  RunMicrotasks: 'promise continuations',
  'GpuChannelHost::CreateViewCommandBuffer': 'GPU context made',
  'GLES2::GetString': 'WebGL context set-up',
  'GLES2Implementation::GetRequestableExtensionsCHROMIUM()': 'WebGL context set-up',
  'GLES2Implementation::CheckFramebufferStatus': 'WebGL context set-up',
  'GLES2Implementation::GetShaderiv': 'shader compile status',
  'GLES2Implementation::GetProgramiv': 'shader link status',
  'wasm.AsyncInstantiate': 'WebAssembly instantiated',
  'v8.wasm.compileConsume': 'WebAssembly compiled',
  'wasm.CompileLazy': 'WebAssembly compiled lazily',
  ParseHTML: 'HTML parsed',
  UpdateLayoutTree: 'style',
  Layout: 'layout',
  Paint: 'paint',
  'LocalWindowProxy::Initialize': 'script context made',
  'Document::Document': 'document made',
};
// Kinds of work only the page's script sets off: a task with any of them is the page's.
const kPageKinds = new Set([
  'script',
  'timer',
  'animation frame',
  'promise continuations',
  'WebGL context set-up',
  'shader compile status',
  'shader link status',
  'WebAssembly instantiated',
  'WebAssembly compiled lazily',
]);

// One fresh start of the site: its main thread's tasks over kLongMs, each {atMs (from
// navigation), ms, page (whether the page's script ran in it), what}, and when the first frame was
// drawn.
export async function startTasks(site, slowdown = 1) {
  const server = await serveSite(site, watcher(['frames']));
  const browser = await launch('chromium');
  try {
    const page = (await browser.browser.pages())[0];
    await page.setViewport({width: 1024, height: 768});
    if (slowdown > 1) {
      const session = await page.createCDPSession();
      await session.send('Emulation.setCPUThrottlingRate', {rate: slowdown});
    }
    await page.tracing.start({categories: kCategories});
    await page.goto(`${server.base}/index.html`);
    const shown = 'window.__watch && __watch.shown !== undefined';
    await waitFor(() => page.evaluate(shown), shown, kLimitMs);
    const firstFrameMs = await page.evaluate('__watch.frames[0].start');
    const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString()).traceEvents;
    return {tasks: longTasks(events, server.base), firstFrameMs};
  } finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
  }
}

function longTasks(events, base) {
  // The page's main thread: the renderer's main thread that loaded the site.
  const mains = events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain');
  const thread = mains.find((m) =>
    events.some(
      (e) => e.pid === m.pid && e.tid === m.tid && JSON.stringify(e.args ?? {}).includes(base),
    ),
  );
  const mine = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X');
  const navigation = events.find(
    (e) => e.name === 'navigationStart' && e.args?.data?.documentLoaderURL?.startsWith(base),
  );
  // A task is a RunTask of the scheduler's (named either way) inside no other.
  const runs = mine
    .filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask')
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const tasks = [];
  for (const run of runs) {
    const outer = tasks.at(-1);
    if (!outer || run.ts >= outer.ts + outer.dur) tasks.push(run);
  }
  return tasks
    .filter((task) => task.dur > kLongMs * 1000)
    .sort((a, b) => a.ts - b.ts)
    .map((task) => {
      const inside = mine.filter(
        (e) =>
          e !== task &&
          e.ts >= task.ts &&
          e.ts + e.dur <= task.ts + task.dur &&
          Object.hasOwn(kKinds, e.name),
      );
      // Each kind once, with its largest span (spans of one kind may nest).
      const kinds = new Map();
      for (const e of inside) {
        const kind = kKinds[e.name];
        kinds.set(kind, Math.max(kinds.get(kind) ?? 0, e.dur / 1000));
      }
      const what = [...kinds]
        .filter(([, ms]) => ms >= 1)
        .sort((a, b) => b[1] - a[1])
        .map(([kind, ms]) => `${kind} ${ms.toFixed(0)} ms`)
        .join(', ');
      return {
        atMs: navigation ? (task.ts - navigation.ts) / 1000 : NaN,
        ms: task.dur / 1000,
        page:
          Math.max(0, ...[...kinds].filter(([k]) => kPageKinds.has(k)).map(([, ms]) => ms)) >=
          task.dur / 2000,
        what: what || 'nothing the trace names',
      };
    });
}

async function main() {
  const {values: args} = parseArgs({
    options: {
      site: {type: 'string', default: 'build/web'},
      starts: {type: 'string', default: '3'},
      slowdown: {type: 'string', default: '1'},
    },
  });
  console.log('| start | at | task | whose | what in it |');
  console.log('|---|---|---|---|---|');
  for (let i = 1; i <= Number(args.starts); ++i) {
    const {tasks, firstFrameMs} = await startTasks(args.site, Number(args.slowdown));
    for (const t of tasks) {
      console.log(
        `| ${i} | ${t.atMs.toFixed(0)} ms | ${t.ms.toFixed(0)} ms |` +
          ` ${t.page ? "the page's" : "the browser's"} | ${t.what} |`,
      );
    }
    console.log(`| ${i} | ${firstFrameMs.toFixed(0)} ms | | | first frame drawn |`);
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
