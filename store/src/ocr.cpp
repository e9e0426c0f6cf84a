#include "cartulo/ocr.h"

namespace cartulo {

namespace {

// A REAL as stored, an INTEGER as its floating-point value, NULL as no confidence.
Result<std::optional<double>> read_confidence(const Row& row, int col) {
    if (row.is_null(col)) return std::optional<double>{};
    if (auto r = row.real(col)) return std::optional<double>{*r};
    auto i = row.int64(col);
    if (!i) return std::unexpected(i.error());
    return std::optional<double>{static_cast<double>(*i)};
}

Result<OcrPage> page_from_row(const Row& row) {
    auto number = row.int32(0);
    if (!number) return std::unexpected(number.error());
    auto text = row.text(1);
    if (!text) return std::unexpected(text.error());
    auto confidence = read_confidence(row, 2);
    if (!confidence) return std::unexpected(confidence.error());
    return OcrPage{*number, std::move(*text), *confidence};
}

Result<OcrMatch> match_from_row(const Row& row) {
    auto doc_id = row.text(0);
    if (!doc_id) return std::unexpected(doc_id.error());
    auto number = row.int32(1);
    if (!number) return std::unexpected(number.error());
    auto text = row.text(2);
    if (!text) return std::unexpected(text.error());
    return OcrMatch{std::move(*doc_id), *number, std::move(*text)};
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

Result<std::vector<OcrPage>> get_document_ocr_text(Connection& db, std::string_view doc_id) {
    auto stmt = db.prepare(
        "SELECT page_number, ocr_text, ocr_confidence\n"
        "         FROM document_pages\n"
        "         WHERE doc_id = ?1\n"
        "         ORDER BY page_number");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, doc_id);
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
