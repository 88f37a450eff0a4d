// cubewalk's page at rest, end to end in one browser engine: once its picture stops changing it
// makes no WebGL call and runs no program timer, the browser goes on showing the right picture,
// a key wakes it at once, and hidden it runs nothing; and it makes its graphics off its thread.
//
// Run by tools/check-web through CTest, one engine a run, under Node's test runner:
//   CUBEWALK_ENGINE=NAME CUBEWALK_SITE=DIR node --test [--test-name-pattern=CASE] \
//     tests/web/idle_test.mjs
import assert from 'node:assert/strict';
import {after, before, describe, it} from 'node:test';

import {ENGINES} from '../../proving/web/engines.mjs';
import {explained} from '../../proving/web/page.mjs';
import {shareWithin} from '../../proving/web/pictures.mjs';
import {Session} from '../../proving/web/session.mjs';

const engine = process.env.CUBEWALK_ENGINE ?? 'chromium';
const site = process.env.CUBEWALK_SITE ?? 'build/web';
const cdp = ENGINES[engine].browser === 'chrome';

const kSameShare = 0.999; // of the pixels: the same picture
const kWalkedShare = 0.99; // at most this share of the pixels stays after a step
// How long the page must stay still to be at rest: here the time is the behaviour.
const kRestMs = 2000;
// The page rests once its frames have repeated for a while; a busy machine shows frames slowly.
const kRestDeadlineMs = 60000;
// A worker of the check's own that says whether this browser has WebGL in workers, served beside
// the site (a file of the site's origin, as the page's policy asks of a worker).
const kProbe = '/webgl-in-workers.js';
const kProbeSource =
  "postMessage(!!self.OffscreenCanvas && !!new OffscreenCanvas(1, 1).getContext('webgl'))";
const kAtRest = `performance.now() - Math.max(__watch.calledAt, __watch.timedAt) >= ${kRestMs}`;

let session;
let page;
const current = () => page;

// Waits until the page has made no WebGL call and set no program timer for kRestMs.
async function rest() {
  await page.waitUntil(kAtRest, kRestDeadlineMs);
}

