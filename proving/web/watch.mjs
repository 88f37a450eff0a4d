// The watcher the page is served with, the first script of its index.html, before the page's own:
// what the checks and the measures see of the page from inside it, in every engine alike. One
// table of parts, each a small piece of script; a caller names the parts it needs, so that a
// measure carries no more than it reads. Everything it keeps is in window.__watch.
//
// The page may draw in a worker (an OffscreenCanvas handed over by its canvas): the parts that
// watch WebGL (kInWorkers) run in each of the page's workers too, ahead of the worker's own
// script, and tell the page's watcher what they saw once a task, with their times on the page's
// clock. Those parts are written for either: `self` is the page's window or the worker. A worker's
// watcher is a script of the checks' server (workerScript), which the page's policy lets in as one
// of the site's own.
//
// Whatever the parts, the watcher hears every violation of the page's Content-Security-Policy, in
// the page and in its workers, keeps it in watch.violations and tells the server at once, so that a
// reload loses none (serve.mjs keeps them; the session fails on any).
import fs from 'node:fs';

// The second the tests pin the program's clock to (tests/pinned-second, which the desktop's tests
// read too): its arrangement leaves the lower half of the window mostly open floor.
export const kPinnedSecond = fs
  .readFileSync(new URL('../../tests/pinned-second', import.meta.url), 'utf8')
  .trim();
export const kPinnedMs = secondToMs(kPinnedSecond);

export function secondToMs(second) {
  const ms = Date.parse(second.replace(' ', 'T') + 'Z');
  if (Number.isNaN(ms)) throw new Error(`not a second: ${second}`);
  return ms;
}

// The program arms a one-shot timer of this many milliseconds after each frame.
export const kFrameTimerMs = 5;

