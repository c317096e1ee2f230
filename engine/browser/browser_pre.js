// Runs before the game's main: the data folder is read back from this
// origin's IndexedDB (database "defusal-data", one record per file, keyed by
// its path) into the page's file system, so the game starts with what it
// kept. Without IndexedDB (private modes that refuse it) the game starts
// with an empty folder that lasts until the page closes.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var q = Module['qvData'] = { db: null, pending: 0 };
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
      if (path.indexOf('/data/') === 0 && path.indexOf('..') < 0) {
        var parts = path.split('/');
        for (var i = 3; i < parts.length; i++) {
          var dir = parts.slice(0, i).join('/');
          try { FS.mkdir(dir); } catch (e) { /* there already */ }
        }
        FS.writeFile(path, new Uint8Array(c.value));
      }
      c.continue();
    };
    tx.oncomplete = done;
    tx.onerror = tx.onabort = function () { console.error('defusal: the data folder could not be read: ' + tx.error); done(); };
  };
});
