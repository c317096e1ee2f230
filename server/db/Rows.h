// The rows that a query answers, as text cells, the same shape for every
// database back end (libpq answers text anyway; SQLite converts on read).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace devserver {

// One bound parameter: SQL NULL, an integer or a text.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

class Rows {
public:
    using Row = std::vector<std::optional<std::string>>;

    // Appends one row; used by the back ends while they read a result.
    void Add(Row row) { m_rows.push_back(std::move(row)); }
    size_t Size() const { return m_rows.size(); }
    // One whole row, to keep or hand on as it is.
    const Row& At(size_t row) const { return m_rows.at(row); }
    bool Empty() const { return m_rows.empty(); }
    bool IsNull(size_t row, size_t column) const { return !m_rows.at(row).at(column).has_value(); }
    // The cell as text; a NULL reads as the empty text.
    std::string Text(size_t row, size_t column) const {
        return m_rows.at(row).at(column).value_or("");
    }
    // The cell as an integer; a NULL or a non-number reads as 0.
    int64_t Int(size_t row, size_t column) const;

private:
    std::vector<Row> m_rows;
};

}  // namespace devserver
