// DOM helpers of the page. Every text goes in through textContent: nothing
// a player typed is ever parsed as markup. Icons are our own SVG paths.

const SVG = 'http://www.w3.org/2000/svg';

// h('div', {class: 'row', text: name, on: {click}}, ...children)
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') el.className = value;
    else if (key === 'text') el.textContent = String(value);
    else if (key === 'on') for (const [type, fn] of Object.entries(value)) el.addEventListener(type, fn);
    else if (key === 'style') Object.assign(el.style, value);
    else if (key in el && typeof value !== 'string') el[key] = value;
    else el.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  if (props && props.on && props.on.click) keyboardReachable(el);
  return el;
}

const NATIVE_CONTROLS = new Set(['BUTTON', 'INPUT', 'SELECT', 'TEXTAREA']);

// Something a player can tap is a control for the keyboard too: it takes
// the focus in Tab order, says what it is, and Enter (or Space for a
// button) does what a tap does. Elements with a role of their own (a
// dialog that only stops clicks from closing it) are left as they are.
function keyboardReachable(el) {
  if (NATIVE_CONTROLS.has(el.tagName) || el.hasAttribute('role')) return;
  const link = el.tagName === 'A';
  if (link && el.hasAttribute('href')) return;
  el.setAttribute('role', link ? 'link' : 'button');
  el.tabIndex = 0;
  el.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || (!link && e.key === ' ')) {
      e.preventDefault();
      el.click();
    }
  });
}

const ICONS = {
  trophy: 'M7 3h10v3h3v2a5 5 0 0 1-4.6 5A5 5 0 0 1 13 15.9V18h3v3H8v-3h3v-2.1A5 5 0 0 1 8.6 13 5 5 0 0 1 4 8V6h3V3zm10 5v2.9A3 3 0 0 0 18 8h-1zM6 8a3 3 0 0 0 1 2.9V8H6z',
  medal: 'M8 2h8l-2 6h-4L8 2zm4 7a6 6 0 1 1 0 12 6 6 0 0 1 0-12zm0 2.5-1.2 2.4-2.6.4 1.9 1.8-.5 2.6 2.4-1.3 2.4 1.3-.5-2.6 1.9-1.8-2.6-.4L12 11.5z',
  people: 'M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zm7 0a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM2 20c0-3.3 3.1-6 7-6s7 2.7 7 6H2zm15 0c0-1.9-.7-3.6-1.9-4.9 3.4-.5 6.9 1.7 6.9 4.9h-5z',
  shield: 'M12 2l8 3v6c0 5-3.4 9.4-8 11-4.6-1.6-8-6-8-11V5l8-3z',
  chat: 'M4 4h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H9l-5 4v-4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z',
  close: 'M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12l5.6 5.6-1.4 1.4-5.6-5.6L6.4 19 5 17.6 10.6 12 5 6.4z',
  star: 'M12 2l3 6.5 7 .8-5.2 4.8 1.4 7L12 17.6 5.8 21l1.4-7L2 9.3l7-.8L12 2z',
  check: 'M9 16.2 4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z',
  lock: 'M6 10V8a6 6 0 1 1 12 0v2h1v12H5V10h1zm2 0h8V8a4 4 0 1 0-8 0v2z',
  send: 'M2 21 23 12 2 3v7l15 2-15 2z',
  clip: 'M16.5 6v11.5a4 4 0 0 1-8 0V5a2.5 2.5 0 0 1 5 0v10.5a1 1 0 0 1-2 0V6H10v9.5a2.5 2.5 0 0 0 5 0V5a4 4 0 0 0-8 0v12.5a5.5 5.5 0 0 0 11 0V6h-1.5z',
  bomb: 'M14 4l1.5-1.5 2 2L16 6l1 1-1.2 1.2A7 7 0 1 1 11.8 6.2L13 5 14 4zM9 11a3 3 0 0 0-3 3h2a1 1 0 0 1 1-1v-2z',
};

export function icon(name) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(SVG, 'path');
  path.setAttribute('d', ICONS[name] || ICONS.star);
  path.setAttribute('fill', 'currentColor');
  svg.append(path);
  return svg;
}

// A round avatar: the picture when there is one, else the name's initial.
export function avatar(url, name, size = '') {
  const el = h('div', { class: `avatar ${size}`.trim() });
  if (url) el.append(h('img', { src: url, alt: '', draggable: 'false' }));
  else el.textContent = (String(name || '?').trim()[0] || '?').toUpperCase();
  return el;
}

export function toast(text, bad = false) {
  const box = document.getElementById('toasts');
  const el = h('div', { class: bad ? 'toast bad' : 'toast', text });
  box.append(el);
  setTimeout(() => el.remove(), 2600);
}

export function spinner() { return h('div', { class: 'spinner', role: 'progressbar' }); }

export function empty(title, sub, iconName = 'star') {
  return h('div', { class: 'empty' }, h('div', { class: 'big' }, icon(iconName)), h('div', { text: title }),
    sub ? h('div', { class: 'muted', text: sub }) : null);
}

export function segmented(options, current, onPick) {
  return h('div', { class: 'seg', role: 'tablist' }, options.map(([value, label]) =>
    h('button', { class: value === current ? 'on' : '', text: label, role: 'tab', 'data-value': value,
      on: { click: () => onPick(value) } })));
}

export function formatScore(n) {
  return Number(n || 0).toLocaleString('en-US');
}

// Shows a bottom sheet in the overlay; returns a function that closes it.
export function sheet(...children) {
  const overlay = document.getElementById('overlay');
  overlay.replaceChildren(h('div', { class: 'sheet', role: 'dialog', 'aria-modal': 'true',
    on: { click: (e) => e.stopPropagation() } },
    h('div', { class: 'grab' }), ...children));
  overlay.hidden = false;
  const close = () => { overlay.hidden = true; overlay.replaceChildren(); };
  overlay.onclick = close;
  return close;
}
