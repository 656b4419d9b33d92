// Hostile or broken input: markup in stored and served texts, a garbled key item, local
// storage that throws, and every outside service down.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { genSuite, keyRec, until, text, pricesSettled } from './gen-page.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';
import { FAL_KEY } from '../mocks/fal.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const EVIL = '<img src=x onerror="window.__ran=1;alert(1)">';
const FAL = keyRec('k2', 'fal', FAL_KEY, 'fal.ai');
const PEX = keyRec('k3', 'pexels', 'pexels0123456789abcdef0123', 'Stock');
const OTHER_APP = { id: 'x1', p: 'midjourney', key: 'mj-0123456789', label: 'MJ', scope: 'images' };

test('markup from storage and from services shows as text and runs nothing', async (t) => {
  const page = await suite.open(t, {
    keys: [keyRec('k1', 'elevenlabs', EL_KEY, EVIL), keyRec('k3', 'pexels', 'pexels-0123456789', EVIL)],
    mocks: {
      el: { subscription: [200, { tier: '<b>Pro</b>' + EVIL, character_count: 0, character_limit: 10 }] },
      fx: { rate: 0.9, date: EVIL },
      priceList: [200, { updated: EVIL }],
    },
  });
  await pricesSettled(page);
  await until(page, () => document.getElementById('credits').textContent);
  await page.click('#more summary');
  const out = await page.evaluate(() => ({
    names: [...document.querySelectorAll('#keys .nm')].map((n) => n.textContent),
    credits: $('credits').textContent,
    fx: $('fx').textContent,
    elements: document.querySelectorAll('#keys img, #credits *, #fx *').length,
    ran: window.__ran ?? 0,
  }));
  assert.deepEqual(out, {
    names: [EVIL, EVIL + ' · für andere Apps'],
    credits: 'Dein ElevenLabs-Guthaben: 10 von 10 Credits übrig · Tarif <b>Pro</b>' + EVIL,
    fx: `1 $ = 0,900 € (EZB, ${EVIL}) · Preisliste vom ${EVIL}`,
    elements: 0,
    ran: 0,
  });
  assert.deepEqual(page.errors, []);
});

test('a garbled "hf-api-keys" reads as an empty list or loses only its bad records', async (t) => {
  const fal = JSON.stringify(FAL);
  const cases = [
    { name: 'not JSON', raw: '[{"p":"fal",', rows: null },
    { name: 'an object', raw: fal, rows: null },
    { name: 'a number', raw: '5', rows: null },
    { name: 'null', raw: 'null', rows: null },
    { name: 'a text', raw: '"fal"', rows: null },
    // Another app's list: unreadable here, but a save keeps every record in it.
    { name: 'a null element', raw: `[null,${fal},${JSON.stringify(OTHER_APP)},${JSON.stringify(PEX)}]`, rows: null, kept: [FAL, OTHER_APP, PEX] },
    {
      name: 'numbers, texts, unknown and missing providers',
      raw: `[1,"fal",{"p":"midjourney","key":"x"},{"key":"no-provider"},{"p":"toString"},{"p":"__proto__"},{"p":7},[],${fal}]`,
      rows: [['fal.ai', 'fal.ai', 'a1b2…cdef']],
    },
    {
      name: 'a record with a number for key and label',
      raw: '[{"id":1,"p":"elevenlabs","key":12345678901,"label":7}]',
      rows: [['ElevenLabs', '7', '1234…8901']],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { storage: { 'hf-api-keys': c.raw }, mocks: { fal: { pricing: 'down' } } });
      await pricesSettled(page);
      const out = await page.evaluate(() => ({
        setup: !$('setup').hidden,
        app: !$('app').hidden,
        rows: [...document.querySelectorAll('#keys .krow')].map((r) => [...r.children].slice(0, 3).map((x) => x.textContent)),
        cost: $('cost').textContent.startsWith('Kosten: ca. '),
      }));
      assert.deepEqual(out, { setup: !c.rows, app: !!c.rows, rows: c.rows ?? [], cost: true });
      assert.deepEqual(page.errors, []);
      if (c.rows) return;
      // The page still works: a key can be stored over the garbage, and the generator follows.
      await page.selectOption('#setup .kp', 'fal');
      await page.fill('#setup .kk', FAL_KEY);
      await page.click('#setup .kgo');
      await page.waitForSelector('#app:not([hidden])');
      const kept = c.kept ?? [];
      const list = await page.evaluate(() => JSON.parse(localStorage.getItem('hf-api-keys')));
      assert.deepEqual(list.slice(0, -1), kept);
      assert.deepEqual([list.at(-1).p, list.at(-1).key], ['fal', FAL_KEY]);
      assert.equal(await page.locator('#keys .krow').count(), 1 + kept.filter((r) => r.p !== 'midjourney').length);
      // The other app writes its null back; deleting the new key's row then takes that record
      // alone and leaves the list as the other app wrote it.
      const theirs = c.kept ? [null, ...kept] : [];
      await page.evaluate((l) => localStorage.setItem('hf-api-keys', JSON.stringify(l)), [...theirs, list.at(-1)]);
      const ours = kept.filter((r) => r.p === 'elevenlabs' || r.p === 'fal').length;
      await page.click('#more summary');
      await page.locator('#keys .krow').nth(ours).locator('.del').click();
      assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('hf-api-keys'))), theirs);
    });
  }
});

