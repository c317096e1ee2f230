// What every fuzz target shares: one set-up per process (a scratch data
// folder, the console log off, a manual clock), and the input as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorvel/engine/core/Clock.h"

namespace fuzzsupport {

/// Once per process: a fresh data folder under /tmp (removed at exit), no
/// console log, a manual clock as the engine's time. Returns that clock.
quorvel::engine::ManualClock& SetUp();

/// The fuzzer's bytes as text.
inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Stops the process loudly when an oracle of a target does not hold: a
/// finding that no sanitizer would see.
[[noreturn]] void Fail(const std::string& what);

}  // namespace fuzzsupport
