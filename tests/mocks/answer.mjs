// Per-test answers for the service mocks.
// A spec is 'down' (no connection), [status, body] (JSON), { status, raw, type } (any body),
// or a function(route) that answers itself.
import { CORS, json } from './fixtures.mjs';

export function answer(route, spec) {
  if (spec === 'down') return route.abort('connectionrefused');
  if (typeof spec === 'function') return spec(route);
  if (Array.isArray(spec)) return json(route, spec[0], spec[1]);
  return route.fulfill({
    status: spec.status ?? 200,
    headers: { ...CORS, 'content-type': spec.type ?? 'application/json' },
    body: spec.raw ?? '',
  });
}

// What a mock saw of one request.
export function seen(route) {
  const req = route.request();
  return { url: req.url(), method: req.method(), headers: req.headers() };
}
