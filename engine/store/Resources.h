// Built-in text and binary resources by name, from the resources folder
// (the "resources" setting, QUORVEL_RESOURCES, else the source tree's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Resources {
public:
    static std::string Root();
    /// The resource's bytes; none when there is no such resource. Names are
    /// relative ("devserver/games.json"); names that leave the folder give none.
    static std::optional<std::string> Read(std::string_view name);
    static std::string FullPath(std::string_view name);
};

}  // namespace engine
