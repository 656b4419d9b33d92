// Stand-in for fal.ai's job queue: submit, status until "COMPLETED", result, and the sound file
// on fal's file host, which is fetched without a key.
import { SOUND, CORS, json, Gate } from './fixtures.mjs';
import { answer, seen } from './answer.mjs';

export const FAL_QUEUE_BASE = 'https://queue.fal.run';
export const FAL_FILES = 'https://v3.fal.media';
export const FAL_KEY = 'a1b2c3d4-e5f6-4711-8000-0123456789ab:0123456789abcdef0123456789abcdef';
export const FAL_APP = 'fal-ai/stable-audio-25';
export const FAL_ENDPOINT = `${FAL_APP}/text-to-audio`;

// polls: status requests a job answers before "COMPLETED" (Infinity: never done);
// audio: 'object', 'string', or 'none' for a result without a file address.
export function falMock({ key = FAL_KEY, polls = 2, audio = 'object', file = SOUND.wav } = {}) {
  let nextId = 0;
  const mock = {
    submits: [],
    statusCalls: [],
    results: [],
    files: [],
    jobs: new Map(),
    running: 0,
    maxRunning: 0,
    gate: new Gate(),
    // One-shot answers for the next submits: [status, body] or a function(route).
    script: [],
    // One-shot answers for the next file downloads: canned answers (see answer.mjs).
    fileScript: [],
    // Replaces the status answer: function(job, route), returning false to answer as usual.
    statusAnswer: null,
    async install(context) {
      await context.route(`${FAL_QUEUE_BASE}/**`, (route) => mock.queue(route));
      await context.route(`${FAL_FILES}/**`, (route) => mock.file(route));
    },
    async queue(route) {
      const req = route.request();
      const path = new URL(req.url()).pathname;
      const auth = req.headers()['authorization'];
      if (req.method() === 'POST' && path === `/${FAL_ENDPOINT}`) return mock.gate.pass(() => mock.submit(route, auth));
      const m = path.match(new RegExp(`^/${FAL_APP}/requests/([^/]+)(/status)?$`));
      const job = m && mock.jobs.get(m[1]);
      if (!job) return json(route, 404, { detail: 'Request not found' });
      if (auth !== `Key ${key}`) return json(route, 401, { detail: 'No user found for Key ID and Secret' });
      if (m[2]) return mock.status(route, job);
      mock.results.push({ id: job.id, headers: req.headers() });
      if (!job.fetched) {
        job.fetched = true;
        mock.running--;
      }
      const url = `${FAL_FILES}/files/${job.id}/sound.wav`;
      const body =
        audio === 'string'
          ? { audio: url }
          : audio === 'none'
            ? { audio: { content_type: 'audio/wav', file_name: 'sound.wav' }, seed: 42 }
            : { audio: { url, content_type: 'audio/wav', file_name: 'sound.wav', file_size: file.length }, seed: 42 };
      return json(route, 200, body);
    },
    async submit(route, auth) {
      const req = route.request();
      const call = { body: req.postData(), auth, contentType: req.headers()['content-type'] };
      mock.submits.push(call);
      const next = mock.script.shift();
      if (typeof next === 'function') return next(route, call);
      if (next) return json(route, next[0], next[1]);
      if (auth !== `Key ${key}`) return json(route, 401, { detail: 'No user found for Key ID and Secret' });
      const id = `80e7${String(++nextId).padStart(4, '0')}-1c2d-4e5f-9a0b-c1d2e3f4a5b6`;
      const job = { id, polls: 0, fetched: false };
      mock.jobs.set(id, job);
      mock.running++;
      mock.maxRunning = Math.max(mock.maxRunning, mock.running);
      const at = `${FAL_QUEUE_BASE}/${FAL_APP}/requests/${id}`;
      return json(route, 200, {
        status: 'IN_QUEUE',
        request_id: id,
        queue_position: 0,
        response_url: at,
        status_url: `${at}/status`,
        cancel_url: `${at}/cancel`,
      });
    },
    async status(route, job) {
      job.polls++;
      mock.statusCalls.push({ id: job.id, headers: route.request().headers() });
      if (mock.statusAnswer && (await mock.statusAnswer(job, route)) !== false) return;
      if (job.polls > polls) return json(route, 200, { status: 'COMPLETED', request_id: job.id });
      if (job.polls === 1) return json(route, 200, { status: 'IN_QUEUE', request_id: job.id, queue_position: 0 });
      return json(route, 200, { status: 'IN_PROGRESS', request_id: job.id, logs: [] });
    },
    async file(route) {
      mock.files.push({ url: route.request().url(), headers: route.request().headers() });
      const next = mock.fileScript.shift();
      if (next) return answer(route, next);
      return route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/wav' }, body: file });
    },
  };
  return mock;
}

// fal.ai's price query. pricing: a canned answer (see answer.mjs); by default the sound model
// costs 0.02 US dollars per second for the known key.
export const FAL_REST = 'https://api.fal.ai';

export function falPricingMock({ key = FAL_KEY, pricing } = {}) {
  const mock = {
    calls: [],
    gate: new Gate(),
    async install(context) {
      await context.route(`${FAL_REST}/v1/models/pricing**`, (route) =>
        mock.gate.pass(() => {
          mock.calls.push(seen(route));
          if (pricing) return answer(route, pricing);
          if (route.request().headers()['authorization'] !== `Key ${key}`) {
            return json(route, 401, { detail: 'No user found for Key ID and Secret' });
          }
          const prices = [{ endpoint_id: FAL_ENDPOINT, unit_price: 0.02, unit: 'seconds', currency: 'USD' }];
          return json(route, 200, { prices, next_cursor: null, has_more: false });
        }),
      );
    },
  };
  return mock;
}
