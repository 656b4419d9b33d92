// Cost line, rate line, credit line and the fal.ai live price, against the service mocks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { genSuite, keyRec, until, text, pricesSettled } from './gen-page.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';
import { FAL_KEY, FAL_ENDPOINT } from '../mocks/fal.mjs';
import { until as waitUntil } from '../support/wait.mjs';
import { answer } from '../mocks/answer.mjs';
import { json } from '../mocks/fixtures.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const EL = keyRec('k1', 'elevenlabs', EL_KEY, 'Studio');
const FAL = keyRec('k2', 'fal', FAL_KEY, 'fal.ai');

const click = (page, id, v) => page.click(`#${id} button[data-v="${v}"]`);
// Waits until a mock has seen a request.
const seen = (calls) => waitUntil(() => calls.length, 'the page to ask the service', { tries: 200, every: 25 });
const creditsShown = (page) => until(page, () => document.getElementById('credits').textContent, undefined, 'credit line');

test('cost line: the estimate cases at the estimated rate of 0,86', async (t) => {
  const cases = [
    {
      name: 'defaults: ElevenLabs, Creator, Auto, 4 variants',
      keys: [EL],
      clicks: [],
      cost: 'Kosten: ca. 0,15 € (0,18 $) für 4 Varianten · ≈ 800 Credits · bei „Auto“ geschätzt',
      bold: 'ca. 0,15 € (0,18 $)',
    },
    {
      name: 'ElevenLabs, 30 s × 4, with digit grouping',
      keys: [EL],
      clicks: [['len', '30']],
      cost: 'Kosten: ca. 0,91 € (1,06 $) für 4 Varianten · ≈ 4.800 Credits',
      bold: 'ca. 0,91 € (1,06 $)',
    },
    {
      name: 'ElevenLabs, 2 s × 1, three decimals below 0.1',
      keys: [EL],
      clicks: [['len', '2'], ['var', '1']],
      cost: 'Kosten: ca. 0,015 € (0,018 $) für 1 Sound · ≈ 80 Credits',
      bold: 'ca. 0,015 € (0,018 $)',
    },
    {
      name: 'fal.ai without a live price',
      keys: [FAL],
      mocks: { fal: { pricing: 'down' } },
      clicks: [],
      cost: 'Kosten: ca. 0,69 € (0,80 $) für 4 Varianten · bei „Auto“ geschätzt',
      bold: 'ca. 0,69 € (0,80 $)',
    },
    {
      name: 'fal.ai with a live price per "seconds", 10 s × 2',
      keys: [FAL],
      live: true,
      clicks: [['len', '10'], ['var', '2']],
      cost: 'Kosten: ca. 0,34 € (0,40 $) · Livepreis für 2 Varianten',
      bold: 'ca. 0,34 € (0,40 $) · Livepreis',
    },
    {
      name: 'fal.ai with a live price per "request", 10 s × 2',
      keys: [FAL],
      live: true,
      mocks: {
        fal: {
          pricing: [200, { prices: [{ endpoint_id: FAL_ENDPOINT, unit_price: 0.02, unit: 'request', currency: 'USD' }], next_cursor: null, has_more: false }],
        },
      },
      clicks: [['len', '10'], ['var', '2']],
      cost: 'Kosten: ca. 0,034 € (0,040 $) · Livepreis für 2 Varianten',
      bold: 'ca. 0,034 € (0,040 $) · Livepreis',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { keys: c.keys, mocks: { fx: { latest: 'down' }, ...c.mocks } });
      await pricesSettled(page);
      await creditsShown(page);
      if (c.live) await until(page, () => document.getElementById('cost').textContent.includes('Livepreis'));
      for (const [id, v] of c.clicks) await click(page, id, v);
      assert.equal(await text(page, 'cost'), c.cost);
      assert.equal(await page.textContent('#cost b'), c.bold);
      assert.equal(await text(page, 'fx'), 'Kurs geschätzt: 1 $ ≈ 0,86 € · Preisliste vom 17.10.2026');
    });
  }
});

test('money picks its decimals from the unformatted amount', async (t) => {
  const page = await suite.open(t, { keys: [EL] });
  const got = await page.evaluate(() => [0.0999, 0.09951, 0.1, 1.056, 0.0176, 0].map(money));
  assert.deepEqual(got, ['0,100', '0,100', '0,10', '1,06', '0,018', '0,000']);
});

