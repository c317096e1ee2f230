// Demangling a type name down to the name a game gave it, and the claims
// that keep two types from storing under one name.
#include "quorvel/client/data/SimpleTypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "quorvel/engine/core/Log.h"

namespace quorvel {

namespace {

// __cxa_demangle returns a buffer from malloc, hence the free deleter. When demangling fails, the
// raw type name is used instead.
std::string Demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return (status == 0 && demangled) ? demangled.get() : type.name();
}

// The last "::" component outside <...> and (...), without its template
// arguments: "Game::Outer::Box<Game::Gem>" gives "Box".
std::string LastComponent(std::string_view full) {
    // Depth counts open brackets, so a "::" inside template arguments is ignored. In
    // "Game::Outer::Box<Game::Gem>" start moves to 6 and then 13, the "<" sets end to 16, and the
    // inner "::" is skipped, leaving "Box".
    int depth = 0;
    size_t start = 0;
    size_t end = full.size();
    for (size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(') {
            if (depth == 0 && c == '<' && i >= start) end = i;
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && full.substr(i, 2) == "::") {
            start = i + 2;
            // Undoes the cut made at an enclosing template's "<": "Box<int>::Item" gives "Item".
            end = full.size();
            ++i;
        }
    }
    if (end < start) end = full.size();
    return std::string(full.substr(start, end - start));
}

struct Claim {
    std::type_index type;
    std::string fullName;
};

// Allocated on first use and never destroyed, so claims made during static initialisation or
// shutdown still find the map.
std::map<std::string, Claim>& Claims() {
    static auto* claims = new std::map<std::string, Claim>();
    return *claims;
}

}  // namespace

std::string SimpleTypeName(const std::type_info& type) { return LastComponent(Demangled(type)); }

bool ClaimTypeName(const std::string& name, std::type_index type, const std::type_info& info) {
    // try_emplace leaves an existing claim as it is, so the first type keeps the name and `it`
    // shows who holds it.
    auto [it, added] = Claims().try_emplace(name, Claim{type, Demangled(info)});
    if (added || it->second.type == type) return true;
    engine::Log::Error("Quorvel storage: the type " + Demangled(info) + " has the simple name \"" + name +
                       "\" of the type " + it->second.fullName +
                       ", which stores under it already; it is refused (give one of them its own TYPE_NAME)");
    return false;
}

}  // namespace quorvel
