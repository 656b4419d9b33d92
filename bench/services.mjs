// Local stand-ins for the generator page's outside services, for the memory run: the tests' mocks
// (tests/mocks/serve.mjs) with one change, ElevenLabs' sound generation answering a WAV of the
// asked length. The bench build (PELVAN_SERVICE_ORIGIN) moves every service to
// <origin>/<service host>/…, so nothing leaves the machine.
import { serveMocks } from '../tests/mocks/serve.mjs';
import { services } from '../tests/mocks/services.mjs';
import { EL_BASE } from '../tests/mocks/elevenlabs.mjs';
import { CORS } from '../tests/mocks/fixtures.mjs';

// bench/run.sh sets it from scripts/ports.sh and builds the bench tree against it.
const MOCK_PORT = Number(process.env.PELVAN_BENCH_MOCK_PORT);
// The key the bench's page stores (bench/page-scripts.mjs).
const BENCH_KEY = 'sk_bench';
// An account with room for every sound of the runs.
const SUBSCRIPTION = [200, { tier: 'creator', character_count: 1000, character_limit: 100000 }];
const RATES = [200, { amount: 1, base: 'USD', date: '2026-12-11', rates: { EUR: 0.86 } }];

// A WAV file (RIFF, 16-bit mono) of `seconds` at `rate`: a gliding tone under some noise.
export function wavSound(seconds, rate = 48000) {
  const frames = Math.round(seconds * rate);
  const out = Buffer.alloc(44 + frames * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + frames * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(frames * 2, 40);
  let phase = 0;
  let seed = 1;
  for (let i = 0; i < frames; i++) {
    phase += (2 * Math.PI * (200 + (600 * i) / frames)) / rate;
    seed = (seed * 1103515245 + 12345) >>> 0;
    const s = 0.5 * Math.sin(phase) + 0.1 * (seed / 2 ** 32 - 0.5);
    out.writeInt16LE(Math.round(s * 32767), 44 + i * 2);
  }
  return out;
}

// Sound generation in any format as a WAV of the asked length, counted in `generated`.
function lengthSounds() {
  const sounds = new Map();
  const mock = {
    generated: 0,
    async install(context) {
      await context.route(`${EL_BASE}/v1/sound-generation**`, (route) => {
        const seconds = Number(route.request().postDataJSON()?.duration_seconds) || 5;
        if (!sounds.has(seconds)) sounds.set(seconds, wavSound(seconds));
        mock.generated++;
        return route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/wav' }, body: sounds.get(seconds) });
      });
    },
  };
  return mock;
}

export async function startServices() {
  if (!MOCK_PORT) throw new Error('PELVAN_BENCH_MOCK_PORT is not set; run the bench through bench/run.sh');
  const sounds = lengthSounds();
  const accounts = services({ el: { key: BENCH_KEY, subscription: SUBSCRIPTION }, fx: { latest: RATES } });
  const served = await serveMocks(MOCK_PORT, [accounts, sounds]);
  return { sounds, close: served.close };
}
