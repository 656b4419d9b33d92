// The result list in Chromium: names, rows, saving through downloads, drag-out, playing, seeking.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { soundSuite } from './sound-page.mjs';
import { keyRec } from './gen-page.mjs';
import { until } from '../support/wait.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';
import { SOUND } from '../mocks/fixtures.mjs';

const suite = soundSuite();
before(suite.setUp);
after(suite.tearDown);

const KEYS = [keyRec('k1', 'elevenlabs', EL_KEY, 'Studio')];

// Opens the generator with the fixtures at hand in the page and every player on record.
async function openList(t, opts = {}) {
  const page = await suite.open(t, { keys: KEYS, ...opts });
  await page.evaluate(
    ([wav, mp3]) => {
      window.__snd = { wav: new Uint8Array(wav), mp3: new Uint8Array(mp3), bad: new Uint8Array([1, 2, 3]) };
      window.__players = [];
      const Player = window.Audio;
      window.Audio = class extends Player {
        constructor(...a) {
          super(...a);
          window.__players.push(this);
        }
      };
      // A decoded row sounds from its buffer: each start of a buffer, where it began and ended.
      window.__starts = new Map();
      const node = AudioBufferSourceNode.prototype;
      const [start, stop] = [node.start, node.stop];
      node.start = function (when, at = 0) {
        const rec = { at, t: this.context.currentTime, end: null, ran: false, ctx: this.context };
        this.__rec = rec;
        if (!__starts.has(this.buffer)) __starts.set(this.buffer, []);
        __starts.get(this.buffer).push(rec);
        this.addEventListener('ended', () => rec.end === null && ((rec.end = this.context.currentTime), (rec.ran = true)));
        return start.call(this, when, at);
      };
      node.stop = function (...a) {
        if (this.__rec.end === null) this.__rec.end = this.context.currentTime;
        return stop.apply(this, a);
      };
      const peaks = window.peaks;
      window.peaks = (ab, n) => ((window.__lastBuf = ab), peaks(ab, n));
      // What a row's sound does: whether it plays, and its position (0 after it ran to its end).
      window.__sound = (row) => {
        if (!row.__buf) return { playing: !row.__player.paused, time: row.__player.currentTime, duration: row.__player.duration };
        const last = (__starts.get(row.__buf) || []).at(-1);
        const duration = row.__buf.duration;
        if (!last) return { playing: false, time: 0, duration };
        const time = last.ran ? 0 : Math.min(last.at + ((last.end ?? last.ctx.currentTime) - last.t), duration);
        return { playing: last.end === null, time, duration };
      };
    },
    [[...SOUND.wav], [...SOUND.mp3]],
  );
  return page;
}

// Adds a row the way a generate run does; kind: 'wav', 'mp3', 'bad' (three bytes typed WAV) or
// 'long' (a 24-bit WAV of 60 s made in the page, long enough never to end during a test).
function add(page, kind, text = 'Tür knallt zu!', idx = 0, prov = 'elevenlabs') {
  return page.evaluate(
    async ([kind, text, idx, prov]) => {
      let res;
      if (kind === 'long') {
        const ab = new AudioBuffer({ length: 60 * 8000, numberOfChannels: 1, sampleRate: 8000 });
        ab.getChannelData(0).forEach((_, i, d) => (d[i] = 0.5 * Math.sin(i / 3) * (1 - i / d.length)));
        res = { blob: wavFromBuffer(ab), note: 'WAV 8 kHz' };
      } else {
        const type = kind === 'mp3' ? 'audio/mpeg' : 'audio/wav';
        const note = { wav: 'WAV 48 kHz', mp3: 'MP3 128 kbit/s', bad: 'WAV · Stable Audio' }[kind];
        res = { blob: new Blob([window.__snd[kind === 'bad' ? 'bad' : kind]], { type }), note };
      }
      window.__lastBuf = null;
      const row = await addResult(res, text, idx, prov);
      row.__buf = window.__lastBuf;
      row.__player = window.__players.at(-1);
      return [...document.querySelectorAll('#res .item')].indexOf(row);
    },
    [kind, text, idx, prov],
  );
}

