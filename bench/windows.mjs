// Window benchmarks: time to ready, memory before and after generating sounds, and the page's
// audio work, for the program, the bare WebKitGTK window and Chromium in app mode. Run inside an
// X server (bench/run.sh does that). Usage:
//   node bench/windows.mjs <bench build dir> <bench dist dir> <results.json> [runs]
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { startServer } from '../tests/web/harness.mjs';
import { startServices } from './services.mjs';
import { READY, generate, audioWork } from './page-scripts.mjs';
import { startWebKit, startChromium, treeCpu, treeMemory } from './targets.mjs';

const [build, dist, output, runsArg] = process.argv.slice(2);
const RUNS = Number(runsArg || 10);
const MEMORY_RUNS = 5;
const SETTLE_MS = 3000;
const IDLE_MS = 5000;
const SOUNDS = 4;
const SECONDS = 30;
const LENGTHS = [1, 3, 10, 30, 90, 190];
const PAGE = '/pelvan-sfx/index.html';

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const probe = resolve(build, 'bench/window_probe.so');

const web = await startServer({ root: resolve(dist) });
const services = await startServices();

const ALL_TARGETS = {
  program: () => startWebKit({ exe: resolve(build, 'src/pelvan-sfx'), probe, page: PAGE }),
  bare: () => startWebKit({ exe: resolve(build, 'bench/bare_window'), probe, page: PAGE }),
  // The bare window through the program's start page, which replaces itself with the generator.
  bareStart: () => startWebKit({ exe: resolve(build, 'bench/bare_window'), args: ['/index.html'], probe, page: PAGE }),
  chromium: () => startChromium({ url: web.origin + PAGE, page: PAGE }),
};

// PELVAN_BENCH_TARGETS=bare,chromium runs only those (while trying a change, for instance).
const only = process.env.PELVAN_BENCH_TARGETS?.split(',');
const TARGETS = Object.fromEntries(Object.entries(ALL_TARGETS).filter(([n]) => !only || only.includes(n)));

async function attempt(name, work) {
  const target = await TARGETS[name]();
  try {
    await target.ready();
    return await work(target);
  } finally {
    await target.close();
  }
}

// A start that fails (a crash, a port not opened) is tried once more, so that one bad start on
// a loaded machine does not cost the whole run; the failure is still shown.
async function session(name, work) {
  try {
    return await attempt(name, work);
  } catch (e) {
    console.log(`${name}: ${e.message}; trying once more`);
    return attempt(name, work);
  }
}

const results = { ready: {}, memory: {}, generation: {}, audio: {} };
for (const name of Object.keys(TARGETS)) {
  results.ready[name] = [];
  if (name === 'bareStart') continue;
  results.memory[name] = [];
  results.generation[name] = [];
}

// Runs interleave the targets, so that a busy spell of the machine hits all of them alike.
for (let run = 0; run < RUNS; run++) {
  for (const name of Object.keys(TARGETS)) {
    const r = await session(name, async (t) => {
      const at = await t.run(READY);
      return { load: at.load - t.t0, paint: at.paint - t.t0, cpu: treeCpu(t.pid), view: t.viewAt ? t.viewAt - t.t0 : null };
    });
    results.ready[name].push(r);
    console.log(`ready ${name} #${run + 1}: load ${r.load.toFixed(0)} ms, paint ${r.paint.toFixed(0)} ms, CPU ${r.cpu} ms`);
  }
}

for (let run = 0; run < MEMORY_RUNS; run++) {
  for (const name of Object.keys(TARGETS).filter((n) => n !== 'bareStart')) {
    const r = await session(name, async (t) => {
      await t.run(READY);
      await sleep(SETTLE_MS);
      const ready = treeMemory(t.pid);
      const gen = await t.run(generate(SOUNDS, SECONDS));
      await sleep(SETTLE_MS);
      const generated = treeMemory(t.pid);
      // An open window doing nothing: the generator page with its results, left alone.
      const cpu0 = treeCpu(t.pid);
      await sleep(IDLE_MS);
      generated.idle = ((treeCpu(t.pid) - cpu0) * 1000) / IDLE_MS;
      if (run === 0 && name !== 'bare') results.audio[name] = await t.run(audioWork(LENGTHS));
      return { ready, generated, gen };
    });
    results.memory[name].push({ ready: r.ready, generated: r.generated });
    results.generation[name].push(r.gen.ms);
    console.log(`memory ${name} #${run + 1}: ready ${JSON.stringify(r.ready)}, after ${SOUNDS} sounds ${JSON.stringify(r.generated)}`);
  }
}

results.generated = services.sounds.generated;
writeFileSync(output, JSON.stringify(results, null, 1));
await services.close();
await web.close();
