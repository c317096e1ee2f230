// The data folder in the browser: a folder of the page's file system that
// IndexedDB keeps. The loader (browser_pre.js) mounts it and reads it back
// before the game starts; every commit of a store writes it back, coalesced
// so that one write is in flight and another follows when more came meanwhile.
#pragma once

namespace quorvel::engine::browser {

class BrowserFiles {
public:
    /// Makes every data folder commit reach IndexedDB.
    static void PersistCommits();
    /// Starts writing the folder back to IndexedDB now.
    static void Persist();
    /// Writes begun and not yet acknowledged by IndexedDB.
    static bool persisting();
};

}  // namespace quorvel::engine::browser
