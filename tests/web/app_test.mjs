// cubewalk's page as an app, end to end in one browser engine (engines.mjs): installable (in
// Chromium, the browser names no installability error), kept by its service worker so that a
// reload with the server gone draws the walk-through, and replaced by a new build once one is
// served; and web/serve.py, the server `./run --web` uses, sending the page's text gzipped.
//
// Works on a copy of the built site, which it changes into a second build (web/stamp.mjs writes
// its worker, as web/build does). The test server serves on 127.0.0.1, a secure context, where
// service workers run.
//
// Usage: node app_test.mjs --site DIR [--engine chromium|firefox]
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';
import zlib from 'node:zlib';

import {launch} from './engines.mjs';
import {Failure, PageDriver, check, checkQuiet, kTimeoutMs} from './page_driver.mjs';
import {serveSite} from './serve.mjs';

const kRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kNewBuildMark = '<!-- the second build -->';
// A picture of the walk-through is far from one colour: floor, fog and cubes.
const kMostOfOneColour = 0.9;

// Counts the frames the page draws (one clear each) and keeps what it writes to its console.
// The tests' second, whose arrangement leaves the lower half of the window open floor: a second
// of the clock's choosing may put a cube right before the eye, one colour over nearly everything.
const kPinnedMs = Date.parse(
    fs.readFileSync(new URL('../pinned-second', import.meta.url), 'utf8').trim().replace(' ', 'T') +
    'Z');

const kWatch = `
(() => {
  Date.now = () => ${kPinnedMs};
  const watch = window.__watch = {frames: 0, said: []};
  const clear = WebGLRenderingContext.prototype.clear;
  WebGLRenderingContext.prototype.clear = function(mask) {
    ++watch.frames;
    return clear.call(this, mask);
  };
  for (const type of ['warn', 'error']) {
    const original = console[type];
    console[type] = function(...args) {
      watch.said.push('console.' + type + ': ' + args.join(' '));
      return original.apply(this, args);
    };
  }
})();
`;

class Page extends PageDriver {
  constructor(page) {
    super(page, '__watch.frames');
  }

  async said() {
    return [...new Set([...(await this.evaluate('__watch.said')), ...this.page.console()])];
  }

  async reload() {
    await this.page.puppeteer.reload({waitUntil: 'load'});
  }

  // The names of the caches the page's origin holds, sorted.
  caches() {
    return this.evaluate('caches.keys().then((names) => names.sort())');
  }

  // Whether the expression comes true before the deadline.
  becomes(expression) {
    return this.waitUntil(expression).then(() => true, (error) => {
      if (error instanceof Failure) return false;
      throw error;
    });
  }

  isNewBuild() {
    return this.evaluate(`document.documentElement.outerHTML.includes(${
        JSON.stringify(kNewBuildMark)})`);
  }
}

// The cache name a stamped worker keeps the build under.
function cacheName(site) {
  const match = /const kCache = '([^']+)'/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'));
  if (!match) throw new Failure(`no cache name in ${site}/sw.js`);
  return match[1];
}

// The page drew frames since now and shows more than one colour.
async function checkDraws(page, what) {
  await page.waitFrames(3);
  const picture = await page.picture();
  const counts = new Map();
  for (let i = 0; i < picture.data.length; i += 4) {
    const colour = picture.data.readUInt32BE(i);
    counts.set(colour, (counts.get(colour) || 0) + 1);
  }
  const most = Math.max(...counts.values()) / (picture.width * picture.height);
  check(most < kMostOfOneColour,
        `${what}: the walk-through is drawn (its commonest colour covers ${
            (most * 100).toFixed(1)} %)`);
}

