// Counts that would otherwise walk every link on every call: the documents linked to each tag,
// and the documents outside the trash in each category. They are read once and kept while the
// database is unchanged, so a listing costs what its own rows cost.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

// Part of a store handle's Kept, which says whether what it holds may serve a call (`keep`;
// false: read afresh and keep nothing) and empties it when the database changes. Callers read
// the counts and the rows they go with in one snapshot (in_one_snapshot), so that both show the
// same state.
class CountCache {
public:
    using Counts = std::unordered_map<std::string, int64_t>;

    // The links of each tag, in the order given, counting documents in the trash and in every
    // vault.
    Result<std::vector<int64_t>> tag_links(Connection& db, bool keep, std::span<const std::string> tag_ids);
    // The same for every tag, read in one pass: the way to count many tags at once.
    Result<const Counts*> all_tag_links(Connection& db, bool keep);
    // The documents of every vault outside the trash in each category that has any.
    Result<const Counts*> live_documents_by_category(Connection& db, bool keep);
    void forget();

private:
    // One kind of count: some keys, or every key once `complete`.
    struct Table {
        Counts counts;
        bool complete = false;
    };

    // Every key of `table` from `sql`, which yields key and count.
    Result<const Counts*> whole(Connection& db, bool keep, Table& table, std::string_view sql);

    Table tags_, categories_;
    Counts uncached_;  // what a call inside a transaction returns; refilled by each such call
};

}  // namespace cartulo
