// cubewalk's page on phones and in trouble, end to end in one browser engine: the phone layout and
// its buttons (Chromium's phone emulation, with touch), a lost and restored WebGL context, a
// devicePixelRatio change at run time, a refused or missing fullscreen, frames drawn against frames
// shown, and the heaps of the page and of its painter's worker over starts again and a walk.
//
// Run by tools/check-web through CTest, one engine a run, under Node's test runner:
//   CUBEWALK_ENGINE=NAME CUBEWALK_SITE=DIR node --test [--test-name-pattern=CASE] \
//     tests/web/phone_test.mjs
import assert from 'node:assert/strict';
import {after, before, describe, it} from 'node:test';

import {kDesktop, kPhones, kPortrait} from '../../proving/web/devices.mjs';
import {ENGINES} from '../../proving/web/engines.mjs';
import {heapsInUse, letGo} from '../../proving/web/measure.mjs';
import {explained, kPromptMs} from '../../proving/web/page.mjs';
import {shareWithin} from '../../proving/web/pictures.mjs';
import {Session} from '../../proving/web/session.mjs';
import {kPinnedMs, kWalk} from '../../proving/web/watch.mjs';

const engine = process.env.CUBEWALK_ENGINE ?? 'chromium';
const site = process.env.CUBEWALK_SITE ?? 'build/web';
// Phones, rotation and pixel ratios at run time come from Chromium's emulation.
const emulation = ENGINES[engine].browser !== 'chrome' && "needs Chromium's emulation";
// So do the heaps of the page and its workers.
const devtools = ENGINES[engine].browser !== 'chrome' && "needs Chromium's DevTools protocol";

const kSameShare = 0.999; // of the pixels: the same picture
const kWalkedShare = 0.99; // at most this share of the pixels stays after a step
// The buttons' keys: each hold repeats after this first delay, then at this period.
const kFirstRepeatMs = 500;
const kRepeatMs = 40;
const kTimerRoundingMs = 5;

let session;
let page;
const current = () => page;

async function open(query, viewport = null) {
  page = await session.open(`/index.html${query}`, {viewport});
  return page.load();
}

async function checkQuiet() {
  assert.deepEqual(await page.said(), [], 'the console stays clean');
}

const kFillShare = 0.6; // of the screen, at least, that the picture covers on a phone
const kTouchPixels = 44; // a finger's target, at least, in CSS pixels, each way
const kRoomBetween = 4; // between two buttons, at least, in CSS pixels
const kStorm = 50; // resizes in a row, as fast as the browser takes them
const kStarts = 20; // quit and start again, in Chromium, whose heap can be measured
// The heaps are compared from this start on. The engine compiles the code that runs once a start
// once for all the starts to come, when it has run a few times: the page's heap grew by some 70 KB
// from the 8th start to the 10th and its painter's by 15 KB (feedback and compiled code for the
// page's start and end, and for the factory that makes each program), and no more up to the 22nd;
// with V8's --invocation-count-for-feedback-allocation=3 the same growth came at the 3rd start.
const kHeapFromStart = 10;
// At most this much more heap a start after that, in the page and in its painter: a program kept
// alive after its end by a listener it left on the window cost 147 KB a start here. From the 10th
// start to the 20th the page's grew by 80 to 870 bytes a start (the browser's records of the
// program's fetch and its long frames, kept up to a bound of their own) and its painter's not at
// all; over more starts the engine compiles the frame's code too, some 20 KB once, as it did
// between the 32nd and the 37th.
const kHeapGrowthPerStart = 4 * 1024;
// A walk of this many frames drawn, each sent to the painter's worker as its words (some 56 KB in
// this scene): kept there, they would weigh some 5.6 MB.
const kWalkFrames = 100;
// At most this much more heap in the page, and in its painter, after the walk than before: ten
// times what the two gained together here over such a walk (30 to 40 KB, as the engine optimises
// the code that draws), and a tenth of what the frames' words would weigh if kept.
const kHeapGrowthPerWalk = 512 * 1024;

