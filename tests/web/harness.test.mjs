import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ROOT, launchBrowser, startServer, blockOutside } from './harness.mjs';

test('the harness serves files to Chromium and keeps outside requests on the machine', async () => {
  const server = await startServer({ root: ROOT });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    await blockOutside(context);
    const page = await context.newPage();
    await page.goto(`${server.origin}/package.json`);
    const answers = await page.evaluate(async () => ({
      own: (await (await fetch('/package.json')).json()).private,
      escape: (await fetch('/../../etc/passwd')).status,
      outside: await fetch('https://example.invalid/x').then(() => 'reached', () => 'blocked'),
    }));
    assert.deepEqual(answers, { own: true, escape: 404, outside: 'blocked' });
  } finally {
    await browser.close();
    await server.close();
  }
});