async function checkInstallable(page) {
  const session = await page.page.puppeteer.createCDPSession();
  // The browser reads the manifest and its icons after the page has loaded.
  const deadline = Date.now() + kTimeoutMs;
  let errors;
  for (;;) {
    ({installabilityErrors: errors} = await session.send('Page.getInstallabilityErrors'));
    if (errors.length === 0 || Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  await session.detach();
  check(errors.length === 0, 'installable: the browser names no installability error' +
        errors.map((e) => `\n      ${e.errorId} ${JSON.stringify(e.errorArguments)}`).join(''));
}

// The first visit installs the worker, which takes the page and keeps every file of the build.
async function checkKept(page, site) {
  await page.waitUntil('navigator.serviceWorker.ready.then(() => true)');
  await page.waitUntil('navigator.serviceWorker.controller !== null');
  const name = cacheName(site);
  await page.waitUntil(`caches.keys().then((names) => names.includes(${JSON.stringify(name)}))`);
  const kept = await page.evaluate(`caches.open(${JSON.stringify(name)})
      .then((cache) => cache.keys()).then((requests) => requests.map((r) => r.url))`);
  const files = fs.readdirSync(site).filter((f) => f !== 'sw.js');
  const missing = files.filter((f) => !kept.some((url) => new URL(url).pathname === `/${f}`));
  check(missing.length === 0, `the worker keeps the build's ${files.length} files under ${name}` +
        (missing.length ? `; not kept: ${missing}` : ''));
}

// A second build served: the next visit still runs the kept one while the browser installs the
// new worker, which drops the old cache; the visit after runs the new build.
async function checkNewBuild(page, site) {
  const oldName = cacheName(site);
  const index = path.join(site, 'index.html');
  const page2 = fs.readFileSync(index, 'utf8').replace('</body>', `${kNewBuildMark}\n</body>`);
  fs.writeFileSync(index, page2);
  execFileSync('node', [path.join(kRoot, 'web/stamp.mjs'), site]);
  const newName = cacheName(site);
  check(newName !== oldName, `a changed page makes another cache name (${newName})`);
  await page.reload();
  check(!(await page.isNewBuild()), 'the visit after the change runs the kept build');
  check(await page.becomes(`caches.keys().then((names) => names.join() === ${
            JSON.stringify(newName)})`),
        'the new worker keeps the new build and has dropped the old one');
  await page.reload();
  check(await page.isNewBuild(), 'the visit after that runs the new build');
  await checkDraws(page, 'the new build');
}

// The server gone, a reload draws the walk-through from what the worker kept.
async function checkOffline(page, server) {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  await page.reload();
  check(await page.evaluate(`fetch('/not-kept').then(() => false, () => true)`),
        'offline: what the worker does not keep cannot be fetched');
  await checkDraws(page, 'offline');
}

// web/serve.py sends the page's text and wasm gzipped when asked for gzip, the same bytes as the
// files, with their types; and plainly when gzip is not asked for.
async function checkServer(site) {
  const server = spawn('python3', [path.join(kRoot, 'web/serve.py'), site],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  try {
    const base = await new Promise((resolve, reject) => {
      let out = '';
      server.stdout.on('data', (data) => {
        out += data;
        const match = /at (http:\/\/\S+\/)/.exec(out);
        if (match) resolve(match[1]);
      });
      server.once('exit', (code) => reject(new Failure(`web/serve.py ended (${code}): ${out}`)));
    });
    const get = (name, encoding) => new Promise((resolve, reject) => {
      const headers = encoding ? {'Accept-Encoding': encoding} : {};
      http.get(base + name, {headers}, (response) => {
        const parts = [];
        response.on('data', (part) => parts.push(part));
        response.on('end', () => resolve({headers: response.headers, body: Buffer.concat(parts)}));
      }).on('error', reject);
    });
    const cases = [
      ['', 'index.html', 'text/html'],
      ['cubewalk.js', 'cubewalk.js', 'text/javascript'],
      ['cubewalk.wasm', 'cubewalk.wasm', 'application/wasm'],
      ['manifest.webmanifest', 'manifest.webmanifest', 'application/manifest+json'],
    ];
    for (const [name, file, type] of cases) {
      const expected = fs.readFileSync(path.join(site, file));
      const zipped = await get(name, 'br, gzip;q=0.9');
      check(zipped.headers['content-encoding'] === 'gzip' &&
                zipped.headers['content-type'].startsWith(type) &&
                zlib.gunzipSync(zipped.body).equals(expected),
            `web/serve.py: /${name} gzipped as ${type}, ${expected.length} bytes in ` +
                `${zipped.body.length}`);
      const plain = await get(name, null);
      check(plain.headers['content-encoding'] === undefined && plain.body.equals(expected),
            `web/serve.py: /${name} plain to a client that takes no gzip`);
    }
  } finally {
    server.kill();
  }
}

async function main() {
  const {values: args} = parseArgs({options: {
    'engine': {type: 'string', default: 'chromium'},
    'site': {type: 'string', default: 'build/web'},
  }});
  const engine = args.engine;
  const chromium = engine.startsWith('chromium');
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'cubewalk-app-'));
  fs.cpSync(args.site, site, {recursive: true});
  const server = await serveSite(site, kWatch);
  const browser = await launch(engine);
  process.once('SIGTERM', () => {
    browser.close().finally(() => process.exit(1));
  });
  console.log(`the page as an app, ${engine}:`);
  let status = 0;
  try {
    // The server's answers are the same whichever browser asks.
    if (chromium) await checkServer(args.site);
    const page = new Page(
        await browser.open(`http://127.0.0.1:${server.address().port}/`));
    await checkDraws(page, 'first visit');
    if (chromium) {
      await checkInstallable(page);
    } else {
      console.log(`  --  not checked in ${engine}: installability (Chromium's DevTools protocol)`);
    }
    await checkKept(page, site);
    await checkNewBuild(page, site);
    // Offline, the browser reports the fetch that fails, on purpose, in the console.
    await checkQuiet(page);
    await checkOffline(page, server);
  } catch (error) {
    const reason = error instanceof Failure ? error.message : error.stack;
    console.error(`FAILED (${engine}, app): ${reason}`);
    status = 1;
  } finally {
    await browser.close().catch((error) => console.error(`closing ${engine}: ${error}`));
    server.close();
    fs.rmSync(site, {recursive: true, force: true});
  }
  return status;
}

process.exitCode = await main();
