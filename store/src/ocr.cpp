#include "cartulo/ocr.h"

namespace cartulo {

namespace {

// A confidence stored as INTEGER reads as its floating-point value; NULL as no confidence.
Result<OcrPage> page_from_row(const Row& row) {
    return read_record(row, 0, &OcrPage::page_number, &OcrPage::ocr_text, &OcrPage::ocr_confidence);
}

Result<OcrMatch> match_from_row(const Row& row) {
    return read_record(row, 0, &OcrMatch::doc_id, &OcrMatch::page_number, &OcrMatch::ocr_text);
}

}  // namespace

std::string fts_phrase(std::string_view query) {
    std::string out = "\"";
    for (char c : query) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

Result<std::vector<OcrPage>> get_document_ocr_text(Connection& db, std::string_view doc_id, int64_t first_page,
                                                   int64_t last_page) {
    // Without a range, every page is read, so that a damaged page number fails the list.
    const bool whole = first_page == INT64_MIN && last_page == INT64_MAX;
    auto stmt = db.prepare(std::string("SELECT page_number, ocr_text, ocr_confidence\n"
                                       "         FROM document_pages\n"
                                       "         WHERE doc_id = ?1") +
                           (whole ? "" : " AND page_number BETWEEN ?2 AND ?3") +
                           "\n"
                           "         ORDER BY page_number");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, doc_id);
    if (!whole) stmt->bind(2, first_page).bind(3, last_page);
    return stmt->collect(page_from_row);
}

Result<std::vector<OcrMatch>> search_ocr_text(Connection& db, std::string_view query, int64_t limit) {
    auto stmt = db.prepare(
        "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
        "         FROM document_fts fts\n"
        "         JOIN document_pages dp ON fts.rowid = dp.rowid\n"
        "         WHERE document_fts MATCH ?1\n"
        "         ORDER BY rank\n"
        "         LIMIT ?2");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, fts_phrase(query)).bind(2, limit);
    return stmt->collect(match_from_row);
}

}  // namespace cartulo
