// Write-through of the data folder's commits to IndexedDB.
#include "quorvel/engine/browser/BrowserFiles.h"

#include <emscripten.h>

#include <string>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine::browser {

namespace {
// 1 when the write was handed to IndexedDB, 0 when it has none open.
//
// A transaction still running when the page goes away (a reload, a tab
// closed) is aborted, so each write is also noted in the origin's
// localStorage, which a page writes at once, until its transaction has
// completed; the loader (browser_pre.js) replays the notes it finds.
EM_JS(int, qv_files_write, (const char* pathPtr, int deleted), {
    var q = Module['qvData'];
    if (!q || !q.db) return 0;
    var path = UTF8ToString(pathPtr);
    var value = null;
    if (!deleted) {
        try { value = FS.readFile(path); } catch (e) { deleted = 1; }
    }
    var note = q.notePending(path, deleted ? null : value);
    try {
        var tx = q.db.transaction('files', 'readwrite');
        var store = tx.objectStore('files');
        if (deleted) store.delete(path); else store.put(value, path);
        q.pending++;
        q.writes = (q.writes || 0) + 1;
        tx.oncomplete = function () { q.pending--; q.clearPending(path, note); };
        tx.onabort = tx.onerror = function () {
            q.pending--;
            err('defusal: ' + path + ' could not be kept in IndexedDB: ' + (tx.error || 'aborted'));
        };
        // Committed now rather than when this frame's task ends: the shorter
        // the window before the write is durable, the less a closed tab loses.
        if (tx.commit) tx.commit();
        return 1;
    } catch (e) {
        err('defusal: ' + path + ' could not be kept in IndexedDB: ' + e);
        return 0;
    }
});

EM_JS(int, qv_files_pending, (), { var q = Module['qvData']; return q ? q.pending : 0; });
}  // namespace

void BrowserFiles::PersistCommits() {
    DataFolder::OnCommit([](const std::string& path, bool deleted) {
        static bool warned = false;
        if (!qv_files_write(path.c_str(), deleted ? 1 : 0) && !warned) {
            warned = true;
            Log::Warning("This browser keeps no IndexedDB for the game: what it stores lasts until the page closes");
        }
    });
}

int BrowserFiles::pendingWrites() { return qv_files_pending(); }

}  // namespace quorvel::engine::browser
