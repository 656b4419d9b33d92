// The ElevenLabs client in Chromium against the mock: format chains, conversions, error texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { soundSuite } from './sound-page.mjs';
import { elevenlabsMock, EL_KEY, EL_ERRORS, refusal } from '../mocks/elevenlabs.mjs';
import { SOUND, CORS } from '../mocks/fixtures.mjs';

const suite = soundSuite();
before(suite.setUp);
after(suite.tearDown);

const NET = 'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).';

// Runs eleven() in the page; answers what came back, bytes included, or the error's fields.
function run(page, { want = 'wav', sec = null, text = 'Tür knallt zu', key = EL_KEY } = {}) {
  return page.evaluate(
    async ([key, text, sec, want]) => {
      try {
        const r = await eleven(key, text, sec, want);
        const bytes = [...new Uint8Array(await r.blob.arrayBuffer())];
        return { type: r.blob.type, note: r.note, bytes, ab: r.ab ? r.ab.sampleRate : null, rate: ac().sampleRate };
      } catch (e) {
        return { error: e.message, status: e.status, fmtIssue: e.fmtIssue, name: e.name };
      }
    },
    [key, text, sec, want],
  );
}

const wrapped = (pcm) => {
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(36 + pcm.length, 4);
  head.write('WAVEfmt ', 8, 'latin1');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(48000, 24);
  head.writeUInt32LE(96000, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'latin1');
  head.writeUInt32LE(pcm.length, 40);
  return [...head, ...pcm];
};

test('WAV: a plan refusal of wav_48000 falls to pcm_48000, which the next call tries first', async (t) => {
  const el = elevenlabsMock({ plan: 'pro' });
  const page = await suite.open(t, { mocks: [el] });
  const first = await run(page, { sec: 5 });
  assert.deepEqual(el.sounds.map((c) => c.format), ['wav_48000', 'pcm_48000']);
  assert.deepEqual({ ...first, bytes: undefined }, { type: 'audio/wav', note: 'WAV 48 kHz', bytes: undefined, ab: null, rate: first.rate });
  assert.deepEqual(first.bytes, wrapped(SOUND.pcm), 'the PCM wrapped as 16-bit mono 48 kHz');
  const call = el.sounds[0];
  assert.deepEqual([call.method, call.key, call.contentType], ['POST', EL_KEY, 'application/json']);
  assert.equal(call.body, '{"text":"Tür knallt zu","model_id":"eleven_text_to_sound_v2","prompt_influence":0.3,"duration_seconds":5}');

  el.sounds.length = 0;
  await run(page);
  assert.deepEqual(el.sounds.map((c) => c.format), ['pcm_48000']);
  assert.equal(el.sounds[0].body, '{"text":"Tür knallt zu","model_id":"eleven_text_to_sound_v2","prompt_influence":0.3}', 'Auto sends no length');
  assert.equal(await page.evaluate(() => FMT_OK.wav), 'pcm_48000');

  // pcm_48000 goes first now; when the plan no longer allows it the chain goes on in its order.
  el.sounds.length = 0;
  el.script.push(refusal('pcm_48000', 'Pro'));
  const third = await run(page, { want: 'wav' });
  assert.deepEqual(el.sounds.map((c) => c.format), ['pcm_48000', 'wav_48000', 'mp3_44100_128']);
  assert.equal(third.type, 'audio/wav');
  assert.equal(await page.evaluate(() => FMT_OK.wav), 'mp3_44100_128');
});

