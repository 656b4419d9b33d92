// The generator page for the sound tests: the shared page set-up with the sound mocks added,
// downloads allowed, and a still clock where a test drives time itself.
import { genSuite } from './gen-page.mjs';

export function soundSuite() {
  const suite = genSuite();
  const open = suite.open;
  // mocks: sound mocks with install(context); clock: time moves only when the test moves it.
  suite.open = async (t, { mocks = [], clock = false, dpr = 1, viewport = { width: 900, height: 900 }, ...rest } = {}) => {
    const context = { acceptDownloads: true, deviceScaleFactor: dpr, viewport };
    const page = await open(t, { ...rest, more: mocks, clock, context });
    if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    return page;
  };
  return suite;
}

// Notes every sound's outcome in window.__settled, in the order they settle ('ok' or the
// failure's text), so a test can step the mocks along with a generate run.
export const noteOutcomes = (page) =>
  page.evaluate(() => {
    window.__settled = [];
    for (const name of ['eleven', 'falGen']) {
      const make = window[name];
      window[name] = (...a) =>
        make(...a).then(
          (r) => (window.__settled.push('ok'), r),
          (e) => {
            window.__settled.push(fmtErr(e));
            throw e;
          },
        );
    }
  });
