// Built-in text and binary resources by name, from the resources folder:
// the "resources" setting (QUORVEL_RESOURCES), else share/quorvel beside the
// program's own folder, where an install and the build tree both put them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::engine {

class Resources {
public:
    /// The resources folder (not checked for existence).
    static std::string Root();
    /// `share/quorvel` beside the running program's folder (`<exe>/../share/quorvel`).
    static std::string BesideProgram();
    /// The resource's bytes; none when there is no such resource. Names are
    /// relative ("devserver/games.json"); names that leave the folder give none.
    static std::optional<std::string> Read(std::string_view name);
    /// The resource's full path; "" for names that leave the folder.
    static std::string FullPath(std::string_view name);
};

}  // namespace quorvel::engine
