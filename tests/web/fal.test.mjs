// The fal.ai client in Chromium against the queue mock, with Playwright's clock driving time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { soundSuite } from './sound-page.mjs';
import { until } from '../support/wait.mjs';
import { watchTimers, timersMade } from './timers.mjs';
import { falMock, FAL_KEY, FAL_QUEUE_BASE, FAL_ENDPOINT } from '../mocks/fal.mjs';
import { SOUND, CORS, json } from '../mocks/fixtures.mjs';

const suite = soundSuite();
before(suite.setUp);
after(suite.tearDown);

const LATE = 'Das dauert ungewöhnlich lange. Schau später in deinem fal.ai-Konto nach.';

// Opens the page on a still clock, watching its timers so the test moves the clock only once
// the poll timer is set.
async function openFal(t, fal) {
  const page = await suite.open(t, { mocks: [fal], clock: true });
  await watchTimers(page);
  return page;
}

// Starts falGen; its outcome waits in window.__fal.
function startJob(page, { sec = null, text = 'Whoosh', key = FAL_KEY } = {}) {
  return page.evaluate(
    ([key, text, sec]) => {
      window.__fal = falGen(key, text, sec).then(
        async (r) => ({ type: r.blob.type, note: r.note, ab: 'ab' in r, bytes: [...new Uint8Array(await r.blob.arrayBuffer())] }),
        (e) => ({ error: e.message, name: e.name, status: e.status, text: fmtErr(e) }),
      );
    },
    [key, text, sec],
  );
}

async function startFal(t, fal, job) {
  const page = await openFal(t, fal);
  await startJob(page, job);
  return page;
}

const polls = (page) => timersMade(page, 2500);
const outcome = (page) => page.evaluate(() => window.__fal);

// Moves the clock through poll number k: nothing goes out before 2,500 ms, then one status request.
async function poll(page, fal, k) {
  await until(async () => (await polls(page)) === k, `poll timer ${k}`);
  const before = fal.statusCalls.length;
  await page.clock.runFor(2499);
  assert.equal(fal.statusCalls.length, before, `poll ${k}: nothing before 2.5 s`);
  await page.clock.runFor(1);
  await until(() => fal.statusCalls.length === before + 1, `status request ${k}`);
}

test('a job: submit body and headers, a poll every 2.5 s until COMPLETED, result and file', async (t) => {
  for (const [sec, seconds] of [
    [null, 5],
    [2, 2],
    [30, 30],
  ]) {
    const fal = falMock({ polls: 2 });
    const page = await startFal(t, fal, { sec, text: 'Tür knallt zu' });
    await until(() => fal.submits.length === 1, 'the submit');
    const s = fal.submits[0];
    assert.equal(s.body, `{"prompt":"Tür knallt zu","seconds_total":${seconds}}`);
    assert.deepEqual([s.auth, s.contentType], [`Key ${FAL_KEY}`, 'application/json']);
    for (let k = 1; k <= 3; k++) await poll(page, fal, k);
    const out = await outcome(page);
    assert.deepEqual({ ...out, bytes: undefined }, { type: 'audio/wav', note: 'WAV · Stable Audio', ab: false, bytes: undefined });
    assert.deepEqual(out.bytes, [...SOUND.wav]);
    assert.equal(fal.statusCalls.length, 3, 'no poll after COMPLETED');
    for (const h of [...fal.statusCalls, ...fal.results].map((c) => c.headers)) {
      assert.deepEqual([h.authorization, h['content-type']], [`Key ${FAL_KEY}`, 'application/json']);
    }
    assert.equal(fal.files.length, 1);
    assert.equal(fal.files[0].headers.authorization, undefined, 'the file is fetched without the key');
  }
});

test('the 6-minute limit ends the wait, tested only after a reply that is not COMPLETED', async (t) => {
  const fal = falMock({ polls: Infinity });
  const page = await startFal(t, fal);
  await until(() => fal.submits.length === 1, 'the submit');
  // Polls 1 to 144 come at 2.5 s … 360 s: the limit is not passed yet.
  for (let k = 1; k <= 144; k++) await poll(page, fal, k);
  const pending = await page.evaluate(() => Promise.race([window.__fal, Promise.resolve('pending')]));
  assert.equal(pending, 'pending');
  await poll(page, fal, 145);
  assert.deepEqual(await outcome(page), { error: LATE, name: 'Error', status: undefined, text: LATE });
  await page.clock.runFor(10000);
  assert.equal(fal.statusCalls.length, 145, 'nothing more is asked about the job');
  assert.equal(fal.results.length, 0);
});

