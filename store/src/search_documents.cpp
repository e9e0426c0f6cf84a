// The store's search calls: one read snapshot, what the handle keeps checked once, then the
// legs.
#include "cartulo/search.h"

#include <algorithm>

#include "cartulo/queries.h"
#include "kept.h"
#include "search/leg_table.h"

namespace cartulo {

namespace {

Result<std::vector<SearchResult>> run_in_snapshot(Store& store, std::string_view query, std::string_view vault_id,
                                                  int64_t limit, std::string_view only) {
    Connection& db = store.db();
    // One snapshot: the kept signatures and lengths are those of the rows the legs read.
    return in_one_snapshot(db, [&]() -> Result<std::vector<SearchResult>> {
        auto keep = store.kept().check(db);
        if (!keep) return std::unexpected(keep.error());
        return search::run_legs(db, store.kept().search, *keep, query, vault_id, limit, only);
    });
}

}  // namespace

Result<std::vector<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                   int64_t limit) {
    return run_in_snapshot(store, query, vault_id, limit, {});
}

Result<std::vector<SearchResult>> best_match_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                       int64_t limit) {
    return run_in_snapshot(store, query, vault_id, limit, "best match");
}

Result<std::vector<SearchResult>> search_documents(Connection& db, std::string_view query,
                                                   std::string_view vault_id, int64_t limit) {
    SearchCache once;
    return in_one_snapshot(db, [&] { return search::run_legs(db, once, false, query, vault_id, limit); });
}

Result<Page<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                            Window window) {
    // The search for every place up to the window's end, and one more.
    const int64_t places = window.limit < 0 ? window.limit : saturating_add(window.offset, window.probe());
    auto results = search_documents(store, query, vault_id, places);
    if (!results) return std::unexpected(results.error());
    const auto skipped = std::min<uint64_t>(results->size(), static_cast<uint64_t>(std::max<int64_t>(window.offset, 0)));
    results->erase(results->begin(), results->begin() + static_cast<std::ptrdiff_t>(skipped));
    return page_of(std::move(*results), window.limit);
}

}  // namespace cartulo