describe(`the page at rest, ${engine}`, () => {
  before(async () => {
    session = await Session.start({
      engine,
      site,
      parts: ['clock', 'trouble', 'console', 'frames', 'calls', 'context', 'timers'],
      extraPages: {[kProbe]: kProbeSource},
    });
    page = await session.open('/index.html');
    await page.load();
  });
  after(() => session?.close());

  it(
    'makes no WebGL call and runs no program timer for two seconds once its picture stands still',
    explained(current, async () => {
      await rest();
      const [calls, timers, from] = await page.evaluate(
        '[__watch.calls, __watch.timers, performance.now()]',
      );
      // Two seconds more, still at rest.
      await page.waitUntil(`performance.now() - ${from} >= ${kRestMs}`);
      assert.deepEqual(await page.evaluate('[__watch.calls, __watch.timers]'), [calls, timers]);
    }),
  );

  it(
    'shows at rest the picture of a frame drawn anew',
    explained(current, async () => {
      await rest();
      const still = await page.shot();
      // A context lost and given back leaves no frame on the screen: the next is drawn anew.
      await page.evaluate('__watch.lose(), setTimeout(__watch.restore, 100)');
      await page.waitUntil('__watch.restored === 1');
      const anew = await page.picture();
      assert.ok(shareWithin(still, anew) >= kSameShare, 'the same picture');
    }),
  );

  it(
    'shows a key pressed at rest, and comes to rest again',
    explained(current, async () => {
      await rest();
      const still = await page.shot();
      const drawn = await page.frames();
      await page.key('w', 0);
      await page.waitUntil(`__watch.frames.length > ${drawn}`);
      const walked = await page.picture();
      assert.ok(shareWithin(walked, still) < kWalkedShare, 'the step is shown');
      await rest();
      await page.key('s', 0);
      await page.waitUntil(`__watch.frames.length > ${drawn + 1}`);
      assert.ok(shareWithin(await page.picture(), still) >= kSameShare, 'and the step back');
      await rest();
    }),
  );

  // A key that changes nothing on the screen, pressed once the frames have repeated for a while
  // but before the page rests: the program may count frames from any key (it carries out an F11
  // pressed during a fullscreen change up to 100 frames later), so its timer runs for as many
  // frames after the key as the page waits before it rests, not only for what was left of them.
  it(
    'counts the frames before it rests anew from a key',
    explained(current, async () => {
      const drawn = await page.frames();
      await page.key('w', 0);
      // The step drawn, its frames repeat: 40 of the program's frames later, the key.
      await page.waitUntil(`__watch.frames.length > ${drawn}`);
      const repeating = await page.evaluate('__watch.timers');
      await page.waitUntil(`__watch.timers >= ${repeating + 40}`);
      const timers = await page.evaluate('__watch.timers');
      await page.key('x', 0);
      await rest();
      const ran = (await page.evaluate('__watch.timers')) - timers;
      assert.ok(ran >= 100, `the program's timer ran ${ran} times after the key`);
      await page.key('s', 0);
      await rest();
    }),
  );

  // Hidden (its window minimised, through Chromium's DevTools protocol) just after a key, while the
  // program's timer runs: a timer already due may run once, then nothing.
  it(
    'runs nothing while hidden, and shows the picture again when shown',
    {skip: !cdp && "needs Chromium's DevTools protocol"},
    explained(current, async () => {
      await rest();
      const still = await page.shot();
      const devtools = await page.puppeteer.createCDPSession();
      const {windowId} = await devtools.send('Browser.getWindowForTarget');
      const state = (windowState) =>
        devtools.send('Browser.setWindowBounds', {windowId, bounds: {windowState}});
      await page.key('w', 0);
      await state('minimized');
      await page.waitUntil('document.hidden');
      // Calls a worker of the page's made for a frame given before are told by then.
      const [calls, timers, from] = await page.evaluate(
        '__watch.settle().then(() => [__watch.calls, __watch.timers, performance.now()])',
      );
      await page.waitUntil(`performance.now() - ${from} >= ${kRestMs}`);
      const [callsThen, timersThen] = await page.evaluate(
        '__watch.settle().then(() => [__watch.calls, __watch.timers])',
      );
      assert.equal(callsThen, calls, 'no WebGL call');
      assert.ok(timersThen - timers <= 1, `${timersThen - timers} program timers`);
      await state('normal');
      await page.waitUntil('!document.hidden');
      await page.key('s', 0);
      assert.ok(shareWithin(await page.picture(), still) >= kSameShare, 'the picture back');
      await rest();
      await devtools.detach();
    }),
  );

  it(
    'keeps the console clean',
    explained(current, async () => {
      assert.deepEqual(await page.said(), []);
    }),
  );

  // Its WebGL context, shader program and drawing buffer are made off the page's thread where the
  // browser has WebGL in workers (the canvas handed over to one while the page is read): each waits
  // on the browser's GPU process, which on a first visit is still starting, and on the page's
  // thread the wait would hold up its first paint or input. Elsewhere the page makes them. The
  // program's window takes them as they are: a drawing buffer made anew (on a phone, at the page's
  // size in device pixels) would wait again; so would one made anew for the next program, on Start
  // again. Last: it opens the page anew, at devicePixelRatio 2 where the browser can show one.
  it(
    'makes its graphics off the page where the browser can, and no drawing buffer anew to start',
    explained(current, async () => {
      page = await session.open('/index.html', cdp ? {ratio: 2} : {});
      await page.load();
      // Whether this browser has WebGL in workers, asked of a worker of the check's own; the page
      // hands its canvas to one wherever a canvas can be handed over, and learns it that way.
      const [handing, inWorkers] = await page.evaluate(`new Promise((resolve) => {
        const handing = !!HTMLCanvasElement.prototype.transferControlToOffscreen;
        if (!handing) return resolve([false, false]);
        const worker = new __watch.Worker('${kProbe}');
        worker.onmessage = (event) => resolve([true, event.data]);
      })`);
      const where = inWorkers ? 'worker' : 'page';
      assert.equal(
        await page.evaluate('__watch.read.handed'),
        handing,
        'the canvas handed to a worker once the page has been read, where it can be',
      );
      assert.deepEqual(
        await page.evaluate('__watch.made'),
        [where],
        `a context made in the ${where}`,
      );
      assert.deepEqual(await page.evaluate('__watch.remade'), [], 'no drawing buffer made anew');
      await page.key('Escape', 0);
      await page.waitUntil('document.body.dataset.exitStatus !== undefined');
      const drawn = await page.frames();
      await page.evaluate("document.getElementById('again').click()");
      await page.waitUntil(`__watch.frames.length > ${drawn}`);
      assert.deepEqual(await page.evaluate('__watch.made'), [where], 'the same one on Start again');
      assert.deepEqual(await page.evaluate('__watch.remade'), [], 'no buffer made anew either');
    }),
  );
});
