// What one search call has found: the results in order, the documents among them, and the
// places left; a hit joins them one way only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/search.h"
#include "cartulo/sqlite.h"

namespace cartulo::search {

// The condition on the documents d that a search shows: outside the trash, in the vault bound
// to parameter `vault_parameter`. The unary + keeps the planner off the indexes on the vault
// and the trash column, which without statistics it takes for narrow and which hold every
// document: every leg reaches the documents by identifier or in table order.
std::string live_in_vault(int vault_parameter);

// The columns search_result_from_row reads, then `more` columns, for the live documents of
// vault ?1 in `from`, one row per document with its primary contact.
std::string live_documents(std::string_view from, std::string_view more = "");

// The title even when empty, else the summary, cut for a snippet.
std::string metadata_snippet(const SearchResult& hit);

// A page or chunk offered for its document before the document's row is read; `rank` is its
// place in its own leg's answer.
struct Candidate {
    std::string doc_id;
    std::string text;
    int32_t page_number = 0;
    double score = 0;
    size_t rank = 0;
};

class Hits {
public:
    // At most `limit` results; a negative limit reads as a huge unsigned one: no bound.
    explicit Hits(int64_t limit) : places_(static_cast<uint64_t>(limit)) {}

    bool full() const { return results_.size() >= places_; }
    // The places left; only while not full.
    uint64_t left() const { return places_ - results_.size(); }
    bool contains(const std::string& doc_id) const { return seen_.contains(doc_id); }

    // Appends `row` as a hit with its snippet, score and page, unless its document is in already.
    void add(SearchResult row, std::string snippet, double score, int32_t page_number);
    // The candidates of documents not in yet, best score first and equal scores in their leg's
    // order, for the live documents of the vault, until full. That order does not depend on
    // how many places are left, so a longer search begins with the shorter one's results.
    Status add_candidates(Connection& db, std::string_view vault_id, std::vector<Candidate> candidates);
    // The live documents of the vault among `doc_ids`, in that order, with the metadata snippet
    // and `score`, page 0.
    Status add_documents(Connection& db, std::string_view vault_id, std::span<const std::string> doc_ids,
                         double score);

    std::vector<SearchResult> take() && { return std::move(results_); }

private:
    uint64_t places_;
    std::vector<SearchResult> results_;
    std::unordered_set<std::string> seen_;
};

}  // namespace cartulo::search
