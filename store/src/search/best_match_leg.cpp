#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <unordered_map>
#include <vector>

#include "best_match_rank.h"
#include "cartulo/ocr.h"
#include "cartulo/search.h"
#include "index_words.h"
#include "leg.h"
#include "passage.h"
#include "query_terms.h"
#include "signatures.h"

namespace cartulo::search {

namespace {

// Where a document has a word, and how much that counts beside a page's text (about 1 for a
// word once on a page of usual length).
enum Place : uint8_t { in_title = 1, in_names = 2, in_file_name = 4, in_summary = 8 };
constexpr double title_weight = 2.0, names_weight = 2.0, file_name_weight = 1.5, summary_weight = 1.2,
                 date_weight = 1.5;
// Query words weighed at most: the words each page holds are a bit each.
constexpr size_t max_words = 32;
// Testing a document by its row costs several times what a scan costs per row.
constexpr size_t rows_per_scan = 8;

double place_weight(uint8_t places) {
    double w = 0;
    if (places & in_title) w = std::max(w, title_weight);
    if (places & in_names) w = std::max(w, names_weight);
    if (places & in_file_name) w = std::max(w, file_name_weight);
    if (places & in_summary) w = std::max(w, summary_weight);
    return w;
}

// BM25's weight of a word held by `held` of `all`: rarer words weigh more, none less than
// nothing.
double rarity(uint64_t held, uint64_t all) {
    const double n = static_cast<double>(std::max(all, held)), h = static_cast<double>(held);
    return std::log(1.0 + (n - h + 0.5) / (h + 0.5));
}

// The query's single-word terms, by word, with the query words they stand for.
struct TermUse {
    size_t word;
    double weight;
};
struct ByView {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct QueryTerms {
    std::vector<std::string> terms;
    std::vector<std::vector<TermUse>> uses;  // by term
    std::unordered_map<std::string, uint32_t, ByView, std::equal_to<>> index;

    // What stands for a word but is no word of the vault is left out: a translation, say. The
    // word as written is looked for always, since the vault's words may lag behind its fields.
    QueryTerms(const std::vector<QueryWord>& words, const Vocabulary& vocabulary) {
        for (size_t i = 0; i < words.size(); ++i)
            for (const WeightedTerm& t : words[i].terms) {
                if (t.term.find(' ') != std::string::npos) continue;  // phrases are for pages only
                if (&t != &words[i].terms.front() && vocabulary.holding(t.term) == 0) continue;
                auto [at, fresh] = index.try_emplace(t.term, static_cast<uint32_t>(terms.size()));
                if (fresh) terms.push_back(t.term), uses.emplace_back();
                uses[at->second].push_back({i, t.weight});
            }
    }
    const uint32_t* find(std::string_view word) const {
        auto at = index.find(word);
        return at == index.end() ? nullptr : &at->second;
    }
};

// A live document of the vault found, with how well the query matched it: forty bytes, as a
// common word is in the fields of most documents.
struct Found {
    int64_t rowid = 0;
    int64_t page = 0;           // its best page's row, once seen
    float page_score = 0;       // of that page
    float fields = 0;           // what its fields and dates add
    uint32_t page_matched = 0;  // the query words that page holds, a bit each
    uint32_t field_matched = 0;
    uint32_t imported = 0;      // the import time in minutes, for ties
    bool taken = false;         // whole: by its best page, its fields and its dates
    // More of the query's words rank higher, whatever their weights.
    double total(size_t words) const {
        const double held = std::popcount(page_matched | field_matched);
        return (page_score + fields) * (0.5 + 0.5 * held / static_cast<double>(words));
    }
};

// A term in a document's fields, before it is weighed by how many documents have it.
struct FieldHit {
    uint32_t document;  // in Search::found_
    uint16_t term;      // in QueryTerms
    uint8_t place;
};
// What a query word's year or month adds to a document dated then.
struct DateHit {
    uint32_t document;
    uint32_t word;
    float weight;
};

// The first `count` digits of a date or time, its separators skipped, as one number
// (YYYYMMDDhhmmss of an RFC 3339 time); 0 where fewer are there.
int64_t digits_of(std::string_view text, size_t count) {
    int64_t value = 0;
    size_t seen = 0;
    for (char c : text) {
        if (seen == count) break;
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0'), ++seen;
        else if (c != '-' && c != ':' && c != 'T' && c != ' ') break;
    }
    return seen == count ? value : 0;
}

// An RFC 3339 time as minutes in one count that orders as the times do; 0 where it does not read.
uint32_t minutes_of(std::string_view time) {
    const int64_t d = digits_of(time, 12);  // YYYYMMDDhhmm
    const int64_t year = d / 100'000'000, month = d / 1'000'000 % 100, day = d / 10'000 % 100;
    return static_cast<uint32_t>((((year * 12 + month) * 31 + day) * 24 + d / 100 % 100) * 60 + d % 100);
}

class Search {
public:
    Search(Query& query, const std::vector<QueryWord>& words, const Vocabulary& vocabulary)
        : query_(query), words_(words), terms_(words, vocabulary) {}

