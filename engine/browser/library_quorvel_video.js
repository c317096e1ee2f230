// The browser side of the intro video: the page's own video element plays
// the clip (served beside the build, muted so that the browser lets it start
// by itself), and its current picture is copied into the GL texture that the
// renderer draws. A clip that cannot play (no source the browser decodes, a
// refused start, a failed load) is reported as failed, and the game shows
// the title's still instead.
mergeInto(LibraryManager.library, {
  $QvVideo: { clips: {}, next: 1 },

  // Starts a clip from its candidate files (names beside the page, separated
  // by commas, tried in order); the handle for the calls below.
  qv_video_open__deps: ['$QvVideo'],
  qv_video_open: function (namesPtr) {
    var id = QvVideo.next++;
    var el = document.createElement('video');
    var clip = { el: el, failed: false, lastTime: -1, why: '' };
    QvVideo.clips[id] = clip;
    var fail = function (why) { if (!clip.failed) { clip.failed = true; clip.why = why; } };
    el.muted = true;
    el.defaultMuted = true;
    el.playsInline = true;
    el.setAttribute('playsinline', '');
    el.setAttribute('muted', '');
    el.preload = 'auto';
    // In the document, under the canvas and too small to see: browsers hold
    // back the pictures of a video element that is not in a document.
    el.setAttribute('aria-hidden', 'true');
    el.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;opacity:0.01;pointer-events:none;z-index:-1;';
    document.body.appendChild(el);
    // A new picture is told by the browser where it can; elsewhere a moved
    // clock stands for one.
    clip.frames = 0;
    if (el.requestVideoFrameCallback) {
      var onFrame = function () { clip.frames++; if (QvVideo.clips[id]) el.requestVideoFrameCallback(onFrame); };
      el.requestVideoFrameCallback(onFrame);
    }
    var types = { mp4: 'video/mp4', webm: 'video/webm', ogv: 'video/ogg' };
    var names = UTF8ToString(namesPtr).split(',').filter(function (n) { return n.length > 0; });
    var usable = names.filter(function (n) {
      var t = types[n.slice(n.lastIndexOf('.') + 1).toLowerCase()];
      return !t || el.canPlayType(t) !== '';
    });
    if (usable.length === 0) { fail('this browser decodes none of ' + names.join(', ')); return id; }
    usable.forEach(function (n, i) {
      var s = document.createElement('source');
      s.src = n;
      // An error on the last source means none of them loaded.
      if (i === usable.length - 1) s.addEventListener('error', function () { fail('the clip did not load'); });
      el.appendChild(s);
    });
    el.addEventListener('error', function () { fail('the clip cannot be decoded'); });
    var started = el.play();
    if (started && started.catch) started.catch(function (e) {
      // A clip closed before it started is not a failure to report.
      if (QvVideo.clips[id]) fail('the browser refused to start it (' + (e && e.name) + ')');
    });
    return id;
  },

  // Copies the current picture into the texture `tex` (a GL name, already
  // sized by the caller from the sizes written to outW/outH): 1 when a new
  // picture was copied, 0 when there is none yet or it has not changed, -1
  // when the clip cannot play.
  qv_video_frame__deps: ['$QvVideo', '$GL'],
  qv_video_frame: function (id, tex, outW, outH) {
    var clip = QvVideo.clips[id];
    if (!clip || clip.failed) return -1;
    var el = clip.el;
    HEAP32[outW >> 2] = el.videoWidth;
    HEAP32[outH >> 2] = el.videoHeight;
    if (el.readyState < 2 || el.videoWidth === 0 || tex === 0 || !GL.textures[tex]) return 0;
    var mark = el.requestVideoFrameCallback ? clip.frames : el.currentTime;
    if (mark === clip.lastTime) return 0;
    clip.lastTime = mark;
    GLctx.bindTexture(GLctx.TEXTURE_2D, GL.textures[tex]);
    GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, 0, 0, GLctx.RGBA, GLctx.UNSIGNED_BYTE, el);
    return 1;
  },

  // Why the clip cannot play ("" while it can); the caller frees the text.
  qv_video_failure__deps: ['$QvVideo'],
  qv_video_failure: function (id) {
    var clip = QvVideo.clips[id];
    var v = clip ? clip.why : 'no such clip';
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  },

  // Stops a clip and lets the browser drop what it loaded.
  qv_video_close__deps: ['$QvVideo'],
  qv_video_close: function (id) {
    var clip = QvVideo.clips[id];
    if (!clip) return;
    delete QvVideo.clips[id];
    clip.el.pause();
    while (clip.el.firstChild) clip.el.removeChild(clip.el.firstChild);
    clip.el.removeAttribute('src');
    clip.el.load();
    if (clip.el.parentNode) clip.el.parentNode.removeChild(clip.el);
  }
});