// What the list shows, top row first.
const rows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#res .item')].map((r) => ({
      name: r.querySelector('.mid b').textContent,
      meta: r.querySelector('.mid span').textContent,
      buttons: [...r.querySelectorAll('.dl button')].map((b) => b.textContent),
      draggable: r.draggable,
    })),
  );

// Clicks a save button of a row and answers the download's name and bytes.
async function save(page, row, label) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('#res .item').nth(row).locator('.dl button', { hasText: label }).click(),
  ]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

test('slug makes the description safe for file names', async (t) => {
  const page = await suite.open(t);
  const cases = [
    ['Tür knallt zu!', 'Tur_knallt_zu'],
    ['Straße', 'Strasse'],
    ['Café – Geräusche', 'Cafe_Gerausche'],
    ['Whoosh__', 'Whoosh_'],
    ['???', 'Sound'],
    ['Ölfass rollt über Kopfsteinpflaster und kracht gegen eine Wand', 'Olfass_rollt_uber_Kopfsteinpflaster_und_'],
    ['Дверь хлопает', 'Sound'],
    ['  ../../etc/passwd  ', 'etc_passwd'],
    ['ﬁre ²', 'fire_2'],
  ];
  const got = await page.evaluate((list) => list.map(([s]) => slug(s)), cases);
  assert.deepEqual(got, cases.map(([, want]) => want));
});

test('rows: newest on top, numbered in arrival order, with name, meta line and save buttons', async (t) => {
  const page = await openList(t);
  assert.equal(await page.isHidden('#empty'), false);
  await add(page, 'wav', 'Tür knallt zu!', 3);
  await add(page, 'mp3', 'Tür knallt zu!', 1);
  await add(page, 'wav', 'Whoosh', 0, 'fal');
  assert.equal(await page.isHidden('#empty'), true);
  assert.deepEqual(await rows(page), [
    { name: 'Whoosh', meta: '0,1 s · WAV 48 kHz · fal.ai', buttons: ['WAV'], draggable: true },
    { name: 'Tür knallt zu! · Variante 1', meta: '0,3 s · MP3 128 kbit/s · ElevenLabs', buttons: ['MP3', 'WAV'], draggable: true },
    { name: 'Tür knallt zu! · Variante 3', meta: '0,1 s · WAV 48 kHz · ElevenLabs', buttons: ['WAV'], draggable: true },
  ]);
  // The variant that arrived first has the lowest number.
  assert.equal((await save(page, 2, 'WAV')).name, 'Pelvan_SFX_Tur_knallt_zu_01.wav');
  assert.equal((await save(page, 1, 'MP3')).name, 'Pelvan_SFX_Tur_knallt_zu_02.mp3');
  assert.equal((await save(page, 0, 'WAV')).name, 'Pelvan_SFX_Whoosh_03.wav');
  await page.evaluate(() => (counter = 99));
  await add(page, 'wav');
  assert.equal((await save(page, 0, 'WAV')).name, 'Pelvan_SFX_Tur_knallt_zu_100.wav');
  const icon = await page.locator('#res .item .play').first().innerHTML();
  assert.match(icon, /<path fill="#fff" d="M3 1.5v9l7.5-4.5z"/);
  assert.equal(await page.locator('#res .item .play').first().getAttribute('aria-label'), 'Abspielen');
});

