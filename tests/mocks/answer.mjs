// Per-test answers for the service mocks.
// A canned answer is 'down' (no connection), [status, body] (JSON), { status, raw, type }
// (any body), or a function(route) that answers itself.
import { CORS, json } from './fixtures.mjs';

export function answer(route, canned) {
  if (canned === 'down') return route.abort('connectionrefused');
  if (typeof canned === 'function') return canned(route);
  if (Array.isArray(canned)) return json(route, canned[0], canned[1]);
  return route.fulfill({
    status: canned.status ?? 200,
    headers: { ...CORS, 'content-type': canned.type ?? 'application/json' },
    body: canned.raw ?? '',
  });
}

// What a mock saw of one request.
export function seen(route) {
  const req = route.request();
  return { url: req.url(), method: req.method(), headers: req.headers() };
}
