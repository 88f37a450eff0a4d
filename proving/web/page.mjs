// What the page's checks share: failing with a message, and a page in one engine (engines.mjs)
// looked at as the checks look at it: expressions evaluated in it, waits for conditions in it, and
// the canvas's picture as shown, decoded in-process (pngjs) and compared pixel by pixel with a
// tolerance of a few levels per channel, as GL conformance suites probe pixels.
import {PNG} from 'pngjs';

export const kTimeoutMs = 60000;
export const kTolerance = 10;  // levels in 255

export class Failure extends Error {}

export function check(condition, message) {
  if (!condition) throw new Failure(message);
  console.log('  ok  ' + message);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Nothing in the page's console but what the checks expect: `page.said()` lists what it wrote.
export async function checkQuiet(page) {
  const said = await page.said();
  check(said.length === 0, 'the console stays clean' + said.map((s) => '\n      ' + s).join(''));
}

// A picture: {width, height, data}, data as RGBA bytes.
export function decode(png) {
  const {width, height, data} = PNG.sync.read(png);
  return {width, height, data};
}

// The part of a picture inside a box in its own pixels, clipped to the picture.
export function crop(image, box) {
  const x0 = Math.max(box.x, 0);
  const y0 = Math.max(box.y, 0);
  const width = Math.max(Math.min(box.width, image.width - x0), 0);
  const height = Math.max(Math.min(box.height, image.height - y0), 0);
  const data = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const from = ((y0 + y) * image.width + x0) * 4;
    image.data.copy(data, y * width * 4, from, from + width * 4);
  }
  return {width, height, data};
}

export function samePicture(a, b) {
  return a.width === b.width && a.height === b.height && a.data.equals(b.data);
}

// The share of pixels whose three colour channels all lie within `tolerance` levels.
export function shareWithin(a, b, tolerance = kTolerance) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Failure(`pictures of different sizes: ${a.width}x${a.height}, ${b.width}x${b.height}`);
  }
  let within = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (Math.abs(a.data[i] - b.data[i]) <= tolerance &&
        Math.abs(a.data[i + 1] - b.data[i + 1]) <= tolerance &&
        Math.abs(a.data[i + 2] - b.data[i + 2]) <= tolerance) {
      ++within;
    }
  }
  return within / (a.width * a.height);
}

// A page as the checks drive it. `framesExpression` counts, in the page, the frames it has drawn.
export class PageDriver {
  constructor(page, framesExpression) {
    this.page = page;
    this.framesExpression = framesExpression;
  }

  evaluate(expression) {
    return this.page.evaluate(expression);
  }

  frames() {
    return this.evaluate(`window.__watch ? ${this.framesExpression} : 0`);
  }

  async waitUntil(expression, timeout = kTimeoutMs) {
    const deadline = Date.now() + timeout;
    while (!(await this.evaluate(expression))) {
      if (Date.now() > deadline) throw new Failure(`still not true after ${timeout} ms: ${expression}`);
      await sleep(50);
    }
  }

  async waitFrames(count, timeout = kTimeoutMs) {
    const target = (await this.frames()) + count;
    await this.waitUntil(`${this.framesExpression} >= ${target}`, timeout);
  }

  // Resolves once the browser has run two animation frames: whatever the page drew before has
  // been handed to the screen by then.
  shown() {
    return this.evaluate(
        'new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');
  }

  // The canvas as shown once it has stopped changing, in device pixels: two shots in a row that
  // agree, each taken after the page has drawn new frames (while it runs) and the browser has
  // shown them. Some engines show a frame a while after the page has drawn it, and a shot taken
  // before the first frame was shown agrees with the next one just as well.
  async picture(timeout = kTimeoutMs) {
    const deadline = Date.now() + timeout;
    let previous = null;
    for (;;) {
      if (!(await this.evaluate('document.body.dataset.exitStatus !== undefined'))) {
        await this.waitFrames(2, Math.max(deadline - Date.now(), 0));
      }
      await this.shown();
      const current = await this.shot();
      if (previous !== null && samePicture(current, previous)) return current;
      if (Date.now() > deadline) throw new Failure(`the picture did not settle in ${timeout} ms`);
      previous = current;
    }
  }

  // The canvas as shown now: the page's screenshot cut to the canvas (an element screenshot of
  // a WebGL canvas comes out discoloured in WebKit).
  async shot() {
    const [box, innerWidth] = await this.evaluate(
        '[JSON.parse(JSON.stringify(canvas.getBoundingClientRect())), innerWidth]');
    const screen = decode(await this.page.screenshot());
    const scale = screen.width / innerWidth;
    return crop(screen, {x: Math.round(box.x * scale), y: Math.round(box.y * scale),
                         width: Math.round(box.width * scale),
                         height: Math.round(box.height * scale)});
  }
}
