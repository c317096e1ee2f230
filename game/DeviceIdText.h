// The device id as the title screen shows it: a short form that fits its
// corner. The stored and reported id stays whole; this is for the eyes only.
#pragma once

#include <string>

namespace defusal {

/// Characters of the id that the short form keeps.
inline constexpr size_t SHOWN_ID_CHARS = 8;

/// "device " and the id's first characters, with "…" when some were left out.
std::string deviceIdText(const std::string& id);

}  // namespace defusal
