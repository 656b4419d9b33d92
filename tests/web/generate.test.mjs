// The generate run in Chromium, end to end against the service mocks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { soundSuite, noteOutcomes } from './sound-page.mjs';
import { keyRec } from './gen-page.mjs';
import { until } from '../support/wait.mjs';
import { watchTimers, pendingTimers } from './timers.mjs';
import { elevenlabsMock, EL_KEY, EL_ERRORS, refusal } from '../mocks/elevenlabs.mjs';
import { falMock, FAL_KEY } from '../mocks/fal.mjs';
import { SOUND, CORS } from '../mocks/fixtures.mjs';

const suite = soundSuite();
before(suite.setUp);
after(suite.tearDown);

const FAL_POLL_MS = 2500;
const NET = 'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).';
const NO_KEY = 'Der ElevenLabs-Key wurde abgelehnt oder hat keinen Zugriff auf Sound Effects.';
const EL = [keyRec('k1', 'elevenlabs', EL_KEY, 'Studio')];
const FAL = [keyRec('k2', 'fal', FAL_KEY, 'fal')];

// Opens the generator with a description typed and every text of the status line on record.
async function openRun(t, { keys = EL, q = 'Tür knallt zu', mocks = [], choices = {}, clock = false } = {}) {
  const storage = Object.fromEntries(Object.entries(choices).map(([k, v]) => ['pelvan-sfx-' + k, v]));
  const page = await suite.open(t, { keys, mocks, storage, clock });
  if (clock) await watchTimers(page);
  await page.evaluate((q) => {
    $('q').value = q;
    window.__said = [];
    const msg = $('msg');
    new MutationObserver(() => window.__said.push([msg.className, msg.textContent, !!msg.querySelector('.hf-busy')])).observe(msg, {
      childList: true,
      characterData: true,
      subtree: true,
      attributes: true,
    });
  }, q);
  await noteOutcomes(page);
  return page;
}

const status = (page) => page.evaluate(() => [$('msg').className, $('msg').textContent]);
const said = (page) => page.evaluate(() => window.__said.map(([, text]) => text));
const state = (page) =>
  page.evaluate(() => ({ busy, disabled: $('go').disabled, rows: [...document.querySelectorAll('#res .item .mid b')].map((b) => b.textContent) }));

// Starts a run with a click on the button and answers the dialog's texts.
async function startRun(page) {
  await page.click('#go');
  const box = page.locator('.cmodal .cbox');
  await box.waitFor();
  return { what: await box.locator('.cwhat').textContent(), extra: await box.locator('.cextra').textContent() };
}

const confirm = (page) => page.click('.cmodal .cyes');
const ended = (page) => until(async () => !(await page.evaluate(() => busy)), 'the end of the run');

