// The add-on script's desktop look: style sheet, edition chip, wording, window chrome, the
// flip logo and the one-player rule.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { AddonBrowser, SITE, gen, opens } from './addon-page.mjs';

let ab;
before(async () => {
  ab = await AddonBrowser.start();
});
after(() => ab.close());

const VIEW = { width: 1000, height: 700 };

test('the frame fills the window edge to edge and wins over the page styles', async () => {
  const { page } = await ab.open('/look.html');
  await page.setViewportSize(VIEW);
  const got = await page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    const body = cs('body');
    const win = cs('.win');
    const box = (sel) => document.querySelector(sel).getBoundingClientRect();
    return {
      lastInHead: document.head.lastElementChild.tagName,
      back: cs('.back').display,
      dots: cs('.tb .l').display,
      body: [body.paddingTop, body.paddingBottom, body.backgroundColor, body.backgroundImage, body.display],
      bodyHeight: document.body.getBoundingClientRect().height >= innerHeight,
      win: [win.borderTopLeftRadius, win.boxShadow, win.maxWidth, win.display, win.flexDirection],
      winBox: [box('.win').left, box('.win').top, box('.win').width, box('.win').height],
      footerBottom: box('.f').bottom,
      inner: [innerWidth, innerHeight],
    };
  });
  assert.deepEqual(got, {
    lastInHead: 'STYLE',
    back: 'none',
    dots: 'none',
    body: ['0px', '0px', 'rgb(28, 28, 30)', 'none', 'block'],
    bodyHeight: true,
    win: ['0px', 'none', 'none', 'flex', 'column'],
    winBox: [0, 0, got.inner[0], got.inner[1]],
    footerBottom: got.inner[1],
    inner: [VIEW.width, VIEW.height],
  });
});

test('flip logo rules: the faces share one cell and the spins end on the other face', async () => {
  const { page } = await ab.open('/look.html');
  const rest = await page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    const [hfl, flip, word, mark] = ['#hfl', '#hfl .flip', '#hfl .word', '#hfl .mark'].map(cs);
    return {
      hfl: [hfl.cursor, hfl.display, hfl.perspective, hfl.lineHeight, hfl.verticalAlign],
      flip: [flip.display, flip.alignItems, flip.justifyItems, flip.transformStyle],
      word: [word.gridRowStart, word.gridColumnStart, word.width !== '50px', word.maxWidth],
      mark: [mark.justifySelf, mark.opacity],
    };
  });
  assert.deepEqual(rest, {
    hfl: ['pointer', 'inline-block', '700px', '0px', 'middle'],
    flip: ['grid', 'center', 'start', 'preserve-3d'],
    word: ['1', '1', true, 'none'],
    mark: ['center', '0'],
  });
  // [class on the logo, progress of the .85 s animation, word opacity, mark opacity, turn]
  const FRAMES = [
    ['hf-spin', 0.2, '1', '0', 72],
    ['hf-spin', 0.3, '0', '1', 108],
    ['hf-spin', 1, '0', '1', 360],
    ['hf-unspin', 0.2, '0', '1', 288],
    ['hf-unspin', 0.7, '0', '1', 108],
    ['hf-unspin', 0.8, '1', '0', 72],
    ['hf-unspin', 1, '1', '0', 0],
  ];
  for (const [cls, at, word, mark, turn] of FRAMES) {
    const got = await page.evaluate(
      ([c, t]) => {
        const logo = document.getElementById('hfl');
        logo.className = 'hfl ' + c;
        const parts = ['.flip', '.word', '.mark'].map((s) => logo.querySelector(s));
        const anims = parts.map((el) => el.getAnimations()[0]);
        for (const a of anims) {
          a.pause();
          a.currentTime = t * 850;
        }
        const [flip, w, m] = parts.map((el) => getComputedStyle(el));
        const matrix = new DOMMatrix(flip.transform);
        const deg = Math.round((Math.atan2(-matrix.m13, matrix.m11) * 180) / Math.PI + 360) % 360;
        const timing = anims.map((a) => a.effect.getComputedTiming()).map((x) => [x.duration, x.fill, x.easing]);
        return { word: w.opacity, mark: m.opacity, deg, timing };
      },
      [cls, at],
    );
    const label = `${cls} at ${at}`;
    assert.deepEqual([got.word, got.mark, got.deg], [word, mark, turn % 360], label);
    for (const t of got.timing) assert.deepEqual(t, [850, 'forwards', 'linear'], label);
  }
});