const kParts = {
  // The program reads the clock once, for the second its cubes are seeded from, however long the
  // page takes to load: a clock that ran on from the pinned second could have passed it by then.
  clock: 'Date.now = () => PINNED_MS;',

  // Trouble the page must meet, asked for in its query: a shader that does not compile, and a
  // fullscreen that the browser refuses or does not have.
  trouble: `
    const query = new URLSearchParams(watch.search);
    if (query.has('break-shader')) {
      const proto = WebGLRenderingContext.prototype, shaderSource = proto.shaderSource;
      proto.shaderSource = function (shader, source) {
        return shaderSource.call(this, shader, source + ' not GLSL');
      };
    }
    if (!self.Element) {
      // A worker has no fullscreen.
    } else if (query.get('fullscreen') === 'refused') {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    } else if (query.get('fullscreen') === 'missing') {
      delete Element.prototype.requestFullscreen;
    }`,

  // What the page writes to its console and what it throws: not every engine reports these.
  console: `
    for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
      const original = console[type];
      console[type] = function (...args) {
        watch.said.push('console.' + type + ': ' + args.join(' '));
        return original.apply(this, args);
      };
    }
    addEventListener('error', (event) => watch.said.push('exception: ' + event.message));
    addEventListener('unhandledrejection', (event) => {
      watch.said.push('rejection: ' + event.reason);
    });`,

  // Each frame drawn: from its clear to the return of its last draw call, and the animation frames
  // run before it (with the ticks part); and when the first was
  // shown: the browser has run an animation frame after the one whose rendering update presented
  // it. The peer draws with WebGL 2.
  frames: `
    const frame = (proto) => {
      const clear = proto.clear, drawArrays = proto.drawArrays, drawElements = proto.drawElements;
      proto.clear = function (mask) {
        const now = performance.now();
        watch.frames.push({start: now, end: now, ticks: watch.ticks});
        if (watch.frames.length === 1) watch.firstFrame();
        watch.touch();
        return clear.call(this, mask);
      };
      const drawn = (draw) => function (...args) {
        const result = draw.apply(this, args);
        if (watch.frames.length > 0) watch.frames[watch.frames.length - 1].end = performance.now();
        return result;
      };
      proto.drawArrays = drawn(drawArrays);
      proto.drawElements = drawn(drawElements);
    };
    frame(WebGLRenderingContext.prototype);
    if (self.WebGL2RenderingContext) frame(WebGL2RenderingContext.prototype);`,

  // Every call the page makes on its WebGL context (the peer's WebGL 2 too), and when the last
  // was made.
  calls: `
    for (const type of [self.WebGLRenderingContext, self.WebGL2RenderingContext]) {
      if (!type) continue;
      for (const name of Object.getOwnPropertyNames(type.prototype)) {
        const method = Object.getOwnPropertyDescriptor(type.prototype, name).value;
        if (typeof method !== 'function' || name === 'constructor') continue;
        type.prototype[name] = function (...args) {
          ++watch.calls;
          watch.calledAt = performance.now();
          watch.touch();
          return method.apply(this, args);
        };
      }
    }`,

  // The draws of a mesh at each of its placings (ANGLE_instanced_arrays' drawArraysInstancedANGLE),
  // as many as the page made.
  instances: `
    const getExtension = WebGLRenderingContext.prototype.getExtension;
    WebGLRenderingContext.prototype.getExtension = function (name) {
      const extension = getExtension.call(this, name);
      if (name === 'ANGLE_instanced_arrays' && extension && !extension.watched) {
        const draw = extension.drawArraysInstancedANGLE;
        extension.drawArraysInstancedANGLE = function (...args) {
          ++watch.instanced;
          watch.touch();
          return draw.apply(this, args);
        };
        extension.watched = true;
      }
      return extension;
    };`,

  // The page's last WebGL viewport.
  viewport: `
    const viewport = WebGLRenderingContext.prototype.viewport;
    WebGLRenderingContext.prototype.viewport = function (...args) {
      watch.viewport = args;
      watch.touch();
      return viewport.apply(this, args);
    };`,

  // The WebGL context's losses and returns; how many different WebGL contexts the page was given,
  // where each was made ('page' or 'worker', in `made`), and the last (watch.lose() and
  // watch.restore() take it away and give it back); how many shader programs were linked (once a
  // program of the page's); the drawing buffers made anew on a canvas that has one (each new width
  // or height makes one: a wait on the GPU); and what the page had made once it had been read
  // (DOMContentLoaded, before its WebAssembly can have run): whether its canvas had a context in
  // the page, or had been handed to a worker.
  context: `
    const given = new WeakSet(), drawn = new WeakSet();
    const link = WebGLRenderingContext.prototype.linkProgram;
    WebGLRenderingContext.prototype.linkProgram = function (program) {
      ++watch.linked;
      watch.touch();
      return link.call(this, program);
    };
    watch.remade = [];
    watch.made = [];
    for (const canvas of [self.HTMLCanvasElement, self.OffscreenCanvas]) {
      if (!canvas) continue;
      const getContext = canvas.prototype.getContext;
      canvas.prototype.getContext = function (...args) {
        const context = getContext.apply(this, args);
        if (!/^(experimental-)?webgl/.test(args[0])) return context;
        if (context) drawn.add(this);
        if (context && !given.has(context)) {
          given.add(context);
          ++watch.contexts;
          watch.made.push(self.document ? 'page' : 'worker');
          watch.home = null; // the worker the last context was made in, or null for the page
          watch.losing = context.getExtension('WEBGL_lose_context');
          this.addEventListener('webglcontextlost', () => ++watch.lost && watch.touch());
          this.addEventListener('webglcontextrestored', () => ++watch.restored && watch.touch());
        }
        watch.touch();
        return context;
      };
      for (const name of ['width', 'height']) {
        const {get, set} = Object.getOwnPropertyDescriptor(canvas.prototype, name);
        Object.defineProperty(canvas.prototype, name, {
          get,
          set(value) {
            if (drawn.has(this) && value !== get.call(this)) {
              watch.remade.push(name + ' ' + value);
              watch.touch();
            }
            set.call(this, value);
          },
        });
      }
    }
    if (self.document) {
      const transfer = HTMLCanvasElement.prototype.transferControlToOffscreen;
      const handed = new WeakSet();
      if (transfer) {
        HTMLCanvasElement.prototype.transferControlToOffscreen = function () {
          handed.add(this);
          return transfer.call(this);
        };
      }
      document.addEventListener('DOMContentLoaded', () => {
        const canvas = document.querySelector('canvas');
        watch.read = {drawn: drawn.has(canvas), handed: handed.has(canvas),
                      remade: watch.remade.length};
      });
    }`,

  // Each key the page was given, when (heard first, as the window captures it: not every engine's
  // event times share performance.now's clock), and whether the page prevented the browser's own
  // action for it (known once the page's handlers have run).
  keys: `
    addEventListener(
      'keydown',
      (event) => {
        const key = {key: event.key, at: performance.now()};
        setTimeout(() => watch.keys.push({...key, prevented: event.defaultPrevented}), 0);
      },
      true,
    );`,

  // When the program ended, as the page shows it (its body's data-exit-status), and when the last
  // pointer was lifted, from the page's buttons or anywhere: how promptly a quit is carried out.
  ending: `
    new MutationObserver(() => {
      if (document.body.dataset.exitStatus !== undefined) watch.endedAt ??= performance.now();
    }).observe(document.documentElement, {subtree: true, attributeFilter: ['data-exit-status']});
    addEventListener('pointerup', () => (watch.liftedAt = performance.now()), true);`,

  // The keys the page's buttons give the program, through Module.pressKey, which the toolkit sets
  // at its start.
  presses: `
    addEventListener('load', () => {
      const wrap = () => {
        if (!window.Module || !Module.pressKey) return setTimeout(wrap, 10);
        const press = Module.pressKey;
        Module.pressKey = (key) => {
          watch.presses.push([key, performance.now()]);
          return press(key);
        };
      };
      wrap();
    });`,

  // The browser's animation frames: the frames it shows.
  ticks: `
    const tick = () => {
      ++watch.ticks;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);`,

  // The program's frame timer: its timeouts of FRAME_TIMER_MS (the browser's driver sets others),
  // and when it was last set.
  timers: `
    const setTimer = setTimeout;
    window.setTimeout = function (callback, delay, ...rest) {
      if (delay === FRAME_TIMER_MS) {
        ++watch.timers;
        watch.timedAt = performance.now();
      }
      return setTimer.call(this, callback, delay, ...rest);
    };`,

  // A worker's time in its handlers of the page's messages and in its animation-frame callbacks,
  // where the page draws in a worker: what the page's drawing costs off its main thread.
  working: `
    if (!self.document) {
      const timed = (run) => {
        const start = performance.now();
        try {
          return run();
        } finally {
          watch.working += performance.now() - start;
          watch.touch();
        }
      };
      let handler = null;
      addEventListener('message', (event) => {
        if (handler) timed(() => handler.call(self, event));
      });
      Object.defineProperty(self, 'onmessage', {get: () => handler, set: (to) => (handler = to)});
      if (self.requestAnimationFrame) {
        const animationFrame = self.requestAnimationFrame.bind(self);
        self.requestAnimationFrame = (callback) =>
          animationFrame((now) => timed(() => callback(now)));
      }
    }`,

  // The main thread's time in the page's timer and animation-frame callbacks, since reset().
  busy: `
    const animationFrame = requestAnimationFrame.bind(window), timeout = setTimeout.bind(window);
    const timed = (callback) => function (...args) {
      const start = performance.now();
      try {
        return callback.apply(this, args);
      } finally {
        watch.busy += performance.now() - start;
      }
    };
    window.requestAnimationFrame = (callback) => animationFrame(timed(callback));
    window.setTimeout = (callback, ...rest) =>
      timeout(typeof callback === 'function' ? timed(callback) : callback, ...rest);
    watch.reset = () => {
      watch.frames = [];
      watch.ticks = watch.busy = 0;
      watch.from = performance.now();
    };`,
};

