// The data folder in the browser: files of the page's file system under
// /data, each kept as one record of this origin's IndexedDB. The loader
// (browser_pre.js) reads every record back before the game starts; every
// commit of a store writes its file through at once, in the same turn of
// the page, so that a write made while the page is being hidden or
// reloaded is already in the browser's hands when the page goes.
#pragma once

namespace quorvel::engine::browser {

class BrowserFiles {
public:
    /// Makes every data folder commit reach IndexedDB.
    static void PersistCommits();
    /// Writes given to IndexedDB and not yet acknowledged by it.
    static int pendingWrites();
};

}  // namespace quorvel::engine::browser
