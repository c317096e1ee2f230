// Stored smart-object texts (engine store, under the type's name): any text
// loaded as a game's smart object with a list, nested records and the value
// types, through the storage's real load; what loads is written back and
// must load again to the same JSON.
//
// The storage tracks every loaded object for the life of the process; so
// that a long run stays small, only the first LOAD_CAP inputs of a process go
// through the real load, the rest through the same read on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "quorvel/client/core/JsonUtility.h"
#include "quorvel/client/data/BaseData.h"
#include "quorvel/client/data/QuorvelRange.h"
#include "quorvel/client/data/SmartList.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/data/Vector2i.h"
#include "quorvel/engine/store/Prefs.h"
#include "tests/fuzz/FuzzClient.h"

using namespace quorvel;

namespace {

constexpr int LOAD_CAP = 20000;

// A game's types. Numbers are read through the client's record reader, which
// keeps a field when the number does not fit it: nlohmann's own get_to would
// convert 1e300 to an int, which is undefined.
struct Item : BaseData {
    std::string name;
    int count = 0;
    template <typename J>
    friend void to_json(J& j, const Item& i) {
        j = J{{"name", i.name}, {"count", i.count}};
    }
    friend void from_json(const Json& j, Item& i) {
        JsonUtility::Read(j, "name", i.name);
        JsonUtility::Read(j, "count", i.count);
    }
};

struct SaveGame : BaseData {
    static constexpr const char* TYPE_NAME = "SaveGame";
    int version = 0;
    SmartList<Item> items;
    SmartList<std::string> tags;
    QuorvelRange range;
    Vector2i cell;
    template <typename J>
    friend void to_json(J& j, const SaveGame& g) {
        j = J{{"version", g.version},
              {"items", g.items},
              {"tags", g.tags},
              {"range", g.range},
              {"cell", g.cell}};
    }
    friend void from_json(const Json& j, SaveGame& g) {
        JsonUtility::Read(j, "version", g.version);
        if (j.contains("items"))
            j.at("items").get_to(g.items);
        if (j.contains("tags"))
            j.at("tags").get_to(g.tags);
        if (j.contains("range"))
            j.at("range").get_to(g.range);
        if (j.contains("cell"))
            j.at("cell").get_to(g.cell);
    }
};

// The read on its own: the text as JSON, then as the object.
std::shared_ptr<SaveGame> Read(const std::string& text) {
    try {
        auto object = std::make_shared<SaveGame>();
        nlohmann::json::parse(text).get_to(*object);
        return object;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ScriptedClient();
    static int loads = 0;
    const std::string text(fuzzsupport::Text(data, size));
    std::shared_ptr<SaveGame> loaded;
    if (loads < LOAD_CAP) {
        ++loads;
        quorvel::engine::Prefs::Instance().SetString("SaveGame_fuzz", text);
        Storage::LoadSmartObject<SaveGame>(
            "fuzz", [&](const SmartObjectResponseData<SaveGame>& r) { loaded = r.data; });
        quorvel::engine::Prefs::Instance().DeleteKey("SaveGame_fuzz");
    } else {
        loaded = Read(text);
    }
    if (!loaded)
        return 0;
    const std::string written =
        nlohmann::json(*loaded).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto again = Read(written);
    if (!again)
        fuzzsupport::Fail("a written smart object does not load: " + written);
    const std::string rewritten =
        nlohmann::json(*again).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (rewritten != written)
        fuzzsupport::Fail("a smart object changed between two loads: " + written);
    return 0;
}