// Walks the page from inside it, to measure it drawing: a key a step every 4 ms, 50 steps forward
// and 50 back, through the page's key handler (past the cubes the floor under the viewer looks the
// same at every step, and a page at rest draws nothing). Ends with clearInterval(__walking).
export const kWalk = `window.__walking = (() => {
  let steps = 0;
  return setInterval(() => {
    const key = steps++ % 100 < 50 ? 'w' : 's';
    dispatchEvent(new KeyboardEvent('keydown', {key}));
  }, 4);
})()`;

// The parts that watch WebGL, which run in the page's workers too.
const kInWorkers = ['trouble', 'frames', 'calls', 'instances', 'viewport', 'context', 'working'];

// Where the server answers with a worker's watcher (workerScript), and where the watcher and the
// browser tell it of a violation of the page's policy.
export const kWorkerPath = '/__watch/worker.js';
export const kViolationPath = '/__watch/violation';

// Each violation of the page's policy, where it happened and what it blocked; in the page and in
// each worker.
const kViolations = `
  addEventListener('securitypolicyviolation', (event) => {
    const seen = (self.document ? 'in the page: ' : 'in a worker: ') + event.effectiveDirective +
      ' blocked ' + (event.blockedURI || '(inline)') + ' at ' + event.sourceFile + ':' +
      event.lineNumber + (event.sample ? ': ' + event.sample : '');
    watch.violations.push(seen);
    fetch(VIOLATION_PATH, {method: 'POST', body: seen, keepalive: true}).catch(() => {});
    watch.touch();
  });`.replace('VIOLATION_PATH', JSON.stringify(kViolationPath));

