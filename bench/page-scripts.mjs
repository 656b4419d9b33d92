// Async function bodies run in the generator page's main world, the same text in WebKitGTK
// (through the probe) and in Chromium (through DevTools). Each returns plain JSON.

// The one wait of these scripts: tries test() every `every` ms, fails after `ms`. (They run in
// the page, so they cannot import the tests' helper.)
const WAIT = `
const wait = async (test, what, ms, every) => {
  for (const started = Date.now(); !test(); await new Promise((ok) => setTimeout(ok, every)))
    if (Date.now() - started > ms) throw new Error('timed out: ' + what);
};`;

// Navigation and paint timing of the page, as epoch milliseconds: the engine's own clocks.
export const READY = `${WAIT}
const nav = () => performance.getEntriesByType('navigation')[0];
const paint = () => performance.getEntriesByName('first-contentful-paint')[0];
await wait(() => nav() && nav().loadEventEnd > 0 && paint(), 'the load event and first paint', 30000, 10);
return { load: performance.timeOrigin + nav().loadEventEnd, paint: performance.timeOrigin + paint().startTime };`;

// Generates n sounds of `seconds` through ElevenLabs (the mock) the way a user does: a stored
// key, the choices clicked, the cost confirmed; done when the page reports success.
export const generate = (n, seconds) => `${WAIT}
localStorage.setItem('hf-api-keys', JSON.stringify([{ id: 'bench', p: 'elevenlabs', key: 'sk_bench', label: 'Bench' }]));
start();
const click = (sel) => document.querySelector(sel).click();
click('#fmt button[data-v="wav"]');
click('#len button[data-v="${seconds}"]');
click('#var button[data-v="${n}"]');
document.getElementById('q').value = 'Regen auf einem Blechdach';
const t0 = performance.now();
click('#go');
await wait(() => document.querySelector('.cmodal .cyes'), 'cost dialog', 120000, 20);
click('.cmodal .cyes');
const msg = document.getElementById('msg');
await wait(() => /Fertig|Fehler|nicht|Keine/.test(msg.textContent) && !document.getElementById('go').disabled, 'generation', 120000, 20);
const rows = document.querySelectorAll('#res .item').length;
if (rows !== ${n} || !/Fertig/.test(msg.textContent)) throw new Error('generation failed: ' + msg.textContent);
return { ms: performance.now() - t0, rows };`;

// Milliseconds per call of the page's audio work on a stereo 48 kHz buffer of each length:
// batches of calls long enough for the engine's coarse clock, the median of five batches.
export const audioWork = (lengths) => `
const lengths = ${JSON.stringify(lengths)};
const perCall = (fn) => {
  fn();
  const batches = [];
  for (let b = 0; b < 5; b++) {
    let calls = 0;
    const t0 = performance.now();
    let t = t0;
    while (calls === 0 || t - t0 < 100) {
      fn();
      calls++;
      t = performance.now();
    }
    batches.push((t - t0) / calls);
  }
  batches.sort((a, b) => a - b);
  return batches[2];
};
const cv = document.createElement('canvas');
cv.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:24px';
document.body.append(cv);
const out = [];
for (const seconds of lengths) {
  const ab = new AudioBuffer({ numberOfChannels: 2, length: seconds * 48000, sampleRate: 48000 });
  for (let c = 0; c < 2; c++) {
    const d = ab.getChannelData(c);
    for (let i = 0; i < d.length; i++) d[i] = Math.sin(i * 0.01 * (c + 1)) * 0.8;
  }
  const pk = peaks(ab, 90);
  out.push({
    seconds,
    peaks: perCall(() => peaks(ab, 90)),
    wavFromBuffer: perCall(() => wavFromBuffer(ab)),
    drawWave: perCall(() => drawWave(cv, pk, 0.5)),
  });
}
cv.remove();
return out;`;
