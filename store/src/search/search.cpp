// The search: one table of legs, run in order while places are left.
#include "cartulo/search.h"

#include <algorithm>

#include "cartulo/queries.h"
#include "kept.h"
#include "leg.h"

namespace cartulo {

namespace search {
namespace {

struct Leg {
    std::string_view name;
    double score;  // of each of its hits; the semantic hits of the text leg score their similarity
    LegRun run;
};

// The legs in the order they fill the places, each document once, in the first leg that finds
// it. The metadata and text legs are the desktop application's search; the others fill only
// the places it leaves. A new leg is a file of its own and a row here.
constexpr Leg legs[] = {
    {"metadata", 2.0, metadata_leg},
    {"text and meaning", 1.5, text_and_meaning_leg},
    {"tag", 1.25, tag_leg},
    {"fields", 1.10, fields_leg},
    {"every word", 1.0, every_word_leg},
};

// `keep`: whether what `cache` holds serves this call and may be added to.
Result<std::vector<SearchResult>> run_legs(Connection& db, SearchCache& cache, bool keep, std::string_view text,
                                           std::string_view vault_id, int64_t limit) {
    Query query{db, text, "%" + escape_like(text) + "%", vault_id, limit, cache, keep};
    Hits hits(limit);
    // The first leg always runs: its own LIMIT bounds it; each later one only for places left.
    for (const Leg& leg : legs) {
        if (auto ran = leg.run(query, leg.score, hits); !ran) return std::unexpected(ran.error());
        if (hits.full()) break;
    }
    return std::move(hits).take();
}

}  // namespace

DocumentSignatures& Query::signatures() {
    if (!signatures_) signatures_ = &cache.document_signatures(keep);
    return *signatures_;
}

Result<const PageLengths*> Query::lengths() {
    if (!lengths_) {
        auto read = cache.page_lengths(db, keep);
        if (!read) return std::unexpected(read.error());
        lengths_ = *read;
    }
    return *lengths_;
}

}  // namespace search

double search_leg_score(std::string_view leg) {
    auto row = std::ranges::find(search::legs, leg, &search::Leg::name);
    return row == std::end(search::legs) ? 0.0 : row->score;
}

Result<std::vector<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                   int64_t limit) {
    Connection& db = store.db();
    // One snapshot: the kept signatures and lengths are those of the rows the legs read.
    return in_one_snapshot(db, [&]() -> Result<std::vector<SearchResult>> {
        auto keep = store.kept().check(db);
        if (!keep) return std::unexpected(keep.error());
        return search::run_legs(db, store.kept().search, *keep, query, vault_id, limit);
    });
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
