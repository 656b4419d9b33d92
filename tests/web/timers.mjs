// Watches the timers a page sets, so a test moves a held clock only once the page itself has
// set the timer the next step needs: never on a mock's count alone, never after a fixed sleep.
// Call it after the page has loaded (and after the clock is installed), so it wraps the clock's
// own setTimeout.
export async function watchTimers(page) {
  await page.evaluate(() => {
    const set = window.setTimeout;
    const clear = window.clearTimeout;
    const pending = new Map();
    const made = new Map();
    window.__timers = {
      pending: (ms) => [...pending.values()].filter((d) => d === ms).length,
      made: (ms) => made.get(ms) ?? 0,
    };
    window.setTimeout = (f, ms, ...a) => {
      const id = set(
        (...x) => {
          pending.delete(id);
          if (typeof f === 'function') f(...x);
        },
        ms,
        ...a,
      );
      pending.set(id, ms);
      made.set(ms, (made.get(ms) ?? 0) + 1);
      return id;
    };
    window.clearTimeout = (id) => {
      pending.delete(id);
      clear(id);
    };
  });
}

// How many timers of `ms` the page has waiting now, and has set since watchTimers.
export const pendingTimers = (page, ms) => page.evaluate((ms) => window.__timers.pending(ms), ms);
export const timersMade = (page, ms) => page.evaluate((ms) => window.__timers.made(ms), ms);