test('saving: a WAV row saves its sound unchanged, an MP3 row its MP3 and one 24-bit WAV', async (t) => {
  const page = await openList(t);
  await add(page, 'mp3', 'Tür knallt zu!');
  await add(page, 'wav', 'Tür knallt zu!');
  const wav = await save(page, 0, 'WAV');
  assert.deepEqual(wav, { name: 'Pelvan_SFX_Tur_knallt_zu_02.wav', bytes: SOUND.wav });

  const mp3 = await save(page, 1, 'MP3');
  assert.deepEqual(mp3, { name: 'Pelvan_SFX_Tur_knallt_zu_01.mp3', bytes: SOUND.mp3 });

  await page.evaluate(() => {
    const write = window.wavFromBuffer;
    window.__conversions = 0;
    window.wavFromBuffer = (ab) => (window.__conversions++, write(ab));
  });
  const first = await save(page, 1, 'WAV');
  const again = await save(page, 1, 'WAV');
  assert.equal(first.name, 'Pelvan_SFX_Tur_knallt_zu_01.wav');
  assert.deepEqual(again, first, 'the same file again, under the same name');
  assert.equal(await page.evaluate(() => window.__conversions), 1, 'converted once');
  const rate = await page.evaluate(() => ac().sampleRate);
  assert.deepEqual(
    [first.bytes.toString('latin1', 0, 4), first.bytes.readUInt16LE(34), first.bytes.readUInt32LE(24), first.bytes.readUInt32LE(40) + 44],
    ['RIFF', 24, rate, first.bytes.length],
  );
});

test('save links: their address is revoked 60 s after the save, the row address never', async (t) => {
  const page = await openList(t, { clock: true });
  await add(page, 'wav');
  await page.evaluate(() => {
    window.__revoked = [];
    const revoke = URL.revokeObjectURL;
    URL.revokeObjectURL = (u) => (window.__revoked.push(u), revoke(u));
  });
  await save(page, 0, 'WAV');
  assert.equal(await page.locator('a[download]').count(), 0, 'the link is gone again');
  await page.clock.runFor(59999);
  assert.deepEqual(await page.evaluate(() => window.__revoked), []);
  await page.clock.runFor(1);
  const revoked = await page.evaluate(() => window.__revoked);
  assert.equal(revoked.length, 1);
  assert.notEqual(revoked[0], await page.evaluate(() => window.__players[0].src), 'the player keeps its address');
});

test('drag-out carries "DownloadURL" with type, file name and the row address', async (t) => {
  const page = await openList(t);
  await add(page, 'mp3', 'Schritte auf Kies');
  await add(page, 'wav', 'Schritte auf Kies');
  const out = await page.evaluate(async () => {
    const drag = async (row) => {
      const dt = new DataTransfer();
      row.dispatchEvent(new DragEvent('dragstart', { dataTransfer: dt, bubbles: true }));
      const data = dt.getData('DownloadURL');
      const url = data.split(':').slice(2).join(':');
      return { data, bytes: [...new Uint8Array(await (await fetch(url)).arrayBuffer())] };
    };
    const [wav, mp3] = document.querySelectorAll('#res .item');
    return { wav: await drag(wav), mp3: await drag(mp3), player: window.__players.map((p) => p.src) };
  });
  assert.equal(out.mp3.data, `audio/mpeg:Pelvan_SFX_Schritte_auf_Kies_01.mp3:${out.player[0]}`);
  assert.equal(out.wav.data, `audio/wav:Pelvan_SFX_Schritte_auf_Kies_02.wav:${out.player[1]}`);
  assert.deepEqual(out.mp3.bytes, [...SOUND.mp3]);
  assert.deepEqual(out.wav.bytes, [...SOUND.wav]);
});

// The state of each row's button and sound, top row first.
const players = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#res .item')].map((r) => {
      const b = r.querySelector('.play');
      const { playing, time } = __sound(r);
      return { on: b.classList.contains('on'), label: b.getAttribute('aria-label'), pause: !!b.querySelector('rect'), paused: !playing, time };
    }),
  );

