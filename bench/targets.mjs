// The windows the benchmarks compare, each started fresh and driven the same way: a WebKitGTK
// window (the program or the bare window) through the LD_PRELOAD probe, Chromium in app mode
// through its DevTools port. `run(body)` runs an async function body in the page's main world.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from '../tests/web/harness.mjs';
import { until } from '../tests/support/wait.mjs';

// Epoch milliseconds with sub-millisecond digits, comparable with performance.timeOrigin.
export const nowMs = () => performance.timeOrigin + performance.now();

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A fresh home with its own XDG folders: every start is a first start.
function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'pelvan-bench-'));
  const env = { HOME: home };
  for (const [name, dir] of [['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache'], ['XDG_CONFIG_HOME', 'config']]) {
    env[name] = join(home, dir);
    mkdirSync(env[name]);
  }
  return { home, env };
}

// The tests' wait with a bound of at least a minute: a loaded machine starts windows slowly.
const waitFor = (test, what) => until(test, what, { tries: 12000, every: 5 });

// What the windows say on standard error goes to one log, not between the figures.
const LOG = openSync(process.env.PELVAN_BENCH_LOG || '/dev/null', 'a');

// A WebKitGTK window with the probe preloaded. `page` is the address of the page whose load
// counts as ready (the program's start page replaces itself with it).
export async function startWebKit({ exe, args = [], probe, page }) {
  const { home, env } = freshHome();
  const t0 = nowMs();
  const child = spawn(exe, args, {
    env: { ...process.env, ...env, LD_PRELOAD: probe, PELVAN_PROBE: '3,4' },
    stdio: ['ignore', LOG, LOG, 'pipe', 'pipe'],
  });
  const loads = [];
  const pending = new Map();
  let next = 1;
  const lines = createInterface({ input: child.stdio[4] });
  lines.on('line', (line) => {
    const v = /^view (\S+)$/.exec(line);
    if (v) return void (target.viewAt = Number(v[1]));
    const m = /^load (\S+) (.*)$/.exec(line);
    if (m) return void loads.push({ t: Number(m[1]), uri: m[2] });
    const r = /^(\d+) (ok|err) (.*)$/.exec(line);
    if (!r) return;
    const done = pending.get(Number(r[1]));
    pending.delete(Number(r[1]));
    if (r[2] === 'ok') done.ok(JSON.parse(r[3]));
    else done.no(new Error(r[3]));
  });
  let exited = false;
  child.on('exit', () => {
    exited = true;
    for (const p of pending.values()) p.no(new Error(exe + ' ended'));
  });
  const target = {
    t0,
    pid: child.pid,
    async ready() {
      const load = await waitFor(() => exited || loads.find((l) => l.uri.endsWith(page)), page);
      if (load === true) throw new Error(exe + ' ended before ' + page + ' loaded');
      return load;
    },
    run(body) {
      const id = next++;
      return new Promise((ok, no) => {
        pending.set(id, { ok, no });
        child.stdio[3].write(id + ' ' + Buffer.from(body).toString('base64') + '\n');
      });
    },
    close: () => endTree(child.pid, home),
  };
  return target;
}

// Chromium in app mode on `url`, with a fresh profile, reached through its DevTools port.
export async function startChromium({ url, page }) {
  const { home, env } = freshHome();
  const profile = join(home, 'profile');
  const t0 = nowMs();
  const child = spawn(
    '/usr/bin/chromium',
    [...CHROMIUM_ARGS, '--start-maximized', '--remote-debugging-port=0', `--user-data-dir=${profile}`, `--app=${url}`],
    { env: { ...process.env, ...env }, stdio: ['ignore', LOG, LOG] },
  );
  let exited = false;
  child.on('exit', () => (exited = true));
  const portFile = join(profile, 'DevToolsActivePort');
  // Chromium writes the file in steps: wait for a whole first line.
  const port = await waitFor(
    () => exited || (existsSync(portFile) && /^(\d+)\n/.exec(readFileSync(portFile, 'utf8'))?.[1]),
    'DevToolsActivePort',
  );
  if (port === true) throw new Error('chromium ended before it opened its DevTools port');
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const find = () => browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().endsWith(page));
  const tab = await waitFor(find, page);
  return {
    t0,
    pid: child.pid,
    async ready() {
      await tab.waitForLoadState('load');
      return { t: null, uri: tab.url() };
    },
    run: (body) => tab.evaluate(`(async () => {${body}\n})()`),
    async close() {
      await browser.close().catch(() => {});
      await endTree(child.pid, home);
    },
  };
}

// A process and all its descendants.
function processTree(root) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parent) {
      if (tree.has(ppid) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return [...tree];
}

const alive = (pid) => existsSync(`/proc/${pid}/stat`) && !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));

// Ends a window and every process it started, then removes its home.
async function endTree(root, home) {
  const tree = processTree(root);
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    for (const pid of tree) {
      try {
        process.kill(pid, signal);
      } catch {
        // already gone
      }
    }
    const started = Date.now();
    while (tree.some((pid) => { try { return alive(pid); } catch { return false; } }) && Date.now() - started < 5000) await sleep(20);
  }
  rmSync(home, { recursive: true, force: true, maxRetries: 5 });
}

// CPU time (user and system, ms) spent so far by a process and all its live descendants.
export function treeCpu(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks * 10;  // USER_HZ is 100 on Linux
}

// Resident and proportional set size (kB) summed over a process and all its descendants.
export function treeMemory(root) {
  let rss = 0;
  let pss = 0;
  let processes = 0;
  for (const pid of processTree(root)) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)[1]);
      processes++;
    } catch {
      // gone meanwhile, or a kernel thread without maps
    }
  }
  return { rss, pss, processes };
}
