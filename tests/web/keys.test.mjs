// Key store, key check, key form, key list and the set-up screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { genSuite, keyRec, until, text } from './gen-page.mjs';
import { json } from '../mocks/fixtures.mjs';
import { EL_KEY, EL_SCOPED_KEY, EL_ERRORS } from '../mocks/elevenlabs.mjs';
import { FAL_KEY } from '../mocks/fal.mjs';
import { OPENAI_KEY, PEXELS_KEY } from '../mocks/keychecks.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const EL = keyRec('k1', 'elevenlabs', EL_KEY, 'Studio');
const FAL = keyRec('k2', 'fal', FAL_KEY, 'fal.ai');
const PEX = keyRec('k3', 'pexels', PEXELS_KEY, 'Stock');

// Every request the page sends to anything but its own server.
function outside(page) {
  const list = [];
  page.on('request', (r) => {
    if (!r.url().startsWith('http://127.0.0.1')) list.push(r.url());
  });
  return list;
}

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('hf-api-keys') || '[]'));
const shown = (page) => page.evaluate(() => ({ setup: !$('setup').hidden, app: !$('app').hidden }));

// Fills the key form inside `scope` and submits it.
async function submitKey(page, p, key, { label = '', scope = '#setup', enter = false } = {}) {
  await page.selectOption(`${scope} .kp`, p);
  await page.fill(`${scope} .kl`, label);
  await page.fill(`${scope} .kk`, key);
  if (enter) await page.press(`${scope} .kk`, 'Enter');
  else await page.click(`${scope} .kgo`);
}
const formMsg = (page, scope = '#setup') =>
  page.evaluate((s) => {
    const m = document.querySelector(s + ' .kform > .msg');
    return { text: m.textContent, cls: m.className };
  }, scope);

test('validateKey: each service answers true, false or null by status alone', async (t) => {
  // The key names the status the mock answers with.
  const byKey = (route) => {
    const h = Object.values(route.request().headers()).join(' ');
    const m = h.match(/status-(\w+)/);
    if (m[1] === 'down') return route.abort('connectionrefused');
    return json(route, Number(m[1]), { detail: 'x' });
  };
  const page = await suite.open(t, {
    keys: [EL],
    mocks: { el: { user: byKey }, checks: { openai: byKey, pexels: byKey, google: byKey } },
  });
  const cases = [
    ['elevenlabs', '200', true], ['elevenlabs', '204', true], ['elevenlabs', '401', false],
    ['elevenlabs', '403', null], ['elevenlabs', '500', null], ['elevenlabs', 'down', null],
    ['openai', '200', true], ['openai', '401', false], ['openai', '403', null], ['openai', '429', null],
    ['pexels', '200', true], ['pexels', '401', false], ['pexels', '403', false], ['pexels', '404', null],
    ['google', '200', true], ['google', '400', false], ['google', '403', false], ['google', '401', null],
    ['google', 'down', null],
  ];
  for (const [p, status, want] of cases) {
    assert.equal(await page.evaluate(([p, k]) => validateKey(p, k), [p, 'key-status-' + status]), want, `${p} ${status}`);
  }
});

test('validateKey: an ElevenLabs 401 for a missing permission is no verdict; every other 401 rejects', async (t) => {
  const cases = [
    ['missing_permissions', EL_ERRORS.missingPermission('user_read'), null],
    ['missing_permissions without a message', [401, { detail: { status: 'missing_permissions' } }], null],
    ['invalid_api_key', EL_ERRORS.badKey, false],
    ['the word only in the message', [401, { detail: { status: 'invalid_api_key', message: 'missing_permissions' } }], false],
    ['detail as text', [401, { detail: 'missing_permissions' }], false],
    ['detail null', [401, { detail: null }], false],
    ['JSON null', { status: 401, raw: 'null' }, false],
    ['not JSON', { status: 401, raw: 'Unauthorized', type: 'text/plain' }, false],
    ['empty', { status: 401, raw: '' }, false],
  ];
  for (const [name, user, want] of cases) {
    const page = await suite.open(t, { mocks: { el: { user } } });
    assert.equal(await page.evaluate((k) => validateKey('elevenlabs', k), EL_SCOPED_KEY), want, name);
  }
});