test('a blank description asks for one, in the field, without a dialog', async (t) => {
  const el = elevenlabsMock();
  const page = await openRun(t, { q: '  \t ', mocks: [el] });
  await page.click('#go');
  assert.deepEqual(await status(page), ['msg err', 'Bitte kurz eintippen, welchen Sound du suchst.']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
  assert.equal(await page.locator('.cmodal').count(), 0);
  assert.equal(el.sounds.length, 0);
});

test('no key for the generator: the key section opens with a message', async (t) => {
  const page = await openRun(t, { keys: [keyRec('k3', 'openai', 'sk-proj-0123456789')] });
  await page.evaluate(() => generate());
  assert.deepEqual(await status(page), ['msg err', 'Bitte zuerst unten einen API-Key hinzufügen.']);
  assert.equal(await page.evaluate(() => $('more').open), true);
  assert.equal(await page.locator('.cmodal').count(), 0);
});

test('the dialog names the run; cancelling it changes nothing', async (t) => {
  const el = elevenlabsMock();
  const cases = [
    [{}, '„Tür knallt zu“ · 4 Varianten · Länge automatisch · WAV', 'Bei ElevenLabs werden dafür ca. 800 Credits abgezogen.'],
    [{ var: '1', len: '10', fmt: 'mp3' }, '„Tür knallt zu“ · 1 Sound · 10 s · MP3', 'Bei ElevenLabs werden dafür ca. 400 Credits abgezogen.'],
    [{ var: '4', len: '30' }, '„Tür knallt zu“ · 4 Varianten · 30 s · WAV', 'Bei ElevenLabs werden dafür ca. 4.800 Credits abgezogen.'],
  ];
  const cancels = [
    ['Abbrechen', (page) => page.click('.cmodal .cno')],
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['a click beside the box', (page) => page.mouse.click(5, 5)],
  ];
  for (const [i, [choices, what, extra]] of cases.entries()) {
    const page = await openRun(t, { mocks: [el], choices });
    await page.evaluate(() => say($('msg'), 'vorher', 'ok'));
    assert.deepEqual(await startRun(page), { what, extra });
    const [how, cancel] = cancels[i];
    await cancel(page);
    await page.locator('.cmodal').waitFor({ state: 'detached' });
    assert.deepEqual(await status(page), ['msg ok', 'vorher'], how);
    assert.deepEqual(await state(page), { busy: false, disabled: false, rows: [] }, how);
  }
  assert.equal(el.sounds.length, 0);
});

test('one variant: "Sound wird erzeugt …", a row without variant number, "✓ Fertig"; Enter meanwhile does nothing', async (t) => {
  const el = elevenlabsMock({ wav: 'riff' });
  el.gate.hold();
  const page = await openRun(t, { mocks: [el], choices: { var: '1', len: '5' } });
  await startRun(page);
  await confirm(page);
  await until(() => el.gate.waiting.length === 1, 'the request');
  assert.deepEqual(await page.evaluate(() => window.__said.at(-1)), ['msg', 'Sound wird erzeugt …', true]);
  assert.deepEqual(await state(page), { busy: true, disabled: true, rows: [] });

  await page.press('#q', 'Enter');
  await page.click('#go', { force: true });
  assert.equal(await page.locator('.cmodal').count(), 0, 'no second run');

  el.gate.releaseAll();
  await ended(page);
  assert.deepEqual(await status(page), ['msg ok', '✓ Fertig']);
  assert.deepEqual(await state(page), { busy: false, disabled: false, rows: ['Tür knallt zu'] });
  assert.equal(el.sounds.length, 1);
  assert.match(el.sounds[0].body, /"duration_seconds":5}$/);
  await until(() => page.svc.el.subscriptions.length === 2, 'the credit line asked again after the run');
});

// Starts a four-variant ElevenLabs run whose requests the mock holds, once two of them wait.
async function heldRun(t, el) {
  el.gate.hold();
  const page = await openRun(t, { mocks: [el] });
  await startRun(page);
  await confirm(page);
  await until(() => el.gate.waiting.length === 2, 'two requests');
  return page;
}

test('four ElevenLabs variants: two requests at a time, progress counts 0 to 4', async (t) => {
  const el = elevenlabsMock({ wav: 'riff' });
  const page = await heldRun(t, el);
  for (let k = 1; k <= 4; k++) {
    el.gate.release(1);
    await until(async () => (await said(page)).includes(`Varianten werden erzeugt … ${k} von 4 fertig`), `${k} of 4`);
    if (k <= 2) await until(() => el.gate.waiting.length === 2, 'the freed worker to go on');
  }
  await ended(page);
  const texts = await said(page);
  const progress = [0, 1, 2, 3, 4].map((k) => texts.indexOf(`Varianten werden erzeugt … ${k} von 4 fertig`));
  assert.ok(progress.every((at, i) => at >= 0 && (i === 0 || at > progress[i - 1])), texts.join(' | '));
  assert.deepEqual(await status(page), ['msg ok', '✓ Fertig']);
  assert.equal(el.gate.maxInFlight, 2);
  assert.equal(el.sounds.length, 4);
  const { rows } = await state(page);
  assert.deepEqual([...rows].sort(), [1, 2, 3, 4].map((i) => `Tür knallt zu · Variante ${i}`));
});

