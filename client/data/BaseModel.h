// The base of dictionary models: an identity by which the storage's model
// registry finds them. A fresh model has none until JSON or a derived class
// sets one.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quorvel {

class BaseModel {
public:
    virtual ~BaseModel() = default;

    const std::string& QuorvelId() const { return quorvelId; }

    std::string quorvelId;
};

/// JSON key "quorvelId"; derived models call these from their own to_json/from_json.
template <typename BasicJsonType>
void to_json(BasicJsonType& j, const BaseModel& m) {
    j["quorvelId"] = m.quorvelId;
}
template <typename BasicJsonType>
void from_json(const BasicJsonType& j, BaseModel& m) {
    if (auto it = j.find("quorvelId"); it != j.end() && it->is_string()) m.quorvelId = it->template get<std::string>();
}

}  // namespace quorvel
