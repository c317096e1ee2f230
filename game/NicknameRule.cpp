// Counted as the input field counts, so a name the field accepts passes here.
#include "game/NicknameRule.h"

#include "quorvel/engine/core/TextLength.h"

namespace defusal {

bool acceptableNickname(const std::string& name) {
    return quorvel::engine::Utf16Length(name) >= MIN_NICK_LENGTH;
}

}  // namespace defusal
