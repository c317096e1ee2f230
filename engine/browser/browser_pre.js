// Runs before the game's main: the data folder is read back from this
// origin's IndexedDB (database "defusal-data", one record per file, keyed by
// its path) into the page's file system, so the game starts with what it
// kept. Without IndexedDB (private modes that refuse it) the game starts
// with an empty folder that lasts until the page closes.
//
// Writes whose IndexedDB transaction had not completed when the last page
// went away are noted in localStorage ("defusal-data-pending:<path>"): they
// are newer than what IndexedDB holds, so they are applied over it and
// written again.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var PENDING = 'defusal-data-pending:';
  var q = Module['qvData'] = { db: null, pending: 0, noteSeq: 0 };
  var toBase64 = function (bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  var fromBase64 = function (text) {
    var s = atob(text), out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  };
  // Notes a write (null: a deletion) until its transaction completes; the
  // note's number, so that only the newest note of a path is cleared by it.
  q.notePending = function (path, bytes) {
    var n = ++q.noteSeq;
    try {
      localStorage.setItem(PENDING + path, JSON.stringify({ n: n, d: bytes === null ? null : toBase64(bytes) }));
    } catch (e) { /* no room or no localStorage: IndexedDB alone keeps it */ }
    return n;
  };
  q.clearPending = function (path, n) {
    try {
      var note = JSON.parse(localStorage.getItem(PENDING + path) || 'null');
      if (note && note.n === n) localStorage.removeItem(PENDING + path);
    } catch (e) { /* nothing to clear */ }
  };
  var inFolder = function (path) { return path.indexOf('/data/') === 0 && path.indexOf('..') < 0; };
  var put = function (path, bytes) {
    var parts = path.split('/');
    for (var i = 3; i < parts.length; i++) {
      var dir = parts.slice(0, i).join('/');
      try { FS.mkdir(dir); } catch (e) { /* there already */ }
    }
    FS.writeFile(path, bytes);
  };
  // The writes the last page did not see kept, applied and sent again.
  var replayPending = function () {
    var notes = [];
    try {
      for (var i = 0; i < localStorage.length; i++) {
        var key = localStorage.key(i);
        if (key && key.indexOf(PENDING) === 0) notes.push(key);
      }
    } catch (e) { return; }
    notes.forEach(function (key) {
      var path = key.slice(PENDING.length);
      var note = null;
      try { note = JSON.parse(localStorage.getItem(key)); } catch (e) { /* unreadable: dropped */ }
      if (!note || !inFolder(path)) { localStorage.removeItem(key); return; }
      var bytes = null;
      try {
        if (note.d === null) { try { FS.unlink(path); } catch (e) { /* not there */ } }
        else { bytes = fromBase64(note.d); put(path, bytes); }
      } catch (e) { localStorage.removeItem(key); return; }
      var n = q.notePending(path, bytes);
      try {
        var tx = q.db.transaction('files', 'readwrite');
        if (bytes === null) tx.objectStore('files').delete(path); else tx.objectStore('files').put(bytes, path);
        tx.oncomplete = function () { q.clearPending(path, n); };
      } catch (e) { /* the note stays for the next page */ }
    });
  };
  FS.mkdir('/data');
  addRunDependency('qv-data');
  var done = function () { removeRunDependency('qv-data'); };
  var req;
  try { req = indexedDB.open('defusal-data', 1); } catch (e) { console.error('defusal: no IndexedDB: ' + e); done(); return; }
  req.onupgradeneeded = function () { req.result.createObjectStore('files'); };
  req.onerror = function () { console.error('defusal: no IndexedDB: ' + req.error); done(); };
  req.onsuccess = function () {
    q.db = req.result;
    var tx = q.db.transaction('files', 'readonly');
    var cursor = tx.objectStore('files').openCursor();
    cursor.onsuccess = function () {
      var c = cursor.result;
      if (!c) return;
      var path = String(c.key);
      if (inFolder(path)) put(path, new Uint8Array(c.value));
      c.continue();
    };
    tx.oncomplete = function () { replayPending(); done(); };
    tx.onerror = tx.onabort = function () { console.error('defusal: the data folder could not be read: ' + tx.error); done(); };
  };
});
