// © 2026 HOLLOWFERN DUVODEZ. Alle Rechte vorbehalten.
(function () {
  'use strict';
  // The shell may inject us twice into one document; wrapping open/fetch twice would double
  // every outside open and bridged request.
  if (window.__pelvanWin) return;
  window.__pelvanWin = 1;

  const MK = 'https://@PELVAN_PORTAL_HOST@';
  const SITE = 'https://hollowfern.de';
  const EDITION = 'Windows \u00b7 @PROJECT_VERSION@';
  const MARK_FALLBACK = '/assets/logo-mark-white.png';

  // Timers of the desktop look, in ms: the page may still be building its mock window or
  // its logo when we first look.
  const CHROME_RETRY_MS = 600;
  const LOGO_FIRST_RETRY_MS = 800;
  const LOGO_LAST_RETRY_MS = 2500;
  const LOGO_AFTER_CLICK_MS = 300;
  // The mock window's chrome: its red close button, the group that holds the buttons, and
  // the frames around it that are wide enough to be the window.
  const CLOSE_BUTTON_RED = 'rgb(255, 95, 87)';
  const CLOSE_BUTTON_MAX_WIDTH = 16;
  const BUTTON_GROUP_MAX_CHILDREN = 4;
  const FRAME_MIN_WIDTH = 500;
  // The wordmark: an image near the top that is much wider than high; the mark on the flip
  // side is a little lower than it.
  const WORDMARK_MAX_TOP = 140;
  const WORDMARK_MIN_ASPECT = 3.5;
  const MARK_HEIGHT_RATIO = 0.72;

  // Read the shell's invoke function on every call: the shell may define its object after us.
  const inv = (c, a) => window.__shellBridge.invoke(c, a);

  const ext = (u) => {
    let url;
    try {
      url = new URL(u, location.href);
    } catch (e) {
      return null;
    }
    if (/^https?:$/.test(url.protocol) && !/(^|\.)localhost$/.test(url.hostname)) return url.href;
    return null;
  };

  // Opening a browser page never reports failure to the page.
  const openExt = (u) => {
    try {
      inv('plugin:opener|open_url', { url: u });
    } catch (e) {
      /* no shell bridge in this document */
    }
  };

  // Set once the flip-logo listener exists; from then on it alone opens logo clicks.
  let look = false;

  const wo = window.open;
  window.open = function (u) {
    const x = ext(u);
    if (x) {
      openExt(x);
      return null;
    }
    return wo.apply(window, arguments);
  };

  document.addEventListener(
    'click',
    (e) => {
      const t = e.target;
      if (!(t instanceof Element)) return;
      const a = t.closest('a[href]');
      if (!a) return;
      if (look && t.closest('.hfl')) return;
      const x = ext(a.getAttribute('href'));
      if (!x || a.hasAttribute('download')) return;
      e.preventDefault();
      openExt(x);
    },
    true,
  );

  const bytesOf = (b64) => {
    const s = atob(b64);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  };

  const headersOf = (h) => {
    const out = {};
    try {
      new Headers(h || {}).forEach((v, k) => {
        out[k] = v;
      });
    } catch (e) {
      /* an invalid header: the request goes on without headers */
    }
    return out;
  };

  const of = window.fetch;
  window.fetch = function (input, init) {
    let sent;
    let bridged = false;
    try {
      const addr = typeof input === 'string' ? input : input.url ? input.url : String(input);
      const url = new URL(addr, location.href);
      if (url.origin === location.origin && /^\/(api|\.netlify)\//.test(url.pathname)) {
        const o = init || {};
        const method = String(o.method || input.method || 'GET').toUpperCase();
        const body = typeof o.body === 'string' ? o.body : null;
        const headers = headersOf(o.headers);
        sent = inv('mk_fetch', { url: MK + url.pathname + url.search, method, body, headers });
        bridged = true;
      }
    } catch (e) {
      /* unreadable address or no shell bridge: the saved fetch answers */
    }
    if (!bridged) return of.apply(this, arguments);
    return Promise.resolve(sent).then(
      (r) => new Response(bytesOf(r.body), { status: r.status, headers: r.headers }),
    );
  };

  const CSS = [
    '.back,.hf-back,.hf-wa{display:none!important}',
    'body{padding:0!important;background:@PELVAN_BACKGROUND@!important;background-image:none!important;' +
      'display:block!important;min-height:100vh}',
    '.win{width:100%!important;max-width:none!important;min-height:100vh;border-radius:0!important;' +
      'box-shadow:none!important}',
    '.tb .l{display:none!important}',
    '.win{display:flex!important;flex-direction:column}',
    '.win>.body{flex:1}',
    '.hfl{cursor:pointer;display:inline-block;perspective:700px;line-height:0;vertical-align:middle}',
    '.hfl .flip{display:grid;place-items:center start;transform-style:preserve-3d}',
    '.hfl .face{grid-area:1/1;width:auto!important;max-width:none!important}',
    '.hfl .face.mark{justify-self:center;opacity:0}',
    '.hfl.hf-spin .flip{animation:hfspin .85s linear forwards}',
    '.hfl.hf-spin .word{animation:hfhideA .85s linear forwards}',
    '.hfl.hf-spin .mark{animation:hfshowA .85s linear forwards}',
    '.hfl.hf-unspin .flip{animation:hfspinBack .85s linear forwards}',
    '.hfl.hf-unspin .word{animation:hfshowB .85s linear forwards}',
    '.hfl.hf-unspin .mark{animation:hfhideB .85s linear forwards}',
    '@keyframes hfspin{from{transform:rotateY(0)}to{transform:rotateY(360deg)}}',
    '@keyframes hfspinBack{from{transform:rotateY(360deg)}to{transform:rotateY(0)}}',
    '@keyframes hfhideA{0%,24.9%{opacity:1}25%,100%{opacity:0}}',
    '@keyframes hfshowA{0%,24.9%{opacity:0}25%,100%{opacity:1}}',
    '@keyframes hfhideB{0%,74.9%{opacity:1}75%,100%{opacity:0}}',
    '@keyframes hfshowB{0%,74.9%{opacity:0}75%,100%{opacity:1}}',
  ].join('\n');

  const REWRITES = [
    [/Version 1\.0(\.[01])?(?![.\d])/g, 'Version @PROJECT_VERSION@'],
    [/(Version [0-9.]+) \u00b7 (Web|Browser)\b/g, '$1 \u00b7 Windows'],
    [/Webversion[.:]\s*/g, ''],
    [/ Die Mac-App [^.]*\./g, ''],
    [/in (diesem|deinem) Browser/g, 'auf diesem PC'],
    [/ im Browser/g, ' in der App'],
    [/ \(Internet oder Browser blockiert die Anfrage\)/g, ' (bitte Internet pr\u00fcfen)'],
    [/ und Chrome oder Safari nutzen/g, ''],
    [/\u00b7 Windows \u00b7 macOS/g, '\u00b7 Windows'],
    [/\u00b7 macOS \u00b7 Windows/g, '\u00b7 Windows'],
    [/^(\s*)(Web|Browser|macOS) \u00b7 (\d+\.\d+(\.\d+)?)(\s*)$/, '$1' + EDITION + '$5'],
    [/Browser-Version/g, 'Windows-Version'],
    [/\s*[^.!?\n]*Mac-App[^.!?\n]*[.!?]/g, ''],
  ];

  const fix = (el) => {
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const v = n.nodeValue;
      const w = REWRITES.reduce((s, [re, to]) => s.replace(re, to), v);
      if (w !== v) n.nodeValue = w;
    }
  };

  const chrome = () => {
    try {
      const body = document.body;
      const red = Array.from(body.querySelectorAll('*')).filter(
        (el) =>
          getComputedStyle(el).backgroundColor === CLOSE_BUTTON_RED &&
          el.offsetWidth <= CLOSE_BUTTON_MAX_WIDTH,
      );
      for (const el of red) {
        const p = el.parentElement;
        if (p && p.children.length <= BUTTON_GROUP_MAX_CHILDREN) p.style.setProperty('display', 'none', 'important');
        for (let n = el; n && n !== body; n = n.parentElement) {
          const cs = getComputedStyle(n);
          const framed = parseFloat(cs.borderTopLeftRadius) > 0 || cs.boxShadow !== 'none';
          if (!framed || n.offsetWidth <= FRAME_MIN_WIDTH) continue;
          n.style.setProperty('border-radius', '0', 'important');
          n.style.setProperty('box-shadow', 'none', 'important');
          n.style.setProperty('max-width', 'none', 'important');
          n.style.setProperty('width', '100%', 'important');
          n.style.setProperty('margin', '0', 'important');
        }
      }
      body.style.setProperty('padding', '0', 'important');
      body.style.setProperty('margin', '0', 'important');
    } catch (e) {
      /* a page we cannot read keeps its chrome */
    }
  };

  const isWordmark = (img) => {
    if (img.closest('.hfl, .f, footer')) return false;
    const r = img.getBoundingClientRect();
    if (!(r.height > 0 && r.top < WORDMARK_MAX_TOP)) return false;
    const src = img.getAttribute('src') || '';
    return (
      src.includes('logo-word-white') ||
      (src.startsWith('data:image') && r.width / r.height > WORDMARK_MIN_ASPECT)
    );
  };

  const logoSpin = () => {
    if (document.querySelector('.hfl')) return;
    const word = Array.from(document.querySelectorAll('img')).find(isWordmark);
    if (!word) return;
    const h = word.getBoundingClientRect().height;
    const outer = document.createElement('span');
    outer.className = 'hfl';
    const flip = document.createElement('span');
    flip.className = 'flip';
    const src = word.getAttribute('src');
    const mark = document.createElement('img');
    mark.src = src.includes('logo-word-white')
      ? src.replace('logo-word-white', 'logo-mark-white')
      : MARK_FALLBACK;
    mark.alt = '';
    mark.className = 'face mark';
    mark.style.height = MARK_HEIGHT_RATIO * h + 'px';
    word.parentNode.insertBefore(outer, word);
    word.classList.add('face', 'word');
    word.style.height = h + 'px';
    flip.appendChild(word);
    flip.appendChild(mark);
    outer.appendChild(flip);
    outer.addEventListener('mouseenter', () => {
      outer.classList.remove('hf-unspin');
      outer.classList.add('hf-spin');
    });
    outer.addEventListener('mouseleave', () => {
      if (!outer.classList.contains('hf-spin')) return;
      outer.classList.remove('hf-spin');
      void outer.offsetWidth; // restart the animation from its first frame
      outer.classList.add('hf-unspin');
    });
  };

  const desktop = () => {
    const style = document.createElement('style');
    style.textContent = CSS;
    document.head.appendChild(style);

    document.querySelectorAll('.chip.b').forEach((chip) => {
      if (chip.textContent.includes('Webversion')) chip.textContent = EDITION;
    });

    fix(document.body);
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType === Node.ELEMENT_NODE) fix(n);
          else if (n.nodeType === Node.TEXT_NODE && n.parentElement) fix(n.parentElement);
        }
      }
    }).observe(document.body, { childList: true, subtree: true });

    chrome();
    setTimeout(chrome, CHROME_RETRY_MS);

    document.addEventListener(
      'click',
      (e) => {
        const t = e.target;
        if (!(t instanceof Element) || !t.closest('.hfl')) return;
        e.preventDefault();
        e.stopPropagation();
        openExt(SITE);
      },
      true,
    );
    look = true;

    document.addEventListener(
      'play',
      (e) => {
        const t = e.target;
        if (!(t instanceof HTMLMediaElement)) return;
        document.querySelectorAll('audio, video').forEach((m) => {
          if (m !== t && !m.paused) m.pause();
        });
      },
      true,
    );

    logoSpin();
    setTimeout(logoSpin, LOGO_FIRST_RETRY_MS);
    setTimeout(logoSpin, LOGO_LAST_RETRY_MS);
    document.addEventListener('click', () => setTimeout(logoSpin, LOGO_AFTER_CLICK_MS));
  };

  const lookWanted = () => !window.__pelvanCanvasApp;
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => {
      if (lookWanted()) desktop();
    });
  } else if (lookWanted()) {
    desktop();
  }
})();
