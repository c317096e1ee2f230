// Size classes of 16 bytes up to 256; a larger component comes from the
// general heap. Each class hands out places from 64 KiB slabs and keeps the
// freed ones on a list. Components are made on the main thread; the lock is
// for the tests and tools that make them elsewhere.
#include "quorvel/engine/core/ComponentMemory.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace quorvel::engine::ComponentMemory {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOLED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool POOLED = false;
#else
constexpr bool POOLED = true;
#endif
#else
constexpr bool POOLED = true;
#endif

constexpr std::size_t GRAIN = 16;
constexpr std::size_t LARGEST = 256;
constexpr std::size_t SLAB_BYTES = 64 * 1024;

struct FreePlace {
    FreePlace* next;
};

struct SizeClass {
    FreePlace* free = nullptr;
    char* next = nullptr;
    char* end = nullptr;
};

struct Pool {
    std::mutex mutex;
    std::array<SizeClass, LARGEST / GRAIN> classes;
    std::vector<std::unique_ptr<char[]>> slabs;

    void* Take(std::size_t bytes) {
        const std::size_t rounded = (bytes + GRAIN - 1) / GRAIN * GRAIN;
        SizeClass& c = classes[rounded / GRAIN - 1];
        std::lock_guard lock(mutex);
        if (FreePlace* place = c.free) {
            c.free = place->next;
            return place;
        }
        if (c.next == nullptr || c.end - c.next < static_cast<std::ptrdiff_t>(rounded)) {
            // operator new[] of char is aligned for any fundamental type.
            slabs.push_back(std::make_unique<char[]>(SLAB_BYTES));
            c.next = slabs.back().get();
            c.end = c.next + SLAB_BYTES;
        }
        void* place = c.next;
        c.next += rounded;
        return place;
    }

    void Give(void* p, std::size_t bytes) {
        const std::size_t rounded = (bytes + GRAIN - 1) / GRAIN * GRAIN;
        SizeClass& c = classes[rounded / GRAIN - 1];
        std::lock_guard lock(mutex);
        c.free = new (p) FreePlace{c.free};
    }
};

// Never destroyed: components of objects that outlive main still free here.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void* Allocate(std::size_t bytes) {
    if (!POOLED || bytes == 0 || bytes > LARGEST) return ::operator new(bytes);
    return ThePool().Take(bytes);
}

void Release(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!POOLED || bytes == 0 || bytes > LARGEST) {
        ::operator delete(p);
        return;
    }
    ThePool().Give(p, bytes);
}

}  // namespace quorvel::engine::ComponentMemory