test('one row plays at a time, and a stopped row keeps its position', async (t) => {
  const page = await openList(t);
  await add(page, 'long', 'A');
  await add(page, 'long', 'B');
  const [b, a] = [page.locator('#res .item .play').nth(0), page.locator('#res .item .play').nth(1)];
  await a.click();
  let [pb, pa] = await players(page);
  assert.deepEqual([pa.on, pa.label, pa.pause, pa.paused], [true, 'Pause', true, false]);
  assert.deepEqual([pb.on, pb.paused], [false, true]);
  await until(async () => (await players(page))[1].time > 0.3, 'A to play on');

  await b.click();
  [pb, pa] = await players(page);
  assert.deepEqual([pa.on, pa.label, pa.pause, pa.paused], [false, 'Abspielen', false, true], 'A stopped');
  assert.deepEqual([pb.on, pb.paused], [true, false], 'B plays');
  const kept = pa.time;
  assert.ok(kept > 0.3);

  await a.click();
  [pb, pa] = await players(page);
  assert.deepEqual([pa.on, pa.paused, pb.on, pb.paused], [true, false, false, true]);
  assert.ok(pa.time >= kept, 'A resumes where it stopped');
  await a.click();
  [pb, pa] = await players(page);
  assert.deepEqual([pa.on, pa.paused], [false, true], 'a second click pauses');
});

test('a playing row redraws once per animation frame, also after a quick pause and play', async (t) => {
  const page = await openList(t);
  await add(page, 'long', 'A');
  const out = await page.evaluate(async () => {
    const draw = window.drawWave;
    let draws = 0;
    window.drawWave = (...a) => (draws++, draw(...a));
    const btn = document.querySelector('#res .item .play');
    btn.click();
    btn.click();
    btn.click();
    const frame = () => new Promise((go) => requestAnimationFrame(go));
    await frame();
    const from = draws;
    for (let i = 0; i < 20; i++) await frame();
    return draws - from;
  });
  assert.ok(out >= 18 && out <= 21, `about 20 redraws in 20 frames, got ${out}`);
});

test('a click on the waveform seeks there and plays; the played part turns lilac', async (t) => {
  const page = await openList(t);
  await add(page, 'long', 'A');
  const cv = page.locator('#res .item canvas');
  const box = await cv.boundingBox();
  await cv.click({ position: { x: box.width * 0.75, y: 12 } });
  const [p] = await players(page);
  assert.ok(p.time >= 44.9 && p.time < 58, `from 45 of 60 s on, got ${p.time}`);
  assert.deepEqual([p.on, p.paused], [true, false]);
  await page.locator('#res .item .play').click();
  const colours = await page.evaluate(() => {
    const cv = document.querySelector('#res .item canvas');
    const g = cv.getContext('2d');
    // The middle of bar i of 90.
    const at = (i) => [...g.getImageData(Math.floor(((i + 0.5) * cv.width) / 90), cv.height / 2, 1, 1).data];
    return [at(1), at(60), at(88)];
  });
  assert.deepEqual(colours.map((c) => c.slice(0, 3)), [[180, 138, 247], [180, 138, 247], [255, 255, 255]]);
});

test('the waveform is redrawn at the canvas\'s new size when the window changes', async (t) => {
  const page = await openList(t, { dpr: 2, viewport: { width: 900, height: 700 } });
  await add(page, 'wav');
  // Pixel width of the canvas, and the width its box asks for at the device ratio.
  const size = () =>
    page.evaluate(() => {
      const cv = document.querySelector('#res .item canvas');
      return [cv.width, Math.trunc(cv.getBoundingClientRect().width * 2)];
    });
  // A new row can change the layout once more (a scroll bar, say): wait for the page to settle.
  await until(async () => {
    const [px, box] = await size();
    return px === box;
  }, 'the canvas at its first size');
  let [last] = await size();
  for (const width of [520, 700]) {
    await page.setViewportSize({ width, height: 700 });
    await until(async () => {
      const [px, box] = await size();
      return px === box && px !== last;
    }, `the canvas at ${width} px`);
    [last] = await size();
  }
});

