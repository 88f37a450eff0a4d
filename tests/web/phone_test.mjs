// cubewalk's page on phones and in trouble, end to end in one browser engine (engines.mjs): the
// phone layout and its buttons (Chromium's phone emulation, with touch), a lost and restored WebGL
// context, a devicePixelRatio change at run time, a refused or missing fullscreen, and frames
// drawn against frames shown.
//
// Serves the built site on 127.0.0.1 with a watcher added before the page's own scripts: it pins
// Date.now to a second (so every start shows the same cubes), counts drawn frames (one clear each)
// and the browser's animation frames, records the page's last WebGL viewport, the keys the
// buttons give, the WebGL context's loss and return, and what the page writes to its console.
//
// Usage: node phone_test.mjs --engine NAME --site DIR [--second 'Y-M-D h:m:s']
//        node phone_test.mjs --site DIR --screenshots PREFIX [--second 'Y-M-D h:m:s']
// --screenshots saves Chromium's phone emulation, held upright and turned, as PREFIX-portrait.png
// and PREFIX-landscape.png.
import fs from 'node:fs';
import {parseArgs} from 'node:util';


import {launch} from './engines.mjs';
import {Failure, PageDriver, check, checkQuiet, shareWithin} from './page_driver.mjs';
import {serveSite} from './serve.mjs';

// Serves the site, with the watcher as the first script of index.html.
function serve(site, pinnedMs) {
  return serveSite(site, kWatch.replace('PINNED_MS', pinnedMs)
                               .replaceAll('FRAME_TIMER_MS', kFrameTimerMs));
}

const kSameShare = 0.999;   // of the pixels: the same picture
const kWalkedShare = 0.99;  // at most this share of the pixels stays after a step
const kPortrait = {width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true,
                   hasTouch: true, isLandscape: false};
const kLandscape = {...kPortrait, width: 915, height: 412, isLandscape: true};
const kDesktop = {width: 1024, height: 768, deviceScaleFactor: 1};
// The buttons' keys: each hold repeats after this first delay, then at this period.
const kFirstRepeatMs = 500;
const kRepeatMs = 40;
// The program arms a one-shot timer of this many milliseconds after each frame.
const kFrameTimerMs = 5;

const kWatch = `
(() => {
  Date.now = () => PINNED_MS;
  const watch = window.__watch = {frames: 0, ticks: 0, timers: 0, viewport: null, presses: [],
                                  said: [], lost: 0, restored: 0};
  // The program's frame timer: its timeouts of kFrameTimerMs (the browser's driver sets others).
  const setTimer = setTimeout;
  window.setTimeout = function(callback, delay, ...rest) {
    if (delay === FRAME_TIMER_MS) ++watch.timers;
    return setTimer.call(this, callback, delay, ...rest);
  };
  const proto = WebGLRenderingContext.prototype;
  const clear = proto.clear, viewport = proto.viewport;
  proto.clear = function(mask) { ++watch.frames; return clear.call(this, mask); };
  proto.viewport = function(...args) { watch.viewport = args; return viewport.apply(this, args); };
  const tick = () => { ++watch.ticks; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const fullscreen = new URLSearchParams(location.search).get('fullscreen');
  if (fullscreen === 'refused') {
    Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
  } else if (fullscreen === 'missing') {
    delete Element.prototype.requestFullscreen;
  }
  addEventListener('webglcontextlost', () => ++watch.lost, true);
  addEventListener('webglcontextrestored', () => ++watch.restored, true);
  // The buttons reach the program through Module.pressKey, which the toolkit sets at its start.
  addEventListener('load', () => {
    const wrap = () => {
      if (!window.Module || !Module.pressKey) return setTimeout(wrap, 10);
      const press = Module.pressKey;
      Module.pressKey = (key) => { watch.presses.push([key, performance.now()]); return press(key); };
    };
    wrap();
  });
  for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[type];
    console[type] = function(...args) {
      watch.said.push('console.' + type + ': ' + args.join(' '));
      return original.apply(this, args);
    };
  }
  addEventListener('error', (event) => watch.said.push('exception: ' + event.message));
})();
`;

class Page extends PageDriver {
  constructor(page) {
    super(page, '__watch.frames');
    this.touch = page.puppeteer;
  }

  // The centre of a button of the page's controls, in CSS pixels.
  async buttonCentre(key) {
    return this.evaluate(`(() => {
      const box = document.querySelector('#controls [data-key="${key}"]').getBoundingClientRect();
      return [box.x + box.width / 2, box.y + box.height / 2];
    })()`);
  }

  // A tap on a button: a touch that starts and ends, as a finger gives it.
  async tap(key) {
    const [x, y] = await this.buttonCentre(key);
    await this.touch.touchscreen.tap(x, y);
  }