test('local storage that throws: nothing is kept, nothing breaks', async (t) => {
  const cases = [
    {
      name: 'every call throws',
      init: () => {
        for (const m of ['getItem', 'setItem', 'removeItem']) {
          Storage.prototype[m] = () => {
            throw new DOMException('The operation is insecure.', 'SecurityError');
          };
        }
      },
    },
    {
      name: 'the storage itself cannot be reached',
      init: () =>
        Object.defineProperty(window, 'localStorage', {
          get() {
            throw new DOMException('Access is denied for this document.', 'SecurityError');
          },
        }),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { init: c.init, clock: true, mocks: { fx: { latest: 'down' } } });
      assert.equal(await page.evaluate(() => !$('setup').hidden), true);
      await page.selectOption('#setup .kp', 'fal');
      await page.fill('#setup .kk', FAL_KEY);
      await page.click('#setup .kgo');
      assert.equal(await page.textContent('#setup .kform > .msg'), '✓ fal.ai-Key gespeichert.');
      await page.clock.runFor(700);
      const out = await page.evaluate(() => {
        LS.set('pelvan-sfx-fmt', 'mp3');
        return { setup: !$('setup').hidden, all: KS.all(), get: LS.get('pelvan-sfx-fmt'), add: KS.add('fal', 'abcdefgh', '').p };
      });
      assert.deepEqual(out, { setup: true, all: [], get: '', add: 'fal' });
      assert.equal(await text(page, 'fx'), 'Kurs geschätzt: 1 $ ≈ 0,86 € · Preisliste vom 17.10.2026');
      assert.deepEqual(page.errors, []);
    });
  }
});

test('every service down: estimated rate, bundled list date, no message', async (t) => {
  const cases = [
    { name: 'ElevenLabs', keys: [keyRec('k1', 'elevenlabs', EL_KEY)], credits: 'Guthaben gerade nicht abrufbar.', cost: 'ca. 0,15 € (0,18 $)' },
    { name: 'fal.ai', keys: [FAL], credits: 'Abrechnung über dein fal.ai-Guthaben.', cost: 'ca. 0,69 € (0,80 $)' },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { keys: c.keys, mocks: null });
      await pricesSettled(page);
      assert.equal(await until(page, () => $('credits').textContent), c.credits);
      assert.equal(await text(page, 'fx'), 'Kurs geschätzt: 1 $ ≈ 0,86 € · Preisliste vom 17.10.2026');
      assert.equal(await page.textContent('#cost b'), c.cost);
      assert.deepEqual(await page.evaluate(() => [$('msg').textContent, $('msg').className]), ['', 'msg']);
      assert.deepEqual(page.errors, []);
    });
  }
});
