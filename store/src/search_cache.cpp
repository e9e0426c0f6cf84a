#include "search_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "cartulo/fold.h"

namespace cartulo {

namespace {

// Sets the bit of each pair of adjacent ASCII characters of `text`, lowering letters as it
// goes (a no-op on folded text).
void add_pairs(std::string_view text, TextSignature& signature) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned a = lower(static_cast<unsigned char>(text[i - 1])), b = lower(static_cast<unsigned char>(text[i]));
        if (a >= 0x80 || b >= 0x80) continue;
        // A multiplicative hash of the pair's 14 bits; its top 8 bits pick the bit.
        const uint32_t bit = (((a << 7) | b) * 2654435761u) >> 24;
        signature[bit / 64] |= uint64_t{1} << (bit % 64);
    }
}

// One column of the size record of the full-text index: SQLite's variable-length integer.
// Returns the bytes read, 0 when the record ends inside it.
size_t read_varint(std::span<const unsigned char> in, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < in.size() && i < 9; ++i) {
        if (i == 8) {
            value = (value << 8) | in[i];
            return 9;
        }
        value = (value << 7) | (in[i] & 0x7f);
        if (!(in[i] & 0x80)) return i + 1;
    }
    return 0;
}

// The lengths, or none when they do not serve the index's ranking: a rank configured on the
// table orders its rows otherwise, and a table without sizes has none to read.
Result<std::optional<PageLengths>> read_page_lengths(Connection& db) {
    auto shape = db.prepare(
        "SELECT (SELECT COUNT(*) FROM document_fts_config WHERE k = 'rank'),\n"
        "       (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'document_fts_docsize')");
    if (!shape) return std::unexpected(shape.error());
    auto plain = shape->first([](const Row& row) -> Result<bool> {
        auto ranked = row.int64(0);
        auto sized = row.int64(1);
        if (!ranked || !sized) return std::unexpected(ranked ? sized.error() : ranked.error());
        return *ranked == 0 && *sized == 1;
    });
    if (!plain) return std::unexpected(plain.error());
    if (!*plain) return std::optional<PageLengths>{};

    auto stmt = db.prepare("SELECT id, sz FROM document_fts_docsize");
    if (!stmt) return std::unexpected(stmt.error());
    PageLengths out;
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        sqlite3_stmt* row = stmt->handle();
        const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(row, 1));
        std::span<const unsigned char> record(blob, blob ? static_cast<size_t>(sqlite3_column_bytes(row, 1)) : 0);
        // A record that does not read is left out; ranking then asks the index for that row,
        // which reports what is wrong with it.
        uint64_t total = 0;
        bool whole = true;
        while (!record.empty() && whole) {
            uint64_t column = 0;
            const size_t used = read_varint(record, column);
            whole = used > 0;
            total += column;
            record = record.subspan(whole ? used : record.size());
        }
        if (!whole || total > UINT32_MAX) continue;
        out.rowids.push_back(sqlite3_column_int64(row, 0));
        out.tokens.push_back(static_cast<uint32_t>(total));
    }
    return out;
}

// The signature of one field as it is stored. Plain ASCII, most fields, is lowered as it is
// read, without a folded copy; other text is folded first.
void add_field(std::string_view field, TextSignature& signature) {
    if (std::ranges::all_of(field, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        add_pairs(field, signature);
    } else if (auto folded = fold_valid_case_and_accents(field)) {
        add_pairs(*folded, signature);
    } else {
        signature.fill(~uint64_t{0});
    }
}

}  // namespace

TextSignature signature_of_folded(std::string_view folded) {
    TextSignature out{};
    add_pairs(folded, out);
    return out;
}

bool covers(const TextSignature& whole, const TextSignature& part) {
    uint64_t missing = 0;
    for (size_t i = 0; i < part.size(); ++i) missing |= part[i] & ~whole[i];
    return missing == 0;
}

std::optional<uint32_t> PageLengths::find(int64_t rowid) const {
    auto from = hint < rowids.size() && rowids[hint] <= rowid ? rowids.begin() + static_cast<std::ptrdiff_t>(hint)
                                                              : rowids.begin();
    // Most calls step to the next row or two: look there before halving the rest.
    auto at = from;
    for (int steps = 0; at != rowids.end() && *at < rowid && steps < 4; ++steps) ++at;
    if (at != rowids.end() && *at < rowid) at = std::lower_bound(at, rowids.end(), rowid);
    if (at == rowids.end() || *at != rowid) return std::nullopt;
    hint = static_cast<size_t>(at - rowids.begin());
    return tokens[hint];
}

void SearchCache::forget() {
    pages_read_ = false;
    pages_.reset();
    documents_ = {};
}

Result<const PageLengths*> SearchCache::page_lengths(Connection& db, bool keep) {
    std::optional<PageLengths>& lengths = keep ? pages_ : pages_once_;
    if (!keep || !pages_read_) {
        auto read = read_page_lengths(db);
        if (!read) return std::unexpected(read.error());
        lengths = std::move(*read);
        pages_read_ = keep;
    }
    return lengths ? &*lengths : nullptr;
}

DocumentSignatures& SearchCache::document_signatures(bool keep) {
    if (keep) return documents_;
    documents_once_ = {};
    return documents_once_;
}

Status DocumentSignatures::read_more(Connection& db, size_t count) {
    if (complete_) return {};
    auto stmt = db.prepare("SELECT rowid, filename, title, summary FROM documents WHERE rowid > ?1 ORDER BY rowid LIMIT ?2");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, rowids.empty() ? INT64_MIN : rowids.back()).bind(2, count ? static_cast<int64_t>(count) : -1);
    sqlite3_stmt* row = stmt->handle();
    size_t read = 0;
    for (;; ++read) {
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        TextSignature signature{};
        for (int column = 1; column <= 3; ++column) {
            if (sqlite3_column_type(row, column) == SQLITE_NULL) continue;
            // LIKE reads any other value as its text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
            if (!text) return std::unexpected(Error::sqlite(SQLITE_NOMEM, "out of memory"));
            add_field(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(row, column))), signature);
        }
        rowids.push_back(sqlite3_column_int64(row, 0));
        signatures.push_back(signature);
    }
    complete_ = count == 0 || read < count;
    return {};
}

}  // namespace cartulo