test('an ElevenLabs key restricted to sound effects is stored unchecked; its credit line fails as usual', async (t) => {
  const page = await suite.open(t, { clock: true });
  await submitKey(page, 'elevenlabs', EL_SCOPED_KEY);
  await until(page, () => document.querySelector('#setup .kform > .msg').textContent !== 'Prüfe Key …');
  assert.deepEqual(await formMsg(page), { text: '✓ ElevenLabs-Key gespeichert.', cls: 'msg ok' });
  assert.deepEqual((await stored(page)).map((r) => [r.p, r.key, r.label]), [['elevenlabs', EL_SCOPED_KEY, 'ElevenLabs']]);
  assert.equal(page.svc.el.users.length, 1);
  await page.clock.runFor(700);
  assert.deepEqual(await shown(page), { setup: false, app: true });
  assert.equal(await until(page, () => $('credits').textContent), 'Guthaben gerade nicht abrufbar.');
  assert.equal(page.svc.el.subscriptions[0].headers['xi-api-key'], EL_SCOPED_KEY);
});

test('validateKey: the request forms, and no request for services without a check', async (t) => {
  const page = await suite.open(t, { keys: [EL] });
  const sent = outside(page);
  const { el, checks } = page.svc;
  const got = await page.evaluate(
    async (keys) => {
      const out = {};
      for (const [p, k] of keys) out[p] = await validateKey(p, k);
      return out;
    },
    [['elevenlabs', EL_KEY], ['openai', OPENAI_KEY], ['pexels', PEXELS_KEY], ['google', 'AIzaSyTest0123456789abcdefghij']],
  );
  assert.deepEqual(got, { elevenlabs: true, openai: true, pexels: true, google: true });
  assert.equal(el.users[0].url, 'https://api.elevenlabs.io/v1/user');
  assert.equal(el.users[0].headers['xi-api-key'], EL_KEY);
  assert.equal(checks.calls.openai[0].url, 'https://api.openai.com/v1/models');
  assert.equal(checks.calls.openai[0].headers.authorization, 'Bearer ' + OPENAI_KEY);
  assert.equal(checks.calls.pexels[0].url, 'https://api.pexels.com/videos/search?query=pelvan&per_page=1');
  assert.equal(checks.calls.pexels[0].headers.authorization, PEXELS_KEY);
  assert.equal(checks.calls.google[0].url, 'https://generativelanguage.googleapis.com/v1beta/models?pageSize=1');
  assert.equal(checks.calls.google[0].headers['x-goog-api-key'], 'AIzaSyTest0123456789abcdefghij');

  const before = sent.length;
  const unchecked = ['fal', 'replicate', 'stability', 'bfl', 'runway', 'luma', 'pixabay', 'unsplash', 'anthropic'];
  const answers = await page.evaluate((ps) => Promise.all(ps.map((p) => validateKey(p, 'some-long-key'))), unchecked);
  assert.deepEqual(answers, unchecked.map(() => null));
  assert.equal(sent.length, before);
});

