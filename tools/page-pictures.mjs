// The page's pictures for docs/, in headless Chromium, with the clock pinned to a second: the page
// in a desktop browser's window once it has drawn, and on a phone held upright and turned once the
// picture has settled. Writes PREFIX-web.png, PREFIX-phone-portrait.png and
// PREFIX-phone-landscape.png. Run by tools/make-docs.
// Usage: node tools/page-pictures.mjs --site DIR --second 'Y-M-D h:m:s' --out PREFIX
import fs from 'node:fs';
import {parseArgs} from 'node:util';

import {kLandscape, kPortrait} from '../proving/web/devices.mjs';
import {Session} from '../proving/web/session.mjs';
import {secondToMs} from '../proving/web/watch.mjs';

const {values: args} = parseArgs({
  options: {
    site: {type: 'string', default: 'build/web'},
    second: {type: 'string'},
    out: {type: 'string'},
  },
});
if (!args.second || !args.out) throw new Error('--second and --out are needed');

const session = await Session.start({
  engine: 'chromium',
  site: args.site,
  parts: ['clock', 'frames'],
  pinnedMs: secondToMs(args.second),
});
try {
  const page = await (await session.open('/index.html')).load();
  await page.waitFrames(20);
  fs.writeFileSync(`${args.out}-web.png`, await page.page.screenshot());
  for (const [name, viewport] of [
    ['portrait', kPortrait],
    ['landscape', kLandscape],
  ]) {
    const phone = await (await session.open(`/index.html?${name}`, {viewport})).load();
    await phone.picture();
    fs.writeFileSync(`${args.out}-phone-${name}.png`, await phone.page.screenshot());
  }
} finally {
  await session.close();
}
