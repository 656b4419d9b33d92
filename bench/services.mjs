// Local stand-ins for the generator page's outside services, for the memory run. The bench build
// (PELVAN_SERVICE_ORIGIN) moves every service to <origin>/<service host>/…, so nothing leaves
// the machine.
import { createServer } from 'node:http';

export const MOCK_PORT = Number(process.env.PELVAN_BENCH_MOCK_PORT || 47811);
export const MOCK_ORIGIN = `http://127.0.0.1:${MOCK_PORT}`;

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

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
};

function reply(res, status, type, body) {
  res.writeHead(status, { ...CORS, 'content-type': type });
  res.end(body);
}

// Answers ElevenLabs' sound generation (a WAV of the asked length), its subscription query and
// the rate service; everything else gets 404.
export async function startServices() {
  const sounds = new Map();
  const server = createServer((req, res) => {
    if (req.method === 'OPTIONS') return reply(res, 204, 'text/plain', '');
    const url = new URL(req.url, MOCK_ORIGIN);
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      if (url.pathname === '/api.elevenlabs.io/v1/sound-generation') {
        const body = JSON.parse(Buffer.concat(chunks).toString() || '{}');
        const seconds = Number(body.duration_seconds) || 5;
        if (!sounds.has(seconds)) sounds.set(seconds, wavSound(seconds));
        server.generated++;
        return reply(res, 200, 'audio/wav', sounds.get(seconds));
      }
      if (url.pathname === '/api.elevenlabs.io/v1/user/subscription') {
        const account = { tier: 'creator', character_count: 1000, character_limit: 100000 };
        return reply(res, 200, 'application/json', JSON.stringify(account));
      }
      if (url.pathname === '/api.frankfurter.dev/v1/latest') {
        const rates = { amount: 1, base: 'USD', date: '2026-12-11', rates: { EUR: 0.86 } };
        return reply(res, 200, 'application/json', JSON.stringify(rates));
      }
      reply(res, 404, 'application/json', '{"message":"not found"}');
    });
  });
  server.generated = 0;
  await new Promise((ok, no) => {
    server.once('error', no);
    server.listen(MOCK_PORT, '127.0.0.1', ok);
  });
  return { server, close: () => new Promise((ok) => server.close(ok)) };
}