test('four fal.ai variants: four jobs at once', async (t) => {
  const fal = falMock({ polls: 1 });
  fal.gate.hold();
  const page = await openRun(t, { keys: FAL, mocks: [fal], clock: true });
  const dialog = await startRun(page);
  assert.deepEqual(dialog, { what: '„Tür knallt zu“ · 4 Varianten · Länge automatisch · WAV', extra: 'Wird von deinem fal.ai-Guthaben abgebucht.' });
  assert.equal(page.svc.fal.calls.length, 1, 'the live price was asked once');
  await confirm(page);
  await until(() => fal.gate.waiting.length === 4, 'four submits');
  fal.gate.releaseAll();
  await until(() => fal.maxRunning === 4, 'four jobs');
  // Each job is polled twice (one IN_QUEUE, then COMPLETED); the clock moves only once all four
  // jobs wait on their poll timer.
  for (const round of [1, 2]) {
    await until(async () => (await pendingTimers(page, FAL_POLL_MS)) === 4, `four poll timers, round ${round}`);
    await page.clock.runFor(FAL_POLL_MS);
    await until(() => fal.statusCalls.length === 4 * round, `four polls, round ${round}`);
  }
  await ended(page);
  assert.deepEqual(await status(page), ['msg ok', '✓ Fertig']);
  assert.equal((await state(page)).rows.length, 4);
  assert.ok(fal.submits.every((s) => s.body === '{"prompt":"Tür knallt zu","seconds_total":5}'));
});

// Moves the still clock on in poll steps until the run has ended, each step only once a poll
// timer of the page is waiting.
async function driveFal(page) {
  const running = () => page.evaluate(() => busy);
  for (let step = 0; step < 200; step++) {
    await until(async () => !(await running()) || (await pendingTimers(page, FAL_POLL_MS)) > 0, 'a poll timer or the end of the run');
    if (!(await running())) return;
    await page.clock.runFor(FAL_POLL_MS);
  }
  throw new Error('the run did not end within 200 polls');
}

test('stop rules: a rejected key or missing credit on variant 1 stops 3 and 4 while 2 finishes', async (t) => {
  // name, the answer to variant 1, requests made in all, the failure's text
  const cases = [
    ['401', EL_ERRORS.badKey, 2, NO_KEY],
    ['402', EL_ERRORS.paid, 2, 'Nicht genug Guthaben im ElevenLabs-Konto.'],
    ['quota as 401', EL_ERRORS.quota, 2, NO_KEY],
    ['credit words in a 429', [429, { detail: { message: 'Not enough credits' } }], 2, 'Nicht genug Guthaben im ElevenLabs-Konto.'],
    ['another error', [500, { detail: 'Internal error' }], 4, 'ElevenLabs meldet: Internal error'],
    ['not JSON', (route) => route.fulfill({ status: 503, headers: CORS, body: 'busy' }), 4, 'ElevenLabs meldet: Service Unavailable'],
  ];
  const variants = (requests) => (requests === 2 ? [2] : [4, 3, 2]).map((i) => `Tür knallt zu · Variante ${i}`);
  for (const [name, first, requests, text] of cases) {
    const el = elevenlabsMock({ wav: 'riff' });
    const page = await heldRun(t, el);
    el.script.push(first);
    el.gate.release(1);
    await until(() => page.evaluate(() => window.__settled.length === 1), 'variant 1 to fail');
    el.gate.releaseAll();
    await ended(page);
    assert.equal(el.sounds.length, requests, name);
    assert.deepEqual(await status(page), ['msg err', `✓ Fertig · 1 Variante(n) nicht geklappt: ${text}`], name);
    assert.deepEqual([...(await state(page)).rows].sort().reverse(), variants(requests), name);
  }
});

test('fal.ai failures: the first failure in time is named, the others go on', async (t) => {
  for (const [code, text] of [
    [403, 'Der fal.ai-Key wurde abgelehnt.'],
    [402, 'Nicht genug Guthaben bei fal.ai.'],
    [500, 'fal.ai meldet Fehler 500.'],
  ]) {
    const fal = falMock({ polls: 0 });
    fal.script.push([code, {}]);
    const page = await openRun(t, { keys: FAL, mocks: [fal], clock: true });
    await startRun(page);
    await confirm(page);
    await until(() => fal.submits.length === 4, 'four submits');
    await driveFal(page);
    await ended(page);
    assert.deepEqual(await status(page), ['msg err', `✓ Fertig · 1 Variante(n) nicht geklappt: ${text}`], `status ${code}`);
    assert.equal((await state(page)).rows.length, 3);
  }
});

