#include "hits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "cartulo/snippet.h"

namespace cartulo::search {

namespace {

// The document rows of those of `doc_ids` that are live documents of the vault. A row whose
// columns do not read is left out.
Result<std::unordered_map<std::string, SearchResult>> look_up(Connection& db, std::string_view vault_id,
                                                              std::span<const std::string> doc_ids) {
    std::unordered_map<std::string, SearchResult> rows;
    for (size_t first = 0; first < doc_ids.size(); first += in_list_most) {
        size_t count = std::min(in_list_most, doc_ids.size() - first);
        std::string sql = live_documents("FROM documents d");
        sql += "  AND d.doc_id IN (" + in_list(2, count) + ")";
        auto stmt = db.prepare(sql);
        if (!stmt) return std::unexpected(stmt.error());
        stmt->bind(1, vault_id);
        for (size_t i = 0; i < count; ++i) stmt->bind(static_cast<int>(i + 2), doc_ids[first + i]);
        auto read = stmt->each([&](const Row& row) {
            if (auto hit = search_result_from_row(row)) rows.insert_or_assign(hit->doc_id, std::move(*hit));
        });
        if (!read) return std::unexpected(std::move(read.error()));
    }
    return rows;
}

// Scores that do not compare sort last, so the ordering stays a strict weak one.
double sort_key(double score) { return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score; }

}  // namespace

std::string live_in_vault(int vault_parameter) {
    return "+d.deleted_at IS NULL AND +d.vault_id = ?" + std::to_string(vault_parameter);
}

std::string live_documents(std::string_view from, std::string_view more) {
    static const std::string columns = "SELECT " + projection<SearchResult>();
    std::string sql = columns;
    sql += more;
    sql += "\n";
    sql += from;
    sql += "\n";
    sql += primary_contact_join;
    sql += "\nWHERE " + live_in_vault(1) + "\n";
    return sql;
}

std::string metadata_snippet(const SearchResult& hit) {
    const auto& source = hit.title ? hit.title : hit.summary;
    return source ? truncate_snippet(*source, search_snippet_bytes) : std::string();
}

void Hits::add(SearchResult row, std::string snippet, double score, int32_t page_number) {
    if (!seen_.insert(row.doc_id).second) return;
    row.snippet = std::move(snippet);
    row.score = score;
    row.page_number = page_number;
    results_.push_back(std::move(row));
}

Status Hits::add_candidates(Connection& db, std::string_view vault_id, std::vector<Candidate> candidates) {
    std::erase_if(candidates, [&](const Candidate& c) { return seen_.contains(c.doc_id); });
    if (candidates.empty()) return {};
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (sort_key(a.score) != sort_key(b.score)) return sort_key(a.score) > sort_key(b.score);
        return a.rank < b.rank;
    });
    std::vector<std::string> ids;
    for (const Candidate& c : candidates) ids.push_back(c.doc_id);
    auto documents = look_up(db, vault_id, ids);
    if (!documents) return std::unexpected(documents.error());
    for (Candidate& c : candidates) {
        if (full()) break;
        auto doc = documents->find(c.doc_id);
        if (doc == documents->end()) continue;
        add(std::move(doc->second), truncate_snippet(c.text, search_snippet_bytes), c.score, c.page_number);
    }
    return {};
}

Status Hits::add_documents(Connection& db, std::string_view vault_id, std::span<const std::string> doc_ids,
                           double score) {
    auto documents = look_up(db, vault_id, doc_ids);
    if (!documents) return std::unexpected(documents.error());
    for (const std::string& id : doc_ids) {
        auto doc = documents->find(id);
        if (doc == documents->end()) continue;
        std::string snippet = metadata_snippet(doc->second);
        add(std::move(doc->second), std::move(snippet), score, 0);
    }
    return {};
}

}  // namespace cartulo::search