test('edition chip: only chips with both classes that say "Webversion", only at load', async () => {
  const { page } = await ab.open('/look.html');
  const got = await page.evaluate(async () => {
    const late = document.createElement('span');
    late.className = 'chip b';
    late.textContent = 'Webversion · 1.0';
    document.body.appendChild(late);
    await Promise.resolve();
    return ['#edition', '#plain-chip', '#other-chip'].map((s) => document.querySelector(s).textContent).concat(late.textContent);
  });
  assert.deepEqual(got, ['Windows · 1.0.0', 'Webversion · 1.0', 'Beta', 'Webversion · 1.0']);
});

const NET = 'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).';

// [text node value, after the rewrites]
const REWRITES = [
  ['Version 1.0', 'Version 1.0.0'],
  ['Version 1.0.1 ist da', 'Version 1.0.0 ist da'],
  ['Version 1.0.0', 'Version 1.0.0'],
  ['Version 1.0.2', 'Version 1.0.2'],
  ['Version 1.0.0.5', 'Version 1.0.0.5'],
  ['Version 1.01', 'Version 1.01'],
  ['Version 1.0.0 · Web · Final Cut Pro', 'Version 1.0.0 · Windows · Final Cut Pro'],
  ['Version 2.3 · Browser', 'Version 2.3 · Windows'],
  ['Version 1.0 · Webseite', 'Version 1.0.0 · Webseite'],
  ['Webversion: Jetzt testen', 'Jetzt testen'],
  ['Webversion · 1.0', 'Webversion · 1.0'],
  ['Hallo. Die Mac-App gibt es auch. Ende.', 'Hallo. Ende.'],
  ['Bleibt in diesem Browser und in deinem Browser.', 'Bleibt auf diesem PC und auf diesem PC.'],
  ['Öffnet im Browser', 'Öffnet in der App'],
  [NET, 'Keine Verbindung zum Dienst (bitte Internet prüfen).'],
  [`Fertig: 2 von 4. ${NET}`, 'Fertig: 2 von 4. Keine Verbindung zum Dienst (bitte Internet prüfen).'],
  ['Bitte Download und Chrome oder Safari nutzen.', 'Bitte Download.'],
  ['Pelvan · Windows · macOS', 'Pelvan · Windows'],
  ['Pelvan · macOS · Windows', 'Pelvan · Windows'],
  ['  Web · 1.0  ', '  Windows · 1.0.0  '],
  ['macOS · 2.1.3', 'Windows · 1.0.0'],
  ['\n Browser · 1.0\n', '\n Windows · 1.0.0\n'],
  ['Web · 1.0 beta', 'Web · 1.0 beta'],
  ['Web · 1', 'Web · 1'],
  ['Web · 1.0\nmehr', 'Web · 1.0\nmehr'],
  ['Zur Browser-Version wechseln', 'Zur Windows-Version wechseln'],
  ["Los geht's. Hol dir die Mac-App! Fertig.", "Los geht's. Fertig."],
  ['Ende.\n  Mac-App laden?', 'Ende.'],
  [
    'Anklicken zum Anhören · als WAV oder MP3 sichern · in Chrome direkt in Final Cut oder in den Finder ziehen',
    'Anklicken zum Anhören · als WAV oder MP3 sichern · in Chrome direkt in Final Cut oder in den Finder ziehen',
  ],
];

const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');