test('key form on the set-up screen: checks before storing', async (t) => {
  const cases = [
    {
      name: '7 characters are refused without a request',
      p: 'fal', key: ' abcdefg ',
      msg: 'Bitte einen gültigen API-Key einfügen.', cls: 'msg err', stored: [], requests: 0,
    },
    {
      name: '8 characters pass, fal.ai is stored unchecked',
      p: 'fal', key: '  abcdefgh  ',
      msg: '✓ fal.ai-Key gespeichert.', cls: 'msg ok', stored: [['fal', 'abcdefgh', 'fal.ai']], requests: 0,
    },
    {
      name: 'an ElevenLabs key without its prefix is refused without a request',
      p: 'elevenlabs', key: 'a1b2c3d4e5f6a7b8',
      msg: 'Der ElevenLabs-Key beginnt mit „sk_“. Bitte den Key selbst einfügen, nicht die Key-ID.', cls: 'msg err',
      stored: [], requests: 0,
    },
    {
      name: 'an accepted ElevenLabs key with a name',
      p: 'elevenlabs', key: EL_KEY, label: '  Firma  ',
      msg: '✓ ElevenLabs-Key gespeichert und geprüft.', cls: 'msg ok', stored: [['elevenlabs', EL_KEY, 'Firma']], requests: 1,
    },
    {
      name: 'a rejected ElevenLabs key is not stored and stays in the form',
      p: 'elevenlabs', key: 'sk_wrong0123456789',
      msg: 'Dieser Key wird von ElevenLabs abgelehnt. Bitte prüfen.', cls: 'msg err', stored: [], requests: 1, keeps: true,
    },
    {
      name: 'ElevenLabs without a verdict stores the key unconfirmed',
      p: 'elevenlabs', key: 'sk_limited0123456', mocks: { el: { user: [403, { detail: { status: 'missing_permissions' } }] } },
      msg: '✓ ElevenLabs-Key gespeichert.', cls: 'msg ok', stored: [['elevenlabs', 'sk_limited0123456', 'ElevenLabs']], requests: 1,
    },
    {
      name: 'Pexels refusing with 403',
      p: 'pexels', key: 'pexels-wrong-key', msg: 'Dieser Key wird von Pexels abgelehnt. Bitte prüfen.', cls: 'msg err',
      stored: [], requests: 1, keeps: true,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { mocks: { ...c.mocks, checks: { pexels: [403, { error: 'Forbidden' }] } }, clock: true });
      const sent = outside(page);
      await submitKey(page, c.p, c.key, { label: c.label });
      await until(page, () => document.querySelector('#setup .kform > .msg').textContent !== 'Prüfe Key …');
      assert.deepEqual(await formMsg(page), { text: c.msg, cls: c.cls });
      assert.deepEqual((await stored(page)).map((r) => [r.p, r.key, r.label]), c.stored);
      assert.equal(sent.length, c.requests);
      const inputs = await page.evaluate(() => [document.querySelector('#setup .kk').value, document.querySelector('#setup .kl').value]);
      if (c.keeps) assert.deepEqual(inputs, [c.key, c.label ?? '']);
      if (c.stored.length) assert.deepEqual(inputs, ['', '']);
    });
  }
});

test('a fal.ai key on the set-up screen brings the generator 700 ms later', async (t) => {
  const page = await suite.open(t, { clock: true });
  assert.deepEqual(await shown(page), { setup: true, app: false });
  await submitKey(page, 'fal', FAL_KEY, { enter: true });
  assert.deepEqual(await formMsg(page), { text: '✓ fal.ai-Key gespeichert.', cls: 'msg ok' });
  await page.clock.runFor(699);
  assert.deepEqual(await shown(page), { setup: true, app: false });
  await page.clock.runFor(1);
  assert.deepEqual(await shown(page), { setup: false, app: true });
  assert.equal(await page.evaluate(() => $('prov').value), 'fal');
  await page.clock.runFor(80);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
});

test('the set-up screen and the generator never show together', async (t) => {
  // What the user sees of each: its box, not its hidden property.
  const seen = (page) =>
    page.evaluate(() =>
      Object.fromEntries(
        ['setup', 'app'].map((id) => {
          const e = $(id);
          return [id, getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().height > 0];
        }),
      ),
    );
  for (const [keys, want] of [
    [[], { setup: true, app: false }],
    [[EL], { setup: false, app: true }],
  ]) {
    const page = await suite.open(t, { keys });
    assert.deepEqual(await seen(page), want, keys.length ? 'with a key' : 'without a key');
  }
});

