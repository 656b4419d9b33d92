// The add-on script's page bridge: outside links and window.open go to the default browser,
// /api/ and /.netlify/ requests go to the shell's mk_fetch and come back as web responses.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { AddonBrowser, ADDON, PORTAL, opens } from './addon-page.mjs';

let ab;
before(async () => {
  ab = await AddonBrowser.start();
});
after(() => ab.close());

test('link clicks: outside addresses open in the browser, everything else takes its course', async () => {
  const { page, calls } = await ab.open('/links.html');
  const blobHref = await page.getAttribute('#blob', 'href');
  const cases = [
    // [element clicked, address opened or null, modifiers]
    ['#out', 'https://example.com/page?x=1'],
    ['#blank', 'https://example.com/blank'],
    ['#plain-http', 'http://example.com/plain'],
    ['#nested-deep', 'https://example.com/nested'],
    ['#out', 'https://example.com/page?x=1', ['Control']],
    ['#blank', 'https://example.com/blank', ['Shift']],
    ['#download', null],
    ['#own', null],
    ['#own-abs', null],
    ['#blob', null],
    ['#localhost', null],
    ['#sub-localhost', null],
    ['#mailto', null],
    ['#nohref', null],
    ['#plain', null],
  ];
  assert.match(blobHref, /^blob:/);
  for (const [sel, opened, modifiers] of cases) {
    const seen = (await calls()).length;
    await page.click(sel, { modifiers });
    const now = (await calls()).slice(seen);
    const click = await page.evaluate(() => window.__clicks.at(-1));
    const label = `${sel} ${modifiers ?? ''}`;
    assert.deepEqual(opens(now), opened ? [opened] : [], label);
    // The page's own handlers still see the click; it is cancelled only when taken over.
    assert.equal(click.prevented, opened !== null, label);
  }
  assert.equal(page.url(), `${ab.origin}/links.html`);
});

test('an outside link opens once and the webview stays, also with target _blank', async () => {
  for (const sel of ['#out', '#blank']) {
    const { page, context, calls } = await ab.open('/stay.html');
    await page.click(sel);
    assert.deepEqual(opens(await calls()), [await page.getAttribute(sel, 'href')], sel);
    assert.equal(await page.evaluate(() => window.__here), 'still here', sel);
    assert.equal(page.url(), `${ab.origin}/stay.html`, sel);
    assert.equal(context.pages().length, 1, `${sel}: no second window`);
  }
});

test('window.open: outside addresses give null and open the browser, others go to the saved open', async () => {
  const { page, calls } = await ab.open('/blank.html', { saved: true });
  const cases = [
    // [arguments, what the page gets back, address opened]
    [['https://example.com/w'], null, 'https://example.com/w'],
    [['//example.com/proto-relative', 'name'], null, 'http://example.com/proto-relative'],
    [['other.html', 'win', 'width=200'], 'opened', null],
    [['http://localhost:1/x'], 'opened', null],
    [['blob:http://localhost/1234'], 'opened', null],
    [['http://['], 'opened', null],
    [[], 'opened', null],
  ];
  for (const [args, result, opened] of cases) {
    const label = JSON.stringify(args);
    const seenCalls = (await calls()).length;
    const seenSaved = await page.evaluate(() => window.__saved.length);
    const got = await page.evaluate((a) => window.open(...a), args);
    assert.equal(got, result, label);
    assert.deepEqual(opens((await calls()).slice(seenCalls)), opened ? [opened] : [], label);
    const saved = await page.evaluate((n) => window.__saved.slice(n), seenSaved);
    assert.deepEqual(saved, opened ? [] : [{ fn: 'open', self: true, args }], label);
  }
});

