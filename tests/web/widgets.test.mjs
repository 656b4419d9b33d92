// Layout and widgets of the generator page: initial state, segment controls, say, sparks and
// logo under normal and reduced motion, narrow windows, and the confirmation dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { genSuite, keyRec } from './gen-page.mjs';
import { EL_KEY } from '../mocks/elevenlabs.mjs';
import { until } from '../support/wait.mjs';

const suite = genSuite();
before(suite.setUp);
after(suite.tearDown);

const EL = keyRec('k1', 'elevenlabs', EL_KEY, 'Studio');

test('the page at load: head, markup texts and initial state', async (t) => {
  const page = await suite.open(t, { mocks: null });
  const s = await page.evaluate(() => {
    const q = $('q');
    return {
      lang: document.documentElement.lang,
      title: document.title,
      manifest: document.querySelector('link[rel=manifest]').getAttribute('href'),
      theme: document.querySelector('meta[name=theme-color]').content,
      hidden: ['setup', 'app', 'empty'].map((id) => $(id).hidden),
      active: ['fmt', 'len', 'var'].map(segVal),
      prov: [$('prov').value, $('prov').getAttribute('aria-label')],
      texts: ['cost', 'fx', 'credits', 'msg', 'empty', 'howto', 'edition', 'ver'].map((id) => $(id).textContent),
      go: [$('go').textContent, $('go').disabled],
      more: [$('more').open, $('more').querySelector('summary').textContent],
      res: $('res').children.length,
      q: [q.placeholder, q.autocomplete, q.spellcheck, q.enterKeyHint],
      logo: [$('logo').href, $('logo').title, $('logo').target, $('logo').rel, $('logo').getAttribute('aria-label')],
      labels: [...document.querySelectorAll('.seg')].map((s) => [s.id, s.getAttribute('role'), s.getAttribute('aria-label')]),
      status: [$('msg').getAttribute('role'), $('msg').getAttribute('aria-live')],
      back: [document.querySelector('.back a').getAttribute('href'), document.querySelector('.back a').textContent],
      zoom: document.querySelector('script[src="../assets/hf-zoomhud.js"]').defer,
      images: [...document.images].every((i) => i.complete && i.naturalWidth > 0),
    };
  });
  assert.deepEqual(s, {
    lang: 'de',
    title: 'Pelvan SFX – Hollowfern Duvodez',
    manifest: 'manifest.webmanifest',
    theme: '#1C1C1E',
    hidden: [false, true, false],
    active: ['wav', '0', '4'],
    prov: ['elevenlabs', 'Plattform'],
    texts: [
      'Kosten: ca. 0,15 € (0,18 $) für 4 Varianten · ≈ 800 Credits · bei „Auto“ geschätzt',
      'Kurs geschätzt: 1 $ ≈ 0,86 € · Preisliste vom 17.10.2026',
      '',
      '',
      'Hier erscheinen deine Sounds zum Anhören und Herunterladen.',
      'Anklicken zum Anhören · als WAV oder MP3 sichern · in Chrome direkt in Final Cut oder in den Finder ziehen',
      'Webversion · 1.0',
      'Version 1.0.0 · Web · Final Cut Pro',
    ],
    go: ['Sound erzeugen', false],
    more: [false, 'API-Keys'],
    res: 1,
    q: ['z. B. Tür knallt zu, Whoosh, Schritte auf Kies', 'off', true, 'go'],
    logo: ['https://hollowfern.de/', 'hollowfern.de', '_blank', 'noopener', 'Hollowfern Duvodez – zur Website'],
    labels: [['fmt', 'group', 'Format'], ['len', 'group', 'Länge'], ['var', 'group', 'Varianten']],
    status: ['status', 'polite'],
    back: ['../index.html#apps', '← moorkeller'],
    zoom: true,
    images: true,
  });
});

test('segment controls: clicks, segSet and segVal', async (t) => {
  const page = await suite.open(t, { keys: [EL] });
  const out = await page.evaluate(() => {
    const got = [];
    $('len').addEventListener('change', (e) => got.push(e.detail));
    const bubbled = [];
    document.body.addEventListener('change', () => bubbled.push(1));
    const b = (v) => document.querySelector(`#len [data-v="${v}"]`);
    b('5').click();
    b('5').click();
    b('5').firstChild.parentElement.click();
    segSet('len', 10);
    const after10 = segVal('len');
    segSet('len', '7');
    const none = segVal('len');
    const pressed = [...document.querySelectorAll('#len button')].map((x) => x.getAttribute('aria-pressed'));
    document.querySelector('#len').click();
    return { got, bubbled: bubbled.length, after10, none, pressed };
  });
  assert.deepEqual(out, { got: ['5', '5', '5'], bubbled: 0, after10: '10', none: null, pressed: ['false', 'false', 'false', 'false', 'false'] });
});

