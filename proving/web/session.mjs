// A browser of one engine with the site served beside it: what a check or a measure starts first
// and ends last. Pages open on the site with the watcher's parts the caller names, under the page's
// Content-Security-Policy (serve.mjs): a session that saw it violated, in a page or a worker, fails
// as it closes, naming each violation.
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
    this.page = null; // the page opened last
  }

  get base() {
    return this.server.base;
  }

  // Opens the site's `path` (index.html, with a query) in the browser, at devicePixelRatio `ratio`
  // or with a phone's `viewport` (puppeteer's).
  async open(path = '/index.html', {ratio = 1, viewport = null} = {}) {
    this.page = new Page(
      await this.browser.open(`${this.base}${path}`, ratio, viewport),
      this.display,
    );
    return this.page;
  }

  // Each violation of the page's policy seen so far: as the server was told (by the watcher, in
  // any page and worker, and by the browser), and as the page open now has it, in case the telling
  // has not arrived yet.
  async violations() {
    const open = this.page
      ? await this.page.evaluate('window.__watch ? __watch.violations : []').catch(() => [])
      : [];
    return [...new Set([...this.server.violations, ...open])];
  }

  // Forgets the violations seen so far: a check that causes one on purpose, once it has seen it.
  async forgetViolations() {
    this.server.violations.length = 0;
    if (this.page) await this.page.evaluate('window.__watch && (__watch.violations = [], true)');
  }

  async close() {
    process.off('SIGTERM', this.onTerm);
    let violations = [];
    try {
      if (this.browser) violations = await this.violations();
    } finally {
      try {
        if (this.browser) await this.browser.close();
      } finally {
        this.browser = null;
        this.page = null;
        this.server.closeAllConnections();
        this.server.close();
      }
    }
    if (violations.length > 0) {
      throw new Error(
        "the page's Content-Security-Policy was violated:\n  " + violations.join('\n  '),
      );
    }
  }
}