    // Every document's signature, and so its place.
    Status read_signatures();
    Status by_names();
    Status by_fields();
    Status by_dates();
    void weigh_fields();
    Status by_pages(const PageWords& vocabulary, const Hits& hits, uint64_t wanted);
    Status add_to(Hits& hits, double score);

private:
    // The document of row `rowid`, where every document has its place: by the place of its row
    // among the signatures' rows, which hold every document of the snapshot.
    std::optional<uint32_t> document(int64_t rowid, std::string_view imported) {
        const std::vector<int64_t>& rows = query_.signatures().rowids;
        auto at = std::ranges::lower_bound(rows, rowid);
        if (at == rows.end() || *at != rowid) return std::nullopt;
        uint32_t& slot = slots_[static_cast<size_t>(at - rows.begin())];
        if (slot == no_slot) {
            slot = static_cast<uint32_t>(found_.size());
            found_.push_back({.rowid = rowid, .imported = minutes_of(imported)});
        }
        return slot;
    }
    Found* found(int64_t rowid) {
        const std::vector<int64_t>& rows = query_.signatures().rowids;
        auto at = std::ranges::lower_bound(rows, rowid);
        if (at == rows.end() || *at != rowid) return nullptr;
        const uint32_t slot = slots_[static_cast<size_t>(at - rows.begin())];
        return slot == no_slot ? nullptr : &found_[slot];
    }
    // What shown reads: a page by its row, a document's fields by its row.
    struct Shown {
        Statement& page;
        Statement& fields;
    };
    Result<std::optional<Candidate>> shown(const Found& f, const PassageWords& words, Shown& statements);
    static constexpr uint32_t no_slot = UINT32_MAX;

