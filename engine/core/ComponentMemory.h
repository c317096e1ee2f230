// Where components live: side by side in slabs of their own, apart from the
// objects that hold them, so that a frame's walk over the components of a
// scene reads one run of memory rather than hopping between objects.
// Freed places are taken again by later components of that size; the slabs
// stay with the process. The sanitizer build takes every component from the
// general heap, so that its checks still see each one alone.
#pragma once

#include <cstddef>

namespace quorvel::engine::ComponentMemory {

void* Allocate(std::size_t bytes);
void Release(void* p, std::size_t bytes) noexcept;

}  // namespace quorvel::engine::ComponentMemory