test('WAV: a RIFF answer passes byte for byte, anything else is wrapped as 48 kHz PCM', async (t) => {
  const cases = [
    ['a WAV file', SOUND.wav, [...SOUND.wav]],
    ['headerless PCM', SOUND.pcm, wrapped(SOUND.pcm)],
    ['three bytes', Buffer.from([1, 2, 3]), wrapped(Buffer.from([1, 2, 3]))],
    ['"RIF" alone', Buffer.from('RIF'), wrapped(Buffer.from('RIF'))],
  ];
  for (const [name, body, want] of cases) {
    const el = elevenlabsMock({ wav: 'riff' });
    el.script.push((route) => route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/wav' }, body }));
    const page = await suite.open(t, { mocks: [el] });
    const out = await run(page);
    assert.deepEqual(el.sounds.map((c) => c.format), ['wav_48000'], name);
    assert.deepEqual([out.type, out.note], ['audio/wav', 'WAV 48 kHz'], name);
    assert.deepEqual(out.bytes, want, name);
  }
});

test('WAV wanted and only MP3 works: a 24-bit WAV at the context rate, with the decoded buffer', async (t) => {
  // The shared context decides the rate, not the MP3's 44.1 kHz: try contexts at other rates.
  for (const [rate, note] of [
    [48000, 'WAV 48 kHz'],
    [22050, 'WAV 22.1 kHz'],
    [44100, 'WAV 44.1 kHz'],
  ]) {
    const el = elevenlabsMock({ plan: 'creator' });
    const page = await suite.open(t, { mocks: [el] });
    await page.evaluate((sampleRate) => (AC = new AudioContext({ sampleRate })), rate);
    const out = await run(page, { want: 'wav' });
    assert.deepEqual(el.sounds.map((c) => c.format), ['wav_48000', 'pcm_48000', 'mp3_44100_128']);
    const h = Buffer.from(out.bytes.slice(0, 44));
    assert.deepEqual([h.readUInt16LE(22), h.readUInt32LE(24), h.readUInt16LE(34)], [1, rate, 24], `${rate} Hz`);
    assert.equal(h.readUInt32LE(40), out.bytes.length - 44);
    assert.deepEqual([out.type, out.note, out.ab], ['audio/wav', note, rate], `${rate} Hz`);
  }
});

test('MP3: 192 kbit/s where the plan allows it, else 128', async (t) => {
  for (const [plan, formats, note] of [
    ['creator', ['mp3_44100_192'], 'MP3 192 kbit/s'],
    ['starter', ['mp3_44100_192', 'mp3_44100_128'], 'MP3 128 kbit/s'],
  ]) {
    const el = elevenlabsMock({ plan });
    const page = await suite.open(t, { mocks: [el] });
    const out = await run(page, { want: 'mp3', sec: 2 });
    assert.deepEqual(el.sounds.map((c) => c.format), formats, plan);
    assert.deepEqual([out.type, out.note, out.ab], ['audio/mpeg', note, null], plan);
    assert.deepEqual(out.bytes, [...SOUND.mp3], `${plan}: the MP3 unchanged`);
  }
});

test('error replies: messages, status, and which of them try the next format', async (t) => {
  const NO_KEY = 'Der ElevenLabs-Key wurde abgelehnt oder hat keinen Zugriff auf Sound Effects.';
  const CREDIT = 'Nicht genug Guthaben im ElevenLabs-Konto.';
  const text = (status, body, type = 'application/json') => (route) =>
    route.fulfill({ status, headers: { ...CORS, 'content-type': type }, body });
  // name, answers for the MP3 chain, the formats tried, the error
  const cases = [
    ['bad key stops at once', [EL_ERRORS.badKey], 1, { error: NO_KEY, status: 401, fmtIssue: false }],
    ['quota as a 401 is the key message', [EL_ERRORS.quota], 1, { error: NO_KEY, status: 401, fmtIssue: false }],
    ['402 stops at once', [EL_ERRORS.paid], 1, { error: CREDIT, status: 402, fmtIssue: false }],
    ['credit words in another status', [[400, { detail: { message: 'Not enough Credits left' } }]], 1, { error: CREDIT, status: 400, fmtIssue: false }],
    [
      'quota and plan words: credit text, next format',
      [[400, { detail: { message: 'quota of your plan used up' } }], [429, { detail: { status: 'too_many_concurrent_requests' } }]],
      2,
      { error: 'ElevenLabs meldet: too_many_concurrent_requests', status: 429, fmtIssue: false },
    ],
    [
      'every format refused: the last error',
      [refusal('mp3_44100_192', 'Creator'), [400, { detail: { message: 'Subscription expired' } }]],
      2,
      { error: 'ElevenLabs meldet: Subscription expired', status: 400, fmtIssue: true },
    ],
    [
      'validation list as JSON text',
      [EL_ERRORS.validation],
      1,
      { error: 'ElevenLabs meldet: [{"loc":["body","text"],"msg":"field required","type":"value_error.missing"}]', status: 422, fmtIssue: false },
    ],
    ['detail as a string', [[400, { detail: 'Bad request' }]], 1, { error: 'ElevenLabs meldet: Bad request', status: 400, fmtIssue: false }],
    ['no detail: the whole body', [[500, { error: 'boom' }]], 1, { error: 'ElevenLabs meldet: {"error":"boom"}', status: 500, fmtIssue: false }],
    ['body not JSON: the status text', [text(502, '<html>gateway</html>', 'text/html')], 1, { error: 'ElevenLabs meldet: Bad Gateway', status: 502, fmtIssue: false }],
    ['body JSON null: the status text', [text(503, 'null')], 1, { error: 'ElevenLabs meldet: Service Unavailable', status: 503, fmtIssue: false }],
  ];
  const el = elevenlabsMock({ plan: 'creator' });
  const page = await suite.open(t, { mocks: [el] });
  for (const [name, answers, tried, want] of cases) {
    el.sounds.length = 0;
    el.script.splice(0, Infinity, ...answers);
    const out = await run(page, { want: 'mp3' });
    assert.deepEqual(out, { ...want, name: 'Error' }, name);
    assert.equal(el.sounds.length, tried, `${name}: formats tried`);
  }
});

test('an MP3 that cannot be decoded fails the WAV at once, and its format stays remembered', async (t) => {
  const el = elevenlabsMock({ plan: 'creator' });
  el.script.push(refusal('wav_48000', 'Enterprise'), refusal('pcm_48000', 'Pro'), (route) =>
    route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/mpeg' }, body: SOUND.mp3.subarray(0, 40) }),
  );
  const page = await suite.open(t, { mocks: [el] });
  const out = await run(page, { want: 'wav' });
  assert.equal(out.name, 'EncodingError');
  assert.equal(el.sounds.length, 3);
  assert.equal(await page.evaluate(() => FMT_OK.wav), 'mp3_44100_128');
});

test('fmtErr: network failures become the network message, everything else its own text', async (t) => {
  const el = elevenlabsMock();
  el.script.push((route) => route.abort('internetdisconnected'));
  const page = await suite.open(t, { mocks: [el] });
  const out = await page.evaluate(async () => {
    const offline = await eleven('sk_x', 'x', null, 'wav').catch((e) => e);
    return {
      offline: [offline.status, offline.fmtIssue, fmtErr(offline)],
      texts: [
        'Unbekannter Fehler',
        new TypeError('Failed to fetch'),
        new TypeError('NetworkError when attempting to fetch resource.'),
        new TypeError('Load failed'),
        new Error('ElevenLabs meldet: LOAD FAILED twice'),
        new Error(''),
      ].map(fmtErr),
    };
  });
  assert.deepEqual(out.offline, [undefined, undefined, NET], 'the platform error, unchanged');
  assert.deepEqual(out.texts, ['Unbekannter Fehler', NET, NET, NET, NET, 'Error']);
});
