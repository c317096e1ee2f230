// The browser side of IframeWebView: iframes over the game's canvas, the
// page's window messages, evaluations in the frame's window, the safe area.
// Everything a frame reports waits in its inbox until the game's next frame
// takes it, so C++ hears of it on the main loop as on the desktop.
mergeInto(LibraryManager.library, {
  $QvFrames: {
    frames: {},
    next: 1,
    listening: false,
    canvasScale: function () {
      var c = Module['canvas'];
      var r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, scale: c.width > 0 ? r.width / c.width : 1 };
    },
    valueText: function (v) {
      if (v === undefined) return '';
      if (typeof v === 'string') return v;
      try { var t = JSON.stringify(v); return t === undefined ? String(v) : t; } catch (e) { return String(v); }
    },
    push: function (f, what) { f.inbox.push(what); f.reported++; },
    evalFor: function (window, script) {
      var self = window, globalThis = window, document = window.document;
      var globalReactFunctions = window['globalReactFunctions'];
      return eval(script);
    },
    // Message links in a loaded HTML text (the error page) are clicks the
    // game takes; the frame never tries to open them.
    catchLinks: function (f) {
      var doc;
      try { doc = f.el.contentDocument; } catch (e) { return; }
      if (!doc || doc.__qvLinks) return;
      doc.__qvLinks = true;
      doc.addEventListener('click', function (e) {
        var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
        if (!a) return;
        var href = a.getAttribute('href') || '';
        if (href.toLowerCase().indexOf(f.scheme + ':') !== 0) return;
        e.preventDefault();
        QvFrames.push(f, { m: href });
      }, true);
    },
    listen: function () {
      if (QvFrames.listening) return;
      QvFrames.listening = true;
      // The page tells its framing game where it would navigate.
      window['quorvelGameFrame'] = true;
      // For whoever looks into the page bridge (counts and the last script of each frame).
      window['qvFrames'] = QvFrames.frames;
      window.addEventListener('message', function (e) {
        for (var id in QvFrames.frames) {
          var f = QvFrames.frames[id];
          if (e.source !== f.el.contentWindow) continue;
          if (!f.trusted[e.origin]) return;
          var d = e.data;
          if (d && typeof d.quorvel === 'string' && d.quorvel.toLowerCase().indexOf(f.scheme + ':') === 0)
            QvFrames.push(f, { m: d.quorvel });
          return;
        }
      });
    }
  },

  qv_frame_create__deps: ['$QvFrames'],
  qv_frame_create: function (schemePtr) {
    QvFrames.listen();
    var id = QvFrames.next++;
    var wrap = document.createElement('div');
    wrap.className = 'qv-webview';
    wrap.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;display:none;z-index:10;overflow:hidden;';
    var el = document.createElement('iframe');
    el.setAttribute('title', 'Social');
    el.style.cssText = 'border:0;width:100%;height:100%;display:block;background:#fff;';
    var close = document.createElement('button');
    close.className = 'qv-webview-close';
    close.setAttribute('aria-label', 'Close');
    close.textContent = '\u00d7';
    close.style.cssText = 'position:absolute;top:8px;right:8px;width:44px;height:44px;border:0;border-radius:22px;' +
      'font:bold 28px sans-serif;color:#fff;background:rgba(0,0,0,.55) center/60% no-repeat;display:none;';
    wrap.appendChild(el);
    wrap.appendChild(close);
    document.body.appendChild(wrap);
    var f = { el: el, wrap: wrap, close: close, inbox: [], trusted: {}, scheme: UTF8ToString(schemePtr).toLowerCase(),
              url: '', shown: false, reported: 0, evaluated: 0 };
    close.addEventListener('click', function () { QvFrames.push(f, { close: true }); });
    el.addEventListener('load', function () {
      var href = null;
      try { href = el.contentWindow.location.href; } catch (e) { href = null; }
      // A page the browser could not load is its own error page, of no origin of ours.
      if (href === null || href.indexOf('chrome-error:') === 0) {
        QvFrames.push(f, { err: [-2, 'net::ERR_FAILED', f.url] });
        return;
      }
      QvFrames.catchLinks(f);
    });
    QvFrames.frames[id] = f;
    return id;
  },

  qv_frame_destroy__deps: ['$QvFrames'],
  qv_frame_destroy: function (id) {
    var f = QvFrames.frames[id];
    if (!f) return;
    f.wrap.remove();
    delete QvFrames.frames[id];
  },

  qv_frame_load__deps: ['$QvFrames'],
  qv_frame_load: function (id, urlPtr) {
    var f = QvFrames.frames[id];
    if (!f) return;
    var url;
    try { url = new URL(UTF8ToString(urlPtr), location.href); } catch (e) {
      QvFrames.push(f, { err: [-300, 'net::ERR_INVALID_URL', UTF8ToString(urlPtr)] });
      return;
    }
    f.trusted = {};
    f.trusted[url.origin] = true;
    f.url = url.href;
    f.el.removeAttribute('srcdoc');
    f.el.src = url.href;
  },

  qv_frame_load_html__deps: ['$QvFrames'],
  qv_frame_load_html: function (id, htmlPtr) {
    var f = QvFrames.frames[id];
    if (!f) return;
    // A text of ours: it shares the game's origin, and speaks only through links.
    f.trusted = {};
    f.trusted[location.origin] = true;
    f.url = 'about:srcdoc';
    f.el.srcdoc = UTF8ToString(htmlPtr);
  },

  qv_frame_eval__deps: ['$QvFrames'],
  qv_frame_eval: function (id, evalId, scriptPtr) {
    var f = QvFrames.frames[id];
    if (!f) return;
    var script = UTF8ToString(scriptPtr);
    f.evaluated++;
    f.lastScript = script;
    var win;
    try { win = f.el.contentWindow; void win.document; } catch (e) {
      QvFrames.push(f, { r: [evalId, '2', 'The page is not of this origin or did not load'] });
      return;
    }
    var done = function (code, text) { QvFrames.push(f, { r: [evalId, code, text] }); };
    try {
      // The page forbids eval in its own realm (its content security
      // policy), as it should; the script is read here, with the page's
      // window in the place of this one, and what it calls runs in the page.
      var v = QvFrames.evalFor(win, script);
      if (v && typeof v.then === 'function') {
        v.then(function (x) { done('0', QvFrames.valueText(x)); },
               function (e) { done('1', String(e && e.stack ? e.stack : e)); });
      } else {
        done('0', QvFrames.valueText(v));
      }
    } catch (e) {
      done('1', String(e && e.stack ? e.stack : e));
    }
  },

  qv_frame_take__deps: ['$QvFrames'],
  qv_frame_take: function (id) {
    var f = QvFrames.frames[id];
    if (!f || f.inbox.length === 0) return 0;
    var text = JSON.stringify(f.inbox);
    f.inbox = [];
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  // Frame rectangle in canvas pixels; edge 0 none, 1 top, 2 left, 3 bottom,
  // 4 right; `progress` 0..1 of the last show or hide, which the game's
  // frames move on (as the window build's compositor does).
  qv_frame_place__deps: ['$QvFrames'],
  qv_frame_place: function (id, shown, x, y, w, h, fade, edge, progress) {
    var f = QvFrames.frames[id];
    if (!f) return;
    var c = QvFrames.canvasScale();
    var s = f.wrap.style;
    s.left = (c.left + x * c.scale) + 'px';
    s.top = (c.top + y * c.scale) + 'px';
    s.width = (w * c.scale) + 'px';
    s.height = (h * c.scale) + 'px';
    var away = shown ? 1 - progress : progress;  // 0 in place, 1 fully out
    if (!shown && progress >= 1) {
      s.display = 'none';
      return;
    }
    s.display = 'block';
    s.opacity = fade ? String(1 - away) : '1';
    var pct = (away * 100).toFixed(2);
    s.transform = ['none', 'translateY(-' + pct + '%)', 'translateX(-' + pct + '%)', 'translateY(' + pct + '%)',
                   'translateX(' + pct + '%)'][edge] || 'none';
    if (away === 0) s.transform = 'none';
  },

  qv_frame_style__deps: ['$QvFrames'],
  qv_frame_style: function (id, bgPtr, closeVisible, closeColorPtr, closeImagePtr) {
    var f = QvFrames.frames[id];
    if (!f) return;
    f.el.style.background = UTF8ToString(bgPtr);
    f.close.style.display = closeVisible ? 'block' : 'none';
    var color = UTF8ToString(closeColorPtr);
    if (/^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/.test(color)) f.close.style.color = color;
    var img = UTF8ToString(closeImagePtr);
    if (/^[A-Za-z0-9+/=\s]+$/.test(img) && img.length > 0) {
      f.close.style.backgroundImage = 'url(data:image/png;base64,' + img.replace(/\s/g, '') + ')';
      f.close.textContent = '';
    }
  },

  // The safe area in canvas pixels: "top,right,bottom,left".
  qv_safe_area__deps: ['$QvFrames'],
  qv_safe_area: function () {
    var probe = document.getElementById('qv-safe-area');
    var t = 0, r = 0, b = 0, l = 0;
    if (probe) {
      var cs = getComputedStyle(probe);
      t = parseFloat(cs.paddingTop) || 0; r = parseFloat(cs.paddingRight) || 0;
      b = parseFloat(cs.paddingBottom) || 0; l = parseFloat(cs.paddingLeft) || 0;
    }
    var s = QvFrames.canvasScale().scale || 1;
    var text = [t, r, b, l].map(function (v) { return Math.round(v / s); }).join(',');
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  }
});
