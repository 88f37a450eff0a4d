// cubewalk's page end to end, one table of checks run in each browser engine (engines.mjs).
//
// Serves the built site on 127.0.0.1 with a watcher added before the page's own scripts: it pins
// Date.now to the tests' second (the program reads the clock once, at start, and nothing else of
// the page reads it), counts the frames (one clear each), notes whether each key's default action
// was prevented, and keeps what the page writes to its console, since not every engine reports
// that itself.
//
// Usage: node page_test.mjs --engine NAME --site DIR --desktop PNG [--desktop-2x PNG]
//                           [--real-keys] [--second 'Y-M-D h:m:s']
//        node page_test.mjs --engine NAME --site DIR --screenshot PNG
// --desktop is the desktop program's picture at 640 by 480 of the same second, --desktop-2x at
// 1280 by 960: the page at devicePixelRatio 2 must draw that. --real-keys presses keys as X
// events (xdotool, XTEST) on the browser's display instead of through the driver.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {parseArgs} from 'node:util';

import {ENGINES, launch} from './engines.mjs';
import {Failure, PageDriver, check, checkQuiet, decode, kTolerance, shareWithin} from './page_driver.mjs';
import {serveSite} from './serve.mjs';

const kWidth = 640;
const kHeight = 480;
// Of the pixels, against the desktop. The page matches 99.99 % and more; a cube whose faces come
// in another order than the desktop toolkit's still matches about 98 %.
const kMatchingShare = 0.99;
const kSameShare = 0.999;  // of the pixels, page against itself
const kWalkSteps = 5;      // half a unit
const kWalkedShare = 0.99;  // at most this share of the pixels stays after walking

const kWatch = `
(() => {
  // The program reads the clock once, for the second its cubes are seeded from, however long the
  // page takes to load: a clock that ran on from the pinned second could have passed it by then.
  Date.now = () => PINNED_MS;
  const watch = window.__watch = {frames: [], keys: [], said: []};
  const proto = WebGLRenderingContext.prototype;
  const clear = proto.clear;
  proto.clear = function(mask) { watch.frames.push(performance.now()); return clear.call(this, mask); };
  if (location.search.includes('break-shader')) {
    const shaderSource = proto.shaderSource;
    proto.shaderSource = function(shader, source) {
      return shaderSource.call(this, shader, source + ' not GLSL');
    };
  }
  window.addEventListener('keydown', (event) => {
    setTimeout(() => watch.keys.push({key: event.key, prevented: event.defaultPrevented}), 0);
  });
  for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[type];
    console[type] = function(...args) {
      watch.said.push('console.' + type + ': ' + args.join(' '));
      return original.apply(this, args);
    };
  }
  window.addEventListener('error', (event) => watch.said.push('exception: ' + event.message));
  window.addEventListener('unhandledrejection',
                          (event) => watch.said.push('rejection: ' + event.reason));
})();
`;

// Serves the site, with the watcher as the first script of index.html.
function serve(site, pinnedMs) {
  return serveSite(site, kWatch.replace('PINNED_MS', pinnedMs));
}

// The page as the checks use it, over an engine's page.
class Page extends PageDriver {
  constructor(page, display) {
    super(page, '__watch.frames.length');
    this.display = display;
  }

  // A key pressed and released, through the driver or, with a display, as an X event.
  async key(name, thenFrames = 3) {
    if (this.display) {
      const xname = {Escape: 'Escape', F11: 'F11', F2: 'F2', ArrowUp: 'Up'}[name] || name;
      execFileSync('xdotool', ['key', xname]);
    } else {
      await this.page.key(name);
    }
    if (thenFrames) await this.waitFrames(thenFrames);
  }

