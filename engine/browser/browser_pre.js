// Runs before the game's main: the data folder is IndexedDB's, read back
// into the page's file system first, so the game starts with what it kept.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('qv-data');
  FS.syncfs(true, function (err) {
    if (err) console.error('defusal: the data folder could not be read from IndexedDB: ' + err);
    removeRunDependency('qv-data');
  });
});