test('a row whose sound does not decode: no waveform, no duration, its file still saves', async (t) => {
  const page = await openList(t);
  await add(page, 'bad', 'Kaputt', 0, 'fal');
  assert.deepEqual(await rows(page), [{ name: 'Kaputt', meta: 'WAV · Stable Audio · fal.ai', buttons: ['WAV'], draggable: true }]);
  const blank = await page.evaluate(() => {
    const cv = document.querySelector('#res .item canvas');
    return cv.width === 300 && cv.height === 150;
  });
  assert.ok(blank, 'the canvas was never drawn');
  await page.locator('#res .item canvas').click();
  const [p] = await players(page);
  assert.deepEqual([p.time, p.paused, p.on], [0, true, false], 'no duration: the click is ignored');
  assert.deepEqual(await save(page, 0, 'WAV'), { name: 'Pelvan_SFX_Kaputt_01.wav', bytes: Buffer.from([1, 2, 3]) });
});

test('an MP3 row that does not decode saves its MP3 and no WAV', async (t) => {
  const page = await openList(t);
  await page.evaluate(() => (window.__snd.mp3 = window.__snd.mp3.slice(0, 40)));
  await add(page, 'mp3', 'Kaputt');
  assert.deepEqual((await rows(page))[0].meta, 'MP3 128 kbit/s · ElevenLabs');
  assert.equal((await save(page, 0, 'MP3')).bytes.length, 40);
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.locator('#res .item .dl button', { hasText: 'WAV' }).click();
  await page.evaluate(() => new Promise((go) => setTimeout(go, 200)));
  assert.equal(downloads, 0);
  assert.deepEqual(page.errors, []);
});

test('playback to the end resets the button and rewinds', async (t) => {
  const page = await openList(t);
  await add(page, 'wav', 'Kurz');
  await page.locator('#res .item .play').click();
  await until(async () => !(await players(page))[0].on, 'the end of the sound');
  const [p] = await players(page);
  assert.deepEqual([p.time, p.paused, p.label], [0, true, 'Abspielen']);
});

// A row whose sound the page's audio context could not decode: it plays through its player.
async function addUndecoded(page, kind, text) {
  await page.evaluate(() => {
    window.__decode = window.decode;
    window.decode = () => Promise.reject(new Error('no decoder'));
  });
  await add(page, kind, text);
  await page.evaluate(() => (window.decode = window.__decode));
}

test('a row that did not decode plays and seeks through its player, from the point asked for', async (t) => {
  const page = await openList(t);
  await addUndecoded(page, 'long', 'A');
  const cv = page.locator('#res .item canvas');
  await until(() => page.evaluate(() => __players[0].duration > 0), 'the player to know the sound');
  const box = await cv.boundingBox();
  await cv.click({ position: { x: box.width * 0.75, y: 12 } });
  await until(async () => !(await players(page))[0].paused, 'it to play');
  let [p] = await players(page);
  assert.ok(p.time >= 44.9 && p.time < 58, `from 45 of 60 s on, got ${p.time}`);
  assert.deepEqual([p.on, p.label], [true, 'Pause']);

  const play = page.locator('#res .item .play');
  await play.click();
  [p] = await players(page);
  assert.deepEqual([p.on, p.paused], [false, true]);
  const kept = p.time;
  await play.click();
  await until(async () => !(await players(page))[0].paused, 'it to play again');
  [p] = await players(page);
  assert.ok(p.time >= kept - 0.01 && p.time < kept + 5, `resumed at ${kept}, got ${p.time}`);
});

