// A browser of one engine with the site served beside it: what a check or a measure starts first
// and ends last. Pages open on the site with the watcher's parts the caller names.
import {launch} from './engines.mjs';
import {Page} from './page.mjs';
import {serveSite} from './serve.mjs';
import {watcher} from './watch.mjs';

export class Session {
  // Options: engine, site, parts (the watcher's), pinnedMs, extraPages, display (real X keys on
  // that display).
  static async start({engine, site, parts, pinnedMs, extraPages = {}, display = null}) {
    const server = await serveSite(site, watcher(parts, pinnedMs), extraPages);
    const session = new Session(engine, server, display);
    try {
      session.browser = await launch(engine);
    } catch (error) {
      server.close();
      throw error;
    }
    // Ended from outside (a time limit), the browser goes too.
    session.onTerm = () => session.close().finally(() => process.exit(1));
    process.once('SIGTERM', session.onTerm);
    return session;
  }

  constructor(engine, server, display) {
    this.engine = engine;
    this.server = server;
    this.display = display;
    this.browser = null;
  }

  get base() {
    return this.server.base;
  }

  // Opens the site's `path` (index.html, with a query) in the browser, at devicePixelRatio `ratio`
  // or with a phone's `viewport` (puppeteer's).
  async open(path = '/index.html', {ratio = 1, viewport = null} = {}) {
    return new Page(await this.browser.open(`${this.base}${path}`, ratio, viewport), this.display);
  }

  async close() {
    process.off('SIGTERM', this.onTerm);
    try {
      if (this.browser) await this.browser.close();
    } finally {
      this.browser = null;
      this.server.closeAllConnections();
      this.server.close();
    }
  }
}
