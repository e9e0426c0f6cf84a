// Hybrid document search: metadata, recognised page text and, with an embedding model
// loaded, meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/models.h"

namespace cartulo {

class Store;

// The score of the hits of the leg named `leg` in the table of legs (store/src/search/leg_table.cpp);
// 0 for no such leg.
double search_leg_score(std::string_view leg);
// Snippets are cut after this many bytes (truncate_snippet).
inline constexpr size_t search_snippet_bytes = 200;

// At most `limit` distinct live documents of `vault_id` (a negative limit places no bound),
// found by the legs of the search in their order, each document once, in the first leg that
// finds it. The table of legs (store/src/search/leg_table.cpp) gives them, their order and their
// scores; docs/search.md says what each finds. An SQLite error of any leg but the one by meaning fails the call: a
// failing read never passes for fewer results. In every leg, a row whose columns do not read is
// left out, that row alone.
// The handle keeps what the search reads of every page and document while the database is
// unchanged.
Result<std::vector<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                   int64_t limit);
// The same search with nothing kept between calls.
Result<std::vector<SearchResult>> search_documents(Connection& db, std::string_view query,
                                                   std::string_view vault_id, int64_t limit);

// The best-match leg alone, as it runs where the legs before it find nothing: what its
// benchmark holds beside the plain full-text statement for any of the same words.
Result<std::vector<SearchResult>> best_match_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                       int64_t limit);

// The results of that search in the stretch `window` picks, and whether more follow.
Result<Page<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                            Window window);

// The full-text query of the every-word leg: each word of `query` quoted, so that no word acts
// as full-text syntax, one of four or more characters also standing for the longer words it
// begins; empty where that leg does not run (no words, or one word too short to be a prefix).
std::string every_word_match(std::string_view query);

}  // namespace cartulo