// Each way a start can fail, for each way a row sounds: the row shows stopped again, and
// nothing sounds.
test('a start that fails leaves the row stopped', async (t) => {
  const cases = [
    {
      what: 'the audio context refuses to start',
      add: (page) => add(page, 'long', 'A'),
      fail: () => (AudioContext.prototype.resume = () => Promise.reject(new DOMException('refused', 'NotAllowedError'))),
    },
    {
      what: 'the player refuses to play',
      add: (page) => addUndecoded(page, 'long', 'A'),
      fail: () => (HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('refused', 'NotAllowedError'))),
    },
    { what: 'the player cannot read the sound', add: (page) => add(page, 'bad', 'A'), fail: () => {} },
    {
      what: 'the player stalls before it has anything to play',
      add: (page) => addUndecoded(page, 'long', 'A'),
      fail: () => {
        const load = HTMLMediaElement.prototype.load;
        HTMLMediaElement.prototype.load = function () {
          load.call(this);
          this.dispatchEvent(new Event('stalled'));
        };
      },
    },
  ];
  for (const c of cases) {
    const page = await openList(t);
    await c.add(page);
    await page.evaluate(c.fail);
    await page.locator('#res .item .play').click();
    const state = async () => (await players(page))[0];
    await until(async () => !(await state()).on, `the row to stop when ${c.what}`);
    // Long enough for a start in progress to make itself heard.
    await page.evaluate(() => new Promise((go) => setTimeout(go, 300)));
    const p = await state();
    assert.deepEqual([p.on, p.label, p.pause, p.paused], [false, 'Abspielen', false, true], c.what);
    assert.deepEqual(page.errors, [], c.what);
    await page.close();
  }
});

test('a row stopped while its start is under way stays silent', async (t) => {
  for (const kind of ['decoded', 'undecoded']) {
    const page = await openList(t);
    await (kind === 'decoded' ? add(page, 'long', 'A') : addUndecoded(page, 'long', 'A'));
    await page.evaluate(() => {
      const btn = document.querySelector('#res .item .play');
      btn.click();
      btn.click();
    });
    await page.evaluate(() => new Promise((go) => setTimeout(go, 500)));
    const [p] = await players(page);
    assert.deepEqual([p.on, p.paused], [false, true], kind);
    await page.close();
  }
});

// A start whose output never begins: the row does not show Pause without sound for long.
test('a start that does not begin within a few seconds leaves the row stopped', async (t) => {
  const cases = [
    {
      what: 'the audio context never resumes',
      add: (page) => add(page, 'long', 'A'),
      hang: () => (AudioContext.prototype.resume = () => new Promise(() => {})),
    },
    {
      what: 'the player never starts',
      add: (page) => addUndecoded(page, 'long', 'A'),
      hang: () => (HTMLMediaElement.prototype.play = () => new Promise(() => {})),
    },
  ];
  for (const c of cases) {
    const page = await openList(t, { clock: true });
    await c.add(page);
    await page.evaluate(c.hang);
    await page.locator('#res .item .play').click();
    // The player's part of a start, its load, is the engine's own and not on the held clock.
    await until(() => page.evaluate(() => __players[0].readyState >= HTMLMediaElement.HAVE_METADATA), `the player's load when ${c.what}`);
    await page.clock.runFor(1000);
    let [p] = await players(page);
    assert.deepEqual([p.on, p.label], [true, 'Pause'], `${c.what}: a start may take a moment`);
    await page.clock.runFor(9000);
    [p] = await players(page);
    assert.deepEqual([p.on, p.label, p.pause, p.paused], [false, 'Abspielen', false, true], `${c.what}: stopped after 10 s`);
    assert.deepEqual(page.errors, [], c.what);
    await page.close();
  }
});

