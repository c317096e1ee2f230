// An order-statistic list of rank keys: sorted blocks of at most MAX_BLOCK
// keys with a Fenwick tree over the block sizes, so that an insert, an
// erase, the position of a key and the key at a position all cost a binary
// search plus a short move inside one block. Not thread-safe on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/social/RankKey.h"

namespace devserver::social {

class SortedBlocks {
public:
    static constexpr size_t MAX_BLOCK = 512;
    // How full a bulk load leaves each block: room for inserts before a split.
    static constexpr size_t LOAD_FILL = MAX_BLOCK * 3 / 4;

    // Replaces the contents with `keys`, which are in board order.
    void Assign(const std::vector<RankKey>& keys);
    // Adds a key that is not in the list.
    void Insert(const RankKey& key);
    // Removes the key; false when it was not there.
    bool Erase(const RankKey& key);
    // How many keys stand ahead of `key` (whether or not it is in the list).
    size_t CountAhead(const RankKey& key) const;
    // Up to `count` keys from position `offset` (0 is the top), in order.
    std::vector<RankKey> Slice(size_t offset, size_t count) const;

    size_t Size() const { return m_size; }
    // Bytes held by the blocks and the tree.
    size_t MemoryBytes() const;

private:
    // The block that holds or would hold `key`.
    size_t BlockFor(const RankKey& key) const;
    size_t KeysBefore(size_t block) const;
    void Grow(size_t block, int64_t delta);
    void RebuildTree();
    std::vector<RankKey> NewBlock() const;

    std::vector<std::vector<RankKey>> m_blocks;
    std::vector<int64_t> m_tree;  // Fenwick tree, 1-based, over block sizes
    size_t m_size = 0;
};

}  // namespace devserver::social
