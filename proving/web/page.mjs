// A page of the site in one engine (engines.mjs), as the checks and the figures drive it:
// expressions evaluated in it, waits for conditions in it, keys from the driver or as real X
// events, taps on its buttons, what it said to its console, and the canvas's picture as shown,
// read once it has stopped changing. It reads what the watcher (watch.mjs) keeps in __watch.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';

import {crop, decode, samePicture} from './pictures.mjs';
import {becomes, kTimeoutMs, waitFor} from './wait.mjs';

// How soon after Esc or the quit button the program must have ended: here the time is the
// behaviour. The end comes in the same task as the key or the click: beside a busy loop it came
// 0.6 to 29 ms after the key in Chromium, Firefox and WebKit and 6 to 10 ms after the finger was
// lifted from the quit button; the bound is ten times the slowest, and more.
export const kPromptMs = 500;

// axe-core, the accessibility rules, as a script run in the page.
const kAxe = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The X keysyms of the keys the checks press by their DOM names.
const kXKeys = {Escape: 'Escape', F11: 'F11', F2: 'F2', ArrowUp: 'Up'};

export class Page {
  // `page` is an engine's page; with `display`, keys are pressed as X events (xdotool, XTEST) on
  // that display instead of through the driver.
  constructor(page, display = null) {
    this.page = page;
    this.display = display;
  }

  evaluate(expression) {
    return this.page.evaluate(expression);
  }

  // What axe-core finds wrong in the page as it is now for those who use it through assistive
  // technology (a screen reader, the keyboard alone): each violation's rule and where it is.
  accessibilityViolations() {
    return this.evaluate(`(() => {
      if (!window.axe) {
        ${kAxe}
      }
      return axe.run(document).then((result) => result.violations.map((violation) =>
        violation.id + ': ' + violation.nodes.map((node) => node.target.join(' ')).join(', ')));
    })()`);
  }

  // The puppeteer page, for what only puppeteer offers: touch, rotation, the DevTools protocol.
  get puppeteer() {
    if (!this.page.puppeteer) throw new Error('this engine is not driven through puppeteer');
    return this.page.puppeteer;
  }

  frames() {
    return this.evaluate('window.__watch ? __watch.frames.length : 0');
  }

  exited() {
    return this.evaluate('document.body.dataset.exitStatus !== undefined');
  }

  waitUntil(expression, timeout = kTimeoutMs) {
    return waitFor(() => this.evaluate(expression), expression, timeout);
  }

  // Whether the expression comes true before the deadline.
  becomes(expression, timeout = kTimeoutMs) {
    return becomes(() => this.evaluate(expression), expression, timeout);
  }

  // Resolves once the browser has shown `count` more frames (animation frames): whatever the page
  // had to draw by then it has drawn. Not the frames the page draws: a page at rest draws none.
  async waitFrames(count, timeout = kTimeoutMs) {
    const shown = await this.evaluate(`new Promise((resolve) => {
      let left = ${count};
      const step = () => (--left <= 0 ? resolve(true) : requestAnimationFrame(step));
      requestAnimationFrame(step);
      setTimeout(() => resolve(false), ${timeout});
    })`);
    if (!shown) throw new Error(`the browser did not show ${count} frames in ${timeout} ms`);
  }

  // The page has started, drawn its first frame and the browser has shown a few since.
  async load() {
    await this.waitUntil('window.__watch && __watch.frames.length > 0');
    await this.waitFrames(5);
    return this;
  }

  // How long after `since` (an expression of a page time in ms, such as when a key went down) the
  // program ended, once both are known (the watcher's ending part).
  async msToEnd(since) {
    await this.waitUntil(`(${since}) !== undefined && __watch.endedAt !== undefined`);
    return this.evaluate(`__watch.endedAt - (${since})`);
  }

  // Resolves once the browser has run two animation frames: whatever the page drew before has
  // been handed to the screen by then.
  shown() {
    return this.evaluate(
      'new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))',
    );
  }

  // A key pressed and released, through the driver or, with a display, as an X event; then
  // `thenFrames` frames drawn.
  async key(name, thenFrames = 3) {
    if (this.display) {
      execFileSync('xdotool', ['key', kXKeys[name] || name]);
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
    execFileSync('xdotool', [
      'mousemove',
      String(Math.round(x)),
      String(Math.round(y)),
      'click',
      '1',
    ]);
  }

  // The centre of a button, in CSS pixels: of the page's controls, the one for `key`; or, given
  // an id ('#again'), that one.
  buttonCentre(key) {
    const selector = key.startsWith('#') ? key : `#controls [data-key="${key}"]`;
    return this.evaluate(`(() => {
      const box = document.querySelector('${selector}').getBoundingClientRect();
      return [box.x + box.width / 2, box.y + box.height / 2];
    })()`);
  }

  // A tap on a button (as buttonCentre names it): a touch that starts and ends, as a finger gives
  // it.
  async tap(key) {
    const [x, y] = await this.buttonCentre(key);
    await this.puppeteer.touchscreen.tap(x, y);
  }

  // What the page wrote to its console and threw, as the watcher and the engine saw it.
  async said() {
    const watched = await this.evaluate('window.__watch ? __watch.said : []');
    return [...new Set([...watched, ...this.page.console()])];
  }

  // The canvas as shown once it has stopped changing, in device pixels: two shots in a row that
  // agree, each taken after the page has drawn new frames (while it runs) and the browser has
  // shown them. Some engines show a frame a while after the page has drawn it, and a shot taken
  // before the first frame was shown agrees with the next one just as well.
  async picture(timeout = kTimeoutMs) {
    const deadline = Date.now() + timeout;
    let previous = null;
    for (;;) {
      if (!(await this.exited())) await this.waitFrames(2, Math.max(deadline - Date.now(), 0));
      await this.shown();
      const current = await this.shot();
      if (previous !== null && samePicture(current, previous)) return current;
      if (Date.now() > deadline) throw new Error(`the picture did not settle in ${timeout} ms`);
      previous = current;
    }
  }

  // The canvas as shown now: the page's screenshot cut to the canvas (an element screenshot of
  // a WebGL canvas comes out discoloured in WebKit).
  async shot() {
    const [box, innerWidth] = await this.evaluate(
      '[JSON.parse(JSON.stringify(canvas.getBoundingClientRect())), innerWidth]',
    );
    const screen = decode(await this.page.screenshot());
    const scale = screen.width / innerWidth;
    return crop(screen, {
      x: Math.round(box.x * scale),
      y: Math.round(box.y * scale),
      width: Math.round(box.width * scale),
      height: Math.round(box.height * scale),
    });
  }
}

// A case's body whose failure also says what the page showed: its fullscreen element, canvas and
// client size, pixel ratio, last keys and exit status, and what it said to its console.
export function explained(getPage, body) {
  return async (t) => {
    try {
      await body(t);
    } catch (error) {
      const page = getPage();
      if (page) {
        const state = await page
          .evaluate(
            'JSON.stringify([document.fullscreenElement?.id ?? null, canvas.width, canvas.height,' +
              ' canvas.clientWidth, canvas.clientHeight, devicePixelRatio,' +
              ' window.__watch?.keys.slice(-4), document.body.dataset.exitStatus])',
          )
          .catch((reason) => `unknown (${reason})`);
        const said = await page.said().catch(() => []);
        error.message +=
          '\n  the page: fullscreen, canvas size, client size, pixel ratio, last keys, exit: ' +
          state +
          said.map((line) => '\n  console: ' + line).join('');
      }
      throw error;
    }
  };
}