test('an accepted OpenAI key is stored but the set-up screen stays', async (t) => {
  const page = await suite.open(t, { clock: true });
  await submitKey(page, 'openai', OPENAI_KEY);
  await until(page, () => document.querySelector('#setup .kform > .msg').className === 'msg ok');
  assert.equal(
    (await formMsg(page)).text,
    '✓ OpenAI-Key gespeichert und geprüft. Für diese App brauchst du noch einen Key von ElevenLabs oder fal.ai.',
  );
  await page.clock.runFor(5000);
  assert.deepEqual(await shown(page), { setup: true, app: false });
  assert.deepEqual((await stored(page)).map((r) => r.p), ['openai']);
});

test('Enter in the name field does not submit', async (t) => {
  const page = await suite.open(t);
  await page.selectOption('#setup .kp', 'fal');
  await page.fill('#setup .kk', FAL_KEY);
  await page.press('#setup .kl', 'Enter');
  assert.deepEqual(await formMsg(page), { text: '', cls: 'msg km' });
  assert.deepEqual(await stored(page), []);
});

test('set-up screen: texts, steps and the provider choice', async (t) => {
  const page = await suite.open(t);
  const s = await page.evaluate(() => {
    const w = document.querySelector('#setup > .setup.setupwrap');
    const sel = w.querySelector('.kbox .kform .kp');
    return {
      icon: w.querySelector('img.icon').getAttribute('src'),
      title: w.querySelector('h2').textContent,
      text: w.querySelector('h2 + p.hint').textContent,
      steps: [...w.querySelectorAll('ol li')].map((li) => li.textContent),
      link: [w.querySelector('ol a').href, w.querySelector('ol a').target, w.querySelector('ol a').rel],
      button: w.querySelector('.kgo').textContent,
      cancel: w.querySelectorAll('.kx').length,
      foot: w.lastElementChild.textContent,
      groups: [...sel.querySelectorAll('optgroup')].map((g) => [g.label, [...g.children].map((o) => o.value)]),
      first: [sel.value, sel.options[0].textContent],
      hint: w.querySelector('.kh').textContent,
      hintLink: w.querySelector('.kh a').href,
      ph: w.querySelector('.kk').placeholder,
    };
  });
  assert.deepEqual(s, {
    icon: '../assets/appicons/pelvan-sfx-512.png',
    title: 'API-Key eingeben',
    text: 'Pelvan SFX erzeugt Soundeffekte per Text. Einmal den Key eingeben, fertig.',
    steps: [
      'Bei elevenlabs.io anmelden (oder bei fal.ai).',
      'Profil › API Keys › „Create API Key“, Zugriff auf Sound Effects erlauben.',
      'Key hier einfügen (beginnt mit sk_), fertig.',
    ],
    link: ['https://elevenlabs.io/', '_blank', 'noopener noreferrer'],
    button: 'Speichern und starten',
    cancel: 0,
    foot: 'Wähle oben die Plattform und füge den Key ein. Er bleibt nur auf diesem Gerät gespeichert und geht direkt an den Dienst, nicht an Hollowfern.',
    groups: [
      ['Für diese App', ['elevenlabs', 'fal']],
      ['Bild & Video', ['openai', 'google', 'replicate', 'stability', 'bfl', 'runway', 'luma']],
      ['Stock (kostenlos)', ['pexels', 'pixabay', 'unsplash']],
      ['Text & KI', ['anthropic']],
    ],
    first: ['elevenlabs', 'ElevenLabs – Soundeffekte, Musik, Stimmen'],
    hint: 'Key holen: elevenlabs.io/app/settings/api-keys · wird in dieser App genutzt',
    hintLink: 'https://elevenlabs.io/app/settings/api-keys',
    ph: 'sk_…',
  });
  await page.selectOption('#setup .kp', 'pexels');
  assert.equal(await page.textContent('#setup .kh'), 'Key holen: www.pexels.com/api/ · wird gespeichert und von anderen Pelvan-Apps genutzt');
  assert.equal(await page.getAttribute('#setup .kk', 'placeholder'), 'Key von pexels.com/api');
});