// The page as laid out now: the screen (the visual viewport), what scrolls, the canvas, its
// drawing buffer, the program's viewport, each button, and the status line.
const kLayout = `(() => {
  const root = document.documentElement, box = canvas.getBoundingClientRect();
  const rect = (r) => ({left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                        width: r.width, height: r.height});
  return {screen: [visualViewport.width, visualViewport.height], innerWidth,
          scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
          scrollHeight: root.scrollHeight, clientHeight: root.clientHeight,
          canvas: rect(box), bufferWidth: canvas.width, bufferHeight: canvas.height,
          ratio: devicePixelRatio, viewport: __watch.viewport,
          buttons: [...document.querySelectorAll('#controls button')].map((b) =>
            ({key: b.dataset.key, ...rect(b.getBoundingClientRect())})),
          text: document.getElementById('status').textContent};
})()`;

// Settled at a screen: the canvas's buffer is its size at the pixel ratio and the program's
// viewport covers it.
const kSettled = `(() => {
  const box = canvas.getBoundingClientRect();
  return canvas.width === Math.round(box.width * devicePixelRatio) &&
      canvas.height === Math.round(box.height * devicePixelRatio) &&
      __watch.viewport && __watch.viewport[2] === canvas.width &&
      __watch.viewport[3] === canvas.height;
})()`;

// The page on a phone: laid out at the phone's own width, nothing scrolls, the picture covers
// most of the screen in the shape left to it, the program told its size (its viewport is the
// whole buffer, which is the canvas's shape: no stretching), and every button lies wholly on the
// screen, large enough for a finger, apart from the others.
async function checkFits(name, viewport) {
  await page.puppeteer.setViewport(viewport);
  await page.waitUntil(kSettled);
  // Settled again after the page has fitted the canvas to the new screen: a canvas drawn in a
  // worker shows its new drawing buffer once the worker has drawn a frame in it.
  await page.waitFrames(2);
  await page.waitUntil(kSettled);
  const at = await page.evaluate(kLayout);
  const said = (what) => `${name}: ${what}: ${JSON.stringify(at)}`;
  const [screenWidth, screenHeight] = at.screen;
  assert.equal(at.innerWidth, viewport.width, said('laid out at its own width'));
  assert.ok(
    at.scrollWidth <= at.clientWidth && at.scrollHeight <= at.clientHeight,
    said('nothing scrolls'),
  );
  const share = (at.canvas.width * at.canvas.height) / (screenWidth * screenHeight);
  assert.ok(share >= kFillShare, said(`the picture covers ${share.toFixed(2)} of the screen`));
  const onScreen = (r) =>
    r.left >= 0 && r.top >= 0 && r.right <= screenWidth && r.bottom <= screenHeight;
  assert.ok(onScreen(at.canvas), said('the canvas is wholly on the screen'));
  assert.deepEqual(
    at.viewport,
    [0, 0, at.bufferWidth, at.bufferHeight],
    said('the program draws the whole buffer'),
  );
  assert.ok(
    at.bufferWidth === Math.round(at.canvas.width * at.ratio) &&
      at.bufferHeight === Math.round(at.canvas.height * at.ratio),
    said("the buffer is sharp and of the canvas's shape"),
  );
  assert.equal(at.buttons.length, 6, said('six buttons'));
  for (const [i, button] of at.buttons.entries()) {
    assert.ok(onScreen(button), said(`the ${button.key} button is wholly on the screen`));
    assert.ok(
      button.width >= kTouchPixels && button.height >= kTouchPixels,
      said(`the ${button.key} button is a finger's size`),
    );
    for (const other of at.buttons.slice(i + 1)) {
      const apart = Math.max(
        other.left - button.right,
        button.left - other.right,
        other.top - button.bottom,
        button.top - other.bottom,
      );
      assert.ok(apart >= kRoomBetween, said(`${button.key} and ${other.key} are apart`));
    }
  }
  return {...at, share};
}

