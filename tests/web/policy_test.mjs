// cubewalk's page under its Content-Security-Policy, end to end in one browser engine: the policy
// lets in exactly the page's own inline scripts and style, by their hashes; and what it does not
// let in, an inline script of another's or a script made from text in the painter's worker, is
// blocked, and the checks hear of it (every page check fails on a violation: see
// proving/web/session.mjs).
//
// Works on a copy of the built site, into which the second case plants what the policy must stop.
// Run by tools/check-web through CTest, one engine a run, under Node's test runner:
//   CUBEWALK_ENGINE=NAME CUBEWALK_SITE=DIR node --test tests/web/policy_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, it} from 'node:test';

import {explained} from '../../proving/web/page.mjs';
import {Session} from '../../proving/web/session.mjs';
import {waitFor} from '../../proving/web/wait.mjs';
import {watcher} from '../../proving/web/watch.mjs';
import {hashSource} from '../../web/policy.mjs';

const engine = process.env.CUBEWALK_ENGINE ?? 'chromium';
const builtSite = process.env.CUBEWALK_SITE ?? 'build/web';
const kParts = ['clock', 'console', 'frames', 'context'];

let session;
let page;
let site;
const current = () => page;

// The policy's hashes of one kind of source (script-src or style-src), and the hashes of the
// page's inline elements of that kind as the browser reads their text.
const kHashes = `(async () => {
  const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
  const listed = (directive) =>
    (policy.split(';').map((part) => part.trim().split(/\\s+/))
       .find((words) => words[0] === directive) || []).filter((word) => /^'sha256-/.test(word));
  const hashed = (elements) => Promise.all([...elements].map(async (element) => {
    const digest = await crypto.subtle.digest('SHA-256',
                                              new TextEncoder().encode(element.textContent));
    return "'sha256-" + btoa(String.fromCharCode(...new Uint8Array(digest))) + "'";
  }));
  return {
    scripts: [listed('script-src'), await hashed(document.querySelectorAll('script:not([src])'))],
    styles: [listed('style-src'), await hashed(document.querySelectorAll('style'))],
  };
})()`;

describe(`the page under its policy, ${engine}`, () => {
  before(async () => {
    site = fs.mkdtempSync(path.join(os.tmpdir(), 'cubewalk-policy-'));
    fs.cpSync(builtSite, site, {recursive: true});
    session = await Session.start({engine, site, parts: kParts});
  });
  after(async () => {
    await session?.close();
    if (site) fs.rmSync(site, {recursive: true, force: true});
  });

  // web/build writes the hashes: one for each inline script and the style, and none more. The
  // checks' server adds its watcher's.
  it(
    'lets in exactly its inline scripts and style, by their hashes',
    explained(current, async () => {
      page = await session.open('/index.html');
      await page.load();
      const {scripts, styles} = await page.evaluate(kHashes);
      const sorted = (hashes) => [...new Set(hashes)].sort();
      assert.deepEqual(sorted(scripts[0]), sorted(scripts[1]), 'the inline scripts');
      assert.ok(scripts[1].includes(hashSource(watcher(kParts))), "the watcher's among them");
      assert.deepEqual(sorted(styles[0]), sorted(styles[1]), 'the style');
      assert.equal(styles[1].length, 1, 'one style');
      assert.deepEqual(await session.violations(), [], 'nothing blocked');
    }),
  );

  // A script put into the page after the build, and a script the painter's worker makes from text:
  // each is blocked, and the checks hear of it, from the page and from the worker.
  it(
    'blocks an inline script not hashed and a script made from text in its worker, and says so',
    explained(current, async () => {
      // The page's service worker would serve the files it kept.
      await page.evaluate(`navigator.serviceWorker.getRegistrations()
        .then((all) => Promise.all(all.map((registration) => registration.unregister())))
        .then(() => caches.keys()).then((names) => Promise.all(names.map((n) => caches.delete(n))))
        .then(() => true)`);
      const index = path.join(site, 'index.html');
      fs.writeFileSync(
        index,
        fs
          .readFileSync(index, 'utf8')
          .replace('</body>', '<script>window.planted = true;</script>\n</body>'),
      );
      const painter = path.join(site, 'painter.js');
      fs.appendFileSync(
        painter,
        "if (typeof WorkerGlobalScope !== 'undefined') try { eval('1'); } catch (error) {}\n",
      );
      page = await session.open('/index.html');
      await page.load();
      const home = await page.evaluate('__watch.made.join()');
      const expected = [/^in the page: script-src(-elem)? blocked (\(inline\)|inline)/];
      if (home === 'worker') expected.push(/^in a worker: script-src blocked eval/);
      await waitFor(
        async () => {
          const seen = await session.violations();
          return expected.every((pattern) => seen.some((line) => pattern.test(line)));
        },
        `violations heard matching ${expected.join(' and ')}`,
      );
      assert.equal(
        await page.evaluate('typeof window.planted'),
        'undefined',
        'the planted script ran',
      );
      // The page's own go on: it draws.
      assert.ok((await page.frames()) > 0, 'the page draws');
      await session.forgetViolations();
    }),
  );
});