// A stop that comes before the start could set the sound's place keeps the place it was for.
test('a row stopped while its start is under way keeps the position that start was for', async (t) => {
  const cases = [
    {
      kind: 'decoded',
      add: (page) => add(page, 'long', 'A'),
      // The audio context's resume waits until the test lets it go on.
      hold: () => {
        const resume = AudioContext.prototype.resume;
        AudioContext.prototype.resume = function () {
          return new Promise((go) => (window.__release = go)).then(() => resume.call(this));
        };
        window.__free = () => ((AudioContext.prototype.resume = resume), window.__release());
      },
    },
    {
      kind: 'undecoded',
      add: (page) => addUndecoded(page, 'long', 'A'),
      // The player's load reports the sound only once the test lets it.
      hold: () => {
        const held = (ev) => ev.stopImmediatePropagation();
        __players[0].addEventListener('loadedmetadata', held);
        window.__free = () => __players[0].removeEventListener('loadedmetadata', held);
      },
    },
  ];
  for (const c of cases) {
    const page = await openList(t);
    await c.add(page);
    await until(() => page.evaluate(() => __players[0].duration > 0), 'the player to know the sound');
    await page.evaluate(c.hold);
    const cv = page.locator('#res .item canvas');
    const box = await cv.boundingBox();
    await cv.click({ position: { x: box.width / 2, y: 12 } });
    const play = page.locator('#res .item .play');
    await play.click();
    let [p] = await players(page);
    assert.deepEqual([p.on, p.paused], [false, true], `${c.kind}: stopped`);
    await page.evaluate(() => window.__free());
    await play.click();
    await until(async () => !(await players(page))[0].paused, `${c.kind}: it to play`);
    [p] = await players(page);
    assert.ok(p.time >= 29.9 && p.time < 35, `${c.kind}: from 30 of 60 s on, got ${p.time}`);
    await page.close();
  }
});

// The page's audio output runs only while a row plays, so nothing keeps the sound server busy.
test('the audio output runs while a row plays and rests after decoding, a stop and an end', async (t) => {
  const page = await openList(t);
  const output = () => page.evaluate(() => ac().state);
  const rests = (what) => until(async () => (await output()) === 'suspended', `the output to rest ${what}`);
  await add(page, 'long', 'A');
  await add(page, 'wav', 'Kurz');
  await rests('after decoding alone');
  const [short, long] = [page.locator('#res .item .play').nth(0), page.locator('#res .item .play').nth(1)];
  await long.click();
  await until(async () => (await players(page))[1].time > 0.2, 'the long row to play on');
  assert.equal(await output(), 'running');
  await long.click();
  await rests('after a stop');
  await short.click();
  await until(async () => !(await players(page))[0].on, 'the short row to end');
  await rests('after the sound ended');
  // A press readies the output for the click that follows; one that ends elsewhere starts nothing.
  const box = await long.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await until(async () => (await output()) === 'running', 'a press to wake the output');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height * 4);
  await page.mouse.up();
  await rests('after a press that started nothing');
  assert.deepEqual((await players(page)).map((p) => p.on), [false, false]);
});

// A player that stalls while it has sound to play on is waiting, not broken.
test('a stall of a player that has its sound leaves the row playing', async (t) => {
  const page = await openList(t);
  await addUndecoded(page, 'long', 'A');
  await page.locator('#res .item .play').click();
  await until(async () => !(await players(page))[0].paused, 'it to play');
  // A loaded machine can start it before it has more than its first frame.
  await until(() => page.evaluate(() => __players[0].readyState >= HTMLMediaElement.HAVE_FUTURE_DATA), 'it to have its sound');
  await page.evaluate(() => __players[0].dispatchEvent(new Event('stalled')));
  const [p] = await players(page);
  assert.deepEqual([p.on, p.paused], [true, false]);
});

