// The page's audio functions in Chromium: WAV writers, decoding, peaks and the waveform.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { soundSuite } from './sound-page.mjs';
import { SOUND } from '../mocks/fixtures.mjs';

const suite = soundSuite();
before(suite.setUp);
after(suite.tearDown);

const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');

// Reads the header fields of a WAV file given as a byte list.
function header(bytes) {
  const b = Buffer.from(bytes);
  return {
    riff: b.toString('latin1', 0, 4),
    riffSize: b.readUInt32LE(4),
    wave: b.toString('latin1', 8, 16),
    fmtSize: b.readUInt32LE(16),
    tag: b.readUInt16LE(20),
    channels: b.readUInt16LE(22),
    rate: b.readUInt32LE(24),
    bytesPerSecond: b.readUInt32LE(28),
    blockAlign: b.readUInt16LE(32),
    bits: b.readUInt16LE(34),
    data: b.toString('latin1', 36, 40),
    dataSize: b.readUInt32LE(40),
  };
}

test('wavFromPCM writes the canonical 16-bit header before the untouched PCM', async (t) => {
  const page = await suite.open(t);
  const out = await page.evaluate(async () => {
    const pcm = new Uint8Array(96000).map((_, i) => (i * 7) & 255);
    const blob = wavFromPCM(pcm.buffer, 48000, 1);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const same = bytes.subarray(44).every((b, i) => b === pcm[i]);
    const empty = new Uint8Array(await wavFromPCM(new ArrayBuffer(0), 48000, 1).arrayBuffer());
    return { type: blob.type, size: bytes.length, head: [...bytes.subarray(0, 44)], same, empty: [...empty] };
  });
  assert.equal(out.type, 'audio/wav');
  assert.equal(out.size, 96044);
  assert.equal(
    hex(out.head),
    '52 49 46 46 24 77 01 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 80 BB 00 00 00 77 01 00 02 00 10 00 64 61 74 61 00 77 01 00',
  );
  assert.ok(out.same, 'the PCM follows the header byte for byte');
  assert.equal(out.empty.length, 44);
  assert.deepEqual(
    { riffSize: header(out.empty).riffSize, dataSize: header(out.empty).dataSize },
    { riffSize: 36, dataSize: 0 },
  );
});

test('wavFromBuffer writes clamped, rounded 24-bit samples, channels interleaved', async (t) => {
  const page = await suite.open(t);
  const out = await page.evaluate(async () => {
    const bytes = async (b) => [...new Uint8Array(await b.arrayBuffer())];
    const mono = new AudioBuffer({ length: 8, numberOfChannels: 1, sampleRate: 48000 });
    mono.copyToChannel(new Float32Array([-1, 1, 0, 0.5, -0.5, 2, -2, NaN]), 0);
    const stereo = new AudioBuffer({ length: 48000, numberOfChannels: 2, sampleRate: 44100 });
    stereo.copyToChannel(new Float32Array([0.25, 1]), 0);
    stereo.copyToChannel(new Float32Array([-0.25, -1]), 1);
    const empty = { numberOfChannels: 1, length: 0, sampleRate: 48000, getChannelData: () => new Float32Array(0) };
    const s = await bytes(wavFromBuffer(stereo));
    return {
      type: wavFromBuffer(mono).type,
      mono: await bytes(wavFromBuffer(mono)),
      stereoHead: s.slice(0, 44),
      stereoFirst: s.slice(44, 56),
      stereoSize: s.length,
      empty: await bytes(wavFromBuffer(empty)),
    };
  });
  assert.equal(out.type, 'audio/wav');
  const h = header(out.mono);
  assert.deepEqual(
    [h.riff, h.wave, h.tag, h.channels, h.rate, h.bytesPerSecond, h.blockAlign, h.bits, h.data, h.dataSize, h.riffSize],
    ['RIFF', 'WAVEfmt ', 1, 1, 48000, 144000, 3, 24, 'data', 24, 60],
  );
  const samples = [
    ['−1', '00 00 80'],
    ['+1', 'FF FF 7F'],
    ['0', '00 00 00'],
    ['0.5', '00 00 40'],
    ['−0.5', '00 00 C0'],
    ['2 (clamped)', 'FF FF 7F'],
    ['−2 (clamped)', '00 00 80'],
    ['NaN', '00 00 00'],
  ];
  samples.forEach(([name, want], i) => assert.equal(hex(out.mono.slice(44 + 3 * i, 47 + 3 * i)), want, name));
  assert.equal(out.mono.length, 44 + 24, 'no pad byte after the data');

  const s = header(out.stereoHead);
  assert.deepEqual(
    { channels: s.channels, rate: s.rate, dataSize: s.dataSize, bytesPerSecond: s.bytesPerSecond, blockAlign: s.blockAlign, bits: s.bits, tag: s.tag },
    { channels: 2, rate: 44100, dataSize: 288000, bytesPerSecond: 264600, blockAlign: 6, bits: 24, tag: 1 },
  );
  assert.equal(out.stereoSize, 288044);
  // 0.25 × 0x7FFFFF = 2097151.75 → 0x200000; −0.25 × 0x800000 = −0x200000.
  assert.equal(hex(out.stereoFirst), '00 00 20 00 00 E0 FF FF 7F 00 00 80');
  assert.deepEqual([out.empty.length, header(out.empty).dataSize, header(out.empty).riffSize], [44, 0, 36]);
});

