// Queries over the recognised page text the desktop application keeps in document_pages and
// its full-text index document_fts. Read-only; neither looks at vaults or the trash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

// One page of one document's recognised text.
struct OcrPage {
    int32_t page_number = 0;  // 0 for an image, the 1-based page for a PDF
    std::string ocr_text;
    // Absent when the page was stored without one: such a page is still shown, not an error.
    std::optional<double> ocr_confidence;
};

// One full-text hit: the whole text of the matching page, not an excerpt.
struct OcrMatch {
    std::string doc_id;
    int32_t page_number = 0;
    std::string ocr_text;
};

// The document's pages numbered first_page to last_page, in ascending page number.
Result<std::vector<OcrPage>> get_document_ocr_text(Connection& db, std::string_view doc_id,
                                                   int64_t first_page = INT64_MIN, int64_t last_page = INT64_MAX);

// The query as one FTS5 string: inner double quotes doubled, the whole wrapped in quotes, so
// its words form one phrase and nothing in it acts as an operator.
std::string fts_phrase(std::string_view query);

// Pages containing `query` as one phrase (its tokens consecutive and in order), best rank
// first, at most `limit` (negative: no bound). The query is always bound as a single quoted
// FTS5 string, so its operator words and special characters are searched as text.
Result<std::vector<OcrMatch>> search_ocr_text(Connection& db, std::string_view query, int64_t limit);

}  // namespace cartulo
