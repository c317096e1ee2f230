// Text length as the input controls count it (UTF-16 code units), apart
// from the controls so that option checks can use it without the UI.
#pragma once

#include <string>

namespace quorvel::engine {

/// Length of a UTF-8 text in UTF-16 code units.
int Utf16Length(const std::string& utf8);

}  // namespace quorvel::engine