test('key list: use-list keys first, others dimmed and marked', async (t) => {
  const openai = keyRec('k4', 'openai', OPENAI_KEY, 'Bilder');
  const page = await suite.open(t, { keys: [PEX, FAL, openai, EL] });
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('#keys .keys .krow')].map((r) => [
      r.className, r.querySelector('.pv').textContent, r.querySelector('.nm').textContent,
      r.querySelector('code').textContent, r.querySelector('.del').title, r.querySelector('.del').getAttribute('aria-label'),
    ]),
  );
  assert.deepEqual(rows, [
    ['krow', 'fal.ai', 'fal.ai', 'a1b2…cdef', 'Key entfernen', 'Key entfernen'],
    ['krow', 'ElevenLabs', 'Studio', 'sk_t…cdef', 'Key entfernen', 'Key entfernen'],
    ['krow other', 'Pexels', 'Stock · für andere Apps', 'pexe…0123', 'Key entfernen', 'Key entfernen'],
    ['krow other', 'OpenAI', 'Bilder · für andere Apps', 'sk-p…cdef', 'Key entfernen', 'Key entfernen'],
  ]);
  assert.equal(await page.textContent('#keys .keys > .plus'), '+ Weiteren API-Key hinzufügen');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.krow.other')).opacity), '0.6');
});

test('deleting keys: fal.ai takes over, and without a use-list key the set-up screen returns', async (t) => {
  const page = await suite.open(t, { keys: [EL, FAL, PEX], mocks: { fal: { pricing: 'down' } } });
  await page.click('#more summary');
  await page.click('#keys .krow:has(.pv:text-is("ElevenLabs")) .del');
  assert.deepEqual(await shown(page), { setup: false, app: true });
  assert.equal(await page.evaluate(() => $('prov').value), 'fal');
  assert.equal(await text(page, 'credits'), 'Abrechnung über dein fal.ai-Guthaben.');
  assert.equal(await page.evaluate(() => document.querySelector('#fmt [data-v="mp3"]').disabled), true);
  assert.deepEqual((await stored(page)).map((r) => r.id), ['k2', 'k3']);
  await page.click('#keys .krow:has(.pv:text-is("fal.ai")) .del');
  assert.deepEqual(await shown(page), { setup: true, app: false });
  assert.deepEqual((await stored(page)).map((r) => r.id), ['k3']);
});

test('deleting a row removes its record alone, whatever else the shared list holds', async (t) => {
  // Other apps write records without an id, with an id of their own choosing, or twice.
  const el = { id: 'e', p: 'elevenlabs', key: EL_KEY, label: 'Studio' };
  const pex = { p: 'pexels', key: PEXELS_KEY, label: 'Stock' };
  const oai = { p: 'openai', key: OPENAI_KEY, label: 'Bilder' };
  const cases = [
    { name: 'two records without an id', list: [el, pex, oai], del: 'Pexels', left: [el, oai] },
    {
      name: 'two records sharing an id, between shapes the page cannot read',
      list: ['text', { ...pex, id: 'x' }, 7, { p: 'midjourney', key: 'mj-0123456789' }, { ...oai, id: 'x' }, [], el],
      del: 'OpenAI',
      left: ['text', { ...pex, id: 'x' }, 7, { p: 'midjourney', key: 'mj-0123456789' }, [], el],
    },
    { name: 'the same record twice', list: [pex, el, pex], del: 'Pexels', left: [el, pex] },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { storage: { 'hf-api-keys': JSON.stringify(c.list) }, mocks: { fal: { pricing: 'down' } } });
      await page.click('#more summary');
      const rows = page.locator('#keys .krow .pv');
      const before = await rows.allTextContents();
      await page.locator(`#keys .krow:has(.pv:text-is("${c.del}")) .del`).first().click();
      assert.equal(await page.evaluate(() => localStorage.getItem('hf-api-keys')), JSON.stringify(c.left));
      const after = [...before];
      after.splice(before.indexOf(c.del), 1);
      assert.deepEqual(await rows.allTextContents(), after);
      // Nor does a look-up by a missing id find a record that has none.
      assert.deepEqual(await page.evaluate(() => [KS.get(undefined), KS.get('undefined'), KS.get(null)]), [undefined, undefined, undefined]);
    });
  }
});

