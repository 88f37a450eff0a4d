// The three browser engines behind one small interface, for the page's checks and figures:
// Chromium (CDP) and Firefox (WebDriver BiDi) through puppeteer-core, WebKitGTK's MiniBrowser
// through WebKitWebDriver (W3C WebDriver over HTTP) with the `webdriver` client. All three are
// Debian's own browsers; nothing is downloaded.
//
// A page offers: evaluate(expression), screenshot() (PNG of the whole viewport, in device
// pixels), key(name) (a key pressed and released inside the browser), click(x, y), console()
// (what the engine itself reports of the page's console, where it offers that) and close();
// through puppeteer also its own page (puppeteer).
import {spawn} from 'node:child_process';
import net from 'node:net';
import puppeteer from 'puppeteer-core';

import {kDesktop} from './devices.mjs';
import {waitFor} from './wait.mjs';

const kWebKitBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export const ENGINES = {
  // Headless Chromium on SwiftShader, the software renderer a browser without a GPU falls back
  // to, and through ANGLE on Mesa's OpenGL, as a browser with a GPU draws.
  chromium: {
    driver: 'puppeteer',
    browser: 'chrome',
    executable: '/usr/bin/chromium',
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  },
  'chromium-angle': {
    driver: 'puppeteer',
    browser: 'chrome',
    executable: '/usr/bin/chromium',
    headless: true,
    args: ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist'],
  },
  // Headed, on the caller's X display: for real keys, and Firefox has no WebGL headless here.
  // Headed Chromium draws through ANGLE on Mesa: on SwiftShader its compositor falls so far
  // behind the page's frames that fullscreen changes reach the page seconds late.
  'chromium-headed': {
    driver: 'puppeteer',
    browser: 'chrome',
    executable: '/usr/bin/chromium',
    headless: false,
    args: ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist'],
  },
  firefox: {
    driver: 'puppeteer',
    browser: 'firefox',
    executable: '/usr/lib/firefox-esr/firefox-esr',
    headless: false,
    args: [],
  },
  webkit: {driver: 'webdriver', headless: false},
};

// Chromium's flags for a quiet, private browser: no sandbox as root, sRGB, no network of its own.
const kChromiumArgs = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--disable-extensions',
  '--mute-audio',
  '--force-color-profile=srgb',
  '--window-position=0,0',
  '--window-size=1280,1024',
];

export async function launch(name) {
  const engine = ENGINES[name];
  if (!engine) throw new Error(`no engine called ${name}; there are ${Object.keys(ENGINES)}`);
  return await (engine.driver === 'puppeteer'
    ? PuppeteerBrowser.launch(engine)
    : WebKitBrowser.launch());
}

class PuppeteerBrowser {
  static async launch(engine) {
    const chrome = engine.browser === 'chrome';
    const browser = await puppeteer.launch({
      browser: engine.browser,
      executablePath: engine.executable,
      headless: engine.headless,
      args: [...(chrome ? kChromiumArgs : ['--width=1280', '--height=1024']), ...engine.args],
      defaultViewport: null,
      protocolTimeout: 60000,
    });
    return new PuppeteerBrowser(browser, engine.headless);
  }

  constructor(browser, headless) {
    this.browser = browser;
    this.headless = headless;
  }