test('wording: the rewrite table, in markup at load and in text added later', async () => {
  const body = REWRITES.map(([from], i) => `<p id="r${i}">${esc(from)}</p>`).join('');
  const { page } = await ab.open(gen(body));
  const atLoad = await page.evaluate((n) => [...Array(n).keys()].map((i) => document.getElementById(`r${i}`).firstChild.nodeValue), REWRITES.length);
  const later = await page.evaluate(async (texts) => {
    const box = document.createElement('div');
    document.body.appendChild(box);
    // Added as elements, as bare text nodes into an existing element, and by textContent.
    const asElements = texts.map((t) => {
      const p = document.createElement('p');
      p.appendChild(document.createElement('span')).textContent = t;
      box.appendChild(p);
      return p.firstChild.firstChild;
    });
    const asText = texts.map((t) => {
      const p = box.appendChild(document.createElement('p'));
      return p.appendChild(document.createTextNode(t));
    });
    const bySetter = texts.map((t) => {
      const p = box.appendChild(document.createElement('p'));
      p.textContent = 'vorher';
      return p;
    });
    await Promise.resolve();
    bySetter.forEach((p, i) => (p.textContent = texts[i]));
    await Promise.resolve();
    return {
      asElements: asElements.map((n) => n.nodeValue),
      asText: asText.map((n) => n.nodeValue),
      bySetter: bySetter.map((p) => p.textContent),
    };
  }, REWRITES.map(([from]) => from));
  const want = REWRITES.map(([, to]) => to);
  assert.deepEqual(atLoad, want, 'at load');
  assert.deepEqual(later.asElements, want, 'added elements');
  assert.deepEqual(later.asText, want, 'added text nodes');
  assert.deepEqual(later.bySetter, want, 'text replaced through textContent');
});

test('wording: a value written into an existing text node keeps its words', async () => {
  const { page } = await ab.open(gen('<p id="msg">leer</p>'));
  const got = await page.evaluate(async (net) => {
    const node = document.getElementById('msg').firstChild;
    node.nodeValue = net;
    node.appendData(' Öffnet im Browser');
    await Promise.resolve();
    return node.nodeValue;
  }, NET);
  assert.equal(got, `${NET} Öffnet im Browser`);
});

test('chrome: mock window buttons go, a wide framed window loses its frame', async () => {
  const { page } = await ab.open('/chrome.html', { clock: true });
  await page.setViewportSize(VIEW);
  const state = () =>
    page.evaluate(() => {
      const s = (id) => document.getElementById(id).style;
      const important = (st, p) => `${st.getPropertyValue(p)}${st.getPropertyPriority(p) ? '!' : ''}`;
      const frame = s('frame');
      return {
        bar: important(s('bar'), 'display'),
        five: important(s('five'), 'display'),
        widebox: important(s('widebox'), 'display'),
        late: important(s('late'), 'display'),
        frame: ['border-radius', 'box-shadow', 'max-width', 'width', 'margin'].map((p) => important(frame, p)),
        small: document.getElementById('small').style.cssText,
        body: ['padding', 'margin'].map((p) => important(document.body.style, p)),
      };
    });
  assert.deepEqual(await state(), {
    bar: 'none!',
    five: '',
    widebox: '',
    late: '',
    frame: ['0px!', 'none!', 'none!', '100%!', '0px!'],
    small: '',
    body: ['0px!', '0px!'],
  });
  // Chrome that the page adds before the second pass at 600 ms goes as well.
  await page.evaluate(() => {
    document.getElementById('late').innerHTML = '<i style="display:block;width:10px;height:10px;background:rgb(255,95,87)"></i>';
  });
  await page.clock.runFor(599);
  assert.equal((await state()).late, '');
  await page.clock.runFor(1);
  assert.equal((await state()).late, 'none!');
});

test('chrome: an exception ends it quietly, keeping what it did, and the rest of the look follows', async () => {
  const body = `
    <div id="g1"><i style="display:block;width:10px;height:10px;background:#ff5f57"></i></div>
    <div id="g2"><i style="display:block;width:10px;height:10px;background:#ff5f57"></i></div>
    <img src="/img/logo-word-white.png" style="height:20px;width:100px">
    <script>Object.defineProperty(document.getElementById('g2'), 'style', { get() { throw new Error('no style'); } });</script>`;
  const { page, errors } = await ab.open(gen(body, '<style>body{padding:7px}</style>'));
  const got = await page.evaluate(() => ({
    g1: document.getElementById('g1').style.display,
    bodyPadding: document.body.style.padding,
    flipLogos: document.querySelectorAll('.hfl').length,
    styles: document.querySelectorAll('style').length,
  }));
  assert.deepEqual(got, { g1: 'none', bodyPadding: '', flipLogos: 1, styles: 2 });
  assert.deepEqual(errors, []);
});

