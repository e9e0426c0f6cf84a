// page_rank(document_fts, lengths): the ranking that "ORDER BY rank" applies to the rows of the
// full-text index when no rank is configured on it (BM25, k1 = 1.2, b = 0.75, negated so that
// the best row sorts first), computed alike, operation for operation, so that both order the
// rows the same; but each row's length comes from PageLengths, bound as a pointer of type
// page_lengths_type, instead of from a read of the index's size table per row. A row the
// lengths lack, or a NULL `lengths`, reads its size from the index.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

// The token count of each row of the full-text index (all columns together), as page_rank
// reads it, by row identifier.
struct PageLengths {
    std::vector<int64_t> rowids;  // ascending
    std::vector<uint32_t> tokens;
    // The count of `rowid`; none when the index holds no size for it. Rows asked for in
    // ascending order are found in constant time: the search starts at the last one found.
    std::optional<uint32_t> find(int64_t rowid) const;
    mutable size_t hint = 0;
};

// The lengths of every row the index keeps a size for, or none when they do not serve its
// ranking: a rank configured on the table orders its rows otherwise, and a table without sizes
// has none to read.
Result<std::optional<PageLengths>> read_page_lengths(Connection& db);

inline constexpr const char* page_lengths_type = "cartulo_page_lengths";

// The connection's full-text extension interface, to register ranking functions with.
Result<fts5_api*> fts5_api_of(sqlite3* db);

// Registers page_rank on the connection.
Status register_page_rank(sqlite3* db);

}  // namespace cartulo
