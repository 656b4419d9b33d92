// Turns the results in <out dir> into the tables of bench/README.md, each between its markers
// "<!-- bench:NAME -->" and "<!-- /bench:NAME -->". Usage: node bench/report.mjs <out dir> <README>
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';

const [out, readme] = process.argv.slice(2);
const read = (name) => (existsSync(join(out, name)) ? JSON.parse(readFileSync(join(out, name), 'utf8')) : null);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fixed = (x, digits = 0) => x.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
const ratio = (x, base) => fixed(x / base, 2) + '×';
const mib = (kb) => fixed(kb / 1024, 0);
const row = (cells) => '| ' + cells.join(' | ') + ' |';
const table = (head, rows) => [row(head), row(head.map(() => '---')), ...rows.map(row)].join('\n');
const NAMES = {
  program: 'the program',
  bare: 'bare WebKitGTK window',
  bareStart: 'bare window through the start page',
  chromium: 'Chromium `--app`',
};
const ORDER = ['program', 'bare', 'bareStart', 'chromium'];

// Milliseconds or microseconds, whichever reads better.
function time(ms) {
  if (ms >= 100) return fixed(ms, 0) + ' ms';
  if (ms >= 1) return fixed(ms, 2) + ' ms';
  if (ms >= 0.001) return fixed(ms * 1000, ms >= 0.1 ? 0 : 1) + ' µs';
  return fixed(ms * 1e6, 1) + ' ns';
}

const sections = {};
const windows = read('windows.json');
const date = new Date().toISOString().slice(0, 10);
sections.meta = `Last run: ${date}, \`nproc\` ${cpus().length}, ${cpus()[0].model.trim()}.`;

if (windows) {
  const ready = windows.ready;
  const stat = (name, key) => {
    const xs = ready[name].map((r) => r[key]);
    return { med: median(xs), min: Math.min(...xs), max: Math.max(...xs), n: xs.length };
  };
  sections.ready = table(
    ['window', 'runs', 'first load call', 'load finished: median (min–max)', 'ratio', 'first paint: median (min–max)', 'ratio', 'CPU time until ready', 'ratio'],
    ORDER.filter((n) => ready[n]).map((n) => {
      const load = stat(n, 'load');
      const paint = stat(n, 'paint');
      return [
        NAMES[n],
        load.n,
        ready[n][0].view == null ? '–' : `${fixed(stat(n, 'view').med)} ms`,
        `${fixed(load.med)} ms (${fixed(load.min)}–${fixed(load.max)})`,
        ratio(load.med, stat('bare', 'load').med),
        `${fixed(paint.med)} ms (${fixed(paint.min)}–${fixed(paint.max)})`,
        ratio(paint.med, stat('bare', 'paint').med),
        ...(ready[n][0].cpu === undefined ? ['–', '–'] : [`${fixed(stat(n, 'cpu').med)} ms`, ratio(stat(n, 'cpu').med, stat('bare', 'cpu').med)]),
      ];
    }),
  );

  const mem = windows.memory;
  const m = (name, phase, key) => median(mem[name].map((r) => r[phase][key]));
  const cell = (name, phase, key) => `${mib(m(name, phase, key))} (${ratio(m(name, phase, key), m('bare', phase, key))})`;
  sections.memory = table(
    ['window', 'processes', 'RSS ready', 'PSS ready', 'RSS after 4 × 30 s', 'PSS after 4 × 30 s', 'CPU while idle afterwards'],
    ORDER.filter((n) => mem[n]).map((n) => [
      NAMES[n],
      median(mem[n].map((r) => r.ready.processes)),
      cell(n, 'ready', 'rss'),
      cell(n, 'ready', 'pss'),
      cell(n, 'generated', 'rss'),
      cell(n, 'generated', 'pss'),
      mem[n][0].generated.idle === undefined ? '–' : `${fixed(m(n, 'generated', 'idle'))} ms/s (${ratio(m(n, 'generated', 'idle'), m('bare', 'generated', 'idle'))})`,
    ]),
  );

  const gen = windows.generation;
  sections.generation = table(
    ['window', 'runs', 'generate 4 × 30 s WAV against the mock: median (min–max)', 'ratio'],
    ORDER.filter((n) => gen[n]).map((n) => [
      NAMES[n],
      gen[n].length,
      `${fixed(median(gen[n]))} ms (${fixed(Math.min(...gen[n]))}–${fixed(Math.max(...gen[n]))})`,
      ratio(median(gen[n]), median(gen.bare)),
    ]),
  );

  const audio = windows.audio;
  if (audio.program && audio.chromium) {
    const at = (engine, seconds) => audio[engine].find((r) => r.seconds === seconds);
    sections.audio = table(
      ['function (30 s, stereo, 48 kHz)', 'WebKitGTK (program window)', 'Chromium', 'Chromium ÷ WebKitGTK'],
      ['peaks', 'wavFromBuffer', 'drawWave'].map((f) => [
        `\`${f}\``,
        time(at('program', 30)[f]),
        time(at('chromium', 30)[f]),
        ratio(at('chromium', 30)[f], at('program', 30)[f]),
      ]),
    );
    sections.audioGrowth = table(
      ['sound length', 'peaks WebKitGTK', 'per s', 'peaks Chromium', 'per s', 'wavFromBuffer WebKitGTK', 'per s', 'wavFromBuffer Chromium', 'per s'],
      audio.program.map((r, i) => {
        const c = audio.chromium[i];
        const per = (ms) => time(ms / r.seconds);
        return [`${r.seconds} s`, time(r.peaks), per(r.peaks), time(c.peaks), per(c.peaks), time(r.wavFromBuffer), per(r.wavFromBuffer), time(c.wavFromBuffer), per(c.wavFromBuffer)];
      }),
    );
  }
}