  async said() {
    return [...new Set([...(await this.evaluate('__watch.said')), ...this.page.console()])];
  }
}

// The page started and drawn a few frames.
async function load(page) {
  await page.waitUntil('window.__watch && __watch.frames > 3');
  return page;
}

const kLayout = `(() => {
  const root = document.documentElement, box = canvas.getBoundingClientRect();
  const controls = document.getElementById('controls').getBoundingClientRect();
  const padding = parseFloat(getComputedStyle(document.body).paddingLeft);
  return {innerWidth: root.clientWidth, innerHeight: root.clientHeight,
          scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight,
          width: box.width, height: box.height, bufferWidth: canvas.width,
          bufferHeight: canvas.height, ratio: devicePixelRatio, viewport: __watch.viewport,
          controlsShown: controls.height > 0, controlsBottom: controls.bottom,
          bottom: document.body.getBoundingClientRect().bottom,
          roomWidth: root.clientWidth - 2 * padding,
          text: document.getElementById('status').textContent};
})()`;

// The page fits the phone held either way: a 4:3 window as large as fits with the controls below
// it, no scrolling either way, the program told the size (its viewport is the whole buffer).
async function checkFits(page, name, viewport) {
  await page.touch.setViewport(viewport);
  await page.waitUntil(`(() => {
    const box = canvas.getBoundingClientRect(), root = document.documentElement;
    return root.scrollWidth <= root.clientWidth && root.scrollHeight <= root.clientHeight &&
        canvas.width === Math.round(box.width * devicePixelRatio) &&
        __watch.viewport && __watch.viewport[2] === canvas.width;
  })()`);
  await page.waitFrames(2);
  const at = await page.evaluate(kLayout);
  check(at.controlsShown && at.controlsBottom <= at.innerHeight, `${name}: the buttons show`);
  check(at.scrollWidth <= at.innerWidth && at.scrollHeight <= at.innerHeight,
        `${name}: nothing scrolls`);
  check(Math.abs(at.width * 3 - at.height * 4) <= 4 && at.width <= 640,
        `${name}: the window is 4:3, ${at.width} by ${at.height}`);
  // The largest that fits: one pixel more in width, and the height's three quarters of it, would
  // be wider than the room or push the page past the screen's bottom.
  const slack = at.innerHeight - at.bottom;
  check(at.width >= 640 || at.roomWidth - at.width < 2 || slack < 2,
        `${name}: and as large as fits (room ${at.roomWidth} wide, ${slack.toFixed(1)} pixels to ` +
        'spare below)');
  check(JSON.stringify(at.viewport) === JSON.stringify([0, 0, at.bufferWidth, at.bufferHeight]) &&
            at.bufferWidth === Math.round(at.width * at.ratio),
        `${name}: the program draws the whole ${at.bufferWidth} by ${at.bufferHeight} buffer`);
  return at;
}