test('say writes text only and replaces the colour', async (t) => {
  const page = await suite.open(t, { keys: [EL] });
  const out = await page.evaluate(() => {
    const m = $('msg');
    const seen = [];
    say(m, '<b>Fehler</b>', 'err');
    seen.push([m.textContent, m.className, m.children.length]);
    say(m, 'gut', 'ok');
    seen.push([m.textContent, m.className]);
    say(m, '');
    seen.push([m.textContent, m.className]);
    return seen;
  });
  assert.deepEqual(out, [['<b>Fehler</b>', 'msg err', 0], ['gut', 'msg ok'], ['', 'msg']]);
});

// Whether the spark canvas has any painted pixel.
const sparksDrawn = (page) =>
  page.evaluate(() => {
    const c = document.querySelector('.magic canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 3; i < d.length; i += 4) if (d[i]) return true;
    return false;
  });
const logoState = (page) =>
  page.evaluate(() => [$('logo').className, getComputedStyle(document.querySelector('#logo .flip')).animationName]);

test('motion: sparks and the turning logo, and none of it under reduced motion', async (t) => {
  await t.test('normal motion', async (t) => {
    const page = await suite.open(t, { keys: [EL], clock: true });
    // Its store takes the drawn size when the layout has settled, which a loaded machine reaches late.
    await until(
      () =>
        page.evaluate(() => {
          const c = document.querySelector('.magic canvas');
          return c.width === c.getBoundingClientRect().width;
        }),
      'the spark canvas to take its size',
    );
    const c = await page.evaluate(() => {
      const c = document.querySelector('.magic canvas');
      const w = c.parentElement.getBoundingClientRect();
      const r = c.getBoundingClientRect();
      return { first: c === c.parentElement.firstElementChild, dw: r.width - w.width, dh: r.height - w.height, store: c.width === r.width };
    });
    assert.deepEqual(c, { first: true, dw: 60, dh: 80, store: true });
    await page.clock.runFor(3000);
    assert.equal(await sparksDrawn(page), true);
    await page.hover('#logo');
    assert.deepEqual(await logoState(page), ['hf-logo hfl spin', 'hfspin']);
    await page.mouse.move(5, 600);
    assert.deepEqual(await logoState(page), ['hf-logo hfl unspin', 'hfspinBack']);
    await page.evaluate(() => $('logo').dispatchEvent(new TouchEvent('touchstart')));
    assert.equal((await logoState(page))[0], 'hf-logo hfl spin');
    await page.clock.runFor(1399);
    assert.equal((await logoState(page))[0], 'hf-logo hfl spin');
    await page.clock.runFor(1);
    assert.equal((await logoState(page))[0], 'hf-logo hfl unspin');
  });
  await t.test('leaving without a forward spin starts no backward spin', async (t) => {
    const page = await suite.open(t, { keys: [EL] });
    await page.evaluate(() => $('logo').dispatchEvent(new MouseEvent('mouseleave')));
    assert.equal((await logoState(page))[0], 'hf-logo hfl');
  });
  await t.test('reduced motion', async (t) => {
    const page = await suite.open(t, { keys: [EL], clock: true, context: { reducedMotion: 'reduce' } });
    await page.evaluate(() => document.querySelector('.magic').dispatchEvent(new Event('click')));
    await page.evaluate(() => $('go').dispatchEvent(new MouseEvent('click')));
    await page.clock.runFor(3000);
    assert.equal(await sparksDrawn(page), false);
    await page.hover('#logo');
    assert.deepEqual(await logoState(page), ['hf-logo hfl', 'none']);
    // Even a spin class set from outside does not turn it.
    await page.evaluate(() => $('logo').classList.add('spin'));
    assert.equal((await logoState(page))[1], 'none');
  });
});

test('narrow windows (at most 560 px)', async (t) => {
  const look = (page) =>
    page.evaluate(() => {
      // A result row as the result list builds it.
      const row = document.createElement('div');
      row.className = 'item';
      row.innerHTML = '<button class="play"></button><div class="mid"><b>x</b></div><div class="dl"><a class="btn">WAV</a></div>';
      $('res').prepend(row);
      const cs = (el) => getComputedStyle(el);
      const foot = document.querySelector('.f span:last-child');
      const out = {
        body: cs(document.querySelector('.body')).padding,
        cols: cs(row).gridTemplateColumns.split(' ').length,
        dl: [cs(row.querySelector('.dl')).gridColumn, cs(row.querySelector('.dl')).justifyContent],
        prov: cs($('prov')).marginLeft === '0px',
        foot: [cs(foot).marginLeft === '0px', cs(foot).flexBasis],
        chip: cs($('edition')).display,
        overflow: document.documentElement.scrollWidth > innerWidth,
      };
      row.remove();
      return out;
    });
  const narrow = await suite.open(t, { keys: [EL], context: { viewport: { width: 560, height: 800 } } });
  assert.deepEqual(await look(narrow), {
    body: '14px', cols: 2, dl: ['1 / -1', 'flex-start'], prov: true, foot: [true, '100%'], chip: 'none', overflow: false,
  });
  const wide = await suite.open(t, { keys: [EL], context: { viewport: { width: 561, height: 800 } } });
  const w = await look(wide);
  assert.deepEqual([w.body, w.cols, w.prov, w.foot[0], w.chip], ['24px', 3, false, false, 'block']);
});

test('confirmation dialog', async (t) => {
  const ways = [
    { name: '"Ja, erzeugen" confirms', act: (p) => p.click('.cyes'), want: true },
    { name: 'Enter on the focused "Ja, erzeugen" confirms', act: (p) => p.keyboard.press('Enter'), want: true },
    { name: '"Abbrechen" cancels', act: (p) => p.click('.cno'), want: false },
    { name: 'Escape cancels', act: (p) => p.keyboard.press('Escape'), want: false },
    { name: 'a click beside the box cancels', act: (p) => p.mouse.click(20, 20), want: false },
  ];
  for (const w of ways) {
    await t.test(w.name, async (t) => {
      const page = await suite.open(t, { keys: [EL], clock: true, mocks: { fx: { latest: 'down' } } });
      await page.evaluate(() => {
        window.__answer = confirmCost({ what: '4 Sounds: „<b>Tür</b>“', usd: 0.176, live: false, prov: 'elevenlabs', extra: 'Hinweis' });
      });
      // A click inside the box is not a click beside it.
      await page.click('.cwhat');
      assert.equal(await page.locator('.cmodal').count(), 1);
      await page.clock.runFor(30);
      const box = await page.evaluate(() => {
        const m = document.querySelector('.cmodal');
        return {
          role: [m.getAttribute('role'), m.getAttribute('aria-modal')],
          texts: [...m.querySelector('.cbox').children].map((c) => [c.tagName, c.className, c.textContent]),
          focus: document.activeElement.textContent,
          z: getComputedStyle(m).zIndex,
        };
      });
      assert.deepEqual(box, {
        role: ['dialog', 'true'],
        texts: [
          ['H3', '', 'Sind Sie sicher?'],
          ['P', 'cwhat', '4 Sounds: „<b>Tür</b>“'],
          ['DIV', 'camt', 'ca. 0,15 €'],
          ['P', 'hint', '0,18 $ · wird von deinem ElevenLabs-Konto abgebucht'],
          ['P', 'hint cextra', 'Hinweis'],
          ['DIV', 'row', 'AbbrechenJa, erzeugen'],
        ],
        focus: 'Ja, erzeugen',
        z: '99990',
      });
      await w.act(page);
      assert.equal(await page.evaluate(() => window.__answer), w.want);
      assert.equal(await page.locator('.cmodal').count(), 0);
    });
  }
  await t.test('live price note, no extra line', async (t) => {
    const page = await suite.open(t, { keys: [EL] });
    const texts = await page.evaluate(() => {
      confirmCost({ what: 'x', usd: 0.4, live: true, prov: 'fal' });
      return [...document.querySelectorAll('.cbox .hint')].map((p) => p.textContent);
    });
    assert.deepEqual(texts, ['0,40 $ · wird von deinem fal.ai-Konto abgebucht · Livepreis vom Dienst']);
  });
});
