// The remembered choices of format, length, variants and service, and their wiring.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { genSuite, keyRec, text } from './gen-page.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';
import { FAL_KEY } from '../mocks/fal.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const EL = keyRec('k1', 'elevenlabs', EL_KEY, 'Studio');
const FAL = keyRec('k2', 'fal', FAL_KEY, 'fal.ai');

// Records every "change" of a segment control and every write of a choice.
function watch() {
  window.__changes = [];
  window.__writes = [];
  document.addEventListener('change', (e) => e.target.classList?.contains('seg') && __changes.push([e.target.id, e.detail]), true);
  const set = Storage.prototype.setItem;
  const del = Storage.prototype.removeItem;
  Storage.prototype.setItem = function (k, v) {
    if (k.startsWith('pelvan-sfx-')) __writes.push([k, v]);
    return set.call(this, k, v);
  };
  Storage.prototype.removeItem = function (k) {
    if (k.startsWith('pelvan-sfx-')) __writes.push([k, null]);
    return del.call(this, k);
  };
}

const state = (page) =>
  page.evaluate(() => ({
    fmt: segVal('fmt'), len: segVal('len'), var: segVal('var'), prov: $('prov').value,
    mp3: [document.querySelector('#fmt [data-v="mp3"]').disabled, document.querySelector('#fmt [data-v="mp3"]').title],
    changes: __changes, writes: __writes,
  }));
const item = (page, k) => page.evaluate((k) => localStorage.getItem(k), k);
const choices = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => ['pelvan-sfx-' + k, v]));

test('stored choices come back on load without "change" and without writing', async (t) => {
  const cases = [
    {
      name: 'format, variants and length',
      keys: [EL],
      storage: { fmt: 'mp3', var: '2', len: '10' },
      want: { fmt: 'mp3', len: '10', var: '2', prov: 'elevenlabs', mp3: [false, ''] },
      cost: 'Kosten: ca. 0,15 € (0,18 $) für 2 Varianten · ≈ 800 Credits',
    },
    {
      name: 'fal.ai keeps the stored "mp3" but shows WAV',
      keys: [EL, FAL],
      storage: { fmt: 'mp3', prov: 'fal' },
      want: { fmt: 'wav', len: '0', var: '4', prov: 'fal', mp3: [true, 'Stable Audio liefert nur WAV'] },
      cost: 'Kosten: ca. 0,69 € (0,80 $) für 4 Varianten · bei „Auto“ geschätzt',
    },
    {
      name: 'values no control offers are left alone',
      keys: [EL],
      storage: { fmt: 'ogg', var: '7', len: 'lang', prov: 'openai' },
      want: { fmt: 'wav', len: '0', var: '4', prov: 'elevenlabs', mp3: [false, ''] },
      cost: 'Kosten: ca. 0,15 € (0,18 $) für 4 Varianten · ≈ 800 Credits · bei „Auto“ geschätzt',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const storage = choices(c.storage);
      const page = await suite.open(t, { keys: c.keys, storage, init: watch, mocks: { fx: { latest: 'down' }, fal: { pricing: 'down' } } });
      assert.deepEqual(await state(page), { ...c.want, changes: [], writes: [] });
      assert.equal(await text(page, 'cost'), c.cost);
      for (const [k, v] of Object.entries(storage)) assert.equal(await item(page, k), v);
    });
  }
});

test('clicks store the choice and redraw the cost line', async (t) => {
  const page = await suite.open(t, { keys: [EL], init: watch, mocks: { fx: { latest: 'down' } } });
  await page.click('#fmt [data-v="mp3"]');
  await page.click('#len [data-v="30"]');
  await page.click('#var [data-v="1"]');
  await page.click('#var [data-v="1"]');
  const s = await state(page);
  assert.deepEqual(s.changes, [['fmt', 'mp3'], ['len', '30'], ['var', '1'], ['var', '1']]);
  assert.deepEqual(s.writes, [['pelvan-sfx-fmt', 'mp3'], ['pelvan-sfx-len', '30'], ['pelvan-sfx-var', '1'], ['pelvan-sfx-var', '1']]);
  assert.equal(await text(page, 'cost'), 'Kosten: ca. 0,23 € (0,26 $) für 1 Sound · ≈ 1.200 Credits');
  const pressed = await page.evaluate(() => [...document.querySelectorAll('#len button')].map((b) => b.getAttribute('aria-pressed') + (b.classList.contains('on') ? '+on' : '')));
  assert.deepEqual(pressed, ['false', 'false', 'false', 'false', 'true+on']);
});

test('fal.ai: MP3 is disabled and a click on it does nothing; ElevenLabs enables it again', async (t) => {
  const page = await suite.open(t, { keys: [EL, FAL], storage: choices({ fmt: 'mp3' }), init: watch, mocks: { fal: { pricing: 'down' } } });
  await page.selectOption('#prov', 'fal');
  assert.deepEqual(await state(page), {
    fmt: 'wav', len: '0', var: '4', prov: 'fal', mp3: [true, 'Stable Audio liefert nur WAV'], changes: [], writes: [['pelvan-sfx-prov', 'fal']],
  });
  await page.click('#fmt [data-v="mp3"]', { force: true });
  assert.equal(await page.evaluate(() => segVal('fmt')), 'wav');
  assert.equal(await item(page, 'pelvan-sfx-fmt'), 'mp3');
  await page.selectOption('#prov', 'elevenlabs');
  const s = await state(page);
  assert.deepEqual([s.fmt, s.prov, s.mp3, s.changes], ['wav', 'elevenlabs', [false, ''], []]);
  assert.equal(await item(page, 'pelvan-sfx-prov'), 'elevenlabs');
});

test('choosing a service without a key opens the key section and falls back', async (t) => {
  const page = await suite.open(t, { keys: [EL], storage: choices({ prov: 'elevenlabs' }), init: watch });
  assert.deepEqual(await page.evaluate(() => [...$('prov').options].map((o) => o.textContent)), ['ElevenLabs', 'fal.ai · Stable Audio (kein Key)']);
  await page.selectOption('#prov', 'fal');
  const out = await page.evaluate(() => ({
    open: $('more').open, msg: [$('msg').textContent, $('msg').className], prov: $('prov').value, writes: __writes,
  }));
  assert.deepEqual(out, {
    open: true,
    msg: ['Für fal.ai fehlt noch ein Key. Unten bei API-Keys mit + hinzufügen.', 'msg err'],
    prov: 'elevenlabs',
    writes: [],
  });
  assert.equal(await item(page, 'pelvan-sfx-prov'), 'elevenlabs');
  // A later valid choice clears the message.
  await page.selectOption('#prov', 'elevenlabs');
  assert.deepEqual(await page.evaluate(() => [$('msg').textContent, $('msg').className]), ['', 'msg']);
});
