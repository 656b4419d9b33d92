// The desktop look on the real generator page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { DIST } from './harness.mjs';
import { AddonBrowser, SITE, opens } from './addon-page.mjs';

const PAGE = '/pelvan-sfx/index.html';
const VIEW = { width: 1100, height: 760 };

let ab;
before(async () => {
  ab = await AddonBrowser.start({ root: DIST });
});
after(() => ab.close());

// The visible text of the page, one entry per text node outside scripts and styles.
const texts = (page) =>
  page.evaluate(() => {
    const out = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.parentElement.closest('script, style') && n.nodeValue.trim()) out.push(n.nodeValue);
    }
    return out;
  });

test('generator page: the Windows edition fills the window, and only its edition texts change', async () => {
  const plain = await ab.open(PAGE, { addon: false });
  const { page, errors } = await ab.open(PAGE);
  await page.setViewportSize(VIEW);
  const got = await page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    const box = (sel) => document.querySelector(sel).getBoundingClientRect();
    const win = cs('.win');
    return {
      chip: document.getElementById('edition').textContent,
      ver: document.getElementById('ver').textContent,
      back: cs('.back').display,
      dots: [cs('.tb .l').display, box('.tb .l').width],
      body: [cs('body').backgroundColor, cs('body').backgroundImage, cs('body').paddingTop],
      win: [win.borderTopLeftRadius, win.boxShadow, box('.win').left, box('.win').top, box('.win').width],
      footerBottom: box('.f').bottom,
      flipLogos: document.querySelectorAll('.hfl').length,
      inner: [innerWidth, innerHeight],
    };
  });
  assert.deepEqual(got, {
    chip: 'Windows · 1.0.0',
    ver: 'Version 1.0.0 · Windows · Final Cut Pro',
    back: 'none',
    dots: ['none', 0],
    body: ['rgb(28, 28, 30)', 'none', '0px'],
    win: ['0px', 'none', 0, 0, VIEW.width],
    footerBottom: VIEW.height,
    flipLogos: 1,
    inner: [VIEW.width, VIEW.height],
  });
  const before = await texts(plain.page);
  const after = await texts(page);
  const changed = before.map((t, i) => [t, after[i]]).filter(([a, b]) => a !== b);
  assert.equal(after.length, before.length);
  assert.deepEqual(changed, [
    ['Webversion · 1.0', 'Windows · 1.0.0'],
    ['Version 1.0.0 · Web · Final Cut Pro', 'Version 1.0.0 · Windows · Final Cut Pro'],
  ]);
  assert.deepEqual(errors, []);
});

test('generator page: with the services unreachable the status line asks to check the internet', async () => {
  const { page } = await ab.open(PAGE, {
    before: () => {
      if (sessionStorage.getItem('keys-set')) return;
      localStorage.setItem('hf-api-keys', JSON.stringify([{ id: 'k1', p: 'elevenlabs', key: 'sk_test', label: 'ElevenLabs' }]));
      sessionStorage.setItem('keys-set', '1');
    },
  });
  await page.fill('#q', 'Tür knallt zu!');
  await page.click('#go');
  await page.click('.cyes');
  await page.waitForFunction(() => document.getElementById('msg').classList.contains('err'));
  assert.equal(await page.textContent('#msg'), 'Keine Verbindung zum Dienst (bitte Internet prüfen).');
});

test('generator page: one click on the title-bar logo opens the website once; the page stays', async () => {
  const { page, context, calls } = await ab.open(PAGE);
  await page.evaluate(() => (window.__stay = 1));
  await page.click('#logo');
  assert.deepEqual(opens(await calls()), [SITE]);
  assert.equal(await page.evaluate(() => window.__stay), 1);
  assert.equal(page.url(), ab.origin + PAGE);
  assert.equal(context.pages().length, 1);
});
