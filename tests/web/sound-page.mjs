// Opens the generator page in Chromium with the service mocks installed and keys stored.
import { startServer, launchBrowser, blockOutside } from './harness.mjs';

export const PAGE_PATH = '/pelvan-sfx/index.html';
const CLOCK_START = Date.parse('2026-07-31T10:00:00Z');

export function keyRecord(p, key, label = p) {
  return { id: 'k' + Math.random().toString(36).slice(2, 8), p, key, label };
}

// One server and one browser per test file; every page gets a fresh context.
export function soundSuite() {
  const suite = {
    server: null,
    browser: null,
    async setUp() {
      suite.server = await startServer();
      suite.browser = await launchBrowser();
    },
    async tearDown() {
      await suite.browser?.close();
      await suite.server?.close();
    },
    // t: the running test (its context closes with it); keys: stored key records;
    // mocks: objects with install(context); clock: install Playwright's clock before the page loads.
    async open(t, { keys = [], mocks = [], clock = false, dpr = 1, viewport = { width: 900, height: 900 } } = {}) {
      const context = await suite.browser.newContext({ acceptDownloads: true, deviceScaleFactor: dpr, viewport });
      t.after(() => context.close());
      await blockOutside(context);
      for (const m of mocks) await m.install(context);
      await context.addInitScript((list) => {
        if (!sessionStorage.getItem('keys-set')) {
          localStorage.setItem('hf-api-keys', JSON.stringify(list));
          sessionStorage.setItem('keys-set', '1');
        }
      }, keys);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e));
      page.errors = errors;
      if (clock) {
        // A still clock: time moves only when the test moves it.
        await page.clock.install({ time: CLOCK_START });
        await page.clock.pauseAt(CLOCK_START + 1000);
      }
      await page.goto(suite.server.origin + PAGE_PATH);
      return page;
    },
  };
  return suite;
}
