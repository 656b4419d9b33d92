// Shared set-up of the add-on script tests: the script with its placeholders filled in, a fake
// shell bridge that records every invocation, and pages served under a "localhost" origin
// like the program's own (pelvan://localhost), so own-origin links count as local.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, launchBrowser, startServer, blockOutside } from './harness.mjs';

export const PORTAL = 'https://portal.test';
export const SITE = 'https://hollowfern.de';
export const FIXTURES = join(ROOT, 'tests/web/fixtures');

// The build fills in the script's placeholders; here the portal is the tests' own and the
// program's identity is read where the project names it.
const PROJECT = readFileSync(join(ROOT, 'CMakeLists.txt'), 'utf8');
function projectValue(pattern) {
  const found = pattern.exec(PROJECT);
  if (!found) throw new Error(`CMakeLists.txt does not match ${pattern}`);
  return found[1];
}
const FILLED = {
  PELVAN_PORTAL_HOST: new URL(PORTAL).host,
  PROJECT_VERSION: projectValue(/^project\(\S+ VERSION (\S+)/m),
  PELVAN_BACKGROUND: projectValue(/^set\(PELVAN_BACKGROUND "([^"]*)"\)/m),
};

export const ADDON = readFileSync(join(ROOT, 'src/app/addon_script.js'), 'utf8').replace(
  /@([A-Z_]+)@/g,
  (_, name) => {
    if (!(name in FILLED)) throw new Error(`the add-on script's @${name}@ has no value in its tests`);
    return FILLED[name];
  },
);

// Runs before the add-on script, as the shell's bridge does. The test answers mk_fetch by
// setting window.__reply to {resolve: PortalResponse} or {reject: value}.
function fakeBridge() {
  const calls = [];
  Object.defineProperty(window, '__calls', { value: calls });
  Object.defineProperty(window, '__shellBridge', {
    value: Object.freeze({
      invoke(cmd, args) {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        if (cmd !== 'mk_fetch') return Promise.resolve(null);
        const r = window.__reply || { reject: 'no reply set' };
        return 'reject' in r ? Promise.reject(r.reject) : Promise.resolve(r.resolve);
      },
    }),
  });
}

// Runs before the add-on script: the page's own open and fetch become recorders, so the tests
// see exactly what the add-on script hands on to the functions it saved.
function recordSaved() {
  const saved = [];
  const raw = [];
  Object.defineProperty(window, '__saved', { value: saved });
  Object.defineProperty(window, '__savedRaw', { value: raw });
  window.open = function (...args) {
    saved.push({ fn: 'open', self: this === window, args });
    return 'opened';
  };
  window.fetch = function (...args) {
    saved.push({ fn: 'fetch', self: this === window || this === undefined, args: args.map(String) });
    raw.push(args);
    return Promise.resolve('fetched');
  };
}

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// /gen?h=…&b=… answers a page with that head and body markup; /img/… any image name.
function generated(req, res) {
  const url = new URL(req.url, 'http://x');
  if (url.pathname.startsWith('/img/')) {
    res.writeHead(200, { 'content-type': 'image/png' }).end(PNG);
    return true;
  }
  if (url.pathname !== '/gen') return false;
  const head = url.searchParams.get('h') ?? '';
  const body = url.searchParams.get('b') ?? '';
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  res.end(`<!doctype html><html lang="de"><head><meta charset="utf-8"><title>gen</title>${head}</head><body>${body}</body></html>`);
  return true;
}

export const gen = (body, head = '') =>
  `/gen?h=${encodeURIComponent(head)}&b=${encodeURIComponent(body)}`;

export class AddonBrowser {
  static async start({ root = FIXTURES, extra = generated } = {}) {
    const b = new AddonBrowser();
    b.server = await startServer({ root, extra });
    b.origin = `http://localhost:${b.server.port}`;
    b.browser = await launchBrowser();
    return b;
  }

  // A fresh context and page on `path`. Options: bridge (install the fake bridge), saved
  // (record the saved open/fetch), clock (drive timers from the test), before (extra init
  // script run before the add-on script), addon (inject the add-on script at all).
  async open(path, { bridge = true, saved = false, clock = false, before, addon = true } = {}) {
    const context = await this.browser.newContext();
    await blockOutside(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    if (clock) {
      // Timers fire only when the test moves the clock on.
      // Paused a minute ahead of the start: on a loaded machine more than a second can pass
      // between the two calls, and a pause in the past fails.
      const start = new Date('2026-01-01T00:00:00Z').getTime();
      await page.clock.install({ time: start });
      await page.clock.pauseAt(start + 60_000);
    }
    if (bridge) await page.addInitScript(fakeBridge);
    if (saved) await page.addInitScript(recordSaved);
    if (before) await page.addInitScript(before);
    if (addon) await page.addInitScript(ADDON);
    await page.goto(this.origin + path);
    return { page, context, errors, calls: () => page.evaluate(() => window.__calls.slice()) };
  }

  async close() {
    await this.browser.close();
    await this.server.close();
  }
}

export const opens = (calls) =>
  calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args.url);