  // Puts the X pointer over the canvas and clicks there (the program ignores the pointer), so that
  // the browser's window and the page have the keys.
  async pointIntoCanvas() {
    const [x, y] = await this.evaluate(`(() => {
      const box = canvas.getBoundingClientRect();
      return [screenX + (outerWidth - innerWidth) + box.x + box.width / 2,
              screenY + (outerHeight - innerHeight) + box.y + box.height / 2];
    })()`);
    execFileSync('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '1']);
  }

  async said() {
    const watched = await this.evaluate('window.__watch ? __watch.said : []');
    return [...new Set([...watched, ...this.page.console()])];
  }
}

// Fullscreen or windowed, and the program has had its reshape: the browser may report the change
// (and so the toolkit hear of it) a while after it has laid the canvas out anew.
const kReshaped = 'canvas.width === Math.round(canvas.clientWidth * devicePixelRatio)';
const kFullscreen =
    `document.fullscreenElement === canvas && canvas.clientWidth !== 640 && ${kReshaped}`;
const kWindowed = `document.fullscreenElement === null && canvas.clientWidth === 640 && ${kReshaped}`;

// The checks, in order, on one page at devicePixelRatio 1.
const kChecks = [
  ['the page draws the desktop picture of the same second', async (page, context) => {
    context.start = await page.picture();
    const matching = shareWithin(context.start, context.desktop);
    console.log(`  ${(matching * 100).toFixed(2)} % of the pixels within ${kTolerance} levels` +
                ' of the desktop');
    check(matching >= kMatchingShare, 'the page draws the desktop picture of the same second');
  }],
  ['w walks, s walks back', async (page, context) => {
    for (let i = 0; i < kWalkSteps; ++i) await page.key('w');
    const walked = shareWithin(await page.picture(), context.start);
    check(walked < kWalkedShare, `w walks: ${((1 - walked) * 100).toFixed(0)} % of the pixels change`);
    for (let i = 0; i < kWalkSteps; ++i) await page.key('s');
    check(shareWithin(await page.picture(), context.start) >= kSameShare,
          's walks back: the picture is the start picture again');
  }],
  ['other keys and the pointer change nothing', async (page, context) => {
    for (const name of ['x', 'F2', 'ArrowUp']) await page.key(name);
    if (!page.display) await page.page.click(300, 200);
    await page.waitFrames(3);
    check(shareWithin(await page.picture(), context.start) >= kSameShare,
          'other keys and the pointer change nothing');
  }],
  ['F11 goes fullscreen and back', async (page, context) => {
    await page.key('F11', 0);
    await page.waitUntil(kFullscreen);
    // A headed browser's window grows to the screen in steps of its own: the canvas fills the
    // viewport once both have reached their last size.
    const fills = 'canvas.clientWidth === innerWidth && canvas.clientHeight === innerHeight && ' +
                  'canvas.width === Math.round(canvas.clientWidth * devicePixelRatio)';
    const filled = await page.waitUntil(fills).then(() => true, () => false);
    const size = await page.evaluate('[canvas.clientWidth, canvas.clientHeight, innerWidth,' +
                                     ' innerHeight, canvas.width, devicePixelRatio]');
    check(filled, `F11 makes the canvas fullscreen (${size})`);
    await page.key('F11', 0);
    await page.waitUntil(kWindowed);
    await page.waitFrames(3);
    const back = await page.evaluate('[canvas.width, canvas.height]');
    check(back[0] === kWidth && back[1] === kHeight, 'F11 again brings the canvas back to 640 by 480');
    check(shareWithin(await page.picture(), context.start) >= kSameShare,
          'and the picture is the start picture again');
    const keys = await page.evaluate('__watch.keys');
    check(keys.every((k) => k.prevented === (k.key !== 'F2')),
          "the browser's own action is prevented for the keys but its function keys, F11 aside");
  }],
  // The toolkit's second press comes before the browser has answered the first (fullscreenchange):
  // a listener after the page's own dispatches a second F11 keydown from inside the first. Only
  // where keys come through the driver: a headed browser on a display carries out the first
  // press by growing its window, and a second real press sent meanwhile does not reach the page
  // (seen in Chromium and Firefox here), so the page's flag and window agree there anyway.
  ['F11 twice in one task ends where the flag says', async (page, context) => {
    if (page.display) {
      console.log('  --  not checked with real keys: F11 twice in one task');
      return;
    }
    await page.evaluate(`(() => {
      __watch.fullscreenSeen = false;
      document.addEventListener('fullscreenchange', () => {
        if (document.fullscreenElement === canvas) __watch.fullscreenSeen = true;
      });
      window.addEventListener('keydown', function twice(event) {
        if (event.key !== 'F11' || !event.isTrusted) return;
        window.removeEventListener('keydown', twice);
        window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F11', cancelable: true}));
      });
    })()`);
    await page.key('F11', 0);
    await page.waitUntil('__watch.fullscreenSeen');
    await page.waitUntil(kWindowed);
    await page.waitFrames(10);
    check(await page.evaluate(kWindowed),
          'F11 twice in one task: fullscreen, then back to 640 by 480 as the flag says');
    await page.key('F11', 0);
    await page.waitUntil(kFullscreen);
    await page.key('F11', 0);
    await page.waitUntil(kWindowed);
    check(shareWithin(await page.picture(), context.start) >= kSameShare,
          'and single presses go on switching: fullscreen, back, the start picture again');
  }],
  ['Esc ends the program', async (page) => {
    await page.key('Escape', 0);
    await page.waitUntil('document.body.dataset.exitStatus !== undefined');
    const ended = await page.evaluate('[document.body.dataset.exitStatus,' +
                                      ' document.getElementById("status").textContent]');
    check(ended[0] === '0' && ended[1].includes('exit status 0'),
          `Esc ends the program and the page says so: "${ended[1]}"`);
    const frames = await page.frames();
    const before = await page.picture();
    const keysBefore = await page.evaluate('__watch.keys.length');
    for (let i = 0; i < 3; ++i) await page.key('w', 0);
    // The keys have reached the page, and the browser has had frames to show anything they did.
    await page.waitUntil(`__watch.keys.length >= ${keysBefore + 3}`);
    await page.shown();
    const after = await page.evaluate('__watch.keys.slice(-3)');
    check(await page.frames() === frames && shareWithin(await page.picture(), before) === 1 &&
              after.length === 3 && !after.some((k) => k.prevented),
          'no frame is drawn after Esc, keys do nothing, and the browser has them back');
  }],
];

// The page has started and drawn a few frames.
async function load(page) {
  await page.waitUntil('window.__watch && __watch.frames.length > 5');
}

// Esc while fullscreen. Where the page can hold a keyboard lock on Esc (Chromium), the first Esc
// reaches the program, which ends; elsewhere the browser leaves fullscreen and the program goes
// on, and F11 follows the program's flag: the next F11 brings the window back to the size it
// already has, the one after goes fullscreen again.
async function checkEscInFullscreen(page, locks) {
  await page.key('F11', 0);
  await page.waitUntil(kFullscreen);
  await page.waitFrames(3);
  await page.key('Escape', 0);
  await page.waitUntil('document.fullscreenElement === null');
  if (locks) {
    await page.waitUntil('document.body.dataset.exitStatus !== undefined');
    const state = await page.evaluate('[document.body.dataset.exitStatus, canvas.clientWidth,' +
                                      ' canvas.clientHeight]');
    check(state[0] === '0' && state[1] === kWidth && state[2] === kHeight,
          `Esc in fullscreen ends the program at once and leaves a 640 by 480 canvas (${state})`);
    return;
  }
  await page.waitUntil(kWindowed);
  await page.waitFrames(5);
  check(await page.evaluate('document.body.dataset.exitStatus === undefined && ' + kWindowed),
        'Esc in fullscreen: the browser leaves fullscreen and the program goes on at 640 by 480');
  await page.key('F11', 5);
  check(await page.evaluate(kWindowed),
        'the next F11 follows the program\'s flag: back to the saved 640 by 480, not fullscreen');
  await page.key('F11', 0);
  await page.waitUntil(kFullscreen);
  check(await page.evaluate(kFullscreen), 'and the F11 after that goes fullscreen again');
  await page.key('F11', 0);
  await page.waitUntil(kWindowed);
  await page.key('Escape', 0);
  await page.waitUntil('document.body.dataset.exitStatus !== undefined');
  check(await page.evaluate('document.body.dataset.exitStatus') === '0',
        'Esc in the window then ends the program with status 0');
}

// At devicePixelRatio 2 the canvas draws 1280 by 960 device pixels, the desktop's picture at that
// size, while the program still sees a 640 by 480 window: F11 twice brings back 640 by 480 CSS
// pixels, not 1280 by 960.
async function checkPixelRatio(page, desktop2x, fullscreenAtRatio) {
  const size = await page.evaluate('[devicePixelRatio, canvas.width, canvas.height,' +
                                   ' canvas.clientWidth, canvas.clientHeight]');
  check(JSON.stringify(size) === JSON.stringify([2, 1280, 960, 640, 480]),
        `at devicePixelRatio 2 the canvas holds 1280 by 960 pixels in 640 by 480 (${size})`);
  const matching = shareWithin(await page.picture(), desktop2x);
  console.log(`  ${(matching * 100).toFixed(2)} % of the pixels within ${kTolerance} levels` +
              ' of the desktop at 1280 by 960');
  check(matching >= kMatchingShare, 'and draws the desktop picture at 1280 by 960');
  if (!fullscreenAtRatio) {
    console.log('  --  not checked here: fullscreen at devicePixelRatio 2 (the page stops getting' +
                ' layout updates after the change in WebKitGTK scaled by GDK_SCALE)');
    return;
  }
  await page.key('F11', 0);
  await page.waitUntil(kFullscreen);
  await page.waitFrames(3);
  const full = await page.evaluate('[canvas.width, canvas.clientWidth, canvas.height,' +
                                   ' canvas.clientHeight]');
  check(full[0] === 2 * full[1] && full[2] === 2 * full[3],
        `fullscreen, too, draws two device pixels a CSS pixel (${full})`);
  await page.key('F11', 0);
  await page.waitUntil(kWindowed);
  await page.waitFrames(3);
  const back = await page.evaluate('[canvas.width, canvas.height, canvas.clientWidth,' +
                                   ' canvas.clientHeight]');
  check(JSON.stringify(back) === JSON.stringify([1280, 960, 640, 480]),
        `F11 twice: the program saved the window's CSS size, 640 by 480 (${back})`);
}

// A shader that does not compile is reported as that, and the program ends with status 1.
async function checkShaderFailure(page) {
  await page.waitUntil('document.body.dataset.exitStatus !== undefined');
  const said = (await page.said()).join('\n');
  check(await page.evaluate('document.body.dataset.exitStatus') === '1' &&
            said.includes('the vertex shader did not compile') &&
            !said.includes('not available'),
        'a shader that does not compile is reported as such, with status 1');
}

async function main() {
  const {values: args} = parseArgs({options: {
    'engine': {type: 'string', default: 'chromium'},
    'site': {type: 'string', default: 'build/web'},
    'desktop': {type: 'string'},
    'desktop-2x': {type: 'string'},
    'real-keys': {type: 'boolean', default: false},
    'second': {type: 'string'},
    'screenshot': {type: 'string'},
  }});
  const engineName = args.engine;
  const second = args.second ??
      fs.readFileSync(new URL('../pinned-second', import.meta.url), 'utf8').trim();
  const pinnedMs = Date.parse(second.replace(' ', 'T') + 'Z');
  if (Number.isNaN(pinnedMs)) throw new Error(`not a second: ${second}`);
  if (args['real-keys'] && ENGINES[engineName].headless) {
    throw new Error(`${engineName} is headless: real keys need a headed browser`);
  }

  const server = await serve(args.site, pinnedMs);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch(engineName);
  // Ended from outside (a time limit), the browser goes too.
  process.once('SIGTERM', () => {
    browser.close().finally(() => process.exit(1));
  });
  let status = 0;
  let page;
  try {
    const open = async (query = '', ratio = 1) => {
      page = new Page(await browser.open(`${base}/index.html${query}`, ratio),
                      args['real-keys'] ? process.env.DISPLAY : null);
      return page;
    };
    if (args.screenshot) {
      await load(await open());
      await page.waitFrames(20);
      fs.writeFileSync(args.screenshot, await page.page.screenshot());
    } else {
      console.log(`page end to end, ${engineName}${args['real-keys'] ? ', real X keys' : ''}:`);
      const context = {desktop: decode(fs.readFileSync(args.desktop)), engine: engineName};
      await load(await open());
      if (page.display) await page.pointIntoCanvas();
      for (const [name, run] of kChecks) {
        await run(page, context).catch((error) => {
          error.message = `${name}: ${error.message}`;
          throw error;
        });
      }
      await checkQuiet(page);
      await load(await open('?again'));
      if (page.display) await page.pointIntoCanvas();
      await checkEscInFullscreen(page, engineName.startsWith('chromium'));
      await checkQuiet(page);
      if (args['desktop-2x']) {
        await load(await open('?ratio-2', 2));
        if (page.display) await page.pointIntoCanvas();
        await checkPixelRatio(page, decode(fs.readFileSync(args['desktop-2x'])), engineName !== 'webkit');
      }
      await open('?break-shader');
      await checkShaderFailure(page);
    }
  } catch (error) {
    console.error(`FAILED (${engineName}): ${error instanceof Failure ? error.message : error.stack}`);
    if (page) {
      const state = await page.evaluate('JSON.stringify([document.fullscreenElement?.id ?? null,' +
          ' canvas.width, canvas.height, canvas.clientWidth, canvas.clientHeight,' +
          ' devicePixelRatio, __watch.keys.slice(-4), document.body.dataset.exitStatus])')
          .catch((reason) => `unknown (${reason})`);
      console.error(`  the page: fullscreen, canvas size, client size, pixel ratio, last keys, exit: ${state}`);
      for (const line of await page.said().catch(() => [])) console.error('  console: ' + line);
    }
    status = 1;
  } finally {
    await browser.close().catch((error) => console.error(`closing ${engineName}: ${error}`));
    server.close();
  }
  return status;
}

process.exitCode = await main();
