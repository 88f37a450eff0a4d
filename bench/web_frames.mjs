// Frames the page draws against the frames the browser shows, and the main thread's time in the
// page's callbacks, in one engine: node web_frames.mjs ENGINE SITE [TICKS]. Prints one JSON line:
// drawn (clears), shown (animation frames), drawn_per_shown, callback_ms_per_s (time spent in the
// page's timer and animation-frame callbacks per second of page time).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import {launch} from '../tests/web/engines.mjs';

const kWatch = `
(() => {
  const watch = window.__frames = {drawn: 0, shown: 0, busy: 0, from: 0, until: 0};
  const proto = WebGLRenderingContext.prototype, clear = proto.clear;
  proto.clear = function(mask) { ++watch.drawn; return clear.call(this, mask); };
  const animationFrame = requestAnimationFrame.bind(window), timeout = setTimeout.bind(window);
  const tick = () => { ++watch.shown; animationFrame(tick); };
  animationFrame(tick);
  const timed = (callback) => function(...args) {
    const start = performance.now();
    try { return callback.apply(this, args); } finally { watch.busy += performance.now() - start; }
  };
  window.requestAnimationFrame = (callback) => animationFrame(timed(callback));
  window.setTimeout = (callback, ...rest) =>
    typeof callback === 'function' ? timeout(timed(callback), ...rest) : timeout(callback, ...rest);
  watch.reset = () => { watch.drawn = watch.shown = watch.busy = 0; watch.from = performance.now(); };
})();
`;

const [engine, site, ticksArg] = process.argv.slice(2);
const ticks = Number(ticksArg || 180);
const root = path.resolve(site);
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) return response.writeHead(404).end();
  let body = fs.readFileSync(file);
  if (name === '/index.html') body = body.toString().replace('<head>', `<head><script>${kWatch}</script>`);
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'text/plain'});
  response.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await launch(engine);
try {
  const page = await browser.open(`http://127.0.0.1:${server.address().port}/index.html`);
  const until = async (expression) => {
    const deadline = Date.now() + 120000;
    while (!(await page.evaluate(expression))) {
      if (Date.now() > deadline) throw new Error(`${engine}: not true in time: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  await until('window.__frames && __frames.drawn > 10');
  await page.evaluate('__frames.reset()');
  await until(`__frames.shown >= ${ticks}`);
  const [drawn, shown, busy, span] = await page.evaluate(
      '[__frames.drawn, __frames.shown, __frames.busy, performance.now() - __frames.from]');
  console.log(JSON.stringify({drawn, shown, drawn_per_shown: drawn / shown,
                              callback_ms_per_s: busy / span * 1000, seconds: span / 1000}));
} finally {
  await browser.close();
  server.close();
}
