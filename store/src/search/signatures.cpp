#include "signatures.h"

#include <sqlite3.h>

#include <algorithm>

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

Status DocumentSignatures::read_more(Connection& db, size_t count) {
    if (complete_) return {};
    auto stmt = db.prepare("SELECT rowid, filename, title, summary FROM documents WHERE rowid > ?1 ORDER BY rowid LIMIT ?2");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, rowids.empty() ? INT64_MIN : rowids.back()).bind(2, static_cast<int64_t>(count));
    sqlite3_stmt* row = stmt->handle();
    size_t read = 0;
    auto all = stmt->each([&](const Row&) -> Status {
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
        ++read;
        return {};
    });
    if (!all) return all;
    complete_ = read < count;
    return {};
}

namespace search {

CandidateWalk::CandidateWalk(Connection& db, DocumentSignatures& documents, std::vector<TextSignature> parts)
    : db_(db),
      documents_(documents),
      parts_(std::move(parts)),
      scan_rest_(std::ranges::all_of(parts_, [](const TextSignature& p) { return p == TextSignature{}; })) {}

Result<std::optional<int64_t>> CandidateWalk::next() {
    auto covered = [&](const TextSignature& whole) {
        for (const TextSignature& part : parts_)
            if (!covers(whole, part)) return false;
        return true;
    };
    while (!scan_rest_) {
        if (next_ == documents_.rowids.size()) {
            if (documents_.complete()) return std::nullopt;
            if (auto read = documents_.read_more(db_, batch); !read) return std::unexpected(std::move(read.error()));
            if (next_ == documents_.rowids.size()) return std::nullopt;
        }
        for (const size_t read = documents_.rowids.size(); next_ < read;) {
            // Walked so far, with this one.
            if (next_ + 1 > batch && tested_ * candidates_per_scan > next_ + 1) {
                scan_rest_ = true;
                break;
            }
            if (covered(documents_.signatures[next_++])) {
                ++tested_;
                return documents_.rowids[next_ - 1];
            }
        }
    }
    return std::nullopt;
}

int64_t CandidateWalk::after() const { return next_ == 0 ? INT64_MIN : documents_.rowids[next_ - 1]; }

}  // namespace search

}  // namespace cartulo