    Query& query_;
    const std::vector<QueryWord>& words_;
    QueryTerms terms_;
    std::vector<Found> found_;
    std::vector<uint32_t> slots_;  // by the place of a document's row: in found_, or no_slot
    std::vector<FieldHit> field_hits_;
    std::vector<DateHit> date_hits_;
    uint64_t documents_ = 1;       // in the database
};

// The documents linked to a contact, filed in a category or carrying a tag whose name holds a
// term. The names are few; their links are read through the indexes on the named side.
Status Search::by_names() {
    struct Names {
        std::string_view names, links;
    };
    static const Names sources[] = {
        {"SELECT contact_id, name FROM contacts",
         "SELECT d.rowid, d.imported_at FROM document_contacts l JOIN documents d ON d.doc_id = l.doc_id\n"
         "WHERE l.contact_id = ?2 AND "},
        {"SELECT category_id, name FROM categories", "SELECT d.rowid, d.imported_at FROM documents d\n"
                                                     "WHERE d.category_id = ?2 AND "},
        {"SELECT tag_id, name FROM tags",
         "SELECT d.rowid, d.imported_at FROM document_tags l JOIN documents d ON d.doc_id = l.doc_id\n"
         "WHERE l.tag_id = ?2 AND "},
    };
    for (const Names& source : sources) {
        auto names = query_.db.prepare(source.names);
        if (!names) return std::unexpected(names.error());
        auto links = query_.db.prepare(std::string(source.links) + live_in_vault(1));
        if (!links) return std::unexpected(links.error());
        links->bind(1, query_.vault_id);
        std::vector<uint32_t> held;
        auto read = names->each([&](const Row& row) -> Status {
            held.clear();
            each_index_word(row.text_or_empty(1), [&](std::string_view folded, size_t, size_t) {
                if (const uint32_t* term = terms_.find(folded)) held.push_back(*term);
            });
            if (held.empty()) return {};
            auto id = row.text(0);
            if (!id) return {};
            return links->bind(2, *id).each([&](const Row& link) {
                auto rowid = link.int64(0);
                if (!rowid) return;
                if (auto d = document(*rowid, link.text_or_empty(1)))
                    for (uint32_t term : held) field_hits_.push_back({*d, static_cast<uint16_t>(term), in_names});
            });
        });
        if (!read) return read;
    }
    return {};
}

// The documents whose file name, title or summary holds a term: those the signatures leave,
// tested one by one, or all of them scanned when those are many.

Status Search::read_signatures() {
    DocumentSignatures& signatures = query_.signatures();
    if (!signatures.complete()) {
        // Room for every one at once: grown by doubling, a large vault's would stand twice.
        auto count = query_.db.prepare("SELECT count(*) FROM documents");
        if (!count) return std::unexpected(count.error());
        auto counted = count->first_row([&](const Row& row) {
            const auto n = static_cast<size_t>(std::max<int64_t>(row.int64(0).value_or(0), 0));
            signatures.rowids.reserve(n);
            signatures.signatures.reserve(n);
        });
        if (!counted) return counted;
    }
    while (!signatures.complete())
        if (auto read = signatures.read_more(query_.db, 65536); !read) return read;
    documents_ = std::max<uint64_t>(signatures.rowids.size(), 1);
    slots_.assign(signatures.rowids.size(), no_slot);
    return {};
}

Status Search::by_fields() {
    const DocumentSignatures& signatures = query_.signatures();
    std::vector<TextSignature> parts;
    for (const std::string& term : terms_.terms) parts.push_back(signature_of_folded(term));
    if (parts.empty()) return {};
    // By the place of each document's row: whether its signature may hold a term.
    std::vector<bool> may_hold(signatures.rowids.size());
    size_t candidates = 0;
    for (size_t i = 0; i < signatures.rowids.size(); ++i)
        if (std::ranges::any_of(parts, [&](const TextSignature& p) { return covers(signatures.signatures[i], p); }))
            may_hold[i] = true, ++candidates;

    const bool scan = candidates * rows_per_scan > signatures.rowids.size();
    // At most one more document each: grown by doubling, they would stand twice.
    found_.reserve(found_.size() + candidates);
    auto stmt = query_.db.prepare(
        "SELECT d.rowid, d.imported_at, d.filename, d.title, d.summary FROM documents d\nWHERE " +
        std::string(scan ? "" : "d.rowid = ?2 AND ") + live_in_vault(1) + (scan ? "\nORDER BY d.rowid" : ""));
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, query_.vault_id);
    std::vector<std::pair<uint32_t, uint8_t>> held;
    size_t next = 0;  // in the signatures' rows: a scan reads the rows in order and words only those
    auto test = [&](const Row& row) {
        auto rowid = row.int64(0);
        if (!rowid) return;
        if (scan) {
            while (next < signatures.rowids.size() && signatures.rowids[next] < *rowid) ++next;
            if (next == signatures.rowids.size() || signatures.rowids[next] != *rowid || !may_hold[next]) return;
        }
        held.clear();
        for (auto [column, place] : {std::pair{2, in_file_name}, std::pair{3, in_title}, std::pair{4, in_summary}})
            each_index_word(row.text_or_empty(column), [&](std::string_view folded, size_t, size_t) {
                if (const uint32_t* term = terms_.find(folded)) held.push_back({*term, place});
            });
        if (held.empty()) return;
        if (auto d = document(*rowid, row.text_or_empty(1)))
            for (auto [term, place] : held) field_hits_.push_back({*d, static_cast<uint16_t>(term), place});
    };
    if (scan) return stmt->each(test);
    for (size_t i = 0; i < may_hold.size(); ++i)
        if (may_hold[i])
            if (auto tested = stmt->bind(2, signatures.rowids[i]).first_row(test); !tested) return tested;
    return {};
}

// The documents dated (by their own date, else their creation, or by their import) in a year or
// month the query names.
Status Search::by_dates() {
    if (std::ranges::none_of(words_, [](const QueryWord& w) { return w.year || w.month; })) return {};
    auto stmt = query_.db.prepare(
        "SELECT d.rowid, d.imported_at, coalesce(d.document_date, d.created_at) FROM documents d WHERE " +
        live_in_vault(1));
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<std::pair<int64_t, std::vector<bool>>> dated;
    std::vector<uint64_t> held(words_.size(), 0);
    std::vector<std::string> imported;
    auto read = stmt->bind(1, query_.vault_id).each([&](const Row& row) {
        auto rowid = row.int64(0);
        if (!rowid) return;
        const std::string import = row.text_or_empty(1);
        const auto months = {static_cast<int32_t>(digits_of(row.text_or_empty(2), 6)),
                             static_cast<int32_t>(digits_of(import, 6))};
        std::vector<bool> in(words_.size(), false);
        bool any = false;
        for (size_t i = 0; i < words_.size(); ++i)
            for (int32_t month : months)
                if ((words_[i].year && month / 100 == words_[i].year) ||
                    (words_[i].month && month % 100 == words_[i].month && month / 100 > 0))
                    in[i] = true;
        for (size_t i = 0; i < words_.size(); ++i)
            if (in[i]) ++held[i], any = true;
        if (any) dated.emplace_back(*rowid, std::move(in)), imported.push_back(import);
    });
    if (!read) return read;
    for (size_t d = 0; d < dated.size(); ++d) {
        auto document_of = document(dated[d].first, imported[d]);
        if (!document_of) continue;
        for (size_t i = 0; i < words_.size(); ++i)
            if (dated[d].second[i])
                date_hits_.push_back({*document_of, static_cast<uint32_t>(i),
                                      static_cast<float>(date_weight * rarity(held[i], documents_))});
    }
    return {};
}

// What each document's fields and dates add: per query word, the best of its terms there, by
// how rare the term is among the documents and where the document has it.
void Search::weigh_fields() {
    // By document, so that a term counts once per document; sorted in place, the hits are many.
    std::ranges::sort(field_hits_, [](const FieldHit& a, const FieldHit& b) {
        return a.document != b.document ? a.document < b.document : a.term < b.term;
    });
    auto each_document = [&](auto visit) {
        for (size_t first = 0; first < field_hits_.size();) {
            size_t last = first;
            while (last < field_hits_.size() && field_hits_[last].document == field_hits_[first].document) ++last;
            visit(std::span(field_hits_).subspan(first, last - first));
            first = last;
        }
    };
    std::vector<uint64_t> held(terms_.terms.size(), 0);
    each_document([&](std::span<const FieldHit> hits) {
        for (size_t i = 0; i < hits.size(); ++i)
            if (i == 0 || hits[i].term != hits[i - 1].term) ++held[hits[i].term];
    });
    std::vector<double> best(words_.size());
    auto add = [&](Found& f) {
        for (size_t i = 0; i < best.size(); ++i)
            if (best[i] > 0) f.fields += static_cast<float>(best[i]), f.field_matched |= uint32_t{1} << i;
    };
    each_document([&](std::span<const FieldHit> hits) {
        std::ranges::fill(best, 0.0);
        for (const FieldHit& h : hits)
            for (const TermUse& use : terms_.uses[h.term])
                best[use.word] = std::max(best[use.word], use.weight * rarity(held[h.term], documents_) * place_weight(h.place));
        add(found_[hits.front().document]);
    });
    for (const DateHit& d : date_hits_) {
        std::ranges::fill(best, 0.0);
        best[d.word] = d.weight;
        add(found_[d.document]);
    }
    field_hits_ = {};
    date_hits_ = {};
}

// The documents by the pages holding any of the terms and by their fields, each by its best
// page, read until no document left can rank among the `wanted` best; so that a longer search
// begins with a shorter one's results.
Status Search::by_pages(const PageWords& vocabulary, const Hits& hits, uint64_t wanted) {
    BestMatchWeights weights;
    weights.words = words_.size();
    std::string match;
    const uint64_t pages = std::max<uint64_t>(vocabulary.pages(), 1);
    uint64_t most = 0;  // pages the terms may be on, at most
    for (size_t i = 0; i < words_.size(); ++i)
        for (const WeightedTerm& t : words_[i].terms) {
            // A phrase is as rare as its rarest word.
            uint64_t held = UINT64_MAX;
            each_index_word(t.term, [&](std::string_view part, size_t, size_t) {
                held = std::min<uint64_t>(held, vocabulary.words().count(part));
            });
            if (held == UINT64_MAX) continue;
            // The word as written, even where the vault's words do not hold it (a page changed in
            // place): the index has the last word.
            if (held == 0 && &t != &words_[i].terms.front()) continue;
            held = std::max<uint64_t>(held, 1);
            most += held;
            weights.word_of_phrase.push_back(i);
            weights.phrase_weight.push_back(t.weight * rarity(held, pages));
            if (!match.empty()) match += " OR ";
            match += fts_phrase(t.term);
        }
    // Sixteen bytes a page: a common word's pages are most of the vault's.
    struct Ranked {
        int64_t page;
        float score;
        uint32_t matched;
    };
    std::vector<Ranked> ranked;
    // Room for them all at once: grown by doubling, the pages of common words would stand twice.
    ranked.reserve(std::min(most, pages));
    if (!match.empty()) {
        auto lengths = query_.lengths();
        if (!lengths) return std::unexpected(lengths.error());
        weights.lengths = *lengths;
        auto ranks = query_.db.prepare(
            "SELECT rowid, best_match_rank(document_fts, ?2) FROM document_fts WHERE document_fts MATCH ?1");
        if (!ranks) return std::unexpected(ranks.error());
        ranks->bind(1, "ocr_text : (" + match + ")");
        sqlite3_bind_pointer(ranks->handle(), 2, &weights, best_match_weights_type, nullptr);
        sqlite3_stmt* row = ranks->handle();
        auto read = ranks->each([&](const Row&) {
            ranked.push_back({sqlite3_column_int64(row, 0), static_cast<float>(sqlite3_column_double(row, 1)),
                              static_cast<uint32_t>(weights.matched)});
        });
        if (!read) return read;
    }
    // By page, as the index yields its rows, to find a document's pages; and best first.
    if (!std::ranges::is_sorted(ranked, {}, &Ranked::page)) std::ranges::sort(ranked, {}, &Ranked::page);
    const std::vector<Ranked>& by_page = ranked;
    std::vector<uint32_t> order(ranked.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
        return ranked[a].score != ranked[b].score ? ranked[a].score > ranked[b].score : a < b;
    });
    std::vector<std::pair<double, int64_t>> by_fields;
    for (const Found& f : found_) by_fields.emplace_back(f.fields, f.rowid);
    std::ranges::sort(by_fields, std::greater<>());

