// Writing and reading the saved queue text.
#include "quorvel/client/core/CommandsInfo.h"

namespace quorvel {

std::string CommandsInfo::ToJsonText() const {
    OrderedJson list = OrderedJson::array();
    for (const auto& c : m_Commands) list.push_back(c->ToJson());
    OrderedJson root = OrderedJson::object();
    root["m_Commands"] = std::move(list);
    // Invalid UTF-8 in a command must not lose the whole saved queue.
    return root.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<CommandsInfo> CommandsInfo::FromJsonText(std::string_view text) {
    auto parsed = JsonUtility::Parse(text);
    if (!parsed) return std::nullopt;
    CommandsInfo out;
    if (parsed->is_object()) {
        auto it = parsed->find("m_Commands");
        if (it != parsed->end() && it->is_array()) {
            for (const auto& e : *it) {
                if (e.is_object()) out.m_Commands.push_back(CommandInfo::Restore(e));
            }
        }
    }
    return out;
}

}  // namespace quorvel
