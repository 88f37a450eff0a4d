// Lighthouse's report on a site as web/serve.py (./run --web) serves it, on its mobile or desktop
// preset, in headless Chromium on SwiftShader. Lighthouse comes from npm at the version pinned in
// package-lock.json (12.2.3, the last that runs on this machine's Node). One piece for the scores
// bench/lighthouse prints and tools/check-lighthouse holds, and for bench/figures.mjs.
//
// Run as a program, writes the report (Lighthouse's JSON) to --out:
//   node bench/lighthouse.mjs --site DIR --preset mobile|desktop --out FILE
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';

const kChromeFlags =
  '--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader';

// Lighthouse's report (its JSON, parsed) on the site served by web/serve.py, on a preset.
export async function lighthouse(site, preset) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cubewalk-lighthouse-'));
  const server = spawn('python3', ['web/serve.py', site], {stdio: ['ignore', 'pipe', 'inherit']});
  try {
    const url = await new Promise((resolve, reject) => {
      let said = '';
      server.stdout.on('data', (data) => {
        said += data;
        const found = / at (http:\S+) /.exec(said);
        if (found) resolve(found[1]);
      });
      server.on('exit', () => reject(new Error(`web/serve.py ended: ${said}`)));
    });
    const report = path.join(scratch, 'report.json');
    await new Promise((resolve, reject) => {
      const presetFlags = preset === 'desktop' ? ['--preset=desktop'] : [];
      const tool = spawn(
        'node_modules/.bin/lighthouse',
        [
          url,
          ...presetFlags,
          '--quiet',
          '--output=json',
          `--output-path=${report}`,
          `--chrome-flags=${kChromeFlags}`,
        ],
        {
          stdio: ['ignore', 'ignore', 'inherit'],
          // Lighthouse ends the browser it starts without letting it clear its lock folder in
          // TMPDIR: it gets one of ours, removed below.
          env: {...process.env, CHROME_PATH: '/usr/bin/chromium', TMPDIR: scratch},
        },
      );
      tool.on('exit', (code) =>
        code === 0 ? resolve() : reject(new Error(`lighthouse (${preset}) ended with ${code}`)),
      );
    });
    return JSON.parse(fs.readFileSync(report, 'utf8'));
  } finally {
    server.kill();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const {values: args} = parseArgs({
    options: {
      site: {type: 'string', default: 'build/web'},
      preset: {type: 'string', default: 'mobile'},
      out: {type: 'string'},
    },
  });
  if (!args.out) throw new Error('--out is needed');
  if (!['mobile', 'desktop'].includes(args.preset)) throw new Error('--preset: mobile or desktop');
  fs.writeFileSync(args.out, JSON.stringify(await lighthouse(args.site, args.preset)));
}
