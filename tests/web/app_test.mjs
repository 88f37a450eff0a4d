// cubewalk's page as an app, end to end in one browser engine: installable (in Chromium, the
// browser names no installability error), kept by its service worker so that a reload with the
// server gone draws the walk-through, and replaced by a new build once one is served; and
// web/serve.py, the server `./run --web` uses, sending the page's text gzipped.
//
// Works on a copy of the built site, which it changes into a second build (web/stamp.mjs writes
// its worker, as web/build does). The test server serves on 127.0.0.1, a secure context, where
// service workers run.
//
// Run by tools/check-web through CTest, one engine a run, under Node's test runner:
//   CUBEWALK_ENGINE=chromium|firefox CUBEWALK_SITE=DIR node --test tests/web/app_test.mjs
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, it} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {ENGINES} from '../../proving/web/engines.mjs';
import {explained} from '../../proving/web/page.mjs';
import {commonestShare} from '../../proving/web/pictures.mjs';
import {Session} from '../../proving/web/session.mjs';
import {becomes, kTimeoutMs} from '../../proving/web/wait.mjs';
import {pagePolicy} from '../../web/policy.mjs';

const engine = process.env.CUBEWALK_ENGINE ?? 'chromium';
const builtSite = process.env.CUBEWALK_SITE ?? 'build/web';
const chromium = ENGINES[engine].browser === 'chrome';

const kRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kNewBuildMark = '<!-- the second build -->';
const kThirdBuildMark = '<!-- the third build -->';
// A picture of the walk-through is far from one colour: floor, fog and cubes.
const kMostOfOneColour = 0.9;

// The cache name a stamped worker keeps the build under.
function cacheName(site) {
  const match = /const kCache = '([^']+)'/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'));
  if (!match) throw new Error(`no cache name in ${site}/sw.js`);
  return match[1];
}

let session;
let page;
let site;
const current = () => page;

const reload = () => page.puppeteer.reload({waitUntil: 'load'});
const runs = (mark) =>
  page.evaluate(`document.documentElement.outerHTML.includes(${JSON.stringify(mark)})`);
const isNewBuild = () => runs(kNewBuildMark);
const kStatus = 'document.getElementById("status").textContent';

