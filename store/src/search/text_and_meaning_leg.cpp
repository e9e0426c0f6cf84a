#include <string>
#include <unordered_map>
#include <vector>

#include "cartulo/embeddings.h"
#include "cartulo/ocr.h"
#include "leg.h"

namespace cartulo::search {

namespace {

// One candidate per document: the first offer, replaced only by a strictly better score.
class CandidateTable {
public:
    void offer(Candidate c) {
        auto [at, fresh] = index_.try_emplace(c.doc_id, items_.size());
        if (fresh) items_.push_back(std::move(c));
        else if (c.score > items_[at->second].score) items_[at->second] = std::move(c);
    }
    std::vector<Candidate> take() && { return std::move(items_); }

private:
    std::vector<Candidate> items_;
    std::unordered_map<std::string, size_t> index_;
};

// With a model loaded, the chunks nearest to the query in meaning, nearest first. The score is
// the cosine similarity of the unit vectors, 1 - d²/2 for their distance d: at most 1, so below
// the page and metadata hits. Any failure makes the leg contribute nothing.
std::vector<Candidate> nearest_chunks(Connection& db, std::string_view query, uint64_t wanted) {
    auto loaded = is_model_loaded();
    if (!loaded || !*loaded) return {};
    auto vector = generate_embedding(query);
    if (!vector) return {};
    // An unbounded search asks for a negative k, which the index refuses.
    auto matches = vector_search(db, *vector, static_cast<int64_t>(wanted));
    if (!matches) return {};
    std::vector<Candidate> found;
    for (ChunkMatch& m : *matches)
        found.push_back({std::move(m.doc_id), std::move(m.chunk_text), m.page_number,
                         1.0 - m.distance * m.distance / 2.0, found.size()});
    return found;
}

}  // namespace

// For the places left, the chunks near the query in meaning and the best-ranked page of each
// document holding it as a phrase, best first; a document found both ways keeps the better
// candidate, the page.
Status text_and_meaning_leg(Query& query, double score, Hits& hits) {
    CandidateTable table;
    for (auto& c : nearest_chunks(query.db, query.text, hits.left())) table.offer(std::move(c));
    auto pages = page_hits(query, fts_phrase(query.text), hits, hits.left(), score);
    if (!pages) return std::unexpected(pages.error());
    for (auto& c : *pages) table.offer(std::move(c));
    return hits.add_candidates(query.db, query.vault_id, std::move(table).take());
}

}  // namespace cartulo::search