test('a list of results looks finished: three-column rows, one-line names, meta lines, drawn waveforms, round buttons', async (t) => {
  const page = await openList(t, { viewport: { width: 820, height: 900 } });
  await add(page, 'long', 'Tür knallt zu!', 1);
  await add(page, 'mp3', 'Tür knallt zu!', 2);
  await add(page, 'wav', 'Schritte auf Kies mit einer sehr langen Beschreibung, die nicht in eine Zeile passt', 0, 'fal');
  // The oldest row played from a third of its waveform on, then paused there.
  await page.locator('#res .item .play').nth(2).click();
  await page.locator('#res .item canvas').nth(2).click({ position: { x: 200, y: 12 } });
  await page.locator('#res .item .play').nth(2).click();
  await page.mouse.move(0, 0);
  const look = await page.evaluate(() => {
    const near = (a, b) => Math.abs(a - b) <= 1;
    const list = $('res').getBoundingClientRect();
    return {
      empty: $('empty').hidden,
      rows: [...document.querySelectorAll('#res .item')].map((r) => {
        const box = r.getBoundingClientRect();
        const [btn, mid, dl] = r.children;
        const [name, cv, meta] = mid.children;
        const b = btn.getBoundingClientRect();
        const m = mid.getBoundingClientRect();
        const d = dl.getBoundingClientRect();
        const c = cv.getBoundingClientRect();
        const last = dl.lastElementChild.getBoundingClientRect();
        const inner = { left: box.left + 13, right: box.right - 13 };
        const g = cv.getContext('2d');
        // The middle of bar i of 90: every bar, however quiet, covers it.
        const bar = (i) => [...g.getImageData(Math.floor(((i + 0.5) * cv.width) / 90), cv.height / 2, 1, 1).data];
        const bars = Array.from({ length: 90 }, (_, i) => bar(i));
        const sound = __sound(r);
        return {
          name: name.textContent,
          meta: meta.textContent,
          buttons: [...dl.children].map((x) => x.textContent),
          play: [btn.getAttribute('aria-label'), btn.classList.contains('on'), !!btn.querySelector('path')],
          layout: {
            fullWidth: near(box.left, list.left) && near(box.right, list.right),
            columns: near(b.left, inner.left) && near(m.left, b.right + 12) && m.right + 12 <= d.left + 1 && near(last.right, inner.right),
            centred: [b, m, d].every((x) => near(x.top + x.height / 2, box.top + box.height / 2)),
            round: [b.width, b.height, getComputedStyle(btn).borderRadius],
            oneLine: name.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(name).fontSize),
            cut: name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === 'ellipsis',
            wave: [near(c.width, m.width), c.height, Math.abs(cv.width - c.width) < 1 && cv.height === 24],
          },
          painted: bars.filter((p) => p[3] > 0).length,
          played: sound.time / sound.duration,
          lilac: bars.map((p) => p[0] === 180 && p[1] === 138 && p[2] === 247 && p[3] === 255),
        };
      }),
    };
  });
  assert.equal(look.empty, true);
  const LONG = 'Schritte auf Kies mit einer sehr langen Beschreibung, die nicht in eine Zeile passt';
  assert.deepEqual(
    look.rows.map((r) => [r.name, r.meta, r.buttons, r.play]),
    [
      [LONG, '0,1 s · WAV 48 kHz · fal.ai', ['WAV'], ['Abspielen', false, true]],
      ['Tür knallt zu! · Variante 2', '0,3 s · MP3 128 kbit/s · ElevenLabs', ['MP3', 'WAV'], ['Abspielen', false, true]],
      ['Tür knallt zu! · Variante 1', '60,0 s · WAV 8 kHz · ElevenLabs', ['WAV'], ['Abspielen', false, true]],
    ],
  );
  for (const [k, r] of look.rows.entries()) {
    assert.deepEqual(
      r.layout,
      { fullWidth: true, columns: true, centred: true, round: [34, 34, '50%'], oneLine: true, cut: k === 0, wave: [true, 24, true] },
      `row ${k + 1}`,
    );
    assert.equal(r.painted, 90, `row ${k + 1}: all 90 bars drawn`);
  }
  // Bars before the paused position are lilac, those after it are not; unplayed rows have none.
  const { played, lilac } = look.rows[2];
  assert.ok(played > 0.2 && played < 0.6, `paused at ${played}`);
  const edge = played * 90;
  assert.ok(
    lilac.every((on, i) => (i + 1 < edge ? on : i > edge ? !on : true)),
    `lilac bars ${lilac.flatMap((on, i) => (on ? [i] : [])).join(',')}, paused at bar ${edge.toFixed(1)}`,
  );
  assert.ok(look.rows.slice(0, 2).every((r) => !r.lilac.some(Boolean)));
});
