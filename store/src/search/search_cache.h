// What the search keeps between calls while the database is unchanged, so that a call costs
// about what its matches cost instead of a pass over every page and every document: the
// length of each full-text row, which ranking needs for every hit, and a signature of each
// document's file name, title and summary, which rules most documents out without reading them.
#pragma once

#include <optional>

#include "cartulo/sqlite.h"
#include "language.h"
#include "page_rank.h"
#include "page_words.h"
#include "signatures.h"

namespace cartulo {

// Part of a store handle's Kept, which says whether what it holds may serve a call (`keep`) and
// empties it when the database changes. Each part is read when first asked for and kept; when
// it may not be kept (inside a write transaction) it is read for that call only. A caller
// reads a part and the rows it goes with in one snapshot (in_one_snapshot).
class SearchCache {
public:
    // Null when the full-text index ranks its rows otherwise than by the plain BM25 ranking
    // these lengths serve (a rank configured on the table) or keeps no sizes.
    Result<const PageLengths*> page_lengths(Connection& db, bool keep);
    // As far as they are read; the caller reads on.
    DocumentSignatures& document_signatures(bool keep);
    // The words of the pages and of the fields: kept across changes and topped up after each,
    // since they serve only to find and weigh the words that a query's words stand for.
    Result<std::pair<const search::PageWords*, const search::FieldWords*>> vault_words(Connection& db);
    search::Stemmers& stemmers() { return stemmers_; }
    void forget();

private:
    bool pages_read_ = false;
    std::optional<PageLengths> pages_;  // none: the lengths do not serve this index's ranking
    DocumentSignatures documents_;
    search::PageWords page_words_;
    search::FieldWords field_words_;
    bool words_current_ = false;
    search::Stemmers stemmers_;
    // What a call inside a write transaction reads; refilled by each such call.
    std::optional<PageLengths> pages_once_;
    DocumentSignatures documents_once_;
};

}  // namespace cartulo
