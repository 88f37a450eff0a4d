// Serves a built site on 127.0.0.1 for the page's checks and figures, with a script of the
// caller's put first among index.html's scripts (the watcher, which must run before the page's own)
// and, if given, extra pages of the caller's by path. Cross-origin isolated, so that a page gets
// the finer clock (performance.now) in every engine. Notes every path asked for in `fetched`.
//
// A page that carries a Content-Security-Policy (cubewalk's: web/policy.mjs) runs under it as
// web/serve.py serves it: the policy in its meta element and, as a header, with each of the site's
// files, so that its workers run under it too. The server lets in one thing more, the watcher, by
// its hash in both, put right after the meta element so that the policy holds for it as well; the
// watcher's part in each worker of the page is a script of this server's (watch.mjs,
// workerScript), under the policy too. A violation of the policy, in the page or in any of its
// workers, is reported by the watcher and by the browser itself (report-uri, which also reaches
// the service worker) to this server, which keeps it in `violations`.
// Resolves to the listening server, with `base`, its URL, and `site`.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import {hashSource, pagePolicy} from '../../web/policy.mjs';
import {kViolationPath, kWorkerPath, workerScript} from './watch.mjs';

const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// The violation a browser's report (report-uri's JSON) names, in a line.
function reported(body) {
  try {
    const report = JSON.parse(body)['csp-report'];
    return (
      `reported by the browser: ${report['effective-directive'] || report['violated-directive']}` +
      ` blocked ${report['blocked-uri'] || '(inline)'} in ${report['document-uri']}` +
      (report['script-sample'] ? `: ${report['script-sample']}` : '')
    );
  } catch {
    return `reported by the browser: ${body}`;
  }
}

// The page's policy with the watcher let in, or null where the page has none.
function policyWith(root, watcherHash) {
  const placed = pagePolicy(fs.readFileSync(path.join(root, 'index.html'), 'utf8'));
  return placed && placed.policy.replace(/(^|;)\s*script-src\b/, `$& ${watcherHash}`);
}

export async function serveSite(site, firstScript, extraPages = {}) {
  const root = path.resolve(site);
  const fetched = new Set();
  const violations = [];
  const watcherHash = hashSource(firstScript);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    const name = url.pathname.replace(/^\/$/, '/index.html');
    if (name === kViolationPath && request.method === 'POST') {
      const parts = [];
      request.on('data', (part) => parts.push(part));
      request.on('end', () => {
        const body = Buffer.concat(parts).toString();
        const json = /json|csp-report/.test(request.headers['content-type'] ?? '');
        violations.push(json ? reported(body) : body);
        response.writeHead(204).end();
      });
      return;
    }
    fetched.add(name);
    const policy = policyWith(root, watcherHash);
    let body;
    if (Object.hasOwn(extraPages, name)) {
      body = extraPages[name];
    } else if (name === kWorkerPath) {
      body = workerScript(url.searchParams);
    } else {
      const file = path.join(root, path.normalize(name));
      if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      body = fs.readFileSync(file);
      if (name === '/index.html') body = withWatcher(body.toString(), firstScript, policy);
    }
    const headers = {
      'Content-Type': kTypes[path.extname(name)] || 'text/plain',
      'Cache-Control': 'no-cache',
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    };
    // The caller's own pages (a page to compare with) are not the site's, and not under its policy.
    if (policy && !Object.hasOwn(extraPages, name)) {
      headers['Content-Security-Policy'] =
        `${policy}; frame-ancestors 'none'; report-uri ${kViolationPath}`;
    }
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((resolve) => {
    server.listen(0, '127.0.0.1', resolve);
  });
  return Object.assign(server, {
    base: `http://127.0.0.1:${server.address().port}`,
    site: root,
    fetched,
    violations,
  });
}

// The page with the watcher as its first script: right after its policy, which then lets it in,
// or where it has none, first in its head.
function withWatcher(html, watcher, policy) {
  const script = `\n<script>${watcher}</script>`;
  const placed = pagePolicy(html);
  if (!placed) return html.replace('<head>', `<head>${script}`);
  const element = html.slice(placed.start, placed.end).replace(placed.policy, () => policy);
  return html.slice(0, placed.start) + element + script + html.slice(placed.end);
}
