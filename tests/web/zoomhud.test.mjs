// The zoom indicator: level table, visibility time, where it is never set up, one copy only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { genSuite, keyRec } from './gen-page.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const EL = keyRec('k1', 'elevenlabs', EL_KEY, 'Studio');

// Makes the window report outer / inner width = r percent, then fires "resize".
const zoomTo = (page, r) =>
  page.evaluate((r) => {
    const inner = innerWidth;
    Object.defineProperty(window, 'outerWidth', { configurable: true, get: () => (inner * r) / 100 });
    dispatchEvent(new Event('resize'));
  }, r);
const hud = (page) =>
  page.evaluate(() => {
    const h = document.getElementById('hf-zoomhud');
    return h && [h.querySelector('span').textContent, h.querySelector('small').textContent, h.classList.contains('on')];
  });
const hudReady = (page) => page.waitForSelector('#hf-zoomhud', { state: 'attached' });

test('zoom indicator: the measured ratio shows as the nearest level', async (t) => {
  const page = await suite.open(t, { keys: [EL], clock: true });
  await hudReady(page);
  const steps = [
    [87.5, ['85 %', 'kleiner', true]],
    [105, ['100 %', 'Standard', true]],
    [112.5, ['110 %', 'größer', true]],
    [95, ['100 %', 'Standard', true]],
    [66, ['67 %', 'kleiner', true]],
    [10, ['25 %', 'kleiner', true]],
    [900, ['500 %', 'größer', true]],
  ];
  for (const [r, want] of steps) {
    await zoomTo(page, r);
    assert.deepEqual(await hud(page), want, `ratio ${r}`);
  }
  // A resize that keeps the level does not show the pill again.
  await page.clock.runFor(1800);
  await zoomTo(page, 480);
  assert.deepEqual(await hud(page), ['500 %', 'größer', false]);
});

test('zoom indicator: visible for 1.8 s after the last change', async (t) => {
  const page = await suite.open(t, { keys: [EL], clock: true });
  await hudReady(page);
  await zoomTo(page, 110);
  await page.clock.runFor(1000);
  await zoomTo(page, 125);
  await page.clock.runFor(1799);
  assert.deepEqual(await hud(page), ['125 %', 'größer', true]);
  await page.clock.runFor(1);
  assert.deepEqual(await hud(page), ['125 %', 'größer', false]);
  const look = await page.evaluate(() => {
    const cs = getComputedStyle(document.getElementById('hf-zoomhud'));
    return [cs.position, cs.zIndex, cs.pointerEvents, cs.top, cs.right, document.getElementById('hf-zoomhud').getAttribute('aria-live')];
  });
  assert.deepEqual(look, ['fixed', '100000', 'none', '14px', '16px', 'polite']);
});

test('zoom indicator: never set up in small windows or without a fine pointer', async (t) => {
  const cases = [
    { name: 'a window of 900 px', context: { viewport: { width: 900, height: 800 } }, fine: true },
    { name: 'a touch device', context: { viewport: { width: 1440, height: 900 }, isMobile: true, hasTouch: true }, fine: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const page = await suite.open(t, { keys: [EL], context: c.context });
      await page.waitForFunction(() => document.readyState === 'complete');
      assert.equal(await page.evaluate(() => matchMedia('(pointer:fine)').matches), c.fine);
      await page.setViewportSize({ width: 1600, height: 900 });
      await zoomTo(page, 125);
      assert.equal(await page.locator('.hf-zoomhud').count(), 0);
    });
  }
});

test('zoom indicator: a second copy of the script adds nothing', async (t) => {
  const page = await suite.open(t, { keys: [EL] });
  await hudReady(page);
  await page.evaluate(
    () =>
      new Promise((ok) => {
        const s = document.createElement('script');
        s.src = '../assets/hf-zoomhud.js?again';
        s.onload = ok;
        document.body.append(s);
      }),
  );
  await zoomTo(page, 150);
  const out = await page.evaluate(() => ({
    huds: document.querySelectorAll('.hf-zoomhud').length,
    styles: [...document.querySelectorAll('style')].filter((s) => s.textContent.includes('.hf-zoomhud')).length,
    text: document.querySelector('#hf-zoomhud span').textContent,
  }));
  assert.deepEqual(out, { huds: 1, styles: 1, text: '150 %' });
});

test('zoom indicator: undoes a zoom set on the root element', async (t) => {
  // The document turns "interactive" just before deferred scripts run.
  const init = () => document.addEventListener('readystatechange', () => (document.documentElement.style.zoom = '2'), { once: true });
  const page = await suite.open(t, { keys: [EL], init });
  await hudReady(page);
  assert.equal(await page.evaluate(() => document.getElementById('hf-zoomhud').style.zoom), '0.5');
});
