// page_rank(document_fts, lengths): the ranking that "ORDER BY rank" applies to the rows of the
// full-text index when no rank is configured on it (BM25, k1 = 1.2, b = 0.75, negated so that
// the best row sorts first), computed alike, operation for operation, so that both order the
// rows the same; but each row's length comes from PageLengths, bound as a pointer of type
// page_lengths_type, instead of from a read of the index's size table per row. A row the
// lengths lack, or a NULL `lengths`, reads its size from the index.
#pragma once

#include <sqlite3.h>

#include "cartulo/sqlite.h"

namespace cartulo {

inline constexpr const char* page_lengths_type = "cartulo_page_lengths";

// Registers page_rank on the connection.
Status register_page_rank(sqlite3* db);

}  // namespace cartulo