test('all variants without a connection: the network message', async (t) => {
  const page = await openRun(t);
  await startRun(page);
  await confirm(page);
  await ended(page);
  assert.deepEqual(await status(page), ['msg err', NET]);
  assert.deepEqual(await page.evaluate(() => window.__settled), [NET, NET, NET, NET], 'a network failure stops nothing');
  assert.deepEqual(await state(page), { busy: false, disabled: false, rows: [] });
});

test('Enter in the description starts a run, but not while an input method composes', async (t) => {
  const page = await openRun(t);
  const composing = await page.evaluate(() => {
    const ev = new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true });
    $('q').dispatchEvent(ev);
    return ev.defaultPrevented;
  });
  assert.equal(composing, false);
  assert.equal(await page.locator('.cmodal').count(), 0);
  await page.press('#q', 'Enter');
  await page.locator('.cmodal').waitFor();
  await page.click('.cmodal .cno');
});

test('while the dialog is open, a further Enter or click opens no second one: one confirmation, one run', async (t) => {
  const el = elevenlabsMock({ wav: 'riff' });
  const page = await openRun(t, { mocks: [el], choices: { var: '1' } });
  const dialogs = () => page.locator('.cmodal').count();
  const tryAgain = async () => {
    await page.press('#q', 'Enter');
    await page.evaluate(() => $('go').click());
  };
  await page.press('#q', 'Enter');
  await page.locator('.cmodal').waitFor();
  await tryAgain();
  assert.equal(await dialogs(), 1, 'one dialog');
  // Once it is answered, the next start asks again.
  await page.keyboard.press('Escape');
  assert.equal(await dialogs(), 0);
  await page.press('#q', 'Enter');
  await tryAgain();
  assert.equal(await dialogs(), 1, 'one dialog after a cancelled one');
  await confirm(page);
  await ended(page);
  assert.equal(await dialogs(), 0);
  assert.equal(el.sounds.length, 1, 'one run');
  assert.deepEqual(await state(page), { busy: false, disabled: false, rows: ['Tür knallt zu'] });
});

test('bad answers end in a message for their variant, never in a stuck button', async (t) => {
  const mp3 = (route) => route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/mpeg' }, body: SOUND.mp3.subarray(0, 300) });
  const threeBytes = (route) => route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/wav' }, body: Buffer.from([1, 2, 3]) });
  const cases = [
    ['truncated MP3 for a WAV', EL, { plan: 'creator' }, (m) => m.script.push(refusal('wav_48000', 'Enterprise'), refusal('pcm_48000', 'Pro'), mp3), /^Unable to decode audio data$/, 0],
    ['a WAV body of three bytes', EL, { wav: 'riff' }, (m) => m.script.push(threeBytes), /^✓ Fertig$/, 1],
    ['a result without audio', FAL, { polls: 0, audio: 'none' }, () => {}, /^fal\.ai hat keinen Sound zurückgegeben\.$/, 0],
    ['a status reply that is not JSON', FAL, { polls: 0 }, (m) => (m.statusAnswer = (job, route) => route.fulfill({ status: 502, headers: CORS, body: '<html>' })), /JSON/, 0],
  ];
  for (const [name, keys, options, prepare, message, rows] of cases) {
    const mock = keys === EL ? elevenlabsMock(options) : falMock(options);
    prepare(mock);
    const page = await openRun(t, { keys, mocks: [mock], choices: { var: '1' }, clock: keys === FAL });
    await startRun(page);
    await confirm(page);
    if (keys === FAL) await driveFal(page);
    await ended(page);
    const [cls, text] = await status(page);
    assert.match(text, message, name);
    assert.equal(cls, rows ? 'msg ok' : 'msg err', name);
    assert.deepEqual(await state(page), { busy: false, disabled: false, rows: rows ? ['Tür knallt zu'] : [] }, name);
  }
});
