// Waits for something the page or a mock does in its own time (network replies), never for a
// fixed time; fails after a generous bound so a broken page ends the test instead of hanging it.
// Resolves to the first truthy value of `cond`; `tries` pauses of `every` ms make the bound.
export async function until(cond, what, { tries = 1000, every = 10 } = {}) {
  for (let i = 0; i < tries; i++) {
    const value = await cond();
    if (value) return value;
    await new Promise((go) => setTimeout(go, every));
  }
  throw new Error(`still waiting for ${what}`);
}
