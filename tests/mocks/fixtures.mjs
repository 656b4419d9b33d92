// The sound files the mocks answer with: real audio made by tests/web/fixtures/make.sh.
import { readFileSync } from 'node:fs';

const dir = new URL('../web/fixtures/', import.meta.url);
export const SOUND = {
  wav: readFileSync(new URL('tone.wav', dir)),
  pcm: readFileSync(new URL('pcm_48000.raw', dir)),
  mp3: readFileSync(new URL('tone.mp3', dir)),
};

export const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'POST, PATCH, OPTIONS, DELETE, GET, PUT',
};

export function json(route, status, body) {
  return route.fulfill({ status, headers: { ...CORS, 'content-type': 'application/json' }, body: JSON.stringify(body) });
}

// Lets a test hold answers back and count how many requests wait at once.
export class Gate {
  constructor() {
    this.open = true;
    this.waiting = [];
    this.inFlight = 0;
    this.maxInFlight = 0;
  }
  hold() {
    this.open = false;
  }
  // Lets the n oldest held requests through (all when n is not given) and keeps the gate shut.
  release(n = this.waiting.length) {
    for (const go of this.waiting.splice(0, n)) go();
  }
  releaseAll() {
    this.open = true;
    this.release();
  }
  async pass(answer) {
    this.inFlight++;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    try {
      if (!this.open) await new Promise((go) => this.waiting.push(go));
      return await answer();
    } finally {
      this.inFlight--;
    }
  }
}
