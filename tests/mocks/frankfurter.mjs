// Stand-in for the ECB reference-rate service (frankfurter).
import { json, Gate } from './fixtures.mjs';
import { answer, seen } from './answer.mjs';

export const FX_BASE = 'https://api.frankfurter.dev/v1';

// latest: a canned answer (see answer.mjs); by default the rate of `rate` on `date`.
export function frankfurterMock({ rate = 0.8612, date = '2026-07-31', latest } = {}) {
  const mock = {
    calls: [],
    gate: new Gate(),
    async install(context) {
      await context.route(`${FX_BASE}/**`, (route) =>
        mock.gate.pass(() => {
          mock.calls.push(seen(route));
          if (latest) return answer(route, latest);
          const url = new URL(route.request().url());
          if (url.pathname !== '/v1/latest') return json(route, 404, { message: 'not found' });
          const q = url.searchParams;
          if (q.get('from') !== 'USD' || q.get('to') !== 'EUR') return json(route, 422, { message: 'bad currency pair' });
          return json(route, 200, { amount: 1.0, base: 'USD', date, rates: { EUR: rate } });
        }),
      );
    },
  };
  return mock;
}