test('local hosts: only "localhost" and names ending in ".localhost" stay in the webview', async () => {
  const { page, calls } = await ab.open('/blank.html', { saved: true });
  const cases = [
    // [address, outside]
    ['https://notlocalhost.example/', true],
    ['https://localhost./', true],
    ['https://localhost.example/', true],
    ['https://xlocalhost/', true],
    ['http://127.0.0.1/', true],
    ['https://a.localhost:8080/', false],
    ['https://a.b.localhost/x', false],
    ['https://localhost/', false],
  ];
  for (const [url, outside] of cases) {
    const seen = (await calls()).length;
    const got = await page.evaluate((u) => window.open(u), url);
    assert.equal(got, outside ? null : 'opened', url);
    assert.deepEqual(opens((await calls()).slice(seen)), outside ? [url] : [], url);
  }
});

// Each case: an expression run in the page, and the mk_fetch arguments it must produce
// (null: not bridged, the saved fetch answers with the same arguments).
const FETCH_CASES = [
  ["fetch('/api/a/b?x=1&y=%20z#frag')", { url: `${PORTAL}/api/a/b?x=1&y=%20z`, method: 'GET', body: null, headers: {} }],
  ["fetch('/.netlify/functions/f')", { url: `${PORTAL}/.netlify/functions/f`, method: 'GET', body: null, headers: {} }],
  ["fetch(location.origin + '/api/abs')", { url: `${PORTAL}/api/abs`, method: 'GET', body: null, headers: {} }],
  ["fetch(new URL('/api/u?q', location.href))", { url: `${PORTAL}/api/u?q`, method: 'GET', body: null, headers: {} }],
  ["fetch('api/relative')", { url: `${PORTAL}/api/relative`, method: 'GET', body: null, headers: {} }],
  ["fetch('/api/x/../../other.html')", null],
  ["fetch('/API/x')", null],
  ["fetch('/apix/y')", null],
  ["fetch('/api')", null],
  ["fetch('/netlify/x')", null],
  ["fetch('https://elsewhere.test/api/x')", null],
  ["fetch('http://127.0.0.1:' + location.port + '/api/x')", null],
  ["fetch('/other.html')", null],
  ["fetch('http://[')", null],
  [
    "fetch('/api/m', {method: 'post', body: '{\"a\":1}', headers: {'Content-Type': 'application/json', 'X-Mixed': 'v'}})",
    { url: `${PORTAL}/api/m`, method: 'POST', body: '{"a":1}', headers: { 'content-type': 'application/json', 'x-mixed': 'v' } },
  ],
  ["fetch('/api/f', {method: 'POST', body: new FormData()})", { url: `${PORTAL}/api/f`, method: 'POST', body: null, headers: {} }],
  ["fetch('/api/b', {method: 'PUT', body: new Blob(['x'])})", { url: `${PORTAL}/api/b`, method: 'PUT', body: null, headers: {} }],
  ["fetch('/api/s', {method: 'POST', body: new URLSearchParams('a=1')})", { url: `${PORTAL}/api/s`, method: 'POST', body: null, headers: {} }],
  ["fetch('/api/u8', {method: 'POST', body: new Uint8Array([1, 2])})", { url: `${PORTAL}/api/u8`, method: 'POST', body: null, headers: {} }],
  [
    "(() => { const h = new Headers(); h.append('X-A', '1'); h.append('x-a', '2'); return fetch('/api/h', {headers: h}); })()",
    { url: `${PORTAL}/api/h`, method: 'GET', body: null, headers: { 'x-a': '1, 2' } },
  ],
  ["fetch('/api/p', {headers: [['Accept', 'text/plain']]})", { url: `${PORTAL}/api/p`, method: 'GET', body: null, headers: { accept: 'text/plain' } }],
  ["fetch('/api/bad', {headers: {'bad name': 'x'}})", { url: `${PORTAL}/api/bad`, method: 'GET', body: null, headers: {} }],
  [
    "fetch(new Request('/api/r?q=1#f', {method: 'PUT', headers: {'X-R': '1'}, body: 'request body'}))",
    { url: `${PORTAL}/api/r?q=1`, method: 'PUT', body: null, headers: {} },
  ],
  [
    "fetch(new Request('/api/r2', {method: 'PUT'}), {method: 'delete', body: 'init body'})",
    { url: `${PORTAL}/api/r2`, method: 'DELETE', body: 'init body', headers: {} },
  ],
  ["fetch(new Request('https://elsewhere.test/api/r3'))", null],
];