// The condition that the canvas fills the page's viewport and the program has drawn at that size.
const kFillsViewport = `(() => {
  const box = canvas.getBoundingClientRect(), root = document.documentElement;
  return box.x === 0 && box.y === 0 && box.width === root.clientWidth &&
      box.height === root.clientHeight && __watch.viewport[2] === canvas.width &&
      canvas.width === Math.round(box.width * devicePixelRatio);
})()`;

describe(`the page on phones and in trouble, ${engine}`, () => {
  before(async () => {
    session = await Session.start({
      engine,
      site,
      parts: [
        'clock',
        'trouble',
        'console',
        'frames',
        'viewport',
        'context',
        'presses',
        'ticks',
        'timers',
        'ending',
      ],
    });
  });
  after(() => session?.close());

  describe('on a phone', {skip: emulation}, () => {
    let start;
    before(async () => {
      await open('?phone', kPortrait);
    });

    it(
      'moves nothing on the page as it starts: the canvas has the room from the first layout',
      explained(current, async () => {
        await page.waitUntil(kSettled);
        // Chromium's layout shifts since the page began (a layout shift counts what moved by
        // more than a few pixels), taken at once from the buffer the browser keeps of them.
        const shifts = await page.evaluate(`(() => {
          const observer = new PerformanceObserver(() => {});
          observer.observe({type: 'layout-shift', buffered: true});
          return observer.takeRecords().map((shift) => ({at: shift.startTime, value: shift.value,
            moved: shift.sources.map((source) => source.node?.id || source.node?.nodeName)}));
        })()`);
        assert.deepEqual(shifts, [], 'nothing moved');
      }),
    );

    it(
      'fills each phone upright and turned, laid out at its width, with its buttons on the screen',
      explained(current, async (t) => {
        for (const [name, viewport] of Object.entries(kPhones)) {
          const at = await checkFits(name, viewport);
          t.diagnostic(
            `${name}: the picture ${at.canvas.width} by ${at.canvas.height}, ` +
              `${at.share.toFixed(2)} of the screen`,
          );
        }
        // The first picture at the last of them, which a fresh program shows again.
        start = await page.picture();
      }),
    );

    it(
      'says to walk with its buttons, each labelled for a screen reader',
      explained(current, async () => {
        const text = await page.evaluate('document.getElementById("status").textContent');
        assert.match(text, /buttons/);
        const labels = await page.evaluate(
          '[...document.querySelectorAll("#controls button")]' +
            '.map((b) => b.getAttribute("aria-label"))',
        );
        assert.equal(labels.length, 6);
        assert.ok(
          labels.every((label) => label && label.length > 2),
          `labels: ${labels}`,
        );
      }),
    );

    it(
      'says what it says to everyone: a live status, a named picture, nothing axe-core finds',
      explained(current, async () => {
        const [role, name] = await page.evaluate(
          '[document.getElementById("status").getAttribute("role"), ' +
            'canvas.getAttribute("aria-label")]',
        );
        assert.equal(role, 'status', 'the status line is a live region');
        assert.ok(name && name.length > 10, `the picture is named: ${name}`);
        assert.deepEqual(await page.accessibilityViolations(), []);
      }),
    );

    for (const [key, back] of [
      ['w', 's'],
      ['a', 'd'],
    ]) {
      it(
        `walks with the ${key} button as with the ${key} key, and back with ${back}`,
        explained(current, async () => {
          start ??= await page.picture();
          const presses = await page.evaluate('__watch.presses.length');
          await page.tap(key);
          await page.waitUntil(`__watch.presses.length === ${presses + 1}`);
          const tapped = await page.picture();
          assert.ok(shareWithin(tapped, start) < kWalkedShare, `the ${key} button walks`);
          await page.tap(back);
          assert.ok(shareWithin(await page.picture(), start) >= kSameShare, `${back} walks back`);
          await page.page.key(key);
          await page.waitFrames(2);
          assert.ok(shareWithin(await page.picture(), tapped) >= kSameShare, `the ${key} key`);
          await page.page.key(back);
          await page.waitFrames(2);
          assert.ok(shareWithin(await page.picture(), start) >= kSameShare, `the ${back} key`);
          const keys = await page.evaluate(`__watch.presses.slice(${presses}).map(([k]) => k)`);
          assert.deepEqual(keys, [key, back], 'each tap gave the program exactly one key');
        }),
      );
    }

    it(
      'repeats a held button after a first delay at a steady rate, and stops when lifted',
      explained(current, async () => {
        const [x, y] = await page.buttonCentre('w');
        const first = await page.evaluate('__watch.presses.length');
        await page.puppeteer.touchscreen.touchStart(x, y);
        await page.waitUntil(`__watch.presses.length >= ${first + 6}`);
        await page.puppeteer.touchscreen.touchEnd();
        const [held, liftedAt] = await page.evaluate(
          `[__watch.presses.slice(${first}), performance.now()]`,
        );
        const gaps = held.slice(1).map(([, t], i) => t - held[i][1]);
        const said =
          `holding repeats w after ${gaps[0].toFixed(0)} ms, then every ` +
          gaps
            .slice(1)
            .map((gap) => gap.toFixed(0))
            .join(', ') +
          ' ms';
        assert.ok(
          held.every(([key]) => key === 'w') &&
            gaps[0] >= kFirstRepeatMs - 20 &&
            gaps.slice(1).every((gap) => gap >= kRepeatMs - 10),
          said,
        );
        // And no more steps than the repeat allows in the time held: one at the press, one after
        // the first delay, then one a period (a late timer only gives fewer; a few milliseconds
        // allow for a clock that rounds a timer's due time down).
        const heldMs = liftedAt - held[0][1] + kTimerRoundingMs;
        const allowed = 2 + Math.max(Math.floor((heldMs - kFirstRepeatMs) / kRepeatMs), -1);
        assert.ok(held.length <= allowed, `${held.length} steps in ${heldMs.toFixed(0)} ms held`);
        const lifted = await page.evaluate('[__watch.presses.length, performance.now()]');
        // Lifting is the behaviour in time: five repeat periods and some drawn frames later, no
        // more.
        await page.waitFrames(5);
        await page.waitUntil(`performance.now() > ${lifted[1] + 5 * kRepeatMs}`);
        assert.equal(await page.evaluate('__watch.presses.length'), lifted[0], 'lifting stops it');
      }),
    );

    it(
      'goes fullscreen with its button, the buttons over the canvas, and back',
      explained(current, async () => {
        const windowed = await page.evaluate('[canvas.clientWidth, canvas.clientHeight]');
        await page.tap('F11');
        await page.waitUntil(
          'canvas.clientWidth === document.documentElement.clientWidth && ' +
            'canvas.clientHeight === document.documentElement.clientHeight && ' +
            'canvas.width === Math.round(canvas.clientWidth * devicePixelRatio) && ' +
            '__watch.viewport[2] === canvas.width',
        );
        // The buttons move over the canvas as the page settles into fullscreen.
        await page.waitUntil(`(() => {
          const box = document.querySelector('#controls [data-key="F11"]').getBoundingClientRect();
          const over = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
          return over && over.closest('button') && over.closest('button').dataset.key === 'F11';
        })()`);
        // The canvas covers the screen, and every button lies wholly on it, over the canvas, on
        // top.
        const layout = await page.evaluate(`(() => {
          const root = document.documentElement, box = canvas.getBoundingClientRect();
          return {canvas: [box.x, box.y, box.width, box.height],
                  screen: [root.clientWidth, root.clientHeight],
                  buttons: [...document.querySelectorAll('#controls button')].map((button) => {
                    const r = button.getBoundingClientRect();
                    const over = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
                    return {key: button.dataset.key,
                            onScreen: r.left >= 0 && r.top >= 0 && r.right <= root.clientWidth &&
                                      r.bottom <= root.clientHeight,
                            overCanvas: r.left >= box.left && r.right <= box.right &&
                                        r.top >= box.top && r.bottom <= box.bottom,
                            onTop: over !== null && over.closest('button') === button};
                  })};
        })()`);
        assert.deepEqual(layout.canvas, [0, 0, ...layout.screen], 'the canvas fills the screen');
        assert.equal(layout.buttons.length, 6);
        for (const button of layout.buttons) {
          assert.ok(button.onScreen && button.overCanvas && button.onTop, JSON.stringify(button));
        }
        await page.tap('F11');
        await page.waitUntil(
          `canvas.clientWidth === ${windowed[0]} && canvas.clientHeight === ${windowed[1]}`,
        );
        assert.ok(await page.evaluate('!document.fullscreenElement'), 'the window is back');
      }),
    );

    it(
      'ends the program with its quit button',
      explained(current, async (t) => {
        await page.tap('Escape');
        await page.waitUntil('document.body.dataset.exitStatus !== undefined');
        assert.equal(await page.evaluate('document.body.dataset.exitStatus'), '0');
        const tookMs = await page.msToEnd('__watch.liftedAt');
        t.diagnostic(`ended ${tookMs.toFixed(2)} ms after`);
        assert.ok(
          tookMs <= kPromptMs,
          `the program ended ${tookMs.toFixed(1)} ms after the finger was lifted`,
        );
      }),
    );

    // Start again, tapped as a finger does, starts a fresh program: the first picture again (the
    // same second; the last program ended steps away from it), and its buttons walk.
    it(
      'starts a fresh program with a tap on Start again',
      explained(current, async () => {
        const last = await page.picture();
        const linked = await page.evaluate('__watch.linked');
        await page.tap('#again');
        await page.waitUntil(
          'document.body.dataset.exitStatus === undefined && again.hidden && ' +
            `__watch.linked === ${linked + 1}`,
        );
        const fresh = await page.picture();
        assert.ok(shareWithin(fresh, start) >= kSameShare, 'the first picture');
        assert.ok(shareWithin(fresh, last) < kWalkedShare, 'not the last one');
        await page.tap('w');
        assert.ok(shareWithin(await page.picture(), start) < kWalkedShare, 'the w button walks');
        await page.tap('s');
        assert.ok(shareWithin(await page.picture(), start) >= kSameShare, 's walks back');
      }),
    );

    it('keeps the console clean', explained(current, checkQuiet));
  });

  // Turning the phone back and forth, or a window dragged about: the page ends the storm laid out
  // at its last size as when that size is reached calmly, the program reshaped to it, with nothing
  // more to wake it (a page that took only the first of a burst of resizes stays at a stale size;
  // a picture here would not do: puppeteer's screenshot puts back the viewport it set); and back at
  // the first size, the picture is as it was, the viewer where it stood.
  it(
    `ends a storm of ${kStorm} resizes in the same picture, with no error`,
    {skip: emulation},
    explained(current, async (t) => {
      await open('?storm', kPortrait);
      const sizes = Object.entries(kPhones);
      const [lastName, lastSize] = sizes[(kStorm - 1) % sizes.length];
      const calm = await checkFits(lastName, lastSize);
      const portrait = await checkFits('upright', kPortrait);
      const first = await page.picture();
      const cdp = await page.puppeteer.createCDPSession();
      // Sent all at once: the browser resizes the page as fast as it takes them.
      const from = Date.now();
      await Promise.all(
        Array.from({length: kStorm}, (_, i) => {
          const {width, height, deviceScaleFactor} = sizes[i % sizes.length][1];
          return cdp.send('Emulation.setDeviceMetricsOverride', {
            width,
            height,
            deviceScaleFactor,
            mobile: true,
          });
        }),
      );
      t.diagnostic(`${kStorm} resizes in ${Date.now() - from} ms`);
      // Before the session goes: its emulation goes with it.
      await page.waitUntil(
        `(${kSettled}) && innerWidth === ${lastSize.width} && ` +
          `canvas.getBoundingClientRect().width === ${calm.canvas.width} && ` +
          `canvas.getBoundingClientRect().height === ${calm.canvas.height}`,
      );
      await cdp.detach();
      const at = await checkFits('after the storm', kPortrait);
      assert.deepEqual(
        [at.canvas.width, at.canvas.height],
        [portrait.canvas.width, portrait.canvas.height],
      );
      assert.ok(shareWithin(await page.picture(), first) >= kSameShare, 'the same picture');
      await checkQuiet();
    }),
  );

  // After quit the page offers to start again: a fresh program in the same page, with the
  // status's first words and the arrangement of the clock's second, no reload; again and again
  // without the page's heap or its WebGL contexts growing.
  it(
    'starts the program again after quit, as often as asked, without growing',
    explained(current, async (t) => {
      await open('?again');
      const chrome = ENGINES[engine].browser === 'chrome';
      const first = await page.picture();
      const words = await page.evaluate('document.getElementById("status").textContent');
      if (chrome) assert.deepEqual(await page.accessibilityViolations(), [], 'at start');
      // The first program, to be let go once it has ended (the toolkit's painter, which the next
      // program takes over with the canvas, kept it for as long as the page).
      await page.evaluate('window.__firstProgram = new WeakRef(Module), true');
      const starts = chrome ? kStarts : 2;
      let heapsFrom = null;
      for (let i = 1; i <= starts; ++i) {
        await page.page.key('Escape');
        await page.waitUntil(
          "document.body.dataset.exitStatus === '0' && !again.hidden && " +
            'document.activeElement === again',
        );
        assert.match(
          await page.evaluate('document.getElementById("status").textContent'),
          /has ended/,
        );
        if (chrome && i === 1) {
          assert.deepEqual(await page.accessibilityViolations(), [], 'after quit');
        }
        // Two quick clicks: one program.
        const [linked, frames] = await page.evaluate('[__watch.linked, __watch.frames.length]');
        await page.evaluate('(again.click(), again.click())');
        await page.waitUntil(
          `document.body.dataset.exitStatus === undefined && again.hidden && ` +
            `__watch.frames.length > ${frames}`,
        );
        assert.equal(await page.evaluate('__watch.linked'), linked + 1, 'one program started');
        if (i === 1 || i === starts) {
          assert.ok(shareWithin(await page.picture(), first) >= kSameShare, 'the same picture');
          assert.equal(await page.evaluate('document.getElementById("status").textContent'), words);
        }
        if (chrome && i === kHeapFromStart) heapsFrom = await heapsInUse(page);
      }
      assert.equal(await page.evaluate('__watch.contexts'), 1, 'one WebGL context throughout');
      if (chrome) {
        assert.ok(await letGo(page, '__firstProgram'), 'the first program is let go');
        const heaps = await heapsInUse(page);
        t.diagnostic(
          `the page's and its painter's heaps after start ${kHeapFromStart} ${heapsFrom}, ` +
            `after start ${starts} ${heaps}`,
        );
        for (const [at, name] of ["the page's", "the painter's"].entries()) {
          assert.ok(
            heaps[at] - heapsFrom[at] <= kHeapGrowthPerStart * (starts - kHeapFromStart),
            `${name} heap grew by ${heaps[at] - heapsFrom[at]} bytes from start ` +
              `${kHeapFromStart} to start ${starts}`,
          );
        }
      }
      // Another second, another arrangement.
      await page.evaluate(`Date.now = () => ${kPinnedMs + 60000}`);
      await page.page.key('Escape');
      await page.waitUntil('!again.hidden');
      await page.evaluate('again.click()');
      await page.waitUntil('again.hidden');
      await page.waitFrames(2);
      assert.ok(shareWithin(await page.picture(), first) < kWalkedShare, 'a new arrangement');
      await checkQuiet();
    }),
  );

  // A long walk leaves the heaps where they were: each frame's words go to the painter's worker,
  // which draws them and lets them go. Counted in frames drawn, each different from the last, not
  // in time.
  it(
    `keeps the heaps of the page and its painter flat over a walk of ${kWalkFrames} frames`,
    {skip: devtools},
    explained(current, async (t) => {
      await open('?long-walk');
      const walking = await heapsInUse(page);
      assert.equal(walking.length, 2, "the page's heap and its painter's worker's");
      await page.evaluate(kWalk);
      await page.waitUntil(`__watch.frames.length >= ${kWalkFrames}`);
      await page.evaluate('clearInterval(__walking)');
      const walked = await heapsInUse(page);
      t.diagnostic(
        `the page's and its painter's heaps before the walk ${walking}, after ${walked}`,
      );
      // Each heap on its own: the page's is its renderer's, which also holds the pages opened
      // before in this tab that the browser keeps for going back (some 750 KB each here), and may
      // let go of meanwhile.
      for (const [i, name] of ["the page's", "the painter's"].entries()) {
        assert.ok(
          walked[i] - walking[i] <= kHeapGrowthPerWalk,
          `${name} heap grew by ${walked[i] - walking[i]} bytes over ${kWalkFrames} frames, ` +
            `from ${walking[i]} to ${walked[i]}`,
        );
      }
    }),
  );

  // A lost context stops the drawing and, given back, shows the same picture; one that stays away
  // is reported on the page in words.
  it(
    'stops drawing while the context is lost, says so, and draws the same picture given it back',
    explained(current, async () => {
      await open('?lose');
      const start = await page.picture();
      await page.evaluate('__watch.lose()');
      await page.waitUntil('__watch.lost === 1');
      const frames = await page.frames();
      await page.waitUntil('document.body.dataset.graphicsLost !== undefined');
      const said = await page.evaluate(
        '[document.getElementById("status").textContent, __watch.frames.length, again.hidden]',
      );
      assert.match(said[0], /lost/, 'the page says the picture is lost');
      assert.equal(said[1], frames, 'nothing is drawn while lost');
      assert.equal(said[2], false, 'and offers to start again');
      await page.evaluate('__watch.restore()');
      await page.waitUntil('__watch.restored === 1');
      await page.waitFrames(3);
      assert.ok(shareWithin(await page.picture(), start) >= kSameShare, 'the same picture');
      assert.ok(
        await page.evaluate(
          'document.body.dataset.graphicsLost === undefined && again.hidden && ' +
            '!document.getElementById("status").textContent.includes("lost")',
        ),
        'and the page no longer says it is lost, nor offers to start again',
      );
      await checkQuiet();
    }),
  );

  // A context that does not come back (a GPU the browser gave up on): the page says the picture is
  // lost and offers Start again, focused, which starts a fresh program on a fresh canvas in the
  // lost one's place, the same to the page and to a screen reader, drawing the same picture; and
  // the program's keys walk.
  it(
    'offers to start again when the context does not come back, and draws anew',
    explained(current, async () => {
      await open('?lost');
      const kCanvas =
        '[canvas.id, canvas.getAttribute("role"), canvas.getAttribute("aria-label"), ' +
        'JSON.stringify(canvas.getBoundingClientRect())]';
      const start = await page.picture();
      const was = await page.evaluate(kCanvas);
      await page.evaluate('window.__lost = canvas, __watch.lose(), true');
      await page.waitUntil(
        'document.body.dataset.graphicsLost !== undefined && !again.hidden && ' +
          'document.activeElement === again',
      );
      assert.match(
        await page.evaluate('document.getElementById("status").textContent'),
        /picture was lost/,
      );
      const [x, y] = await page.buttonCentre('#again');
      await page.page.click(x, y);
      await page.waitUntil(
        'canvas !== __lost && again.hidden && document.body.dataset.graphicsLost === undefined',
      );
      assert.ok(shareWithin(await page.picture(), start) >= kSameShare, 'the same picture');
      assert.deepEqual(await page.evaluate(kCanvas), was, 'the same canvas to the page');
      assert.equal(await page.evaluate('__watch.contexts'), 2, 'a fresh context');
      await page.key('w');
      assert.ok(shareWithin(await page.picture(), start) < kWalkedShare, 'w walks');
      await page.key('s');
      assert.ok(shareWithin(await page.picture(), start) >= kSameShare, 's walks back');
      await checkQuiet();
    }),
  );

  // Fullscreen that the browser refuses or does not have fills the page's viewport instead: the
  // program sees that size, and the next F11 brings its window back.
  for (const how of ['refused', 'missing']) {
    it(
      `fills the page's viewport when fullscreen is ${how}, and F11 brings the window back`,
      explained(current, async () => {
        await open(`?fullscreen=${how}`);
        const start = await page.picture();
        await page.page.key('F11');
        await page.waitUntil(kFillsViewport);
        await page.waitFrames(2);
        const filled = await page.picture();
        assert.ok(filled.width > start.width, `the canvas fills the page (${filled.width} wide)`);
        assert.ok(await page.evaluate('document.fullscreenElement === null'));
        await page.page.key('F11');
        await page.waitUntil(
          'canvas.clientWidth === 640 && canvas.clientHeight === 480 && ' +
            '__watch.viewport[2] === canvas.width',
        );
        assert.ok(shareWithin(await page.picture(), start) >= kSameShare, 'the start picture');
        await checkQuiet();
      }),
    );
  }

  // A change of devicePixelRatio at run time (zoom, another monitor) resizes the drawing buffer;
  // the program's window stays 640 by 480 and its viewport covers the new buffer.
  it(
    'follows a change of devicePixelRatio at run time',
    {skip: emulation},
    explained(current, async () => {
      await open('?ratio');
      const cdp = await page.puppeteer.createCDPSession();
      await cdp.send('Emulation.setDeviceMetricsOverride', {
        width: kDesktop.width,
        height: kDesktop.height,
        deviceScaleFactor: 2,
        mobile: false,
      });
      await page.waitUntil(
        'devicePixelRatio === 2 && canvas.width === 1280 && canvas.height === 960',
      );
      await page.waitFrames(2);
      const at = await page.evaluate('[canvas.clientWidth, canvas.clientHeight, __watch.viewport]');
      assert.deepEqual(at, [640, 480, [0, 0, 1280, 960]]);
      await cdp.detach();
    }),
  );

  // The page draws at most one frame per frame the browser shows, and its frame timer, which would
  // come due three times or more in one, runs at most once: counted while walking (kWalk: a page
  // at rest draws nothing and runs no timer).
  it(
    'draws at most one frame, and runs its frame timer at most once, per frame shown',
    explained(current, async (t) => {
      await open('?paced');
      await page.evaluate(kWalk);
      await page.waitFrames(2);
      const counts = '[__watch.frames.length, __watch.ticks, __watch.timers]';
      const from = await page.evaluate(counts);
      await page.waitUntil(`__watch.ticks >= ${from[1] + 60}`);
      const to = await page.evaluate(counts);
      await page.evaluate('clearInterval(__walking)');
      const [drawn, shown, timers] = to.map((value, i) => value - from[i]);
      t.diagnostic(`${drawn} frames drawn, ${timers} timers, in ${shown} animation frames`);
      assert.ok(drawn > 0 && drawn <= shown + 1, `${drawn} drawn in ${shown}`);
      assert.ok(timers > 0 && timers <= shown + 1, `${timers} timers in ${shown}`);
    }),
  );
});
