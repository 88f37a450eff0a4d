// The page's Content-Security-Policy, which its meta element carries (index.html) and web/serve.py
// sends as a header too. Nothing runs or loads but what the site itself serves: its scripts, its
// WebAssembly ('wasm-unsafe-eval' lets the browser compile it; nothing lets a script be made from
// text), its painter's worker (painter.js, a file of the site's, not a Blob), its icons and
// manifest, and its own files fetched (the WebAssembly, the service worker's cache); of what the
// page holds inline, the scripts and the style whose hashes are written in here at build time. No
// plug-ins, no other base for its addresses, no forms. The style attributes the program's toolkit
// sets on the canvas are written through the style object, which a policy does not govern.
//
// Run as a program by web/build, writes the hashes of the built page's inline scripts and style in
// place of @SCRIPT-HASHES@ and @STYLE-HASHES@:
//   node web/policy.mjs SITE_DIR
// The checks' server (proving/web/serve.mjs) reads the policy with pagePolicy and adds its own
// watcher's hash.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const kPolicyElement = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"\s*\/?>/;

// The policy the page's meta element carries, with where that element starts and ends in `html`;
// or null where there is none.
export function pagePolicy(html) {
  const found = kPolicyElement.exec(html);
  return found && {policy: found[1], start: found.index, end: found.index + found[0].length};
}

// The source expression that lets in an inline script or style of exactly this text.
export function hashSource(text) {
  return `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

// The text of each inline element `tag` (script or style) of the page, as the browser hashes it:
// all between the tags. A pattern rather than an HTML parser: the page is our own, it opens each
// of these with the bare tag (a script with a src has attributes and no text), and nothing inside
// them reads as a closing tag. Were that to change, a script or style would be blocked, and every
// page check fails on a blocked one.
export function inlineTexts(html, tag) {
  const pattern = new RegExp(`<${tag}>([^]*?)</${tag}>`, 'g');
  return [...html.matchAll(pattern)].map((found) => found[1]);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const site = process.argv[2];
  if (!site) {
    console.error('usage: node web/policy.mjs SITE_DIR');
    process.exit(2);
  }
  const file = path.join(site, 'index.html');
  const html = fs.readFileSync(file, 'utf8');
  const hashes = (tag) => [...new Set(inlineTexts(html, tag).map(hashSource))].join(' ');
  const placed = pagePolicy(html);
  if (!placed || !placed.policy.includes('@SCRIPT-HASHES@')) {
    console.error(`web/policy.mjs: no policy to write the hashes into in ${file}`);
    process.exit(1);
  }
  const policy = placed.policy
    .replace('@SCRIPT-HASHES@', hashes('script'))
    .replace('@STYLE-HASHES@', hashes('style'));
  const element = html.slice(placed.start, placed.end).replace(placed.policy, () => policy);
  fs.writeFileSync(file, html.slice(0, placed.start) + element + html.slice(placed.end));
}
