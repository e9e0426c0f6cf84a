// What a leg of the search is: a run over one query that adds hits while places are left. The
// legs, their order and their scores stand in one table, in leg_table.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cartulo/sqlite.h"
#include "hits.h"
#include "search_cache.h"

namespace cartulo::search {

// One search call's query and what every leg may read for it.
struct Query {
    Query(Connection& db, std::string_view text, std::string pattern, std::string_view vault_id, int64_t limit,
          SearchCache& cache, bool keep)
        : db(db), text(text), pattern(std::move(pattern)), vault_id(vault_id), limit(limit), cache(cache), keep(keep) {}

    Connection& db;
    std::string_view text;  // as the user gave it
    std::string pattern;    // its LIKE pattern, "%{escaped}%"
    std::string_view vault_id;
    int64_t limit;  // negative: no bound
    SearchCache& cache;
    bool keep;  // whether what `cache` holds serves this call

    // The documents' signatures and the page lengths ranking uses, each taken on first use in
    // this call.
    DocumentSignatures& signatures();
    Result<const PageLengths*> lengths();

private:
    DocumentSignatures* signatures_ = nullptr;
    std::optional<const PageLengths*> lengths_;
};

// A leg: adds its hits, each with `score` unless it scores them itself, to `hits`.
using LegRun = Status (*)(Query& query, double score, Hits& hits);

// Documents by their file name, title, summary or a linked contact's name.
Status metadata_leg(Query& query, double score, Hits& hits);
// Documents by a page holding the query as a phrase, or, with a model loaded, by meaning.
Status text_and_meaning_leg(Query& query, double score, Hits& hits);
// Documents by one of their tags' names.
Status tag_leg(Query& query, double score, Hits& hits);
// Documents by every word of the query in their fields and names.
Status fields_leg(Query& query, double score, Hits& hits);
// Documents by a page holding every word of the query, or the longer words it begins.
Status every_word_leg(Query& query, double score, Hits& hits);
// Documents by any of the query's words that matter, or what stands for them, best match
// first; `score` bounds the scores it gives.
Status best_match_leg(Query& query, double score, Hits& hits);

// The best-ranked page of each live document of the vault whose text matches the full-text
// query `match`, as candidates with `score`, reading on past documents already in `hits` until
// `wanted` others are found or the hits run out.
Result<std::vector<Candidate>> page_hits(Query& query, const std::string& match, const Hits& hits, uint64_t wanted,
                                         double score);

// The words of the query, split at white space.
std::vector<std::string_view> words_of(std::string_view query);

}  // namespace cartulo::search
