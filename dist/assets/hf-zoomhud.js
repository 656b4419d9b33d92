// Zoom indicator: a short-lived pill at the top right that names the page's zoom level.
(() => {
  'use strict';
  const LEVELS = [25, 33, 50, 63, 67, 75, 80, 85, 90, 100, 110, 115, 125, 150, 175, 200, 250, 300, 400, 500];
  // Touch devices and small windows zoom by pinching; the pill would only get in the way.
  if (!matchMedia('(pointer:fine)').matches || innerWidth <= 900) return;

  const CSS =
    '.hf-zoomhud{position:fixed;top:calc(env(safe-area-inset-top,0px) + 14px);right:16px;z-index:100000;' +
    'display:flex;align-items:center;gap:8px;padding:7px 12px 7px 10px;border-radius:999px;' +
    'background:rgba(24,24,24,.78);-webkit-backdrop-filter:saturate(180%) blur(16px);backdrop-filter:saturate(180%) blur(16px);' +
    'border:1px solid rgba(255,255,255,.12);color:#fff;font:11px/1.2 "Benzin","Helvetica Neue",Helvetica,Arial,sans-serif;' +
    'letter-spacing:.08em;pointer-events:none;opacity:0;transform:translateY(-6px);' +
    'transition:opacity .3s cubic-bezier(.22,.61,.36,1),transform .3s cubic-bezier(.22,.61,.36,1)}' +
    '.hf-zoomhud.on{opacity:1;transform:none}' +
    '.hf-zoomhud i{width:6px;height:6px;border-radius:50%;background:#8567ab}' +
    '.hf-zoomhud small{font:10px -apple-system,BlinkMacSystemFont,"Helvetica Neue",Arial,sans-serif;' +
    'letter-spacing:.02em;color:rgba(255,255,255,.55);text-transform:none}' +
    '@media print{.hf-zoomhud{display:none!important}}';

  // Nearest level; on a tie the one met first wins, and 100 is met first.
  const level = () => {
    const r = (outerWidth / innerWidth) * 100;
    let best = 100;
    for (const l of LEVELS) if (Math.abs(l - r) < Math.abs(best - r)) best = l;
    return best;
  };

  const setup = () => {
    if (document.querySelector('.hf-zoomhud')) return;
    const style = document.createElement('style');
    style.textContent = CSS;
    document.head.append(style);
    const hud = document.createElement('div');
    hud.className = 'hf-zoomhud';
    hud.id = 'hf-zoomhud';
    hud.setAttribute('aria-live', 'polite');
    const val = document.createElement('span');
    const dir = document.createElement('small');
    hud.append(document.createElement('i'), val, dir);
    document.body.append(hud);
    try {
      const z = parseFloat(getComputedStyle(document.documentElement).zoom) || 1;
      if (z !== 1) hud.style.zoom = String(1 / z);
    } catch { /* the pill just scales with the page */ }

    let last = level();
    let timer = 0;
    addEventListener('resize', () => {
      const l = level();
      if (l === last) return;
      last = l;
      val.textContent = l + ' %';
      dir.textContent = l === 100 ? 'Standard' : l < 100 ? 'kleiner' : 'größer';
      hud.classList.add('on');
      clearTimeout(timer);
      timer = setTimeout(() => hud.classList.remove('on'), 1800);
    });
  };

  if (document.body) setup();
  else addEventListener('DOMContentLoaded', setup);
})();
