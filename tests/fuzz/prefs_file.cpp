// The preferences file ("prefs.dat" in the data folder) as a crash, a disk
// fault or a hand edit may leave it: a fresh store reads it, then writes
// what it read (plain and scrambled), and a second fresh store must read
// back exactly the same keys and values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Every key the seeds and the client use, of each type.
const char* const KEYS[] = {"NickName", "BestScore", "QV_commands", "Music", "a", "b", ""};

std::string Snapshot(quorvel::engine::FilePrefs& prefs) {
    std::string out;
    for (const char* key : KEYS) {
        if (!prefs.HasKey(key))
            continue;
        out += key;
        out += '=' + prefs.GetString(key, "?") + '|' + std::to_string(prefs.GetInt(key, -7)) + '|' +
               (prefs.GetBool(key, false) ? "t" : "f") + ';';
    }
    return out;
}

}  // namespace

// Reads the file with a fresh store and writes it back; the new file's text.
static std::string RoundTrip(bool scrambled, std::string* snapshot = nullptr) {
    quorvel::engine::FilePrefs prefs;
    if (snapshot)
        *snapshot = Snapshot(prefs);
    prefs.SetScrambling(scrambled);
    if (!prefs.Flush())
        fuzzsupport::Fail("the store could not write back what it read");
    return quorvel::engine::DataFolder::ReadFile(prefs.FilePath()).value_or("");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::SetUp();
    const std::string path = quorvel::engine::DataFolder::Path() + "/prefs.dat";
    if (!quorvel::engine::DataFolder::WriteFileAtomic(path, fuzzsupport::Text(data, size), 0600))
        fuzzsupport::Fail("cannot write " + path);
    std::string read, reread;
    const std::string plain = RoundTrip(false, &read);
    if (RoundTrip(false, &reread) != plain || reread != read)
        fuzzsupport::Fail("written and read back, the store changed: " + plain);
    RoundTrip(true);  // scrambled on disk now
    if (RoundTrip(false, &reread) != plain || reread != read)
        fuzzsupport::Fail("scrambled and read back, the store changed: " + plain);
    return 0;
}