async function checkPhone(open) {
  const page = await load(await open('?phone', kPortrait));
  const portrait = await checkFits(page, 'portrait', kPortrait);
  check(portrait.text.includes('buttons'), `the page says to walk with its buttons: "${portrait.text}"`);
  const labels = await page.evaluate(
      '[...document.querySelectorAll("#controls button")].map((b) => b.getAttribute("aria-label"))');
  check(labels.length === 6 && labels.every((label) => label && label.length > 2),
        `six buttons, each labelled for a screen reader: ${labels.join(', ')}`);
  await checkFits(page, 'landscape', kLandscape);
  const again = await checkFits(page, 'portrait again', kPortrait);
  check(again.width === portrait.width, 'turning back gives the portrait window again');

  // Each button walks as its key does, and its opposite walks back.
  const start = await page.picture();
  for (const [key, back] of [['w', 's'], ['a', 'd']]) {
    let presses = await page.evaluate('__watch.presses.length');
    await page.tap(key);
    await page.waitUntil(`__watch.presses.length === ${presses + 1}`);
    const tapped = await page.picture();
    check(shareWithin(tapped, start) < kWalkedShare, `the ${key} button walks`);
    await page.tap(back);
    check(shareWithin(await page.picture(), start) >= kSameShare,
          `the ${back} button walks back to the start picture`);
    await page.page.key(key);
    await page.waitFrames(2);
    check(shareWithin(await page.picture(), tapped) >= kSameShare,
          `the ${key} key gives the picture the ${key} button gave`);
    await page.page.key(back);
    await page.waitFrames(2);
    check(shareWithin(await page.picture(), start) >= kSameShare, `the ${back} key walks back too`);
    presses = await page.evaluate('__watch.presses.length');
    check(presses === 2 * ['w', 'a'].indexOf(key) + 2,
          'each tap gave the program exactly one key');
  }

  // A held button repeats after a first delay at a steady rate; lifting stops it.
  const [x, y] = await page.buttonCentre('w');
  const before = await page.evaluate('__watch.presses.length');
  await page.touch.touchscreen.touchStart(x, y);
  await page.waitUntil(`__watch.presses.length >= ${before + 6}`);
  await page.touch.touchscreen.touchEnd();
  const held = await page.evaluate(`__watch.presses.slice(${before})`);
  const gaps = held.slice(1).map(([, t], i) => t - held[i][1]);
  check(held.every(([key]) => key === 'w') && gaps[0] >= kFirstRepeatMs - 20 &&
            gaps.slice(1).every((gap) => gap >= kRepeatMs - 10),
        `holding repeats w after ${gaps[0].toFixed(0)} ms, then every ` +
        `${gaps.slice(1).map((gap) => gap.toFixed(0)).join(', ')} ms`);
  const lifted = await page.evaluate('[__watch.presses.length, performance.now()]');
  // Lifting is the behaviour in time: five repeat periods and some drawn frames later, no more.
  await page.waitFrames(5);
  await page.waitUntil(`performance.now() > ${lifted[1] + 5 * kRepeatMs}`);
  check(await page.evaluate('__watch.presses.length') === lifted[0], 'lifting the finger stops it');

  // Fullscreen and back with its button, then quit with its button.
  const windowed = await page.evaluate('[canvas.clientWidth, canvas.clientHeight]');
  await page.tap('F11');
  await page.waitUntil('canvas.clientWidth === document.documentElement.clientWidth && ' +
                       'canvas.clientHeight === document.documentElement.clientHeight && ' +
                       'canvas.width === Math.round(canvas.clientWidth * devicePixelRatio) && ' +
                       '__watch.viewport[2] === canvas.width');
  // The buttons move over the canvas as the page settles into fullscreen.
  await page.waitUntil(`(() => {
    const box = document.querySelector('#controls [data-key="F11"]').getBoundingClientRect();
    const over = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return over && over.closest('button') && over.closest('button').dataset.key === 'F11';
  })()`);
  check(true, 'the fullscreen button makes the canvas fill the screen, with the buttons over it');
  await page.tap('F11');
  await page.waitUntil(`canvas.clientWidth === ${windowed[0]} && ` +
                       `canvas.clientHeight === ${windowed[1]}`);
  check(await page.evaluate('!document.fullscreenElement'),
        'and pressed again brings the window back');
  await page.tap('Escape');
  await page.waitUntil('document.body.dataset.exitStatus !== undefined');
  check(await page.evaluate('document.body.dataset.exitStatus') === '0',
        'the quit button ends the program with status 0');
  await checkQuiet(page);
}

// A lost context stops the drawing and, given back, shows the same picture; one that stays away is
// reported on the page in words.
async function checkContextLoss(open) {
  const page = await load(await open('?lose'));
  const start = await page.picture();
  await page.evaluate('window.__lose = canvas.getContext("webgl").getExtension("WEBGL_lose_context")');
  await page.evaluate('__lose.loseContext()');
  await page.waitUntil('__watch.lost === 1');
  const frames = await page.evaluate('__watch.frames');
  await page.waitUntil('document.body.dataset.graphicsLost !== undefined');
  const said = await page.evaluate('[document.getElementById("status").textContent, __watch.frames]');
  check(said[0].includes('lost') && said[1] === frames,
        `while lost nothing is drawn, and the page says so: "${said[0]}"`);
  await page.evaluate('__lose.restoreContext()');
  await page.waitUntil('__watch.restored === 1');
  await page.waitFrames(3);
  check(shareWithin(await page.picture(), start) >= kSameShare,
        'given back, the context shows the same picture as before');
  check(await page.evaluate('document.body.dataset.graphicsLost === undefined && ' +
                            '!document.getElementById("status").textContent.includes("lost")'),
        'and the page no longer says it is lost');
  await checkQuiet(page);
}

// Fullscreen that the browser refuses or does not have fills the page's viewport instead: the
// program sees that size, and the next F11 brings its window back.
async function checkFullscreenRefused(open) {
  for (const how of ['refused', 'missing']) {
    const page = await load(await open(`?fullscreen=${how}`));
    const start = await page.picture();
    await page.page.key('F11');
    await page.waitUntil('(() => { const box = canvas.getBoundingClientRect(), ' +
                         'root = document.documentElement; return box.x === 0 && box.y === 0 && ' +
                         'box.width === root.clientWidth && box.height === root.clientHeight && ' +
                         '__watch.viewport[2] === canvas.width && canvas.width === ' +
                         'Math.round(box.width * devicePixelRatio); })()');
    await page.waitFrames(2);
    const filled = await page.picture();
    check(filled.width > start.width &&
              await page.evaluate('document.fullscreenElement === null'),
          `fullscreen ${how}: the canvas fills the page (${filled.width} by ${filled.height})`);
    await page.page.key('F11');
    await page.waitUntil('canvas.clientWidth === 640 && canvas.clientHeight === 480 && ' +
                         '__watch.viewport[2] === canvas.width');
    check(shareWithin(await page.picture(), start) >= kSameShare,
          `fullscreen ${how}: F11 again brings back the 640 by 480 window and its picture`);
    await checkQuiet(page);
  }
}