test('a click on a flip logo opens the website once; the page and the webview stay', async () => {
  const { page, context, calls } = await ab.open('/stay.html');
  await page.evaluate(() => {
    window.__logoClicks = 0;
    document.getElementById('logo').addEventListener('click', () => window.__logoClicks++);
  });
  await page.click('#logo img');
  assert.deepEqual(opens(await calls()), [SITE]);
  assert.equal(await page.evaluate(() => window.__logoClicks), 0);
  assert.equal(await page.evaluate(() => window.__here), 'still here');
  assert.equal(context.pages().length, 1);
});

test('without the desktop look a logo link is an ordinary outside link', async () => {
  const { page, calls } = await ab.open('/stay.html', {
    before: () => {
      window.__pelvanCanvasApp = true;
    },
  });
  await page.click('#logo img');
  assert.deepEqual(opens(await calls()), ['https://hollowfern.de/']);
});

const WORD = '/img/logo-word-white.png';
const WIDE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// [case, body markup, back face source or null when no flip logo is built]
const LOGOS = [
  ['wordmark at the top', `<header><img id="w" src="${WORD}" style="height:20px;width:100px"></header>`, '/img/logo-mark-white.png'],
  ['wide inline image', `<img id="w" src="${WIDE}" style="height:20px;width:80px">`, '/assets/logo-mark-white.png'],
  ['narrow inline image', `<img id="w" src="${WIDE}" style="height:20px;width:60px">`, null],
  ['wordmark in the footer', `<footer><img id="w" src="${WORD}" style="height:20px"></footer>`, null],
  ['wordmark in .f', `<div class="f"><img id="w" src="${WORD}" style="height:20px"></div>`, null],
  ['wordmark low on the page', `<div style="height:140px"></div><img id="w" src="${WORD}" style="height:20px">`, null],
  ['wordmark without height', `<img id="w" src="${WORD}" style="height:0">`, null],
  ['other image', `<img id="w" src="/img/photo.png" style="height:20px;width:100px">`, null],
  ['page already has a flip logo', `<span class="hfl"></span><img id="w" src="${WORD}" style="height:20px">`, null],
];

test('logoSpin: which images become a flip logo', async () => {
  for (const [label, body, markSrc] of LOGOS) {
    const { page } = await ab.open(gen(body, '<style>body{margin:0}</style>'));
    const got = await page.evaluate(() => {
      const built = document.querySelector('.hfl:has(.flip)');
      if (!built) return null;
      const [word, mark] = built.querySelector(':scope > span.flip').children;
      return {
        word: [word.id, word.className, word.style.height],
        mark: [mark.tagName, mark.getAttribute('src'), mark.alt, mark.className, mark.style.height],
        outer: [built.tagName, built.className, built.parentElement.tagName],
      };
    });
    if (!markSrc) {
      assert.equal(got, null, label);
      continue;
    }
    assert.deepEqual(got.word, ['w', 'face word', '20px'], label);
    assert.deepEqual(got.mark, ['IMG', markSrc, '', 'face mark', '14.4px'], label);
    assert.equal(got.outer[0] + got.outer[1], 'SPANhfl', label);
  }
});

test('logoSpin: a wordmark that appears later gets one flip logo within 2.5 s, and it spins', async () => {
  const body = `<div id="top"></div><script>
    setTimeout(() => { document.getElementById('top').innerHTML = '<img src="${WORD}" style="height:20px;width:100px">'; }, 900);
  </script>`;
  const { page } = await ab.open(gen(body), { clock: true });
  const logos = () => page.evaluate(() => document.querySelectorAll('.hfl').length);
  await page.clock.runFor(2499);
  assert.equal(await logos(), 0);
  await page.clock.runFor(1);
  assert.equal(await logos(), 1);
  await page.clock.runFor(5000);
  assert.equal(await logos(), 1);
  const cls = () => page.evaluate(() => document.querySelector('.hfl').className);
  await page.mouse.move(500, 500);
  await page.hover('.hfl');
  assert.equal(await cls(), 'hfl hf-spin');
  await page.mouse.move(500, 500);
  assert.equal(await cls(), 'hfl hf-unspin');
  await page.hover('.hfl');
  assert.equal(await cls(), 'hfl hf-spin');
});

