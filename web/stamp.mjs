// Writes the service worker of a built site: web/sw.js with the site's files to keep and a cache
// name made from their content, so that any change to the page makes a new worker.
// Usage: node web/stamp.mjs SITE_DIR
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

// What the page loads, in the site's folder; "./" is the page as the start URL names it.
const kFiles = [
  'index.html',
  'controls.js',
  'painter.js',
  'cubewalk.js',
  'cubewalk.wasm',
  'manifest.webmanifest',
  'icon-192.png',
  'icon-512.png',
];
const kHashLength = 16; // hex digits

const site = process.argv[2];
if (!site) {
  console.error('usage: node web/stamp.mjs SITE_DIR');
  process.exit(2);
}
const hash = crypto.createHash('sha256');
for (const name of kFiles) {
  const body = fs.readFileSync(path.join(site, name));
  hash.update(`${name}\0${body.length}\0`).update(body);
}
const template = fs.readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), 'sw.js'),
  'utf8',
);
const worker = template
  .replace('@BUILD@', hash.digest('hex').slice(0, kHashLength))
  .replace(`'@FILES@'`, ['./', ...kFiles].map((f) => `'${f}'`).join(', '));
fs.writeFileSync(path.join(site, 'sw.js'), worker);
