// What a generate run reports when services answer without a sound, when variants fail out of
// order, and when the service refuses a format id as invalid. Chromium against the mocks; the
// fal.ai runs on a still clock that moves only once the page has set its poll timers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { soundSuite, noteOutcomes } from './sound-page.mjs';
import { keyRec } from './gen-page.mjs';
import { until } from '../support/wait.mjs';
import { watchTimers, pendingTimers } from './timers.mjs';
import { elevenlabsMock, EL_BASE, EL_KEY } from '../mocks/elevenlabs.mjs';
import { falMock, FAL_KEY } from '../mocks/fal.mjs';
import { SOUND, CORS, json } from '../mocks/fixtures.mjs';

const suite = soundSuite();
before(suite.setUp);
after(suite.tearDown);

const EL = [keyRec('k1', 'elevenlabs', EL_KEY, 'Studio')];
const FAL = [keyRec('k2', 'fal', FAL_KEY, 'fal')];
const FAL_NONE = 'fal.ai hat keinen Sound zurückgegeben.';
const EL_NONE = 'ElevenLabs hat keinen Sound zurückgegeben.';
const FAL_POLL_MS = 2500;

// Opens the generator with a description typed. Once the page has loaded, it watches the
// page's timers (on a held clock), notes every sound's outcome in the order they settle, and
// tags each sound request with the number of its call (the k-th call is variant k while every
// variant makes one request).
async function openRun(t, { keys = EL, mocks = [], choices = {}, clock = false } = {}) {
  const storage = Object.fromEntries(Object.entries(choices).map(([k, v]) => ['pelvan-sfx-' + k, v]));
  const page = await suite.open(t, { keys, mocks, storage, clock });
  if (clock) await watchTimers(page);
  await noteOutcomes(page);
  await page.evaluate(() => {
    $('q').value = 'Tür knallt zu';
    const send = window.fetch;
    let calls = 0;
    window.fetch = (url, init) => {
      if (!String(url).includes('/v1/sound-generation')) return send(url, init);
      return send(url, { ...init, headers: { ...init.headers, 'x-variant': String(++calls) } });
    };
  });
  return page;
}

async function run(page) {
  await page.click('#go');
  await page.click('.cmodal .cyes');
}

const busy = (page) => page.evaluate(() => busy);
const ended = (page) => until(async () => !(await busy(page)), 'the end of the run');
const outcome = (page) =>
  page.evaluate(() => ({
    msg: [$('msg').className, $('msg').textContent],
    rows: [...document.querySelectorAll('#res .item')].map((r) => [r.querySelector('.mid b').textContent, r.querySelector('.mid span').textContent]),
  }));

// Moves the still clock through one poll of every job, once all their poll timers wait.
async function pollAll(page, jobs) {
  await until(async () => (await pendingTimers(page, FAL_POLL_MS)) === jobs, `${jobs} poll timers`);
  await page.clock.runFor(FAL_POLL_MS);
}

test('a reply without a sound fails its variant: no row, counted in the final message', async (t) => {
  const EMPTY = { status: 200, raw: '', type: 'audio/wav' };
  // [name, what the first file or sound request gets, service]
  const cases = [
    ['fal.ai file host 404', { status: 404, raw: '<Error><Code>NoSuchKey</Code></Error>', type: 'application/xml' }, 'fal'],
    ['fal.ai file host 500', { status: 500, raw: 'Internal Server Error', type: 'text/plain' }, 'fal'],
    ['fal.ai file empty', EMPTY, 'fal'],
    ['ElevenLabs WAV empty', EMPTY, 'el'],
    ['ElevenLabs MP3 empty', { status: 200, raw: '', type: 'audio/mpeg' }, 'el-mp3'],
  ];
  for (const [name, first, service] of cases) {
    const fal = service === 'fal';
    const mock = fal ? falMock({ polls: 0 }) : elevenlabsMock({ wav: 'riff' });
    if (fal) mock.fileScript.push(first);
    else mock.script.push((route) => route.fulfill({ status: first.status, headers: { ...CORS, 'content-type': first.type }, body: first.raw }));
    const choices = { var: '2', fmt: service === 'el-mp3' ? 'mp3' : 'wav' };
    const page = await openRun(t, { keys: fal ? FAL : EL, mocks: [mock], choices, clock: fal });
    await run(page);
    if (fal) await pollAll(page, 2);
    await ended(page);
    const none = fal ? FAL_NONE : EL_NONE;
    const got = await outcome(page);
    assert.deepEqual(got.msg, ['msg err', `✓ Fertig · 1 Variante(n) nicht geklappt: ${none}`], name);
    assert.equal(got.rows.length, 1, name);
    assert.deepEqual((await page.evaluate(() => window.__settled)).sort(), [none, 'ok'].sort(), name);
    if (fal) assert.equal(mock.files.length, 2, name);
    else assert.equal(mock.sounds.length, 2, `${name}: the empty answer tries no other format`);
  }
});

test('the final message names the failure that came first in time, not the first variant', async (t) => {
  const failure = (text) => (route) => json(route, 500, { detail: text });
  const sound = (route) => route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/wav' }, body: SOUND.wav });
  // [variants, answers in the order given: [variant, answer]], the final message
  const cases = [
    ['2', [[2, failure('Zweite zuerst')], [1, failure('Erste danach')]], ['msg err', 'ElevenLabs meldet: Zweite zuerst']],
    [
      '4',
      [[2, failure('Zweite zuerst')], [1, failure('Erste danach')], [3, sound], [4, sound]],
      ['msg err', '✓ Fertig · 2 Variante(n) nicht geklappt: ElevenLabs meldet: Zweite zuerst'],
    ],
  ];
  for (const [n, answers, msg] of cases) {
    const held = new Map();
    const page = await openRun(t, { choices: { var: n } });
    await page.context().route(`${EL_BASE}/v1/sound-generation**`, (route) => {
      held.set(Number(route.request().headers()['x-variant']), route);
    });
    await run(page);
    for (const [i, [variant, answer]] of answers.entries()) {
      await until(() => held.has(variant), `the request of variant ${variant}`);
      await answer(held.get(variant));
      await until(() => page.evaluate((k) => window.__settled.length === k, i + 1), `variant ${variant} to settle`);
    }
    await ended(page);
    assert.deepEqual((await outcome(page)).msg, msg, `${n} variants`);
    assert.equal(held.size, Number(n));
  }
});

test('WAV: a validation error for wav_48000 falls back to pcm_48000', async (t) => {
  const el = elevenlabsMock({ plan: 'pro', wav: 'invalid' });
  const page = await openRun(t, { mocks: [el], choices: { var: '1' } });
  await run(page);
  await ended(page);
  const got = await outcome(page);
  assert.deepEqual(got.msg, ['msg ok', '✓ Fertig']);
  assert.equal(got.rows.length, 1);
  assert.match(got.rows[0][1], /^\d+,\d s · WAV 48 kHz · ElevenLabs$/);
  assert.deepEqual(
    el.sounds.map((s) => s.format),
    ['wav_48000', 'pcm_48000'],
  );
  assert.equal(await page.evaluate(() => FMT_OK.wav), 'pcm_48000');
});
