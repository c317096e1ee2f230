// Sorted blocks with counted prefixes: the rank index's ordered storage.
#include "server/social/SortedBlocks.h"

#include <algorithm>

namespace devserver::social {

// Holds keys in board order as a row of sorted blocks, with a tree of block sizes that turns a
// block number into a count of keys and back. BlockFor picks the block by its last key, and a
// binary search inside gives the place. Changes that keep the number of blocks adjust the tree
// through Grow; a split, a removed block or a bulk load rebuilds it. No block is ever left empty,
// because BlockFor reads each one's last key.
std::vector<RankKey> SortedBlocks::NewBlock() const {
    std::vector<RankKey> block;
    // One more than the most a block holds, so that a block never
    // reallocates: its size is what it costs.
    block.reserve(MAX_BLOCK + 1);
    return block;
}

void SortedBlocks::Assign(const std::vector<RankKey>& keys) {
    m_blocks.clear();
    // Blocks are filled to 384 of 512 keys: 1000 keys make blocks of 384, 384 and 232.
    for (size_t at = 0; at < keys.size(); at += LOAD_FILL) {
        std::vector<RankKey> block = NewBlock();
        const size_t end = std::min(keys.size(), at + LOAD_FILL);
        block.insert(block.end(), keys.begin() + static_cast<std::ptrdiff_t>(at),
                     keys.begin() + static_cast<std::ptrdiff_t>(end));
        m_blocks.push_back(std::move(block));
    }
    m_size = keys.size();
    RebuildTree();
}

// Needs at least one block, or the size minus one would wrap round; the callers check for that
// first.
size_t SortedBlocks::BlockFor(const RankKey& key) const {
    // The first block whose last key does not stand ahead of `key`; the
    // last block for a key behind everything.
    auto it =
        std::partition_point(m_blocks.begin(), m_blocks.end(),
                             [&](const std::vector<RankKey>& b) { return Ahead(b.back(), key); });
    if (it == m_blocks.end())
        return m_blocks.size() - 1;
    return static_cast<size_t>(it - m_blocks.begin());
}

void SortedBlocks::Insert(const RankKey& key) {
    if (m_blocks.empty()) {
        m_blocks.push_back(NewBlock());
        m_blocks.back().push_back(key);
        m_size = 1;
        RebuildTree();
        return;
    }
    const size_t b = BlockFor(key);
    std::vector<RankKey>& block = m_blocks[b];
    // There is no check for a key already present: a second copy would take a place of its own and
    // push later ranks down.
    block.insert(std::lower_bound(block.begin(), block.end(), key, Ahead), key);
    ++m_size;
    if (block.size() <= MAX_BLOCK) {
        Grow(b, 1);
        return;
    }
    std::vector<RankKey> back = NewBlock();
    // A split happens at 513 keys: 256 stay and 257 move to the new block. Both edits through
    // `block` come before the insert into m_blocks, which may leave that reference dangling.
    const auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
    back.insert(back.end(), half, block.end());
    block.erase(half, block.end());
    m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(back));
    RebuildTree();
}

bool SortedBlocks::Erase(const RankKey& key) {
    if (m_blocks.empty())
        return false;
    const size_t b = BlockFor(key);
    std::vector<RankKey>& block = m_blocks[b];
    auto it = std::lower_bound(block.begin(), block.end(), key, Ahead);
    if (it == block.end() || !(*it == key))
        return false;
    block.erase(it);
    --m_size;
    if (!block.empty()) {
        Grow(b, -1);
        return true;
    }
    // An emptied block must go, and the blocks behind it move down one number, so the tree is
    // built again.
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(b));
    RebuildTree();
    return true;
}

size_t SortedBlocks::CountAhead(const RankKey& key) const {
    if (m_blocks.empty())
        return 0;
    const size_t b = BlockFor(key);
    const std::vector<RankKey>& block = m_blocks[b];
    return KeysBefore(b) +
           static_cast<size_t>(std::lower_bound(block.begin(), block.end(), key, Ahead) -
                               block.begin());
}

std::vector<RankKey> SortedBlocks::Slice(size_t offset, size_t count) const {
    std::vector<RankKey> out;
    if (offset >= m_size || count == 0)
        return out;
    out.reserve(std::min(count, m_size - offset));
    // Walk the tree down to the block that holds position `offset`.
    size_t block = 0;
    size_t skipped = 0;
    size_t step = 1;
    while (step * 2 <= m_blocks.size())
        step *= 2;
    // Takes the largest steps that do not pass `offset`. With blocks of 3, 4 and 2 keys the tree
    // holds 3, 7, 2; for offset 5, step 2 is refused as 7 > 5, step 1 skips 3 keys, and the start
    // is place 2 in the second block.
    for (; step > 0; step /= 2)
        if (block + step <= m_blocks.size() &&
            skipped + static_cast<size_t>(m_tree[block + step]) <= offset) {
            block += step;
            skipped += static_cast<size_t>(m_tree[block]);
        }
    size_t inside = offset - skipped;
    for (; block < m_blocks.size() && out.size() < count; ++block, inside = 0) {
        const std::vector<RankKey>& keys = m_blocks[block];
        for (size_t i = inside; i < keys.size() && out.size() < count; ++i)
            out.push_back(keys[i]);
    }
    return out;
}

size_t SortedBlocks::KeysBefore(size_t block) const {
    int64_t sum = 0;
    // `i & (~i + 1)` is the lowest set bit of i. For block 6 this adds entries 6 and 4, which
    // cover blocks 4 to 5 and 0 to 3.
    for (size_t i = block; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return static_cast<size_t>(sum);
}

void SortedBlocks::Grow(size_t block, int64_t delta) {
    // Climbs through the entries that include this block: a change in block 2 touches entries 3,
    // 4, 8 and so on.
    for (size_t i = block + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

void SortedBlocks::RebuildTree() {
    m_tree.assign(m_blocks.size() + 1, 0);
    // Linear, since each entry is complete when reached and passes its sum up once: sizes 3, 4, 2,
    // 5 give 3, 7, 2, 14.
    for (size_t i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += static_cast<int64_t>(m_blocks[i - 1].size());
        const size_t parent = i + (i & (~i + 1));
        if (parent < m_tree.size())
            m_tree[parent] += m_tree[i];
    }
}

size_t SortedBlocks::MemoryBytes() const {
    size_t bytes =
        m_blocks.capacity() * sizeof(std::vector<RankKey>) + m_tree.capacity() * sizeof(int64_t);
    // Counts capacity, so the free room in each block is included.
    for (const auto& block : m_blocks)
        bytes += block.capacity() * sizeof(RankKey);
    return bytes;
}

}  // namespace devserver::social