// A change of devicePixelRatio at run time (zoom, another monitor) resizes the drawing buffer;
// the program's window stays 640 by 480 and its viewport covers the new buffer.
async function checkPixelRatioChange(open) {
  const page = await load(await open('?ratio'));
  const session = await page.touch.createCDPSession();
  await session.send('Emulation.setDeviceMetricsOverride',
                     {width: kDesktop.width, height: kDesktop.height, deviceScaleFactor: 2,
                      mobile: false});
  await page.waitUntil('devicePixelRatio === 2 && canvas.width === 1280 && canvas.height === 960')
      .catch(async (error) => {
        error.message += ` (${await page.evaluate('[devicePixelRatio, canvas.width, canvas.height]')})`;
        throw error;
      });
  await page.waitFrames(2);
  const at = await page.evaluate('[canvas.clientWidth, canvas.clientHeight, __watch.viewport]');
  check(JSON.stringify(at) === JSON.stringify([640, 480, [0, 0, 1280, 960]]),
        `at ratio 2 the buffer is 1280 by 960 and the viewport covers it (${JSON.stringify(at)})`);
  await session.detach();
}

// The page draws at most one frame per frame the browser shows, and its frame timer, which would
// come due three times or more in one, runs at most once.
async function checkPacedFrames(open) {
  const page = await load(await open('?paced'));
  const before = await page.evaluate('[__watch.frames, __watch.ticks, __watch.timers]');
  await page.waitUntil(`__watch.ticks >= ${before[1] + 60}`);
  const after = await page.evaluate('[__watch.frames, __watch.ticks, __watch.timers]');
  const [drawn, shown, timers] = after.map((value, i) => value - before[i]);
  check(drawn > 0 && drawn <= shown + 1,
        `${drawn} frames drawn in ${shown} animation frames (${(drawn / shown).toFixed(2)} a frame)`);
  check(timers > 0 && timers <= shown + 1,
        `the frame timer set ${timers} times in ${shown} animation frames` +
        ` (${(timers / shown).toFixed(2)} a frame)`);
}

async function main() {
  const {values: args} = parseArgs({options: {
    'engine': {type: 'string', default: 'chromium'},
    'site': {type: 'string', default: 'build/web'},
    'second': {type: 'string', default: '2026-01-01 00:00:00'},
    'screenshots': {type: 'string'},
  }});
  const engine = args.engine;
  const pinnedMs = Date.parse(args.second.replace(' ', 'T') + 'Z');
  if (Number.isNaN(pinnedMs)) throw new Error(`not a second: ${args.second}`);
  const server = await serve(args.site, pinnedMs);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch(engine);
  process.once('SIGTERM', () => {
    browser.close().finally(() => process.exit(1));
  });
  const open = async (query, viewport = null) =>
    new Page(await browser.open(`${base}/index.html${query}`, 1, viewport));
  const puppeteer = engine.startsWith('chromium');
  console.log(`the page on phones and in trouble, ${engine}:`);
  const checks = [
    ['phone', puppeteer, checkPhone],
    ['context loss', true, checkContextLoss],
    ['fullscreen refused', true, checkFullscreenRefused],
    ['pixel ratio change', puppeteer, checkPixelRatioChange],
    ['paced frames', true, checkPacedFrames],
  ];
  let status = 0;
  try {
    if (args.screenshots) {
      for (const [name, viewport] of [['portrait', kPortrait], ['landscape', kLandscape]]) {
        const page = await load(await open(`?${name}`, viewport));
        await page.picture();
        fs.writeFileSync(`${args.screenshots}-${name}.png`, await page.page.screenshot());
      }
      return 0;
    }
    for (const [name, runs, run] of checks) {
      if (!runs) {
        console.log(`  --  not checked in ${engine}: ${name} (needs Chromium's emulation)`);
        continue;
      }
      await run(open).catch((error) => {
        error.message = `${name}: ${error.message}`;
        throw error;
      });
    }
  } catch (error) {
    console.error(`FAILED (${engine}): ${error instanceof Failure ? error.message : error.stack}`);
    status = 1;
  } finally {
    await browser.close().catch((error) => console.error(`closing ${engine}: ${error}`));
    server.close();
  }
  return status;
}

process.exitCode = await main();
