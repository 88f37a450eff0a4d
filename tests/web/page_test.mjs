// cubewalk's page end to end in one browser engine, against the desktop program's pictures of the
// same second: the picture, walking, keys that do nothing, fullscreen and back, Esc, Esc while
// fullscreen, devicePixelRatio 2, and a shader that does not compile.
//
// Run by tools/check-web through CTest, one engine a run, under Node's test runner:
//   CUBEWALK_ENGINE=NAME CUBEWALK_SITE=DIR CUBEWALK_DESKTOP=PNG [CUBEWALK_DESKTOP_2X=PNG]
//   [CUBEWALK_REAL_KEYS=1] node --test [--test-name-pattern=CASE] tests/web/page_test.mjs
// CUBEWALK_DESKTOP is the desktop program's picture at 640 by 480 of the pinned second,
// CUBEWALK_DESKTOP_2X at 1280 by 960, which the page at devicePixelRatio 2 must draw. With
// CUBEWALK_REAL_KEYS, keys are X events (xdotool, XTEST) on the browser's display ($DISPLAY).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {after, before, describe, it} from 'node:test';

import {ENGINES} from '../../proving/web/engines.mjs';
import {explained, kPromptMs} from '../../proving/web/page.mjs';
import {decode, kTolerance, shareWithin} from '../../proving/web/pictures.mjs';
import {Session} from '../../proving/web/session.mjs';

const engine = process.env.CUBEWALK_ENGINE ?? 'chromium';
const site = process.env.CUBEWALK_SITE ?? 'build/web';
const realKeys = Boolean(process.env.CUBEWALK_REAL_KEYS);
const desktop = decode(fs.readFileSync(process.env.CUBEWALK_DESKTOP ?? 'build/web-desktop.png'));
const desktop2x = process.env.CUBEWALK_DESKTOP_2X;
if (realKeys && ENGINES[engine].headless) {
  throw new Error(`${engine} is headless: real keys need a headed browser`);
}

const kWidth = 640;
const kHeight = 480;
// Of the pixels, against the desktop. The page matches 99.99 % and more; a cube whose faces come
// in another order than the desktop toolkit's still matches about 98 %.
const kMatchingShare = 0.99;
const kSameShare = 0.999; // of the pixels, page against itself
const kWalkSteps = 5; // half a unit
const kWalkedShare = 0.99; // at most this share of the pixels stays after walking

// Fullscreen or windowed, and the program has had its reshape: the browser may report the change
// (and so the toolkit hear of it) a while after it has laid the canvas out anew.
const kReshaped = 'canvas.width === Math.round(canvas.clientWidth * devicePixelRatio)';
const kFullscreen =
  `document.fullscreenElement === canvas && canvas.clientWidth !== 640 && ` + kReshaped;
const kWindowed =
  `document.fullscreenElement === null && canvas.clientWidth === 640 && ` + kReshaped;
const kExited = 'document.body.dataset.exitStatus !== undefined';

let session;
let page;
const current = () => page;

// A page of the site, started, with the keys where the checks press them.
async function open(query = '', ratio = 1) {
  page = await session.open(`/index.html${query}`, {ratio});
  await page.load();
  if (realKeys) await page.pointIntoCanvas();
  return page;
}

async function checkQuiet() {
  const said = await page.said();
  assert.deepEqual(said, [], 'the console stays clean');
}

