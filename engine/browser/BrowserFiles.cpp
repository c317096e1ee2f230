// Write-backs of the data folder to IndexedDB.
#include "quorvel/engine/browser/BrowserFiles.h"

#include <emscripten.h>

#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine::browser {

EM_JS(void, qv_files_persist, (), {
    var q = Module['qvPersist'] || (Module['qvPersist'] = { busy: false, again: false, done: 0 });
    if (q.busy) { q.again = true; return; }
    q.busy = true;
    var run = function () {
        FS.syncfs(false, function (err) {
            if (err) console.error('defusal: the data folder could not be kept in IndexedDB: ' + err);
            q.done++;
            if (q.again) { q.again = false; run(); } else { q.busy = false; }
        });
    };
    run();
});

EM_JS(int, qv_files_busy, (), { var q = Module['qvPersist']; return q && q.busy ? 1 : 0; });

void BrowserFiles::PersistCommits() { DataFolder::OnCommit([] { Persist(); }); }
void BrowserFiles::Persist() { qv_files_persist(); }
bool BrowserFiles::persisting() { return qv_files_busy() != 0; }

}  // namespace quorvel::engine::browser