// Serves another build: the page marked, and its worker stamped anew, as web/build stamps it.
// Returns the new build's cache name.
function serveBuild(mark) {
  const index = path.join(site, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</body>', `${mark}\n</body>`));
  execFileSync('node', [path.join(kRoot, 'web/stamp.mjs'), site]);
  return cacheName(site);
}

// The page drew frames since now and shows more than one colour.
async function checkDraws() {
  await page.waitFrames(3);
  const most = commonestShare(await page.picture());
  assert.ok(most < kMostOfOneColour, `its commonest colour covers ${(most * 100).toFixed(1)} %`);
}

// web/serve.py sends the page's text and wasm gzipped when asked for gzip, the same bytes as the
// files, with their types; and plainly when gzip is not asked for. Either way, with each file the
// page's policy as its meta element has it and what only a header can add, and the headers that
// keep the page to itself.
async function checkServer() {
  const server = spawn('python3', [path.join(kRoot, 'web/serve.py'), builtSite], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    const base = await new Promise((resolve, reject) => {
      let out = '';
      server.stdout.on('data', (data) => {
        out += data;
        const match = /at (http:\/\/\S+\/)/.exec(out);
        if (match) resolve(match[1]);
      });
      server.once('exit', (code) => reject(new Error(`web/serve.py ended (${code}): ${out}`)));
    });
    const get = (name, encoding) =>
      new Promise((resolve, reject) => {
        const headers = encoding ? {'Accept-Encoding': encoding} : {};
        http
          .get(base + name, {headers}, (response) => {
            const parts = [];
            response.on('data', (part) => parts.push(part));
            response.on('end', () =>
              resolve({headers: response.headers, body: Buffer.concat(parts)}),
            );
          })
          .on('error', reject);
      });
    const policy = pagePolicy(fs.readFileSync(path.join(builtSite, 'index.html'), 'utf8')).policy;
    const kept = {
      'content-security-policy': `${policy}; frame-ancestors 'none'`,
      'x-content-type-options': 'nosniff',
      'referrer-policy': 'no-referrer',
      'cross-origin-opener-policy': 'same-origin',
    };
    const cases = [
      ['', 'index.html', 'text/html'],
      ['cubewalk.js', 'cubewalk.js', 'text/javascript'],
      ['painter.js', 'painter.js', 'text/javascript'],
      ['sw.js', 'sw.js', 'text/javascript'],
      ['cubewalk.wasm', 'cubewalk.wasm', 'application/wasm'],
      ['manifest.webmanifest', 'manifest.webmanifest', 'application/manifest+json'],
    ];
    for (const [name, file, type] of cases) {
      const expected = fs.readFileSync(path.join(builtSite, file));
      const zipped = await get(name, 'br, gzip;q=0.9');
      assert.equal(zipped.headers['content-encoding'], 'gzip', `/${name} gzipped`);
      assert.ok(zipped.headers['content-type'].startsWith(type), `/${name} as ${type}`);
      assert.ok(zlib.gunzipSync(zipped.body).equals(expected), `/${name}: the file's bytes`);
      const plain = await get(name, null);
      assert.equal(plain.headers['content-encoding'], undefined, `/${name} plain without gzip`);
      assert.ok(plain.body.equals(expected), `/${name} plain: the file's bytes`);
      for (const [how, answer] of [
        ['gzipped', zipped],
        ['plain', plain],
      ]) {
        for (const [header, value] of Object.entries(kept)) {
          assert.equal(answer.headers[header], value, `/${name} ${how}: ${header}`);
        }
      }
    }
  } finally {
    server.kill();
  }
}

describe(`the page as an app, ${engine}`, () => {
  before(async () => {
    site = fs.mkdtempSync(path.join(os.tmpdir(), 'cubewalk-app-'));
    fs.cpSync(builtSite, site, {recursive: true});
    session = await Session.start({engine, site, parts: ['clock', 'console', 'frames']});
    page = await session.open('/');
  });
  after(async () => {
    await session?.close();
    if (site) fs.rmSync(site, {recursive: true, force: true});
  });

  // The server's answers are the same whichever browser asks.
  it(
    'is sent by web/serve.py under its policy, gzipped to a browser that takes gzip',
    {skip: !chromium && 'the same answers are checked with Chromium'},
    checkServer,
  );

  it('draws on the first visit', explained(current, checkDraws));

  it(
    'is installable: the browser names no installability error',
    {skip: !chromium && "needs Chromium's DevTools protocol"},
    explained(current, async () => {
      const cdp = await page.puppeteer.createCDPSession();
      // The browser reads the manifest and its icons after the page has loaded.
      const errors = async () =>
        (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
      await becomes(async () => (await errors()).length === 0, 'no installability error');
      const named = await errors();
      await cdp.detach();
      assert.deepEqual(named, []);
    }),
  );

  // The first visit installs the worker, which takes the page and keeps every file of the build.
  it(
    "keeps every file of the build in the worker's cache",
    explained(current, async () => {
      await page.waitUntil('navigator.serviceWorker.ready.then(() => true)');
      await page.waitUntil('navigator.serviceWorker.controller !== null');
      const name = cacheName(site);
      await page.waitUntil(
        `caches.keys().then((names) => names.includes(${JSON.stringify(name)}))`,
      );
      const kept = await page.evaluate(`caches.open(${JSON.stringify(name)})
          .then((cache) => cache.keys()).then((requests) => requests.map((r) => r.url))`);
      const files = fs.readdirSync(site).filter((f) => f !== 'sw.js');
      const missing = files.filter((f) => !kept.some((url) => new URL(url).pathname === `/${f}`));
      assert.deepEqual(missing, [], `files not kept under ${name}`);
      // The first worker taking the page brings no new build.
      assert.ok(
        await page.evaluate('again.hidden'),
        `no new version offered: ${await page.evaluate(kStatus)}`,
      );
    }),
  );

  // A second build served: the next visit still runs the kept one while the browser installs the
  // new worker, which drops the old cache; the visit after runs the new build.
  it(
    'runs the kept build on the next visit after a new one is served, and the new one after',
    explained(current, async () => {
      const oldName = cacheName(site);
      const newName = serveBuild(kNewBuildMark);
      assert.notEqual(newName, oldName, 'a changed page makes another cache name');
      await reload();
      assert.equal(await isNewBuild(), false, 'the visit after the change runs the kept build');
      assert.ok(
        await page.becomes(
          `caches.keys().then((names) => names.join() === ${JSON.stringify(newName)})`,
        ),
        'the new worker keeps the new build and has dropped the old one',
      );
      await reload();
      assert.equal(await isNewBuild(), true, 'the visit after that runs the new build');
      await checkDraws();
    }),
  );

  // A new build served while the page is open: once the worker's check finds it, the page says a
  // new version is ready, and its own Start again runs it, with no reload of the browser's (an
  // installed app, in display: standalone, shows no reload button).
  it(
    'says a new version is ready when one is served while it is open, and runs it on Start again',
    explained(current, async () => {
      const name = serveBuild(kThirdBuildMark);
      await page.evaluate('navigator.serviceWorker.getRegistration().then((r) => r.update())');
      await page.waitUntil(`!again.hidden && /new version/.test(${kStatus})`);
      assert.equal(await runs(kThirdBuildMark), false, 'the page runs the build it opened with');
      const [x, y] = await page.buttonCentre('#again');
      await Promise.all([
        page.puppeteer.waitForNavigation({waitUntil: 'load', timeout: kTimeoutMs}),
        page.page.click(x, y),
      ]);
      assert.equal(await runs(kThirdBuildMark), true, 'Start again runs the new build');
      assert.ok(
        await page.evaluate(
          `caches.keys().then((names) => names.join() === ${JSON.stringify(name)})`,
        ),
        'kept by the worker',
      );
      assert.ok(await page.evaluate('again.hidden'), 'and offers nothing more');
      await checkDraws();
    }),
  );

  // Before going offline: then the browser reports the fetch that fails, on purpose.
  it(
    'keeps the console clean',
    explained(current, async () => {
      assert.deepEqual(await page.said(), []);
    }),
  );

  // The server gone, a visit draws the walk-through from what the worker kept. The page's own
  // worker runs without the checks' watcher, which only the server has.
  it(
    'draws offline, from what the worker kept',
    explained(current, async () => {
      session.server.closeAllConnections();
      await new Promise((resolve) => {
        session.server.close(resolve);
      });
      await page.puppeteer.goto(`${session.base}/?workers=unwatched`, {waitUntil: 'load'});
      assert.ok(
        await page.evaluate(`fetch('/not-kept').then(() => false, () => true)`),
        'what the worker does not keep cannot be fetched',
      );
      await checkDraws();
    }),
  );
});
