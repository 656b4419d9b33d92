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
