// The saved form of the page command queue: {"m_Commands":[...]}, written
// compact in member order and read back by member name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/client/core/CommandInfo.h"

namespace quorvel {

class CommandsInfo {
public:
    CommandsInfo() = default;
    explicit CommandsInfo(std::vector<std::shared_ptr<CommandInfo>> commands) : m_Commands(std::move(commands)) {}

    const std::vector<std::shared_ptr<CommandInfo>>& Commands() const { return m_Commands; }

    /// The compact JSON text.
    std::string ToJsonText() const;
    /// The commands of a saved text; none when the text is not valid JSON.
    static std::optional<CommandsInfo> FromJsonText(std::string_view text);

private:
    std::vector<std::shared_ptr<CommandInfo>> m_Commands;
};

}  // namespace quorvel
