// Dictionary files as the content server or a damaged disk may leave them:
// the input up to its first blank line is a versions file, read as the
// loader reads it (every name it accepts must be a plain file name); the
// rest is the local copy of a dictionary, read into models by a game's
// storage once the loader has finished (the content server is unreachable,
// so the client runs on its local files).
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvel/client/core/JsonUtility.h"
#include "quorvel/client/data/BaseModel.h"
#include "quorvel/client/data/FileHelper.h"
#include "quorvel/client/data/Loader.h"
#include "quorvel/client/data/Storage.h"
#include "tests/fuzz/FuzzClient.h"

using namespace quorvel;

namespace {

const char* GAME_ID = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";

// Models of a dictionary named "bombs", as a game declares them.
struct BombModel : BaseModel {
    static constexpr const char* TYPE_NAME = "bombs";
    int seconds = 0;
    std::string colour;
    // Read through the client's record reader: nlohmann's own get_to would
    // convert a number like 1e300 to an int, which is undefined.
    friend void from_json(const Json& j, BombModel& m) {
        from_json(j, static_cast<BaseModel&>(m));
        JsonUtility::Read(j, "seconds", m.seconds);
        JsonUtility::Read(j, "colour", m.colour);
    }
};
struct GameStorage : Storage {
    static void ReadBombs() { (void)ParseDictionary<BombModel>(); }
};

void ClientWithFinishedLoader() {
    static bool ready = [] {
        fuzzsupport::ScriptedClient();
        for (int i = 0; i < 5000 && !Storage::Initialized(); ++i) {
            fuzzsupport::SetUp().Advance(0.2);
            quorvel::engine::Loop::Frame(0.2f);
        }
        if (!Storage::Initialized())
            fuzzsupport::Fail("the storage never became ready");
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClientWithFinishedLoader();
    const std::string text(fuzzsupport::Text(data, size));
    const size_t blank = text.find("\n\n");
    const std::string versions = text.substr(0, blank);
    const std::string dictionary = blank == std::string::npos ? "" : text.substr(blank + 2);

    if (auto file = Loader::ParseVersions(versions)) {
        for (const auto& d : file->AllDictionaries) {
            if (Loader::IsPlainName(d.Name) &&
                (d.Name.find('/') != std::string::npos || d.Name.find("..") != std::string::npos))
                fuzzsupport::Fail("a dictionary name that leaves its folder counts as plain: " +
                                  d.Name);
        }
    }
    FileHelper::SaveToFile(std::string(GAME_ID) + "_bombs", dictionary);
    GameStorage::ReadBombs();
    return 0;
}
