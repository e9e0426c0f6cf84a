// Hybrid document search: metadata, recognised page text and, with an embedding model
// loaded, meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/sqlite.h"
#include "cartulo/store.h"

namespace cartulo {

// Metadata hits outrank full-text hits, which outrank semantic hits (cosine similarity, at most 1).
inline constexpr double metadata_score = 2.0;
inline constexpr double full_text_score = 1.5;
// Beyond those: a document by one of its tags' names, by every word in its fields, then by a
// page holding every word.
inline constexpr double tag_score = 1.25;
inline constexpr double fields_score = 1.10;
inline constexpr double all_words_score = 1.0;
inline constexpr size_t search_snippet_bytes = 200;

// At most `limit` distinct live documents of `vault_id` (a negative limit places no bound):
// first those whose file name, title, summary or a linked contact's name contains `query`
// (score 2.0, page 0), then, for the places left, documents whose pages hold `query` as a
// phrase (score 1.5, the best-ranked page) or, with a model loaded, whose chunks lie near it
// in meaning, best first. Places still left go to documents carrying a tag whose name
// contains `query` (score 1.25, page 0, snippet "Tag: {name}"); then to documents in which
// every word of the query occurs, ignoring case and accents, in the file name, title, summary
// or the name of a linked contact, of the category or of a tag (score 1.10, page 0, newest
// import first); then to documents with a page holding every word, a word of four or more
// characters also as the beginning of a longer one (score 1.0, the best-ranked page).
// An SQLite error of any leg but the one by meaning fails the call: a failing read never
// passes for fewer results. A row whose columns do not read is left out.
// The handle keeps what the search reads of every page and document while the database is
// unchanged.
Result<std::vector<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                   int64_t limit);
// The same search with nothing kept between calls.
Result<std::vector<SearchResult>> search_documents(Connection& db, std::string_view query,
                                                   std::string_view vault_id, int64_t limit);

// The results of that search in the stretch `window` picks, and whether more follow.
Result<Page<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                            Window window);

// The full-text query of the every-word leg: each word of `query` quoted, so that no word acts
// as full-text syntax, one of four or more characters also standing for the longer words it
// begins; empty where that leg does not run (no words, or one word too short to be a prefix).
std::string every_word_match(std::string_view query);

}  // namespace cartulo