test('rate line: live ECB rate with its German date, redrawing the cost line', async (t) => {
  const page = await suite.open(t, { keys: [EL], mocks: { fx: { rate: 0.95, date: '2026-07-01' } } });
  await pricesSettled(page);
  assert.equal(await text(page, 'fx'), '1 $ = 0,950 € (EZB, 1.7.2026) · Preisliste vom 17.10.2026');
  assert.equal(await page.textContent('#cost b'), 'ca. 0,17 € (0,18 $)');
  assert.deepEqual(new URL(page.svc.fx.calls[0].url).search, '?from=USD&to=EUR');
});

test('rate line falls back to the estimate, and the list date to the built-in one', async (t) => {
  const list = (updated) => [200, { updated, elevenlabs: { sfx_per_minute: 0.12 } }];
  const cases = [
    { name: 'rate with three decimals', fx: { rate: 0.8612 }, fxLine: '1 $ = 0,861 € (EZB, 31.7.2026)' },
    { name: 'rate service down', fx: { latest: 'down' }, fxLine: 'Kurs geschätzt: 1 $ ≈ 0,86 €' },
    { name: 'rate service refuses', fx: { latest: [422, { message: 'bad currency pair' }] }, fxLine: 'Kurs geschätzt: 1 $ ≈ 0,86 €' },
    { name: 'rate answer not JSON', fx: { latest: { raw: '<html>busy</html>', type: 'text/html' } }, fxLine: 'Kurs geschätzt: 1 $ ≈ 0,86 €' },
    { name: 'rate of zero', fx: { rate: 0 }, fxLine: 'Kurs geschätzt: 1 $ ≈ 0,86 €' },
    { name: 'price list with its own date', priceList: list('2026-11-02'), listDate: '2.11.2026' },
    { name: 'price list missing', priceList: [404, { message: 'not found' }], listDate: '17.10.2026' },
    { name: 'price list not JSON', priceList: { raw: '{"updated":', type: 'application/json' }, listDate: '17.10.2026' },
    { name: 'price list null', priceList: { raw: 'null' }, listDate: '17.10.2026' },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { keys: [EL], mocks: { fx: c.fx ?? { latest: 'down' }, priceList: c.priceList } });
      await pricesSettled(page);
      const line = await text(page, 'fx');
      const [rate, date] = line.split(' · Preisliste vom ');
      assert.equal(rate, c.fxLine ?? 'Kurs geschätzt: 1 $ ≈ 0,86 €');
      assert.equal(date, c.listDate ?? '17.10.2026');
      assert.equal(await text(page, 'msg'), '');
      assert.deepEqual(page.errors, []);
    });
  }
});

test('credit line from the subscription answer', async (t) => {
  const sub = (body) => ({ el: { subscription: [200, body] } });
  const cases = [
    {
      name: 'plan "Pro" switches the estimate to the pro rate',
      mocks: sub({ tier: 'Pro', character_count: 1000, character_limit: 10000 }),
      line: 'Dein ElevenLabs-Guthaben: 9.000 von 10.000 Credits übrig · Tarif Pro',
      tier: 'pro',
      bold: 'ca. 0,14 € (0,16 $)',
    },
    {
      name: 'more used than the limit leaves 0',
      mocks: sub({ character_count: 12000, character_limit: 10000 }),
      line: 'Dein ElevenLabs-Guthaben: 0 von 10.000 Credits übrig',
      tier: 'creator',
      bold: 'ca. 0,15 € (0,18 $)',
    },
    {
      name: 'no count leaves the whole limit',
      mocks: sub({ tier: 'starter', character_limit: 100000 }),
      line: 'Dein ElevenLabs-Guthaben: 100.000 von 100.000 Credits übrig · Tarif starter',
      tier: 'starter',
      bold: 'ca. 0,11 € (0,13 $)',
    },
    {
      name: 'an unknown plan keeps its letters and prices at the creator rate',
      mocks: sub({ tier: 'growth_2026', character_count: 0, character_limit: 5000 }),
      line: 'Dein ElevenLabs-Guthaben: 5.000 von 5.000 Credits übrig · Tarif growth_2026',
      tier: 'growth',
      bold: 'ca. 0,15 € (0,18 $)',
    },
    {
      name: 'failure status',
      mocks: { el: { subscription: [500, { detail: 'server error' }] } },
      line: 'Guthaben gerade nicht abrufbar.',
      tier: 'creator',
      bold: 'ca. 0,15 € (0,18 $)',
    },
    {
      name: 'answer not JSON',
      mocks: { el: { subscription: { raw: 'Bad gateway', type: 'text/plain' } } },
      line: 'Guthaben gerade nicht abrufbar.',
      tier: 'creator',
      bold: 'ca. 0,15 € (0,18 $)',
    },
    {
      name: 'no connection',
      mocks: { el: { subscription: 'down' } },
      line: 'Guthaben gerade nicht abrufbar.',
      tier: 'creator',
      bold: 'ca. 0,15 € (0,18 $)',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { keys: [EL], mocks: { fx: { latest: 'down' }, ...c.mocks } });
      await pricesSettled(page);
      assert.equal(await creditsShown(page), c.line);
      assert.equal(await page.evaluate(() => EL_TIER), c.tier);
      assert.equal(await page.textContent('#cost b'), c.bold);
      const calls = page.svc.el.subscriptions;
      assert.equal(calls.length, 1);
      assert.equal(calls[0].headers['xi-api-key'], EL_KEY);
    });
  }
});

