// File format: a first line naming the encoding ("QVPREFS1 plain" or
// "QVPREFS1 scrambled"), then the JSON document {"key":{"t":"i|b|s","v":..}},
// as is or scrambled (XOR with a keyed stream, then hex). Scrambling keeps
// casual edits out; it is not encryption, and secrets never go here.
#include "quorvel/engine/store/FilePrefs.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine {

namespace {
// Keeps typed values in a sorted map and moves them to and from one file as a whole. The accessors
// call Load first, which reads the file a single time; after that the map counts, and outside
// edits to the file go unseen. Setters touch only the map, so a value outlives the process only
// through Flush, which rewrites the entire document. Load chooses the decoding by the file's first
// line and Flush by m_Scrambling, so a change of mode converts the file at the next flush.
constexpr std::string_view PLAIN = "QVPREFS1 plain\n";
constexpr std::string_view SCRAMBLED = "QVPREFS1 scrambled\n";

// Load needs the same key that Flush used; with another, the text decodes to different bytes and
// normally fails to parse.
std::string ScrambleKey() { return Settings::Get("prefs_scramble_key", "defusal-prefs-v1"); }

// A keyed byte stream (FNV-1a over key and position, then xorshift).
std::string Xor(std::string_view data, const std::string& key) {
    // The start state depends on the key alone; a byte's position counts through the number of
    // xorshift steps taken before it.
    uint32_t h = 2166136261u;
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    std::string out(data);
    for (size_t i = 0; i < out.size(); ++i) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        // XOR undoes itself, so the same call with the same key both scrambles and restores.
        out[i] = static_cast<char>(out[i] ^ static_cast<char>(h & 0xFF));
    }
    return out;
}

std::string ToHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high half goes first, as FromHex expects: byte 0xA7 becomes "a7".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.remove_suffix(1);
    // Tested after the line end that Flush appends has been cut off; an odd number of digits
    // cannot form whole bytes.
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    // Takes lower case only, the form ToHex writes; "A7" makes the whole text bad.
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        int a = val(hex[i]), b = val(hex[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        // "a7" gives 10 * 16 + 7 = 167, which is 0xA7 again.
        out += static_cast<char>(a * 16 + b);
    }
    return out;
}
}  // namespace

FilePrefs& FilePrefs::Instance() {
    static FilePrefs prefs;
    return prefs;
}

std::string FilePrefs::FilePath() const { return DataFolder::Path() + "/prefs.dat"; }

void FilePrefs::SetScrambling(bool on) { m_Scrambling = on; }

void FilePrefs::Load() {
    if (m_Loaded) return;
    // Set before the file is read, so a missing or corrupt file is not tried and logged again at
    // the next access.
    m_Loaded = true;
    DataFolder::RemoveDeadWritersTemporaries(FilePath());
    auto text = DataFolder::ReadFile(FilePath());
    // A missing or empty file is an ordinary first start and leaves the map empty without a log
    // line.
    if (!text || text->empty()) return;
    try {
        std::string_view t(*text);
        std::string json;
        if (t.substr(0, PLAIN.size()) == PLAIN) {
            json = std::string(t.substr(PLAIN.size()));
        } else if (t.substr(0, SCRAMBLED.size()) == SCRAMBLED) {
            auto bytes = FromHex(t.substr(SCRAMBLED.size()));
            if (!bytes) throw std::runtime_error("bad scrambled text");
            json = Xor(*bytes, ScrambleKey());
        } else {
            throw std::runtime_error("unknown header");
        }
        auto doc = nlohmann::json::parse(json);
        for (auto& [key, entry] : doc.items()) {
            // at throws when a field is missing and get when its type is wrong; both end in the
            // handler below.
            const std::string type = entry.at("t").get<std::string>();
            if (type == "i") {
                // Only an integer that an int holds: a number beyond it has no value to read.
                const auto& v = entry.at("v");
                // The parser stores non-negative integers as unsigned and negative ones as signed,
                // so each kind is checked in its own type. 2147483648 is refused, -2147483648 is
                // accepted, and 1.5 is neither kind and fails.
                const bool fits = v.is_number_unsigned()
                                      ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                                      : v.is_number_integer() && v.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                            v.get<int64_t>() <= std::numeric_limits<int>::max();
                if (!fits) throw std::runtime_error("bad integer of " + key);
                m_Values[key] = v.get<int>();
            } else if (type == "b") m_Values[key] = entry.at("v").get<bool>();
            else m_Values[key] = entry.at("v").get<std::string>();
        }
    } catch (const std::exception& e) {
        // Entries read before the bad one are dropped too: the file counts as a whole or not at
        // all.
        m_Values.clear();
        Log::Error("Preferences file " + FilePath() + " is corrupt and was read as empty: " + e.what());
    }
}

bool FilePrefs::HasKey(std::string_view key) {
    Load();
    return m_Values.find(key) != m_Values.end();
}

int FilePrefs::GetInt(std::string_view key, int fallback) {
    Load();
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return fallback;
    // A stored bool reads as 1 or 0, and GetBool takes a nonzero int as true. Text is not
    // converted and gives the fallback.
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    if (auto* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
    return fallback;
}

bool FilePrefs::GetBool(std::string_view key, bool fallback) {
    Load();
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return fallback;
    if (auto* b = std::get_if<bool>(&it->second)) return *b;
    if (auto* i = std::get_if<int>(&it->second)) return *i != 0;
    return fallback;
}

std::string FilePrefs::GetString(std::string_view key, std::string_view fallback) {
    Load();
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return std::string(fallback);
    // Numbers are not turned into text: a key written by SetInt gives the fallback here.
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::string(fallback);
}

void FilePrefs::SetInt(std::string_view key, int value) {
    Load();
    m_Values[std::string(key)] = value;
}

void FilePrefs::SetBool(std::string_view key, bool value) {
    Load();
    m_Values[std::string(key)] = value;
}

void FilePrefs::SetString(std::string_view key, std::string_view value) {
    Load();
    m_Values[std::string(key)] = std::string(value);
}

void FilePrefs::DeleteKey(std::string_view key) {
    Load();
    if (auto it = m_Values.find(key); it != m_Values.end()) m_Values.erase(it);
}

bool FilePrefs::Flush() {
    // Without this, a flush before the first access would replace the stored keys with an empty
    // document.
    Load();
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [key, value] : m_Values) {
        // A list of pairs that start with strings becomes a JSON object: 3 is stored as
        // {"t":"i","v":3}. The tag lets Load restore the same type.
        if (auto* i = std::get_if<int>(&value)) doc[key] = {{"t", "i"}, {"v", *i}};
        else if (auto* b = std::get_if<bool>(&value)) doc[key] = {{"t", "b"}, {"v", *b}};
        else doc[key] = {{"t", "s"}, {"v", std::get<std::string>(value)}};
    }
    std::string json = doc.dump();
    std::string text = m_Scrambling ? std::string(SCRAMBLED) + ToHex(Xor(json, ScrambleKey())) + "\n"
                                    : std::string(PLAIN) + json + "\n";
    return DataFolder::WriteFileAtomic(FilePath(), text, 0600);
}

}  // namespace quorvel::engine