describe(`the page in ${engine}${realKeys ? ', real X keys' : ''}`, () => {
  before(async () => {
    session = await Session.start({
      engine,
      site,
      parts: ['clock', 'trouble', 'console', 'frames', 'instances', 'keys', 'ending'],
      display: realKeys ? process.env.DISPLAY : null,
    });
  });
  after(() => session?.close());

  describe('at devicePixelRatio 1', () => {
    let start;
    // The start picture, taken once, for the cases that come back to it.
    const startPicture = async () => (start ??= await page.picture());
    before(() => open());

    it(
      'draws the desktop picture of the same second',
      explained(current, async (t) => {
        const matching = shareWithin(await startPicture(), desktop);
        t.diagnostic(`${(matching * 100).toFixed(2)} % of the pixels within ${kTolerance} levels`);
        assert.ok(matching >= kMatchingShare, `${matching} of the pixels match the desktop`);
      }),
    );

    // The cubes ahead go to WebGL as one cube and its placings, in one draw a frame (where a cube
    // reaches the near plane, it is cut as a desktop GL cuts it and drawn corner by corner): a
    // frame while walking carries a few kilobytes rather than every corner of the scene.
    it(
      'draws the cubes ahead as placings of one cube, in one draw a frame',
      explained(current, async (t) => {
        const from = await startPicture();
        const counts = () =>
          page.evaluate('__watch.settle().then(() => [__watch.frames.length, __watch.instanced])');
        const atStart = await counts();
        for (const name of ['w', 'w', 's', 's']) await page.key(name);
        assert.ok(shareWithin(await page.picture(), from) >= kSameShare, 'back at the start');
        const walked = await counts();
        const [frames, instanced] = [walked[0] - atStart[0], walked[1] - atStart[1]];
        t.diagnostic(`${instanced} draws of placings in ${frames} frames`);
        assert.ok(frames > 0, 'frames drawn while walking');
        assert.equal(instanced, frames, 'a draw of placings in each frame');
      }),
    );

    it(
      'walks with w and back with s',
      explained(current, async () => {
        const from = await startPicture();
        for (let i = 0; i < kWalkSteps; ++i) await page.key('w');
        const walked = shareWithin(await page.picture(), from);
        assert.ok(walked < kWalkedShare, `w walks: ${((1 - walked) * 100).toFixed(0)} % change`);
        for (let i = 0; i < kWalkSteps; ++i) await page.key('s');
        const back = shareWithin(await page.picture(), from);
        assert.ok(back >= kSameShare, `s walks back to the start picture (${back} the same)`);
      }),
    );

    it(
      'changes nothing for other keys and the pointer',
      explained(current, async () => {
        const from = await startPicture();
        for (const name of ['x', 'F2', 'ArrowUp']) await page.key(name);
        if (!realKeys) await page.page.click(300, 200);
        await page.waitFrames(3);
        assert.ok(shareWithin(await page.picture(), from) >= kSameShare);
      }),
    );

    it(
      'goes fullscreen with F11 and back with F11',
      explained(current, async () => {
        const from = await startPicture();
        const keysBefore = await page.evaluate('__watch.keys.length');
        await page.key('F11', 0);
        await page.waitUntil(kFullscreen);
        // A headed browser's window grows to the screen in steps of its own: the canvas fills the
        // viewport once both have reached their last size.
        const fills =
          'canvas.clientWidth === innerWidth && canvas.clientHeight === innerHeight && ' +
          'canvas.width === Math.round(canvas.clientWidth * devicePixelRatio)';
        const filled = await page.becomes(fills);
        const size = await page.evaluate(
          '[canvas.clientWidth, canvas.clientHeight, innerWidth, innerHeight, canvas.width,' +
            ' devicePixelRatio]',
        );
        assert.ok(filled, `F11 makes the canvas fill the screen (${size})`);
        await page.key('F11', 0);
        await page.waitUntil(kWindowed);
        await page.waitFrames(3);
        const back = await page.evaluate('[canvas.width, canvas.height]');
        assert.deepEqual(back, [kWidth, kHeight], 'F11 again brings the canvas back to 640 by 480');
        assert.ok(shareWithin(await page.picture(), from) >= kSameShare, 'the start picture again');
        const keys = await page.evaluate('__watch.keys');
        assert.ok(
          keys.every((k) => k.prevented === (k.key !== 'F2')),
          "the browser's own action is prevented for the keys but its function keys, F11 aside",
        );
        // Fullscreen, a headed browser takes a real F11 as its own, unless the page holds a
        // keyboard lock on it.
        if (await page.evaluate('Boolean(navigator.keyboard?.lock)')) {
          const presses = keys.slice(keysBefore).filter((k) => k.key === 'F11').length;
          assert.equal(presses, 2, 'both presses of F11 reach the page, the one in fullscreen too');
        }
      }),
    );

    // The toolkit's second press comes before the browser has answered the first
    // (fullscreenchange): a listener after the page's own dispatches a second F11 keydown from
    // inside the first.
    //
    // With real keys a headed browser without a keyboard lock (Firefox) takes an F11 pressed while
    // the page is fullscreen and leaves fullscreen itself: the page sees the change but not the
    // key, so after the case before, the program's flag still says fullscreen, this case's real
    // press only asks for the window there already is, and the dispatched one is held and comes to
    // nothing. A fresh page starts with the flag and the window agreeing.
    it(
      'ends where the flag says after F11 twice in one task',
      explained(current, async () => {
        if (realKeys) await open();
        const from = await startPicture();
        await page.evaluate(`(() => {
          __watch.fullscreenEntries = 0;
          document.addEventListener('fullscreenchange', () => {
            if (document.fullscreenElement === canvas) __watch.fullscreenEntries += 1;
          });
          window.addEventListener('keydown', function twice(event) {
            if (event.key !== 'F11' || !event.isTrusted) return;
            window.removeEventListener('keydown', twice);
            window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F11', cancelable: true}));
          });
        })()`);
        await page.key('F11', 0);
        await page.waitUntil('__watch.fullscreenEntries > 0');
        await page.waitUntil(kWindowed);
        await page.waitFrames(10);
        // Windowed again, and fullscreen only the once: a canvas drawn in a worker takes each
        // frame's size a while after the frame (Firefox), so that its size may still pass through
        // the fullscreen one after it first reads 640 by 480 again.
        await page.waitUntil(kWindowed);
        assert.equal(
          await page.evaluate('__watch.fullscreenEntries'),
          1,
          'fullscreen once, then back to 640 by 480',
        );
        await page.key('F11', 0);
        await page.waitUntil(kFullscreen);
        await page.key('F11', 0);
        await page.waitUntil(kWindowed);
        assert.ok(
          shareWithin(await page.picture(), from) >= kSameShare,
          'single presses go on switching: fullscreen, back, the start picture again',
        );
      }),
    );

    it(
      'ends the program with Esc',
      explained(current, async (t) => {
        await page.key('Escape', 0);
        await page.waitUntil(kExited);
        const [status, text] = await page.evaluate(
          '[document.body.dataset.exitStatus, document.getElementById("status").textContent]',
        );
        assert.ok(status === '0' && text.includes('exit status 0'), `the page says "${text}"`);
        const tookMs = await page.msToEnd('__watch.keys.findLast((k) => k.key === "Escape")?.at');
        t.diagnostic(`ended ${tookMs.toFixed(2)} ms after`);
        assert.ok(tookMs <= kPromptMs, `the program ended ${tookMs.toFixed(1)} ms after Esc`);
        const frames = await page.frames();
        const ended = await page.picture();
        const keysBefore = await page.evaluate('__watch.keys.length');
        for (let i = 0; i < 3; ++i) await page.key('w', 0);
        // The keys have reached the page, and the browser has had frames to show anything they did.
        await page.waitUntil(`__watch.keys.length >= ${keysBefore + 3}`);
        await page.shown();
        const keys = await page.evaluate('__watch.keys.slice(-3)');
        assert.equal(await page.frames(), frames, 'no frame is drawn after Esc');
        assert.equal(shareWithin(await page.picture(), ended), 1, 'the picture stays');
        assert.ok(
          keys.length === 3 && !keys.some((k) => k.prevented),
          'keys do nothing, and the browser has them back',
        );
      }),
    );

    it('keeps the console clean', explained(current, checkQuiet));
  });

  // Where the page can hold a keyboard lock on Esc (Chromium), the first Esc reaches the program,
  // which ends; elsewhere the browser leaves fullscreen and the program goes on, and F11 follows
  // the program's flag: the next F11 brings the window back to the size it already has, the one
  // after goes fullscreen again.
  describe('Esc while fullscreen', () => {
    before(async () => {
      await open('?again');
      await page.key('F11', 0);
      await page.waitUntil(kFullscreen);
      await page.waitFrames(3);
      await page.key('Escape', 0);
      await page.waitUntil('document.fullscreenElement === null');
    });

    it(
      'ends the program at once where the page locks Esc',
      {skip: !engine.startsWith('chromium') && `${engine} keeps Esc for itself`},
      explained(current, async () => {
        await page.waitUntil(kExited);
        const state = await page.evaluate(
          '[document.body.dataset.exitStatus, canvas.clientWidth, canvas.clientHeight]',
        );
        assert.deepEqual(state, ['0', kWidth, kHeight], 'status 0 and a 640 by 480 canvas');
      }),
    );

    it(
      "leaves fullscreen where the browser keeps Esc, and F11 follows the program's flag",
      {skip: engine.startsWith('chromium') && 'Chromium lets the page lock Esc'},
      explained(current, async () => {
        await page.waitUntil(kWindowed);
        await page.waitFrames(5);
        assert.ok(
          await page.evaluate(`document.body.dataset.exitStatus === undefined && ${kWindowed}`),
          'the browser leaves fullscreen and the program goes on at 640 by 480',
        );
        await page.key('F11', 5);
        assert.ok(await page.evaluate(kWindowed), 'the next F11 asks for the saved 640 by 480');
        await page.key('F11', 0);
        await page.waitUntil(kFullscreen);
        assert.ok(await page.evaluate(kFullscreen), 'and the F11 after that goes fullscreen again');
        await page.key('F11', 0);
        await page.waitUntil(kWindowed);
        await page.key('Escape', 0);
        await page.waitUntil(kExited);
        assert.equal(await page.evaluate('document.body.dataset.exitStatus'), '0');
      }),
    );

    it('keeps the console clean', explained(current, checkQuiet));
  });

  // At devicePixelRatio 2 the canvas draws 1280 by 960 device pixels, the desktop's picture at that
  // size, while the program still sees a 640 by 480 window: F11 twice brings back 640 by 480 CSS
  // pixels, not 1280 by 960.
  describe(
    'at devicePixelRatio 2',
    {skip: !desktop2x && 'no desktop picture at 1280 by 960'},
    () => {
      before(() => open('?ratio-2', 2));

      it(
        'draws the desktop picture at 1280 by 960 in 640 by 480 CSS pixels',
        explained(current, async (t) => {
          const size = await page.evaluate(
            '[devicePixelRatio, canvas.width, canvas.height, canvas.clientWidth,' +
              ' canvas.clientHeight]',
          );
          assert.deepEqual(size, [2, 1280, 960, 640, 480]);
          const matching = shareWithin(await page.picture(), decode(fs.readFileSync(desktop2x)));
          t.diagnostic(
            `${(matching * 100).toFixed(2)} % of the pixels within ${kTolerance} levels`,
          );
          assert.ok(matching >= kMatchingShare, `${matching} of the pixels match the desktop`);
        }),
      );

      it(
        'keeps two device pixels a CSS pixel in fullscreen, and the window in CSS pixels',
        {
          skip:
            engine === 'webkit' &&
            'the page stops getting layout updates after the change in WebKitGTK scaled by' +
              ' GDK_SCALE',
        },
        explained(current, async () => {
          await page.key('F11', 0);
          await page.waitUntil(kFullscreen);
          await page.waitFrames(3);
          const full = await page.evaluate(
            '[canvas.width, canvas.clientWidth, canvas.height, canvas.clientHeight]',
          );
          assert.ok(full[0] === 2 * full[1] && full[2] === 2 * full[3], `fullscreen: ${full}`);
          await page.key('F11', 0);
          await page.waitUntil(kWindowed);
          await page.waitFrames(3);
          const back = await page.evaluate(
            '[canvas.width, canvas.height, canvas.clientWidth, canvas.clientHeight]',
          );
          assert.deepEqual(back, [1280, 960, 640, 480], 'the program saved the CSS size');
        }),
      );
    },
  );

  it(
    'reports a shader that does not compile, and ends with status 1',
    explained(current, async () => {
      page = await session.open('/index.html?break-shader');
      await page.waitUntil(kExited);
      const said = (await page.said()).join('\n');
      assert.equal(await page.evaluate('document.body.dataset.exitStatus'), '1');
      assert.match(said, /the vertex shader did not compile/);
      assert.doesNotMatch(said, /not available/);
    }),
  );
});
