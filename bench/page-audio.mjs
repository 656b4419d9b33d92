// Times the generator page's audio work in Debian's Chromium on a 30 s stereo 48 kHz sound:
// the 24-bit WAV writer, the 90 waveform peaks and one waveform drawing. Run by hand:
//   node bench/page-audio.mjs [rounds]
import { startServer, launchBrowser, blockOutside } from '../tests/web/harness.mjs';

const rounds = Number(process.argv[2]) || 20;
const server = await startServer();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ deviceScaleFactor: 2, viewport: { width: 900, height: 900 } });
  await blockOutside(context);
  const page = await context.newPage();
  await page.goto(server.origin + '/pelvan-sfx/index.html');
  const times = await page.evaluate(async (rounds) => {
    const ab = new AudioBuffer({ length: 30 * 48000, numberOfChannels: 2, sampleRate: 48000 });
    for (let c = 0; c < 2; c++) ab.getChannelData(c).forEach((_, i, d) => (d[i] = Math.sin(i / (9 + c)) * Math.exp(-i / 400000)));
    const cv = document.createElement('canvas');
    cv.style.cssText = 'display:block;width:600px;height:24px';
    document.body.prepend(cv);
    const pk = peaks(ab, 90);
    // The page's clock is coarse (0.1 ms): quick work is timed in batches of `per` calls.
    const time = async (work, per = 1) => {
      const list = [];
      for (let r = 0; r < rounds; r++) {
        const t0 = performance.now();
        for (let i = 0; i < per; i++) await work();
        list.push((performance.now() - t0) / per);
      }
      list.sort((a, b) => a - b);
      return { median: list[list.length >> 1], min: list[0], max: list[list.length - 1] };
    };
    return {
      wavFromBuffer: await time(() => wavFromBuffer(ab).arrayBuffer()),
      peaks: await time(() => peaks(ab, 90), 20),
      drawWave: await time(() => drawWave(cv, pk, 0.5), 200),
    };
  }, rounds);
  console.log(`${rounds} rounds, 30 s stereo 48 kHz (1,440,000 frames), canvas 600 × 24 px at ratio 2`);
  for (const [name, t] of Object.entries(times)) {
    console.log(`${name.padEnd(14)} median ${t.median.toFixed(3)} ms  min ${t.min.toFixed(3)} ms  max ${t.max.toFixed(3)} ms`);
  }
} finally {
  await browser.close();
  await server.close();
}