test('the flip logo turns back on leave only after it turned forward', async () => {
  const { page } = await ab.open(gen(`<div id="top"><img src="${WORD}" style="height:20px;width:100px"></div>`));
  const cls = () => page.evaluate(() => document.querySelector('.hfl').className);
  const fire = (type) => page.evaluate((t) => document.querySelector('.hfl').dispatchEvent(new MouseEvent(t)), type);
  await fire('mouseleave');
  assert.equal(await cls(), 'hfl', 'leaving without entering');
  await fire('mouseenter');
  await fire('mouseleave');
  assert.equal(await cls(), 'hfl hf-unspin');
  await fire('mouseleave');
  assert.equal(await cls(), 'hfl hf-unspin', 'a second leave changes nothing');
});

test('logoSpin: runs 300 ms after a click, and never builds a second logo', async () => {
  const body = `<button id="b" style="position:absolute;top:300px">zeigen</button><div id="top"></div><script>
    document.getElementById('b').addEventListener('click', () => {
      document.getElementById('top').insertAdjacentHTML('beforeend', '<img src="${WORD}" style="height:20px;width:100px">');
    });
  </script>`;
  const { page } = await ab.open(gen(body), { clock: true });
  await page.clock.runFor(3000);
  await page.click('#b');
  await page.clock.runFor(299);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.hfl').length), 0);
  await page.clock.runFor(1);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.hfl').length), 1);
  await page.click('#b');
  await page.clock.runFor(1000);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.hfl').length), 1);
});

test('one player: starting an element of the document pauses the others; detached players are left alone', async () => {
  const { page } = await ab.open('/players.html');
  const got = await page.evaluate(async () => {
    const el = (id) => document.getElementById(id);
    const paused = () => ['a1', 'a2', 'v1'].map((id) => el(id).paused);
    const playing = (m) => new Promise((ok) => m.addEventListener('playing', ok, { once: true }));
    const steps = {};
    await Promise.all([playing(el('a1')), el('a1').play()]);
    steps.first = paused();
    await Promise.all([playing(el('a2')), el('a2').play()]);
    steps.second = paused();
    await Promise.all([playing(el('v1')), el('v1').play()]);
    steps.video = paused();
    const loose = new Audio('tone.wav');
    await Promise.all([playing(loose), loose.play()]);
    steps.detached = paused().concat(loose.paused);
    return steps;
  });
  assert.deepEqual(got, {
    first: [false, true, true],
    second: [true, false, true],
    video: [true, true, false],
    detached: [true, true, false, false],
  });
});

test('a page that sets __pelvanCanvasApp keeps its own look, wording and logo', async () => {
  const body = `<script>window.__pelvanCanvasApp = 1;</script>
    <div class="back">zurück</div><span id="chip" class="chip b">Webversion · 1.0</span><p id="p">Öffnet im Browser</p>
    <i style="display:inline-block;width:10px;height:10px;background:#ff5f57"></i>
    <img src="${WORD}" style="height:20px;width:100px"><a id="out" href="https://example.com/c">raus</a>`;
  const { page, calls } = await ab.open(gen(body, '<style>body{padding:9px}</style>'), { clock: true });
  await page.clock.runFor(3000);
  const got = await page.evaluate(async () => {
    const added = document.body.appendChild(document.createElement('p'));
    added.append('Version 1.0 · Web');
    await Promise.resolve();
    return {
    styles: document.querySelectorAll('style').length,
    back: getComputedStyle(document.querySelector('.back')).display,
    text: [document.getElementById('chip').textContent, document.getElementById('p').textContent, added.textContent],
    padding: getComputedStyle(document.body).paddingTop,
    hfl: document.querySelectorAll('.hfl').length,
    };
  });
  assert.deepEqual(got, {
    styles: 1,
    back: 'block',
    text: ['Webversion · 1.0', 'Öffnet im Browser', 'Version 1.0 · Web'],
    padding: '9px',
    hfl: 0,
  });
  // The page bridge stays.
  await page.click('#out');
  assert.deepEqual(opens(await calls()), ['https://example.com/c']);
});
