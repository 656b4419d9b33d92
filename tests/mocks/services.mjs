// Every outside service of the generator page at once, with per-test options:
// el, fal, fx, checks: options of the single mocks; priceList: a canned answer for the bundled
// price list (served from dist/ when not given).
import { elevenlabsAccountMock } from './elevenlabs.mjs';
import { falPricingMock } from './fal.mjs';
import { frankfurterMock } from './frankfurter.mjs';
import { keyCheckMock } from './keychecks.mjs';
import { answer } from './answer.mjs';

export function services({ el, fal, fx, checks, priceList } = {}) {
  const all = {
    el: elevenlabsAccountMock(el),
    fal: falPricingMock(fal),
    fx: frankfurterMock(fx),
    checks: keyCheckMock(checks),
    priceLists: 0,
    async install(context) {
      for (const m of [all.el, all.fal, all.fx, all.checks]) await m.install(context);
      await context.route('**/assets/pelvan-prices.json', (route) => {
        all.priceLists++;
        return priceList ? answer(route, priceList) : route.fallback();
      });
    },
  };
  return all;
}
