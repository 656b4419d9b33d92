// The generator's static files: the web manifest's form, the shared price list's members, and
// the pixel format of the artwork the page shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DIST } from './harness.mjs';

const read = (p) => readFileSync(join(DIST, p));

// Width, height, bit depth, colour type and interlace method from a PNG's header chunk.
function png(buf) {
  assert.equal(buf.toString('latin1', 1, 4), 'PNG');
  assert.equal(buf.toString('latin1', 12, 16), 'IHDR');
  return { w: buf.readUInt32BE(16), h: buf.readUInt32BE(20), depth: buf[24], type: buf[25], interlace: buf[28] };
}

test('artwork: 8-bit RGBA, not interlaced, at its sizes', () => {
  const rgba = { depth: 8, type: 6, interlace: 0 };
  assert.deepEqual(png(read('assets/logo-word-white.png')), { w: 400, h: 81, ...rgba });
  assert.deepEqual(png(read('assets/logo-mark-white.png')), { w: 291, h: 64, ...rgba });
});

test('web manifest: members in order, one blank of indentation, one line per icon', () => {
  const text = read('pelvan-sfx/manifest.webmanifest').toString();
  const m = JSON.parse(text);
  assert.deepEqual(Object.keys(m), [
    'name', 'short_name', 'id', 'start_url', 'scope', 'display', 'background_color', 'theme_color', 'lang', 'description', 'icons',
  ]);
  assert.deepEqual(m.icons, [
    { src: '../assets/appicons/pelvan-sfx-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
    { src: '../assets/appicons/pelvan-sfx-180.png', sizes: '180x180', type: 'image/png' },
  ]);
  const lines = text.trimEnd().split('\n');
  assert.ok(lines.slice(1, -1).every((l) => /^ \S/.test(l) || /^  \{ .* \},?$/.test(l)), 'one blank per level, icons on one line');
  assert.equal(lines.length, 16);
  for (const icon of m.icons) {
    const [w, h] = icon.sizes.split('x').map(Number);
    const p = png(read(join('pelvan-sfx', icon.src)));
    assert.deepEqual([p.w, p.h], [w, h]);
  }
});

test('web manifest: its values', () => {
  const m = JSON.parse(read('pelvan-sfx/manifest.webmanifest'));
  assert.deepEqual({ ...m, icons: undefined }, {
    name: 'Pelvan SFX',
    short_name: 'SFX',
    id: '/pelvan-sfx/',
    start_url: './',
    scope: './',
    display: 'standalone',
    background_color: '#0d0d10',
    theme_color: '#1C1C1E',
    lang: 'de',
    description: 'Pelvan SFX – Hollowfern Duvodez',
    icons: undefined,
  });
});

test('price list: the members the maker\'s other apps read', () => {
  const list = JSON.parse(read('assets/pelvan-prices.json'));
  assert.deepEqual(Object.keys(list), ['updated', 'note', 'elevenlabs', 'openai', 'google', 'fal']);
  assert.equal(list.updated, '2026-10-17');
  const el = list.elevenlabs;
  assert.deepEqual(
    [el.music_per_minute, el.sfx_per_minute, el.tts_per_1k_chars, el.stt_per_hour, el.stt_keyterms_per_hour, el.updated, el.voice_design_credits],
    [0.15, 0.12, 0.08, 0.22, 0.05, '2026-10-30', 1000],
  );
  assert.deepEqual(
    Object.entries(el.tiers).map(([k, v]) => [k, v.usd, v.credits]),
    [['free', 0, 10000], ['starter', 6, 30000], ['creator', 22, 121000], ['pro', 99, 600000], ['scale', 299, 1800000], ['business', 990, 6000000]],
  );
  assert.deepEqual(list.openai, { 'gpt-image-1': 0.17 });
  assert.deepEqual(list.google, { 'nano-banana': 0.039, imagen4: 0.04 });
  assert.equal(Object.keys(list.fal).length, 12);
  assert.equal(list.fal['fal-ai/stable-audio-25/text-to-audio'], undefined);
  assert.deepEqual(list.fal['fal-ai/kling-video/v2.5-turbo/pro/image-to-video'], { unit: '5s', price: 0.35, extra_per_second: 0.07 });
  assert.ok(typeof list.note === 'string' && typeof el.tiers_note === 'string');
});