// What a worker's watcher keeps and tells: counts as added since it last told, times on its own
// clock, the rest as they are now.
const kWorkerWatch = `{frames: [], calls: 0, calledAt: 0, instanced: 0, viewport: null, lost: 0,
                      restored: 0, linked: 0, contexts: 0, remade: [], made: [], working: 0,
                      losing: null, violations: []}`;

// In a worker: the parts, then what they saw is told to the page once a task, and the page may
// ask it to take its context away or give it back, or to tell it all now ('settle').
const kWorkerRelay = `
  let told = false;
  const tell = () => {
    const seen = {...watch, origin: performance.timeOrigin};
    delete seen.firstFrame, delete seen.touch, delete seen.losing, delete seen.home;
    Object.assign(watch, {frames: [], calls: 0, lost: 0, restored: 0, linked: 0, contexts: 0,
                          remade: [], made: [], working: 0, instanced: 0, violations: []});
    postMessage({__watch: seen});
  };
  watch.firstFrame = () => {};
  watch.touch = () => {
    if (told) return;
    told = true;
    setTimeout(() => {
      told = false;
      tell();
    }, 0);
  };
  addEventListener('message', (event) => {
    const asked = event.data && event.data.__watch;
    if (!asked) return;
    event.stopImmediatePropagation();
    if (asked === 'lose') watch.losing.loseContext();
    else if (asked === 'restore') watch.losing.restoreContext();
    else {
      tell();
      postMessage({__watch: 'settled'});
    }
  });`;

