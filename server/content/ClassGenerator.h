// Turns a game's dictionaries into C++ model declarations: one struct per
// dictionary, named as the dictionary and deriving from BaseModel, with a
// member per JSON key of its list entries.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

class ClassGenerator {
public:
    // `dictionaries` holds (name, parsed text) pairs in output order. A
    // dictionary that is not of the form {"list": [...]} is skipped with a
    // comment saying so.
    static std::string Generate(
        const std::string& gameId,
        const std::vector<std::pair<std::string, nlohmann::ordered_json>>& dictionaries);
};

}  // namespace devserver