const sizes = read('sizes.json');
if (sizes) {
  sections.size = table(
    ['what', 'bytes', 'KiB'],
    [
      ['`pelvan-sfx`, stripped', sizes.executable, fixed(sizes.executable / 1024, 0)],
      ['`pelvan-sfx` as built (with debug information)', sizes.unstripped, fixed(sizes.unstripped / 1024, 0)],
      [`asset table, compressed (${sizes.assets.files} files)`, sizes.assets.compressed, fixed(sizes.assets.compressed / 1024, 1)],
      ['asset table, raw', sizes.assets.raw, fixed(sizes.assets.raw / 1024, 1)],
    ],
  );
}

// Google Benchmark's JSON: the median aggregate of each run name, in milliseconds.
function gbench(file) {
  const data = read(file);
  if (!data) return null;
  const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 };
  const found = new Map();
  for (const b of data.benchmarks) {
    if (b.aggregate_name && b.aggregate_name !== 'median') continue;
    found.set(b.run_name, { real: b.real_time * scale[b.time_unit], cpu: b.cpu_time * scale[b.time_unit], label: b.label });
  }
  return found;
}

const assets = gbench('assets.json');
if (assets) {
  sections.assets = table(
    ['benchmark', 'CPU time (median of 5)', 'wall time (median of 5)'],
    ['find_hit', 'find_miss', 'serve_largest_page'].map((n) => [n, time(assets.get(n).cpu), time(assets.get(n).real)]),
  );
  const sizesServed = [...assets.keys()].filter((n) => n.startsWith('serve_by_size/html/')).map((n) => Number(n.split('/')[2]));
  sections.servingGrowth = table(
    ['file size', 'HTML: CPU time', 'per MB', 'script: CPU time', 'per MB'],
    sizesServed.map((size) => {
      const html = assets.get(`serve_by_size/html/${size}`).cpu;
      const js = assets.get(`serve_by_size/js/${size}`).cpu;
      return [`${fixed(size)} B`, time(html), time((html * 1e6) / size), time(js), time((js * 1e6) / size)];
    }),
  );
}

const fetches = gbench('mk_fetch.json');
if (fetches) {
  const wall = (name, arg) => fetches.get(`${name}/tls:${arg}/real_time`).real;
  const perSecond = (ms) => `${time(ms)} (${fixed(1000 / ms)}/s)`;
  sections.mkFetch = table(
    ['request', 'mk_fetch: wall time (median)', 'fetch_from_portal alone', 'libcurl directly', 'round trips per second, mk_fetch / libcurl'],
    [['plain HTTP', 0], ['TLS', 1]].map(([name, arg]) => {
      const mk = wall('mk_fetch_round_trip', arg);
      const curl = wall('curl_direct', arg);
      return [name, perSecond(mk), perSecond(wall('fetch_from_portal_alone', arg)), perSecond(curl), fixed(curl / mk, 2)];
    }),
  );
}

if (fetches) {
  const sizes = [...fetches.keys()].filter((n) => n.startsWith('mk_fetch_by_size/')).map((n) => Number(/bytes:(\d+)/.exec(n)[1]));
  const wall = (name, size) => fetches.get(`${name}/bytes:${size}/real_time`).real;
  const perMiB = (ms, size) => time((ms * 1048576) / size);
  sections.mkFetchGrowth = table(
    ['body', 'mk_fetch: wall time', 'per MiB', 'libcurl directly', 'per MiB', 'mk_fetch ÷ libcurl'],
    sizes.map((size) => {
      const mk = wall('mk_fetch_by_size', size);
      const curl = wall('curl_by_size', size);
      const label = size >= 1048576 ? `${size / 1048576} MiB` : `${size / 1024} KiB`;
      return [label, time(mk), perMiB(mk, size), time(curl), perMiB(curl, size), ratio(mk, curl)];
    }),
  );
}

let text = readFileSync(readme, 'utf8');
for (const [name, body] of Object.entries(sections)) {
  const re = new RegExp(`(<!-- bench:${name} -->)[\\s\\S]*?(<!-- /bench:${name} -->)`);
  if (!re.test(text)) {
    console.error(`README has no place for ${name}`);
    continue;
  }
  text = text.replace(re, (_, a, b) => `${a}\n${body}\n${b}`);
}
writeFileSync(readme, text);
