// The legs of the search, run in order over one query: what the store's search calls run
// inside their snapshot.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/sqlite.h"
#include "search_cache.h"

namespace cartulo::search {

// At most `limit` results (no bound when negative), each leg adding its hits while places are
// left; only the leg named `only`, when one is named. `keep`: whether what `cache` holds serves
// this call and may be added to.
Result<std::vector<SearchResult>> run_legs(Connection& db, SearchCache& cache, bool keep, std::string_view text,
                                           std::string_view vault_id, int64_t limit, std::string_view only = {});

}  // namespace cartulo::search