test('fetch bridge: which requests reach mk_fetch, and with what', async () => {
  const { page, calls } = await ab.open('/blank.html', { saved: true });
  await page.evaluate(() => {
    window.__reply = { resolve: { status: 200, headers: {}, body: '' } };
  });
  for (const [expr, want] of FETCH_CASES) {
    const seenCalls = (await calls()).length;
    const seenSaved = await page.evaluate(() => window.__saved.length);
    const answer = await page.evaluate(async (e) => {
      const r = await (0, eval)(e);
      return r instanceof Response ? 'response' : r;
    }, expr);
    const sent = (await calls()).slice(seenCalls);
    const saved = await page.evaluate((n) => window.__saved.slice(n), seenSaved);
    if (want) {
      assert.deepEqual(sent, [{ cmd: 'mk_fetch', args: want }], expr);
      assert.deepEqual([answer, saved], ['response', []], expr);
    } else {
      assert.deepEqual(sent, [], expr);
      assert.equal(answer, 'fetched', expr);
      assert.equal(saved.length, 1, expr);
      assert.equal(saved[0].self, true, expr);
    }
  }
});

test('fetch bridge: the saved fetch gets the very same arguments', async () => {
  const { page } = await ab.open('/blank.html', { saved: true });
  const same = await page.evaluate(async () => {
    const input = new Request('https://elsewhere.test/api/x');
    const init = { method: 'HEAD' };
    await window.fetch(input, init);
    await fetch('/other.html', init, 'extra');
    const [a, b] = window.__savedRaw;
    return [a.length === 2 && a[0] === input && a[1] === init, b.length === 3 && b[1] === init];
  });
  assert.deepEqual(same, [true, true]);
});

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// Each case: the shell's answer, and what the page's fetch gives.
const ANSWERS = [
  [
    'text with headers',
    { resolve: { status: 200, headers: { 'content-type': 'text/plain; charset=utf-8', 'x-y': 'z' }, body: b64(Buffer.from('grüß dich')) } },
    { status: 200, statusText: '', url: '', redirected: false, ok: true, type: 'default', text: 'grüß dich', headers: { 'content-type': 'text/plain; charset=utf-8', 'x-y': 'z' } },
  ],
  [
    'not found resolves',
    { resolve: { status: 404, headers: {}, body: b64(Buffer.from('{"error":"nope"}')) } },
    { status: 404, statusText: '', url: '', redirected: false, ok: false, type: 'default', text: '{"error":"nope"}', headers: {} },
  ],
  [
    'empty body',
    { resolve: { status: 200, headers: {}, body: '' } },
    { status: 200, statusText: '', url: '', redirected: false, ok: true, type: 'default', text: '', headers: {} },
  ],
  ['204 rejects', { resolve: { status: 204, headers: {}, body: '' } }, { rejected: 'TypeError' }],
  ['304 rejects', { resolve: { status: 304, headers: {}, body: '' } }, { rejected: 'TypeError' }],
  ['status out of range rejects', { resolve: { status: 600, headers: {}, body: '' } }, { rejected: 'RangeError' }],
  ['bad base64 rejects', { resolve: { status: 200, headers: {}, body: '%%%' } }, { rejected: 'InvalidCharacterError' }],
  ['bad header rejects', { resolve: { status: 200, headers: { 'bad name': 'x' }, body: '' } }, { rejected: 'TypeError' }],
  ['refusal comes as it came', { reject: 'nicht erlaubt' }, { rejected: 'nicht erlaubt' }],
  ['transport failure comes as it came', { reject: 'Couldn\'t connect to server' }, { rejected: 'Couldn\'t connect to server' }],
];