test('credit line: an answer without a limit writes nothing and keeps the plan', async (t) => {
  const page = await suite.open(t, { keys: [EL], mocks: { el: { subscription: [200, { tier: 'pro', character_count: 5 }] } } });
  await seen(page.svc.el.subscriptions);
  // A second query, awaited in full, meets the same answer.
  await page.evaluate(() => credits());
  assert.equal(await text(page, 'credits'), '');
  assert.equal(await page.evaluate(() => EL_TIER), 'creator');
});

// Notes every request the page sends and every body it reads; run at the start of the document.
function trackRequests() {
  const send = window.fetch;
  const track = (p) => (window.__requests.push(p), p);
  window.__requests = [];
  window.fetch = (...a) =>
    track(
      send(...a).then((r) => {
        for (const m of ['json', 'text', 'arrayBuffer']) {
          const read = r[m].bind(r);
          r[m] = () => track(read());
        }
        return r;
      }),
    );
}
// Resolves once every request and body read of the page has settled and the page has run what
// follows them.
const requestsSettled = (page) =>
  page.evaluate(async () => {
    for (let n = -1; n !== window.__requests.length; ) {
      n = window.__requests.length;
      await Promise.allSettled(window.__requests);
      await new Promise((go) => setTimeout(go, 0));
    }
  });

test('credit line: an answer for a service or key no longer chosen is dropped', async (t) => {
  const EL2 = keyRec('k5', 'elevenlabs', 'sk_second_0123456789', 'Zweit');
  const changes = [
    {
      name: 'fal.ai chosen meanwhile',
      keys: [EL, FAL],
      change: (page) => page.selectOption('#prov', 'fal'),
      line: 'Abrechnung über dein fal.ai-Guthaben.',
      tier: 'creator',
    },
    {
      name: 'the ElevenLabs key deleted meanwhile',
      keys: [EL, EL2],
      change: async (page) => {
        await page.click('#more summary');
        await page.click('#keys .krow:has(.nm:text-is("Studio")) .del');
      },
      line: 'Dein ElevenLabs-Guthaben: 5.000 von 5.000 Credits übrig · Tarif starter',
      tier: 'starter',
    },
  ];
  // What the first key's held query finally gets.
  const late = [
    ['a new plan', [200, { tier: 'Pro', character_count: 1000, character_limit: 10000 }]],
    ['a failure status', [500, { detail: 'server error' }]],
    ['no connection', 'down'],
  ];
  for (const c of changes) {
    for (const [what, canned] of late) {
      await t.test(`${c.name}, then ${what}`, async (t) => {
        let release;
        const held = new Promise((go) => (release = go));
        const subscription = (route) =>
          route.request().headers()['xi-api-key'] === EL_KEY
            ? held.then(() => answer(route, canned))
            : json(route, 200, { tier: 'starter', character_count: 0, character_limit: 5000 });
        const page = await suite.open(t, {
          keys: c.keys,
          mocks: { el: { subscription }, fal: { pricing: 'down' } },
          init: trackRequests,
        });
        await seen(page.svc.el.subscriptions);
        await c.change(page);
        assert.equal(await until(page, (want) => $('credits').textContent === want, c.line), true);
        const cost = await text(page, 'cost');
        release();
        await requestsSettled(page);
        assert.deepEqual(
          await page.evaluate(() => [$('credits').textContent, EL_TIER, $('cost').textContent]),
          [c.line, c.tier, cost],
        );
      });
    }
  }
});

