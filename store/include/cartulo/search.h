// Hybrid document search: metadata, recognised page text and, with an embedding model
// loaded, meaning.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/sqlite.h"

namespace cartulo {

// Metadata hits outrank full-text hits, which outrank semantic hits (cosine similarity, at most 1).
inline constexpr double metadata_score = 2.0;
inline constexpr double full_text_score = 1.5;
// Beyond those: a document by one of its tags' names, then by a page holding every word.
inline constexpr double tag_score = 1.25;
inline constexpr double all_words_score = 1.0;
inline constexpr size_t search_snippet_bytes = 200;

// At most `limit` distinct live documents of `vault_id` (a negative limit places no bound):
// first those whose file name, title, summary or a linked contact's name contains `query`
// (score 2.0, page 0), then, for the places left, documents whose pages hold `query` as a
// phrase (score 1.5, the best-ranked page) or, with a model loaded, whose chunks lie near it
// in meaning, best first. Places still left go to documents carrying a tag whose name
// contains `query` (score 1.25, page 0, snippet "Tag: {name}"), then, for a query of two or
// more words, to documents with a page holding every word (score 1.0, the best-ranked page).
// Only preparing the metadata statement fails the call; a later failure ends its leg and the
// results gathered so far come back.
Result<std::vector<SearchResult>> search_documents(Connection& db, std::string_view query,
                                                   std::string_view vault_id, int64_t limit);

// The results of that search in the stretch `window` picks, and whether more follow.
Result<Page<SearchResult>> search_documents(Connection& db, std::string_view query, std::string_view vault_id,
                                            Window window);

}  // namespace cartulo