test('the written WAV files decode again to the same sound', async (t) => {
  const page = await suite.open(t);
  const out = await page.evaluate(async (pcm) => {
    const raw = new Uint8Array(pcm).buffer;
    const from16 = await decode(wavFromPCM(raw, 48000, 1));
    const src = new AudioBuffer({ length: 4800, numberOfChannels: 2, sampleRate: ac().sampleRate });
    const wave = new Float32Array(4800).map((_, i) => 0.8 * Math.sin(i / 7));
    src.copyToChannel(wave, 0);
    src.copyToChannel(wave.map((v) => -v / 2), 1);
    const back = await decode(wavFromBuffer(src));
    let worst = 0;
    for (let c = 0; c < 2; c++) {
      const a = src.getChannelData(c);
      const b = back.getChannelData(c);
      for (let i = 0; i < a.length; i++) worst = Math.max(worst, Math.abs(a[i] - b[i]));
    }
    return { from16: [from16.numberOfChannels, from16.duration], back: [back.numberOfChannels, back.length], worst };
  }, [...SOUND.pcm]);
  assert.equal(out.from16[0], 1);
  assert.ok(Math.abs(out.from16[1] - 0.1) < 0.002, `a 0.1 s sound, got ${out.from16[1]}`);
  assert.deepEqual(out.back, [2, 4800]);
  assert.ok(out.worst < 1e-6, `24-bit round trip error ${out.worst}`);
});

test('decode gives a buffer at the context rate and rejects what is no sound', async (t) => {
  const page = await suite.open(t);
  const out = await page.evaluate(async (mp3) => {
    const ab = await decode(new Blob([new Uint8Array(mp3)], { type: 'audio/mpeg' }));
    const bad = await decode(new Blob(['no sound here'])).then(() => 'decoded', (e) => e && e.name);
    return { rate: ab.sampleRate, ctx: ac().sampleRate, same: AC === ac(), duration: ab.duration, bad };
  }, [...SOUND.mp3]);
  assert.equal(out.rate, out.ctx);
  assert.ok(out.same, 'one shared context');
  assert.ok(out.duration > 0.25 && out.duration < 0.4, `about 0.3 s, got ${out.duration}`);
  assert.equal(out.bad, 'EncodingError');
});

test('isWav goes by the blob type', async (t) => {
  const page = await suite.open(t);
  const out = await page.evaluate(() =>
    ['audio/wav', 'audio/x-WAV', 'audio/mpeg', '', 'audio/wave'].map((type) => isWav(new Blob([], { type }))).concat([isWav(null), isWav(undefined)]),
  );
  assert.deepEqual(out, [true, true, false, false, true, null, undefined]);
});