test('fal.ai: billing line, and the live price asked once per page load', async (t) => {
  const page = await suite.open(t, { keys: [FAL], mocks: {}, prepare: (m) => m.fal.gate.hold() });
  const fal = page.svc.fal;
  assert.equal(await creditsShown(page), 'Abrechnung über dein fal.ai-Guthaben.');
  await waitUntil(() => fal.gate.waiting.length, 'the live price query');
  // While the query is under way, further asks answer null at once.
  const meanwhile = await page.evaluate(async () => [await falLive(FAL_EP, 'x'), credits(), sfxUsd().live]);
  assert.equal(meanwhile[0], null);
  assert.equal(meanwhile[2], false);
  fal.gate.releaseAll();
  await until(page, () => document.getElementById('cost').textContent.includes('Livepreis'));
  await page.evaluate(() => Promise.all([credits(), credits()]));
  await page.selectOption('#prov', 'fal');
  assert.equal(fal.calls.length, 1);
  const url = new URL(fal.calls[0].url);
  assert.equal(url.origin + url.pathname, 'https://api.fal.ai/v1/models/pricing');
  assert.equal(url.search, '?endpoint_id=fal-ai%2Fstable-audio-25%2Ftext-to-audio');
  assert.equal(fal.calls[0].headers['authorization'], 'Key ' + FAL_KEY);
  assert.deepEqual(await page.evaluate(() => PRICE.fal[FAL_EP]), { price: 0.02, unit: 'seconds', live: true, cur: 'USD' });

  await page.reload();
  await until(page, () => document.getElementById('cost').textContent.includes('Livepreis'));
  assert.equal(fal.calls.length, 2, 'a new page load asks again');
});

test('fal.ai: a refused price query is not retried and the fallback stands', async (t) => {
  const cases = [
    { name: 'key refused', pricing: [401, { detail: 'No user found for Key ID and Secret' }] },
    { name: 'no entries', pricing: [200, { prices: [], next_cursor: null, has_more: false }] },
    { name: 'price not a number', pricing: [200, { prices: [{ endpoint_id: FAL_ENDPOINT, unit_price: 'n/a', unit: 'seconds' }] }] },
    { name: 'price null', pricing: [200, { prices: [{ endpoint_id: FAL_ENDPOINT, unit_price: null, unit: 'seconds' }] }] },
    { name: 'not JSON', pricing: { raw: 'oops', type: 'text/plain' } },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { keys: [FAL], mocks: { fx: { latest: 'down' }, fal: { pricing: c.pricing } } });
      await creditsShown(page);
      await seen(page.svc.fal.calls);
      await page.evaluate(() => falLive(FAL_EP, 'other'));
      await page.evaluate(() => credits());
      assert.equal(page.svc.fal.calls.length, 1);
      assert.equal(await page.evaluate(() => PRICE.fal[FAL_EP]), null);
      assert.equal(await page.textContent('#cost b'), 'ca. 0,69 € (0,80 $)');
    });
  }
});

test('a live price entry for another endpoint is used when the sound model has none', async (t) => {
  const pricing = [200, { prices: [{ endpoint_id: 'fal-ai/other', unit_price: '0.5', unit: 'Request' }] }];
  const page = await suite.open(t, { keys: [FAL], mocks: { fal: { pricing } } });
  await until(page, () => document.getElementById('cost').textContent.includes('Livepreis'));
  assert.deepEqual(await page.evaluate(() => PRICE.fal[FAL_EP]), { price: 0.5, unit: 'Request', live: true, cur: 'USD' });
});

test('rate line: the dates the service and the list name, in every time zone', async (t) => {
  const cases = [
    ['America/New_York', '2026-07-31', '31.7.2026', '17.10.2026'],
    ['Pacific/Pago_Pago', '2026-01-01', '1.1.2026', '17.10.2026'],
    ['Pacific/Kiritimati', '2026-12-31', '31.12.2026', '17.10.2026'],
  ];
  for (const [timezoneId, date, fxDate, listDate] of cases) {
    await t.test(timezoneId, async (t) => {
      const page = await suite.open(t, { keys: [EL], context: { timezoneId }, mocks: { fx: { rate: 0.95, date } } });
      await pricesSettled(page);
      assert.equal(await text(page, 'fx'), `1 $ = 0,950 € (EZB, ${fxDate}) · Preisliste vom ${listDate}`);
    });
  }
});

test('fal.ai: a live price that is not above zero counts as no live price', async (t) => {
  for (const unit_price of [-2, '-0.02', 0]) {
    await t.test(String(unit_price), async (t) => {
      const pricing = [200, { prices: [{ endpoint_id: FAL_ENDPOINT, unit_price, unit: 'seconds', currency: 'USD' }] }];
      const page = await suite.open(t, { keys: [FAL], mocks: { fx: { latest: 'down' }, fal: { pricing } } });
      await creditsShown(page);
      await seen(page.svc.fal.calls);
      await page.evaluate(() => falLive(FAL_EP, 'other'));
      assert.equal(await page.evaluate(() => PRICE.fal[FAL_EP]), null);
      assert.equal(await page.textContent('#cost b'), 'ca. 0,69 € (0,80 $)');
    });
  }
});
