// Opens the generator page in Chromium against the service mocks, for the layout, key and
// price tests: stored items, browser settings and Playwright's clock per test.
import { startServer, launchBrowser, blockOutside } from './harness.mjs';
import { services } from '../mocks/services.mjs';
import { until as waitUntil } from '../support/wait.mjs';

export const PAGE_PATH = '/pelvan-sfx/index.html';

export function keyRec(id, p, key, label = p) {
  return { id, p, key, label };
}

// Polls fn(arg) in the page until it returns a truthy value; node's own timers, so it also
// works while the page's clock is paused.
export function until(page, fn, arg, what = String(fn)) {
  return waitUntil(() => page.evaluate(fn, arg), what, { tries: 200, every: 25 });
}

export function genSuite() {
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
    // keys: key records stored as "hf-api-keys"; storage: further raw items (a raw
    // "hf-api-keys" replaces keys); mocks: options of services(), or null for every service
    // down; clock: install Playwright's clock; context: further browser context options;
    // init: a function run at the start of every document; prepare(mocks): runs before the
    // page loads (to hold a mock's answers, for instance); more: further mocks with install(context).
    async open(t, { keys = [], storage = {}, mocks = {}, more = [], clock = false, context = {}, init, prepare } = {}) {
      const ctx = await suite.browser.newContext({
        viewport: { width: 1440, height: 900 },
        locale: 'de-DE',
        timezoneId: 'Europe/Berlin',
        ...context,
      });
      t.after(() => ctx.close());
      await blockOutside(ctx);
      const svc = mocks ? services(mocks) : null;
      if (svc) await svc.install(ctx);
      for (const m of more) await m.install(ctx);
      if (prepare) prepare(svc);
      const items = { 'hf-api-keys': JSON.stringify(keys), ...storage };
      await ctx.addInitScript((items) => {
        if (sessionStorage.getItem('items-set')) return;
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
        sessionStorage.setItem('items-set', '1');
      }, items);
      await ctx.addInitScript(() => {
        document.addEventListener('hf-prices', () => (window.__pricesSettled = true));
      });
      if (init) await ctx.addInitScript(init);
      const page = await ctx.newPage();
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(e));
      page.on('dialog', (d) => {
        page.errors.push(new Error('dialog: ' + d.message()));
        d.dismiss();
      });
      const t0 = new Date('2026-12-01T10:00:00Z').getTime();
      if (clock) await page.clock.install({ time: t0 });
      await page.goto(suite.server.origin + PAGE_PATH);
      // From here on the page's time moves only when a test says so.
      if (clock) await page.clock.pauseAt(t0 + 60_000);
      page.svc = svc;
      return page;
    },
  };
  return suite;
}

// The text of the element with that id.
export const text = (page, id) => page.evaluate((id) => document.getElementById(id).textContent, id);

// Waits until the first price load has settled and the cost line has been redrawn with it.
export const pricesSettled = (page) =>
  until(page, () => window.__pricesSettled, undefined, 'hf-prices');
