// Serves a built site on 127.0.0.1 for the page's checks and figures, with a script of the
// caller's put first in index.html's head (the watcher, which must run before the page's own
// scripts) and, if given, extra pages of the caller's by path. Cross-origin isolated, so that a
// page gets the finer clock (performance.now) in every engine. Notes every path asked for in
// `fetched`.
// Resolves to the listening server, with `base`, its URL, and `site`.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

export async function serveSite(site, firstScript, extraPages = {}) {
  const root = path.resolve(site);
  const fetched = new Set();
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
    fetched.add(name);
    let body;
    if (Object.hasOwn(extraPages, name)) {
      body = extraPages[name];
    } else {
      const file = path.join(root, path.normalize(name));
      if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      body = fs.readFileSync(file);
      if (name === '/index.html') {
        body = body.toString().replace('<head>', `<head>\n<script>${firstScript}</script>`);
      }
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(name)] || 'text/plain',
      'Cache-Control': 'no-cache',
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    });
    response.end(body);
  });
  await new Promise((resolve) => {
    server.listen(0, '127.0.0.1', resolve);
  });
  return Object.assign(server, {
    base: `http://127.0.0.1:${server.address().port}`,
    site: root,
    fetched,
  });
}