test('peaks: channel 0, every fourth sample of each window, scaled to the loudest bar', async (t) => {
  const page = await suite.open(t);
  const cases = [
    // name, length, samples set as [index, value] on channel 0 (channel 1 is always loud), n, expected bars
    ['short buffer: step 1, bars past the end are 0', 10, [[0, 0.5], [3, -1], [9, 0.25]], 90, { 0: 0.5, 3: 1, 9: 0.25 }],
    ['windows under four samples take their first sample only', 270, [[0, 0.2], [1, 0.9], [3, 0.05], [5, -0.4], [6, 0.1]], 90, { 0: 1, 1: 0.25, 2: 0.5 }],
    ['every fourth sample: offsets 0, 4, 8 of a window of 10', 900, [[8, 0.3], [9, 1], [14, -0.6], [21, 0.9]], 90, { 0: 0.5, 1: 1, 2: 0 }],
    ['the remainder after n × step is never looked at', 95, [[2, 0.5], [94, 1]], 90, { 2: 1 }],
    ['silence gives zeros', 4800, [], 90, {}],
  ];
  for (const [name, length, set, n, want] of cases) {
    const got = await page.evaluate(
      ([length, set, n]) => {
        const ab = new AudioBuffer({ length, numberOfChannels: 2, sampleRate: 48000 });
        const d = ab.getChannelData(0);
        for (const [i, v] of set) d[i] = v;
        ab.getChannelData(1).fill(1);
        return peaks(ab, n);
      },
      [length, set, n],
    );
    const expect = Array.from({ length: n }, (_, i) => want[i] ?? 0);
    assert.deepEqual(got.map((v) => Math.round(v * 1e6) / 1e6), expect, name);
  }
});

// Colours as the canvas holds them: played #B48AF7, unplayed white at .24 opacity.
const PLAYED = [180, 138, 247, 255];
const UNPLAYED = [255, 255, 255, 61];
const NONE = [0, 0, 0, 0];

async function drawAndRead(page, pk, prog, width = 900) {
  return page.evaluate(
    ([pk, prog, width]) => {
      const cv = document.createElement('canvas');
      cv.style.cssText = `display:block;width:${width}px;height:24px`;
      document.body.prepend(cv);
      drawWave(cv, pk, prog);
      const g = cv.getContext('2d');
      const px = (x, y) => [...g.getImageData(x, y, 1, 1).data];
      const out = { size: [cv.width, cv.height], bars: [] };
      // The middle column of each bar (bars are 10 px apart at 900 px), rows 0 and 10 to 13 and 23.
      for (let i = 0; i < pk.length; i++) {
        const x = Math.floor(((i * width) / pk.length + 5) * (cv.width / width));
        const s = cv.height / 24;
        out.bars.push([0, 1, 10, 11, 12, 13, 22, 23].map((y) => px(x, Math.floor(y * s + s / 2))));
      }
      cv.remove();
      return out;
    },
    [pk, prog, width],
  );
}

test('drawWave: silence draws 90 bars 2 px high, all unplayed at progress 0', async (t) => {
  const page = await suite.open(t);
  const out = await drawAndRead(page, new Array(90).fill(0), 0);
  assert.deepEqual(out.size, [900, 24]);
  out.bars.forEach(([y0, y1, y10, y11, y12, y13, y22, y23], i) => {
    assert.deepEqual([y10, y11, y12, y13], [NONE, UNPLAYED, UNPLAYED, NONE], `bar ${i} covers rows 11 and 12 only`);
    assert.deepEqual([y0, y1, y22, y23], [NONE, NONE, NONE, NONE]);
  });
});

test('drawWave: full bars span 22 px, and the progress colours the bars before it', async (t) => {
  const page = await suite.open(t);
  const full = new Array(90).fill(1);
  const cases = [
    ['progress 0', 0, 0],
    ['progress one half', 0.5, 45],
    ['progress (n − 1) / n leaves the last bar unplayed', 89 / 90, 89],
    ['progress just above (n − 1) / n plays every bar', 89 / 90 + 1e-9, 90],
    ['progress 1', 1, 90],
  ];
  for (const [name, prog, played] of cases) {
    const out = await drawAndRead(page, full, prog);
    out.bars.forEach(([y0, y1, , , y12, , y22, y23], i) => {
      const c = i < played ? PLAYED : UNPLAYED;
      assert.deepEqual([y0, y1, y12, y22, y23], [NONE, c, c, c, NONE], `${name}: bar ${i}`);
    });
  }
});

test('drawWave sizes the canvas by the device pixel ratio, at most 2', async (t) => {
  for (const [dpr, want] of [
    [1, [300, 24]],
    [2, [600, 48]],
    [3, [600, 48]],
  ]) {
    const page = await suite.open(t, { dpr });
    const out = await drawAndRead(page, [1, 0, 0.5], 0.5, 300);
    assert.deepEqual(out.size, want, `ratio ${dpr}`);
    assert.deepEqual(out.bars[0][2], PLAYED, `ratio ${dpr}: the first bar is drawn in CSS pixels`);
  }
});
