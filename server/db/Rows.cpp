// Typed reads of the text cells of a query result.
#include "server/db/Rows.h"

#include <charconv>

namespace devserver {

int64_t Rows::Int(size_t row, size_t column) const {
    const auto& cell = m_rows.at(row).at(column);
    if (!cell)
        return 0;
    int64_t value = 0;
    std::from_chars(cell->data(), cell->data() + cell->size(), value);
    return value;
}

}  // namespace devserver