test('fetch bridge: portal answers become web responses or rejections', async () => {
  const { page } = await ab.open('/blank.html');
  for (const [label, reply, want] of ANSWERS) {
    const got = await page.evaluate(async (rep) => {
      window.__reply = rep;
      try {
        const r = await fetch('/api/answer');
        return {
          status: r.status,
          statusText: r.statusText,
          url: r.url,
          redirected: r.redirected,
          ok: r.ok,
          type: r.type,
          text: await r.text(),
          headers: Object.fromEntries(r.headers),
        };
      } catch (e) {
        return { rejected: typeof e === 'string' ? e : e.name };
      }
    }, reply);
    assert.deepEqual(got, want, label);
  }
});

test('fetch bridge: binary bodies arrive byte for byte', async () => {
  const { page } = await ab.open('/blank.html');
  const all = [...Array(256).keys()];
  const got = await page.evaluate(async (body) => {
    window.__reply = { resolve: { status: 200, headers: { 'content-type': 'application/octet-stream' }, body } };
    return [...new Uint8Array(await (await fetch('/api/bin')).arrayBuffer())];
  }, b64(all));
  assert.deepEqual(got, all);
});

test('the shell bridge is looked up when a command is sent, not when the script starts', async () => {
  const { page } = await ab.open('/links.html', { bridge: false });
  // No bridge yet: clicks are still cancelled, fetch falls back to the page's own.
  await page.click('#out');
  assert.deepEqual(await page.evaluate(() => window.__clicks.at(-1)), { id: 'out', prevented: true });
  assert.equal(await page.evaluate(() => window.open('https://example.com/x')), null);
  assert.equal(await page.evaluate(async () => (await fetch('/api/nothing')).status), 404);
  const got = await page.evaluate(async () => {
    const sent = [];
    window.__shellBridge = {
      invoke: (cmd, args) => (sent.push([cmd, args]), Promise.resolve({ status: 201, headers: {}, body: '' })),
    };
    document.getElementById('out').click();
    const status = (await fetch('/api/late')).status;
    return { sent, status };
  });
  assert.deepEqual(got, {
    sent: [
      ['plugin:opener|open_url', { url: 'https://example.com/page?x=1' }],
      ['mk_fetch', { url: `${PORTAL}/api/late`, method: 'GET', body: null, headers: {} }],
    ],
    status: 201,
  });
});

test('a failing open is not reported to the page', async () => {
  const { page } = await ab.open('/links.html', {
    bridge: false,
    before: () => {
      window.__shellBridge = { invoke: () => Promise.reject('nicht erlaubt') };
    },
  });
  await page.click('#out');
  assert.deepEqual(await page.evaluate(() => window.__clicks.at(-1)), { id: 'out', prevented: true });
  assert.equal(await page.evaluate(() => window.open('https://example.com/y')), null);
});

test('a second run of the script in the same document changes nothing', async () => {
  // Injected twice at the document's start, as a shell might, and once more after load.
  const { page, calls } = await ab.open('/links.html', { before: ADDON });
  const same = await page.evaluate((src) => {
    const before = [window.open, window.fetch, document.querySelectorAll('style').length];
    (0, eval)(src);
    const now = [window.open, window.fetch, document.querySelectorAll('style').length];
    return before.every((v, i) => v === now[i]) && window.__pelvanWin === 1;
  }, ADDON);
  assert.equal(same, true);
  assert.equal(await page.evaluate(() => document.querySelectorAll('style').length), 1);
  await page.click('#out');
  assert.deepEqual(opens(await calls()), ['https://example.com/page?x=1']);
  await page.evaluate(() => {
    window.__reply = { resolve: { status: 200, headers: {}, body: '' } };
    return fetch('/api/once');
  });
  assert.deepEqual(
    (await calls()).filter((c) => c.cmd === 'mk_fetch').map((c) => c.args.url),
    [`${PORTAL}/api/once`],
  );
});
