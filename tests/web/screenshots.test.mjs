// Screenshots of the generator, the set-up screen and a result list for a look by eye, written
// outside the tree (PELVAN_SHOTS, or the system's temporary folder), plus what can be checked
// without eyes: every image loaded, nothing wider than the window, the window centred.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { genSuite, keyRec, until, pricesSettled } from './gen-page.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';
import { FAL_KEY } from '../mocks/fal.mjs';
import { PEXELS_KEY } from '../mocks/keychecks.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const dir = process.env.PELVAN_SHOTS || join(tmpdir(), 'pelvan-shots');
mkdirSync(dir, { recursive: true });

const sound = (page) =>
  page.evaluate(() => ({
    images: [...document.images].filter((i) => !(i.complete && i.naturalWidth > 0)).map((i) => i.getAttribute('src')),
    overflow: document.documentElement.scrollWidth > innerWidth,
    centred: (() => {
      const r = document.querySelector('.win').getBoundingClientRect();
      return Math.abs(r.left - (innerWidth - r.right)) <= 1;
    })(),
  }));

test('screenshot: generator', async (t) => {
  const keys = [keyRec('k1', 'elevenlabs', EL_KEY, 'Studio'), keyRec('k2', 'fal', FAL_KEY, 'Agentur'), keyRec('k3', 'pexels', PEXELS_KEY, 'Stock')];
  const page = await suite.open(t, { keys, storage: { 'pelvan-sfx-len': '5', 'pelvan-sfx-var': '2' } });
  await pricesSettled(page);
  await until(page, () => $('credits').textContent);
  await page.click('#more summary');
  await page.fill('#q', 'Tür knallt zu');
  await page.mouse.move(0, 0);
  assert.deepEqual(await sound(page), { images: [], overflow: false, centred: true });
  await page.screenshot({ path: join(dir, 'generator.png') });
});

test('screenshot: set-up screen', async (t) => {
  const page = await suite.open(t);
  await pricesSettled(page);
  await page.waitForFunction(() => document.querySelector('#setup img.icon').complete);
  assert.deepEqual(await sound(page), { images: [], overflow: false, centred: true });
  await page.screenshot({ path: join(dir, 'setup.png') });
});

test('screenshot: result list', async (t) => {
  const page = await suite.open(t, { keys: [keyRec('k1', 'elevenlabs', EL_KEY, 'Studio')], context: { viewport: { width: 820, height: 900 } } });
  await page.evaluate(async () => {
    // A falling tone of the given length, as the services' sounds would be.
    const tone = (sec, rate) => {
      const ab = new AudioBuffer({ length: sec * rate, numberOfChannels: 1, sampleRate: rate });
      ab.getChannelData(0).forEach((_, i, d) => (d[i] = 0.5 * Math.sin(i / 3) * (1 - i / d.length)));
      return wavFromBuffer(ab);
    };
    await addResult({ blob: tone(60, 8000), note: 'WAV 8 kHz' }, 'Tür knallt zu!', 1, 'elevenlabs');
    await addResult({ blob: tone(5, 48000), note: 'WAV 48 kHz' }, 'Tür knallt zu!', 2, 'elevenlabs');
    await addResult({ blob: tone(2, 48000), note: 'WAV 48 kHz' }, 'Schritte auf Kies mit einer sehr langen Beschreibung, die nicht in eine Zeile passt', 0, 'fal');
  });
  // The oldest row played from a third of its waveform on, then paused there.
  await page.locator('#res .item .play').nth(2).click();
  await page.locator('#res .item canvas').nth(2).click({ position: { x: 200, y: 12 } });
  await page.locator('#res .item .play').nth(2).click();
  await page.mouse.move(0, 0);
  await page.locator('#res').scrollIntoViewIfNeeded();
  assert.deepEqual(await sound(page), { images: [], overflow: false, centred: true });
  await page.locator('#res').screenshot({ path: join(dir, 'result-list.png') });
});
