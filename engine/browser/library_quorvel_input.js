// The browser side of the engine's input: pointer events on the canvas
// (touch and mouse alike) in canvas pixels, keys, typing through a text
// box laid over the focused field (so that phones show their keyboard),
// and page visibility, which reaches the game at once: a hidden page gets
// no more frames, and what it keeps must be written before that.
mergeInto(LibraryManager.library, {
  $QvInput: {
    inbox: [],
    box: null,
    toCanvas: function (e) {
      var c = Module['canvas'];
      var r = c.getBoundingClientRect();
      var sx = r.width > 0 ? c.width / r.width : 1, sy = r.height > 0 ? c.height / r.height : 1;
      return [(e.clientX - r.left) * sx, (e.clientY - r.top) * sy];
    }
  },

  qv_input_install__deps: ['$QvInput'],
  qv_input_install: function () {
    var c = Module['canvas'];
    var down = false;
    var gesture = function () {
      if (typeof AL !== 'undefined' && AL.contexts) {
        for (var id in AL.contexts) {
          var a = AL.contexts[id];
          if (a && a.audioCtx && a.audioCtx.state === 'suspended') a.audioCtx.resume();
        }
      }
    };
    c.addEventListener('pointerdown', function (e) {
      if (!e.isPrimary) return;
      gesture();
      down = true;
      try { c.setPointerCapture(e.pointerId); } catch (err) {}
      QvInput.inbox.push(['d'].concat(QvInput.toCanvas(e)));
      e.preventDefault();
    });
    c.addEventListener('pointermove', function (e) {
      if (!e.isPrimary) return;
      QvInput.inbox.push(['m'].concat(QvInput.toCanvas(e)));
    });
    var up = function (e) {
      if (!e.isPrimary || !down) return;
      down = false;
      QvInput.inbox.push(['u'].concat(QvInput.toCanvas(e)));
    };
    c.addEventListener('pointerup', up);
    c.addEventListener('pointercancel', up);
    c.addEventListener('contextmenu', function (e) { e.preventDefault(); });

    var keys = { 'Enter': 'Return', 'Escape': 'Escape', 'Backspace': 'Backspace', 'ArrowLeft': 'Left',
                 'ArrowRight': 'Right', 'ArrowUp': 'Up', 'ArrowDown': 'Down' };
    var box = document.createElement('input');
    box.type = 'text';
    box.id = 'qv-text';
    box.setAttribute('autocomplete', 'off');
    box.setAttribute('autocapitalize', 'off');
    box.setAttribute('aria-label', 'Text');
    box.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;' +
      'font-size:16px;z-index:5;pointer-events:none;';
    document.body.appendChild(box);
    QvInput.box = box;
    box.addEventListener('beforeinput', function (e) {
      if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText' || e.inputType === 'insertFromPaste') {
        if (e.data) QvInput.inbox.push(['t', e.data]);
      } else if (e.inputType === 'deleteContentBackward') {
        QvInput.inbox.push(['k', 'Backspace']);
      } else if (e.inputType === 'insertLineBreak') {
        QvInput.inbox.push(['k', 'Return']);
      }
      e.preventDefault();
    });
    // Where a browser types without a cancellable beforeinput, the text lands in the box.
    box.addEventListener('input', function () {
      if (box.value) QvInput.inbox.push(['t', box.value]);
      box.value = '';
    });
    window.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      var k = keys[e.key];
      if (k) {
        QvInput.inbox.push(['k', k]);
        e.preventDefault();
      } else if (e.key === ' ' && document.activeElement !== box) {
        gesture();
        if (!e.repeat) QvInput.inbox.push(['tap']);
        e.preventDefault();
      }
    });
    var seen = function () {
      Module['_qv_browser_visibility'](document.visibilityState === 'hidden' ? 1 : 0);
    };
    document.addEventListener('visibilitychange', seen);
    window.addEventListener('pagehide', function () { Module['_qv_browser_visibility'](1); });
    window.addEventListener('pageshow', function (e) { if (e.persisted) seen(); });
  },

  qv_input_take__deps: ['$QvInput'],
  qv_input_take: function () {
    if (QvInput.inbox.length === 0) return 0;
    var text = JSON.stringify(QvInput.inbox);
    QvInput.inbox = [];
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  // The text box sits over the focused field (canvas pixels) and has the focus while one has.
  qv_input_text_box__deps: ['$QvInput'],
  qv_input_text_box: function (on, x, y, w, h) {
    var box = QvInput.box;
    if (!box) return;
    if (!on) {
      if (document.activeElement === box) box.blur();
      return;
    }
    var c = Module['canvas'];
    var r = c.getBoundingClientRect();
    var s = c.width > 0 ? r.width / c.width : 1;
    box.style.left = (r.left + x * s) + 'px';
    box.style.top = (r.top + y * s) + 'px';
    box.style.width = Math.max(1, w * s) + 'px';
    box.style.height = Math.max(1, h * s) + 'px';
    if (document.activeElement !== box) box.focus({ preventScroll: true });
  },

  // Sizes the canvas to its box times the device pixel ratio; 1 when it changed.
  qv_canvas_fit: function (outW, outH) {
    var c = Module['canvas'];
    var r = c.getBoundingClientRect();
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(r.width * dpr)), h = Math.max(1, Math.round(r.height * dpr));
    var changed = c.width !== w || c.height !== h;
    if (changed) { c.width = w; c.height = h; }
    HEAP32[outW >> 2] = w;
    HEAP32[outH >> 2] = h;
    return changed ? 1 : 0;
  },

  qv_query_parameter: function (namePtr) {
    var v = new URLSearchParams(location.search).get(UTF8ToString(namePtr)) || '';
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  },

  // The first drawn frame, for the page and for whoever measures it.
  qv_first_frame: function (ms) {
    if (window['qvFirstFrame'] !== undefined) return;
    window['qvFirstFrame'] = performance.now();
    document.documentElement.setAttribute('data-first-frame', String(Math.round(window['qvFirstFrame'])));
    var loading = document.getElementById('loading');
    if (loading) loading.remove();
  },

  // What the canvas shows as text, for screen readers (a canvas has none).
  qv_screen_text: function (textPtr) {
    var el = document.getElementById('qv-screen-text');
    if (!el) {
      el = document.createElement('div');
      el.id = 'qv-screen-text';
      el.setAttribute('aria-live', 'polite');
      el.style.cssText = 'position:fixed;left:-10000px;top:0;width:1px;height:1px;overflow:hidden;';
      document.body.appendChild(el);
    }
    el.textContent = UTF8ToString(textPtr);
  },

  // The CPU milliseconds of the last frames (update and draw), newest last.
  qv_frame_cost: function (ms) {
    var q = window['qvFrameCosts'] || (window['qvFrameCosts'] = []);
    q.push(ms);
    if (q.length > 1200) q.shift();
  }
});