test('adding a key from the list redraws it 900 ms after the success message', async (t) => {
  const page = await suite.open(t, { keys: [FAL], clock: true });
  await page.click('#more summary');
  await page.click('#keys .plus');
  assert.equal(await page.locator('#keys .plus').count(), 0);
  assert.equal(await page.textContent('#keys .kgo'), 'Hinzufügen');
  await submitKey(page, 'elevenlabs', EL_KEY, { scope: '#keys' });
  await until(page, () => document.querySelector('#keys .kform > .msg').className === 'msg ok');
  await page.clock.runFor(899);
  assert.equal(await page.locator('#keys .kform').count(), 1);
  await page.clock.runFor(1);
  assert.equal(await page.locator('#keys .kform').count(), 0);
  assert.deepEqual(await page.locator('#keys .krow .pv').allTextContents(), ['fal.ai', 'ElevenLabs']);
  assert.equal(await page.locator('#keys .plus').count(), 1);
  // The generator now counts the ElevenLabs key in the service select.
  assert.deepEqual(await page.evaluate(() => [...$('prov').options].map((o) => o.textContent)), ['ElevenLabs', 'fal.ai · Stable Audio']);

  await page.click('#keys .plus');
  await page.click('#keys .kx');
  assert.equal(await page.locator('#keys .kform').count(), 0);
  assert.equal(await page.locator('#keys .krow').count(), 2);
});

test('key store: the shared item keeps its form and other apps\' records', async (t) => {
  const foreign = { id: 'x1', p: 'midjourney', key: 'mj-0123456789', label: 'MJ', scope: 'images' };
  const page = await suite.open(t, { storage: { 'hf-api-keys': JSON.stringify([foreign, { ...PEX, extra: 1 }]) } });
  const out = await page.evaluate(() => {
    const rec = KS.add('fal', '  key-with-blanks  ', '   ');
    const raw1 = localStorage.getItem('hf-api-keys');
    KS.remove('nope');
    const raw2 = localStorage.getItem('hf-api-keys');
    KS.remove('k3');
    return { rec, raw1, same: raw1 === raw2, raw3: localStorage.getItem('hf-api-keys'), all: KS.all().map((r) => r.p), got: KS.get(rec.id) };
  });
  assert.match(out.rec.id, /^[0-9a-z]{9,13}$/);
  assert.deepEqual(Object.keys(out.rec), ['id', 'p', 'key', 'label']);
  assert.deepEqual([out.rec.p, out.rec.key, out.rec.label], ['fal', 'key-with-blanks', 'fal.ai']);
  assert.equal(
    out.raw1,
    JSON.stringify([foreign, { ...PEX, extra: 1 }, out.rec]),
  );
  assert.ok(out.same, 'removing an unknown id leaves the list');
  assert.equal(out.raw3, JSON.stringify([foreign, out.rec]));
  assert.deepEqual(out.all, ['fal']);
  assert.deepEqual(out.got, out.rec);
});

test('mask and LS', async (t) => {
  const page = await suite.open(t);
  const out = await page.evaluate(() => {
    LS.set('a', 'x');
    const kept = localStorage.getItem('a');
    LS.set('a', '');
    const gone = localStorage.getItem('a');
    LS.set('b', 'y');
    LS.set('b', null);
    return {
      masks: ['', 'short', '0123456789', '0123456789a', 'sk_0123456789abcdef'].map(mask),
      kept, gone, b: localStorage.getItem('b'), missing: LS.get('never'),
    };
  });
  assert.deepEqual(out, {
    masks: ['••••', '••••', '••••', '0123…789a', 'sk_0…cdef'],
    kept: 'x', gone: null, b: null, missing: '',
  });
});