test('a COMPLETED that comes after the limit still leads to the sound', async (t) => {
  const fal = falMock({ polls: 144 });
  const page = await startFal(t, fal);
  await until(() => fal.submits.length === 1, 'the submit');
  for (let k = 1; k <= 145; k++) await poll(page, fal, k);
  const out = await outcome(page);
  assert.equal(out.note, 'WAV · Stable Audio');
  assert.equal(fal.results.length, 1);
});

test('submit refused: key, credit and other status messages', async (t) => {
  const cases = [
    [401, 'Der fal.ai-Key wurde abgelehnt.'],
    [403, 'Der fal.ai-Key wurde abgelehnt.'],
    [402, 'Nicht genug Guthaben bei fal.ai.'],
    [422, 'fal.ai meldet Fehler 422.'],
    [500, 'fal.ai meldet Fehler 500.'],
  ];
  const fal = falMock();
  const page = await suite.open(t, { mocks: [fal] });
  for (const [status, message] of cases) {
    fal.script.push([status, { detail: 'No user found for Key ID and Secret' }]);
    const out = await page.evaluate(() => falGen('k:s', 'x', null).then(() => 'resolved', (e) => [e.message, e.status]));
    assert.deepEqual(out, [message, undefined], `status ${status}`);
  }
  assert.equal(fal.statusCalls.length, 0);
});

test('results: audio as object or string; without an address, no sound', async (t) => {
  const NONE = 'fal.ai hat keinen Sound zurückgegeben.';
  for (const [audio, want] of [
    ['object', 'WAV · Stable Audio'],
    ['string', 'WAV · Stable Audio'],
    ['none', NONE],
  ]) {
    const fal = falMock({ polls: 0, audio });
    const page = await startFal(t, fal);
    await until(() => fal.submits.length === 1, 'the submit');
    await poll(page, fal, 1);
    const out = await outcome(page);
    assert.equal(out.note ?? out.error, want, audio);
    assert.equal(fal.files.length, audio === 'none' ? 0 : 1, audio);
  }
});

test('bad replies: a status or result that is not JSON, a result without audio, odd files', async (t) => {
  const NONE = 'fal.ai hat keinen Sound zurückgegeben.';
  const cases = [
    ['status not JSON', { status: (job, route) => route.fulfill({ status: 200, headers: CORS, body: 'Gateway Timeout' }) }, { name: 'SyntaxError' }],
    ['result without audio', { result: (route) => json(route, 200, { seed: 42 }) }, { error: 'fal.ai hat keinen Sound zurückgegeben.' }],
    ['result with audio null', { result: (route) => json(route, 200, { audio: null }) }, { error: 'fal.ai hat keinen Sound zurückgegeben.' }],
    ['a file of three bytes', { file: Buffer.from([1, 2, 3]) }, { bytes: [1, 2, 3] }],
    ['the file host answers 404', { fileReply: { status: 404, raw: '<Error><Code>NoSuchKey</Code></Error>', type: 'application/xml' } }, { error: NONE }],
    ['the file host answers 503', { fileReply: { status: 503, raw: 'Service Unavailable', type: 'text/plain' } }, { error: NONE }],
    ['an empty file', { file: Buffer.alloc(0) }, { error: NONE }],
  ];
  for (const [name, { status, result, file, fileReply }, want] of cases) {
    const fal = falMock({ polls: 0, file });
    if (status) fal.statusAnswer = status;
    if (fileReply) fal.fileScript.push(fileReply);
    const page = await startFal(t, fal);
    if (result) await page.context().route(`${FAL_QUEUE_BASE}/**/requests/*`, result);
    await until(() => fal.submits.length === 1, 'the submit');
    await poll(page, fal, 1);
    const out = await outcome(page);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(out[k], v, name);
  }
});

test('no connection at any step gives the network message', async (t) => {
  const NET = 'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).';
  const cut = (route) => route.abort('internetdisconnected');
  for (const step of ['submit', 'status', 'result', 'file']) {
    const fal = falMock({ polls: 0 });
    const page = await openFal(t, fal);
    const ctx = page.context();
    if (step === 'submit') await ctx.route(`${FAL_QUEUE_BASE}/${FAL_ENDPOINT}`, cut);
    if (step === 'status') fal.statusAnswer = (job, route) => cut(route);
    if (step === 'result') await ctx.route(`${FAL_QUEUE_BASE}/**/requests/*`, cut);
    if (step === 'file') await ctx.route('https://v3.fal.media/**', cut);
    await startJob(page);
    if (step !== 'submit') {
      await until(async () => (await polls(page)) === 1, 'the poll timer');
      await page.clock.runFor(2500);
    }
    const out = await outcome(page);
    assert.deepEqual([out.text, out.status], [NET, undefined], step);
  }
});