// In the page: each worker it makes runs the workers' watcher with the parts named in PARTS first
// (the server's workerScript, which then imports the worker's own script), and what that saw is
// added to the page's watch, on the page's clock. A check's own workers are made unwatched
// (watch.Worker), and so are the page's when its query asks for that (workers=unwatched): where
// the server has gone, its watcher for workers cannot be had, and the page's workers run as they
// are, from what the page's service worker kept.
// watch.settle() resolves once every worker has told all it saw until then.
const kPageRelay = `
  const Worker = self.Worker;
  watch.Worker = Worker;
  const working = new Map(); // each worker not ended, and the settles it has yet to answer
  watch.settle = () =>
    Promise.all([...working].map(([worker, settles]) => new Promise((resolve) => {
      settles.push(resolve);
      worker.postMessage({__watch: 'settle'});
    })));
  if (Worker && new URLSearchParams(location.search).get('workers') !== 'unwatched') {
    self.Worker = function (url, options) {
      const asked = new URLSearchParams({parts: PARTS, search: location.search,
                                         script: new URL(url, location.href).href});
      const worker = new Worker(WORKER_PATH + '?' + asked, options);
      working.set(worker, []);
      const terminate = worker.terminate;
      worker.terminate = function () {
        working.get(worker).forEach((resolve) => resolve());
        working.delete(worker);
        return terminate.call(this);
      };
      worker.addEventListener('message', (event) => {
        const seen = event.data && event.data.__watch;
        if (!seen) return;
        event.stopImmediatePropagation();
        if (seen === 'settled') return working.get(worker)?.shift()?.();
        const clock = (at) => at && at + seen.origin - performance.timeOrigin;
        if (seen.contexts > 0) watch.home = worker;
        for (const frame of seen.frames) {
          watch.frames.push({start: clock(frame.start), end: clock(frame.end), ticks: watch.ticks});
          if (watch.frames.length === 1) watch.firstFrame();
        }
        watch.calls += seen.calls;
        watch.calledAt = Math.max(watch.calledAt, clock(seen.calledAt));
        if (seen.viewport) watch.viewport = seen.viewport;
        for (const count of ['lost', 'restored', 'linked', 'contexts', 'working', 'instanced']) {
          watch[count] += seen[count];
        }
        watch.violations.push(...seen.violations);
        if (watch.remade) watch.remade.push(...seen.remade);
        if (watch.made) watch.made.push(...seen.made);
      });
      return worker;
    };
    self.Worker.prototype = Worker.prototype;
    watch.lose = () =>
      watch.home ? watch.home.postMessage({__watch: 'lose'}) : watch.losing.loseContext();
    watch.restore = () =>
      watch.home ? watch.home.postMessage({__watch: 'restore'}) : watch.losing.restoreContext();
  }`;

// The parts named, for `realm` ('page' or 'worker'), in the table's order; in the page with the
// clock pinned to `pinnedMs` where the clock is among them.
function partsOf(parts, realm, pinnedMs = kPinnedMs) {
  const unknown = parts.filter((part) => !Object.hasOwn(kParts, part));
  if (unknown.length > 0) throw new Error(`no watcher parts called ${unknown}`);
  return Object.keys(kParts)
    .filter((part) => parts.includes(part) && (realm === 'page' || kInWorkers.includes(part)))
    .map((part) => `{${kParts[part]}}`)
    .join('\n')
    .replace('PINNED_MS', String(pinnedMs))
    .replace('FRAME_TIMER_MS', String(kFrameTimerMs));
}

// The watcher's script with the named parts, and the clock pinned to `pinnedMs` where the clock is
// among them.
export function watcher(parts, pinnedMs = kPinnedMs) {
  const relay = kPageRelay
    .replace('PARTS', () =>
      JSON.stringify(parts.filter((part) => kInWorkers.includes(part)).join()),
    )
    .replace('WORKER_PATH', () => JSON.stringify(kWorkerPath));
  return `(() => {
  const watch = window.__watch = {frames: [], ticks: 0, said: [], keys: [], presses: [], timers: 0,
                                  viewport: null, lost: 0, restored: 0, linked: 0, contexts: 0,
                                  busy: 0, from: 0, calls: 0, calledAt: 0, timedAt: 0, working: 0,
                                  instanced: 0,
                                  violations: [], search: location.search, touch: () => {}};
  // The first frame was shown: the browser has run an animation frame after the one whose
  // rendering update presented it.
  watch.firstFrame = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => {
      watch.shown = performance.now();
      watch.ticksAtShown = watch.ticks;
    }));
  ${kViolations}
  ${relay}
  ${partsOf(parts, 'page', pinnedMs)}
})();`;
}

// A worker's watcher, as the page's asks the server for it (`asked`: the parts, the page's query
// and the worker's own script, which it then imports).
export function workerScript(asked) {
  const parts = asked.get('parts') ? asked.get('parts').split(',') : [];
  return `const watch = ${kWorkerWatch};
watch.search = ${JSON.stringify(asked.get('search') ?? '')};
${kWorkerRelay}
{${kViolations}}
${partsOf(parts, 'worker')}
importScripts(${JSON.stringify(asked.get('script'))});`;
}