    // Documents are taken from both lists in turn, best first, each whole: by its best page, its
    // fields and its dates. One not taken yet has a best page no better than the next page's and
    // fields no better than the next document's of the other list; once the wanted-th best
    // taken passes that sum, no document left can reach it, and the rest is not read.
    std::vector<double> totals;
    auto take = [&](Found& f, std::string_view doc_id) {
        if (f.taken || hits.contains(std::string(doc_id))) return;
        f.taken = true;
        totals.push_back(f.total(words_.size()));
    };
    auto by_row = query_.db.prepare(
        "SELECT dp.doc_id, d.rowid, d.imported_at FROM document_pages dp JOIN documents d ON d.doc_id = dp.doc_id\n"
        "WHERE dp.rowid = ?1 AND " + live_in_vault(2));
    if (!by_row) return std::unexpected(by_row.error());
    by_row->bind(2, query_.vault_id);
    auto take_page = [&](const Ranked& r) {
        return by_row->bind(1, r.page).first_row([&](const Row& row) {
            auto doc_id = row.text(0);
            auto rowid = row.int64(1);
            if (!doc_id || !rowid) return;
            auto d = document(*rowid, row.text_or_empty(2));
            if (!d) return;
            Found& f = found_[*d];
            if (!f.page) f.page_score = r.score, f.page = r.page, f.page_matched = r.matched;
            take(f, *doc_id);
        });
    };
    auto pages_of = query_.db.prepare(
        "SELECT d.doc_id, dp.rowid FROM documents d LEFT JOIN document_pages dp ON dp.doc_id = d.doc_id\n"
        "WHERE d.rowid = ?1");
    if (!pages_of) return std::unexpected(pages_of.error());
    auto take_fields = [&](int64_t rowid) -> Status {
        Found& f = *found(rowid);
        std::string doc_id;
        auto read = pages_of->bind(1, rowid).each([&](const Row& row) {
            doc_id = row.text_or_empty(0);
            auto at = std::ranges::lower_bound(by_page, row.int64(1).value_or(0), {}, &Ranked::page);
            if (at == by_page.end() || at->page != row.int64(1).value_or(0)) return;
            if (!f.page || at->score > f.page_score) f.page_score = at->score, f.page = at->page, f.page_matched = at->matched;
        });
        if (!read) return read;
        if (!doc_id.empty()) take(f, doc_id);
        return {};
    };
    size_t next_page = 0, next_fields = 0;
    for (size_t step = 0; next_page < order.size() || next_fields < by_fields.size(); ++step) {
        if (step % 16 == 0 && totals.size() >= wanted && wanted > 0) {
            const double bound = (next_page < order.size() ? ranked[order[next_page]].score : 0.0) +
                                 (next_fields < by_fields.size() ? by_fields[next_fields].first : 0.0);
            std::ranges::nth_element(totals, totals.begin() + static_cast<std::ptrdiff_t>(wanted - 1), std::greater<>());
            if (totals[wanted - 1] > bound) break;
        }
        if (next_page < order.size())
            if (auto taken = take_page(ranked[order[next_page++]]); !taken) return taken;
        if (next_fields < by_fields.size())
            if (auto taken = take_fields(by_fields[next_fields++].second); !taken) return taken;
    }
    return {};
}

// What a hit shows: the stretch of its best page, else of its title, summary or file name,
// that holds the most of what matched.
Result<std::optional<Candidate>> Search::shown(const Found& f, const PassageWords& words, Shown& statements) {
    std::optional<Candidate> out;
    if (f.page) {
        auto read = statements.page.bind(1, f.page).first_row([&](const Row& row) {
            auto doc_id = row.text(0);
            auto number = row.int32(1);
            auto text = row.text(2);
            if (doc_id && number && text)
                out = Candidate{std::move(*doc_id), passage(*text, words, words_.size(), search_snippet_bytes).text,
                                *number};
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }
    auto read = statements.fields.bind(1, f.rowid).first_row([&](const Row& row) {
        auto doc_id = row.text(0);
        if (!doc_id) return;
        Passage best;
        double best_weight = -1;
        for (int column = 1; column <= 3; ++column) {
            auto text = row.optional_text(column).value_or(std::nullopt);
            if (!text) continue;
            Passage p = passage(*text, words, words_.size(), search_snippet_bytes);
            double weight = 0;
            for (double w : p.matched) weight += w;
            if (weight > best_weight) best_weight = weight, best = std::move(p);
        }
        out = Candidate{std::move(*doc_id), std::move(best.text), 0};
    });
    if (!read) return std::unexpected(read.error());
    return out;
}

// The words of the query's terms, each with the query word it stands for, for passages.
PassageWords passage_words(const std::vector<QueryWord>& words) {
    PassageWords out;
    for (size_t i = 0; i < words.size(); ++i)
        for (const WeightedTerm& t : words[i].terms)
            each_index_word(t.term, [&](std::string_view part, size_t, size_t) {
                auto [at, fresh] = out.try_emplace(std::string(part), PassageWord{i, t.weight});
                if (!fresh && at->second.weight < t.weight) at->second = {i, t.weight};
            });
    return out;
}

Status Search::add_to(Hits& hits, double score) {
    struct Ranked {
        double total;
        uint32_t imported;
        int64_t rowid;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(found_.size());
    for (const Found& f : found_)
        if (double total = f.total(words_.size()); f.taken && total > 0) ranked.push_back({total, f.imported, f.rowid});
    std::ranges::sort(ranked, [](const Ranked& a, const Ranked& b) {
        if (a.total != b.total) return a.total > b.total;
        if (a.imported != b.imported) return a.imported > b.imported;
        return a.rowid > b.rowid;
    });
    const PassageWords words = passage_words(words_);
    auto page = query_.db.prepare("SELECT doc_id, page_number, ocr_text FROM document_pages WHERE rowid = ?1");
    if (!page) return std::unexpected(page.error());
    auto fields = query_.db.prepare("SELECT doc_id, title, summary, filename FROM documents WHERE rowid = ?1");
    if (!fields) return std::unexpected(fields.error());
    Shown statements{*page, *fields};
    std::vector<Candidate> candidates;
    for (const Ranked& r : ranked) {
        if (candidates.size() >= hits.left()) break;
        auto candidate = shown(*found(r.rowid), words, statements);
        if (!candidate) return std::unexpected(candidate.error());
        if (!*candidate || hits.contains((*candidate)->doc_id)) continue;
        // Into (0, 1) and printed below 1.00: the hits of the legs before keep their places.
        (*candidate)->score = std::min(score, 0.01 + 0.98 * r.total / (r.total + 4.0));
        (*candidate)->rank = candidates.size();
        candidates.push_back(std::move(**candidate));
    }
    return hits.add_candidates(query_.db, query_.vault_id, std::move(candidates));
}

}  // namespace

// The live documents of the vault not found yet that hold any of the query's words that
// matter, or a form, near spelling or translation of one, on a page or in their fields, best
// match first (ties newest import first), each scoring its relevance mapped into (0, 1), with
// the passage that matched best.
Status best_match_leg(Query& query, double score, Hits& hits) {
    auto vocabulary = query.cache.vault_words(query.db);
    if (!vocabulary) return std::unexpected(vocabulary.error());
    const Vocabulary vocabulary_of{*vocabulary->first, *vocabulary->second};
    std::vector<QueryWord> words = query_words(query.text, vocabulary_of, query.cache.stemmers());
    if (words.size() > max_words) words.resize(max_words);
    if (words.empty()) return {};
    Search search(query, words, vocabulary_of);
    for (auto step : {&Search::read_signatures, &Search::by_names, &Search::by_fields, &Search::by_dates})
        if (auto done = (search.*step)(); !done) return done;
    search.weigh_fields();
    if (auto paged = search.by_pages(*vocabulary->first, hits, hits.left()); !paged) return paged;
    return search.add_to(hits, score);
}

}  // namespace cartulo::search
