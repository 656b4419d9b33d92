// Stand-ins for the key checks at OpenAI, Pexels and Google's Generative Language API.
// Each knows one good key and answers others the way the service does.
import { json } from './fixtures.mjs';
import { answer, seen } from './answer.mjs';

export const OPENAI_BASE = 'https://api.openai.com';
export const PEXELS_BASE = 'https://api.pexels.com';
export const GOOGLE_BASE = 'https://generativelanguage.googleapis.com';
export const OPENAI_KEY = 'sk-proj-test0123456789abcdef';
export const PEXELS_KEY = 'pexels0123456789abcdef0123';
export const GOOGLE_KEY = 'AIzaSyTest0123456789abcdefghij';

const SERVICES = {
  openai: {
    url: `${OPENAI_BASE}/v1/models`,
    good: (h) => h['authorization'] === `Bearer ${OPENAI_KEY}`,
    ok: { object: 'list', data: [{ id: 'gpt-image-1', object: 'model' }] },
    bad: [401, { error: { message: 'Incorrect API key provided: sk-…', type: 'invalid_request_error', code: 'invalid_api_key' } }],
  },
  pexels: {
    url: `${PEXELS_BASE}/videos/search**`,
    good: (h) => h['authorization'] === PEXELS_KEY,
    ok: { page: 1, per_page: 1, total_results: 1, videos: [] },
    bad: [401, { error: 'Unauthorized' }],
  },
  google: {
    url: `${GOOGLE_BASE}/v1beta/models**`,
    good: (h) => h['x-goog-api-key'] === GOOGLE_KEY,
    ok: { models: [{ name: 'models/gemini-2.5-flash' }], nextPageToken: 'x' },
    bad: [400, { error: { code: 400, message: 'API key not valid. Please pass a valid API key.', status: 'INVALID_ARGUMENT' } }],
  },
};

// openai, pexels, google: canned answers that replace the service's own judgement.
export function keyCheckMock(canned = {}) {
  const mock = {
    calls: { openai: [], pexels: [], google: [] },
    async install(context) {
      for (const [name, s] of Object.entries(SERVICES)) {
        await context.route(s.url, (route) => {
          mock.calls[name].push(seen(route));
          if (canned[name]) return answer(route, canned[name]);
          if (s.good(route.request().headers())) return json(route, 200, s.ok);
          return json(route, ...s.bad);
        });
      }
    },
  };
  return mock;
}