  // Opens the URL in the browser's first tab, at the given devicePixelRatio, or with puppeteer's
  // viewport where one is given (a phone's: size, ratio, touch).
  async open(url, pixelRatio = 1, viewport = null) {
    const page = (await this.browser.pages())[0] || (await this.browser.newPage());
    const said = [];
    page.on('console', (message) => said.push(`console.${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => said.push(`exception: ${error.message || error}`));
    // The window's own size, unless another pixel ratio is asked for, which only emulation gives.
    if (viewport) {
      await page.setViewport(viewport);
    } else if (pixelRatio !== 1 || this.headless) {
      await page.setViewport({...kDesktop, deviceScaleFactor: pixelRatio});
    }
    await page.goto(url, {waitUntil: 'load'});
    return {
      evaluate: (expression) => page.evaluate(expression),
      screenshot: async () => Buffer.from(await page.screenshot({type: 'png'})),
      key: (name) => page.keyboard.press(name),
      click: async (x, y) => {
        await page.mouse.move(x, y);
        await page.mouse.click(x, y);
      },
      console: () => said,
      close: () => {},
      puppeteer: page, // for what only puppeteer offers: touch, rotation, the DevTools protocol
    };
  }

  pid() {
    return this.browser.process()?.pid;
  }

  async close() {
    await this.browser.close();
  }
}

// WebDriver's codes for the keys the checks press.
const kWebDriverKeys = {Escape: '\uE00C', F2: '\uE032', F11: '\uE03B', ArrowUp: '\uE013'};

class WebKitBrowser {
  // GTK draws at a whole-number scale from GDK_SCALE: the devicePixelRatio of its web views.
  static async launch(pixelRatio = 1) {
    const port = await freePort();
    // The client would start a driver of its own only for the browsers it knows; WebKitGTK's is
    // started here, in a process group of its own with the browser it starts, which close() ends
    // as a whole.
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: 'ignore',
      detached: true,
      env: {...process.env, GDK_SCALE: String(pixelRatio)},
    });
    const self = new WebKitBrowser(driver, pixelRatio);
    try {
      await waitForStatus(`http://127.0.0.1:${port}/status`);
      // The client's logger takes its level when first loaded, and would say what it does.
      process.env.WDIO_LOG_LEVEL ??= 'warn';
      const {default: WebDriver} = await import('webdriver');
      self.client = await WebDriver.newSession({
        hostname: '127.0.0.1',
        port,
        path: '/',
        connectionRetryTimeout: 60000,
        capabilities: {
          'webkitgtk:browserOptions': {binary: kWebKitBrowser, args: ['--automation']},
        },
      });
      await self.client.setWindowRect(0, 0, 1280, 1024);
    } catch (error) {
      await self.close();
      throw error;
    }
    return self;
  }

  constructor(driver, pixelRatio) {
    this.driver = driver;
    this.pixelRatio = pixelRatio;
    this.client = null;
  }

  // Another pixel ratio takes another browser: this one is closed and one started in its place.
  async open(url, pixelRatio = 1) {
    if (pixelRatio !== this.pixelRatio) {
      await this.close();
      Object.assign(this, await WebKitBrowser.launch(pixelRatio));
    }
    const client = this.client;
    await client.navigateTo(url);
    return {
      evaluate: (expression) => client.executeScript(`return (${expression});`, []),
      screenshot: async () => Buffer.from(await client.takeScreenshot(), 'base64'),
      key: (name) => {
        const value = kWebDriverKeys[name] || name;
        return client.performActions([
          {
            type: 'key',
            id: 'keyboard',
            actions: [
              {type: 'keyDown', value},
              {type: 'keyUp', value},
            ],
          },
        ]);
      },
      click: (x, y) =>
        client.performActions([
          {
            type: 'pointer',
            id: 'mouse',
            actions: [
              {type: 'pointerMove', x: Math.round(x), y: Math.round(y)},
              {type: 'pointerDown', button: 0},
              {type: 'pointerUp', button: 0},
            ],
          },
        ]),
      // WebKitWebDriver reports nothing of the page's console.
      console: () => [],
      close: () => {},
    };
  }

  pid() {
    return undefined;
  }

  async close() {
    if (this.client) {
      // The browser may have gone already; the group is ended below either way.
      await this.client.deleteSession().catch(() => {});
      this.client = null;
    }
    const group = -this.driver.pid;
    for (const signal of ['SIGTERM', 'SIGTERM', 'SIGKILL']) {
      try {
        process.kill(group, signal);
      } catch {
        return; // the group has gone
      }
      // Five seconds for the group to go before the next, harder signal.
      await waitFor(() => !groupAlive(group), `the end of process group ${group}`, 5000).catch(
        () => {},
      );
    }
  }
}

// Waits until a freshly started driver answers on its status URL.
function waitForStatus(url) {
  const answers = () =>
    fetch(url).then(
      () => true,
      () => false,
    );
  return waitFor(answers, `an answer from ${url}`, 30000);
}

function groupAlive(group) {
  try {
    process.kill(group, 0);
    return true;
  } catch {
    return false;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}
