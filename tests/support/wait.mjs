// Waits for something the page or a mock does in its own time (network replies), never for a
// fixed time; fails after a generous bound so a broken page ends the test instead of hanging it.
export async function until(cond, what) {
  for (let i = 0; i < 1000; i++) {
    if (await cond()) return;
    await new Promise((go) => setTimeout(go, 10));
  }
  throw new Error(`still waiting for ${what}`);
}
