// The store's operations against the plain statements they were written from, on a generated
// vault with awkward data: every answer must be one the plain statement could give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cartulo/db.h"
#include "cartulo/fold.h"
#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/search.h"
#include "cartulo/snippet.h"
#include "cartulo/taxonomy.h"
#include "cartulo/vault.h"
#include "reference_statements.h"
#include "temp_db.h"
#include "vault_generator.h"

namespace cartulo {
namespace {

// The scores of the search's legs, as the table of legs gives them.
const double metadata_score = search_leg_score("metadata");
const double full_text_score = search_leg_score("text and meaning");
const double tag_score = search_leg_score("tag");
const double fields_score = search_leg_score("fields");
const double all_words_score = search_leg_score("every word");

// The generated vault, then: a second vault, empty titles, ties in every sort column, file
// names with LIKE's special characters, accented names, documents in the trash, a deleted
// category still assigned, more contacts per document, contacts sharing a name, a tag without
// documents, and documents with more pages: some a copy of the first, ranking the same, some a
// shorter part.
constexpr std::string_view awkward_data = R"sql(
    INSERT INTO vaults (vault_id, name, created_at) VALUES ('second', 'Second', '2015-01-01T00:00:00Z');
    UPDATE documents SET vault_id = 'second' WHERE rowid % 7 = 0;
    UPDATE documents SET title = '' WHERE rowid % 11 = 0;
    UPDATE documents SET size = size % 5, imported_at = substr(imported_at, 1, 7),
                         created_at = substr(created_at, 1, 4), modified_at = substr(modified_at, 1, 4)
        WHERE rowid % 3 = 0;
    UPDATE documents SET filename = 'same.pdf' WHERE rowid % 13 = 0;
    UPDATE documents SET filename = '50% off_' || filename WHERE rowid % 19 = 0;
    UPDATE documents SET deleted_at = '2024-01-01T00:00:00Z' WHERE rowid % 17 = 0;
    DELETE FROM categories WHERE category_id = (SELECT MIN(category_id) FROM categories);
    INSERT OR IGNORE INTO document_contacts (doc_id, contact_id)
        SELECT d.doc_id, c.contact_id FROM documents d JOIN contacts c ON (d.rowid * 7 + c.rowid) % 23 = 0;
    UPDATE contacts SET name = 'Shared Name' WHERE rowid % 9 = 0;
    INSERT INTO tags (tag_id, name) VALUES ('unused-tag', 'zz unused');
    UPDATE contacts SET name = 'Société ' || name WHERE rowid % 5 = 0;
    UPDATE tags SET name = name || ' Été' WHERE rowid % 4 = 0;
    UPDATE categories SET name = 'Santé ' || name WHERE rowid % 2 = 0;
    INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)
        SELECT doc_id, page_number + 1, ocr_text, ocr_confidence, extracted_at FROM document_pages WHERE rowid % 5 = 0;
    INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)
        SELECT doc_id, page_number + 2, substr(ocr_text, 1, length(ocr_text) / 3), ocr_confidence, extracted_at
        FROM document_pages WHERE rowid % 4 = 0 AND page_number = 1;
)sql";

// Every row of `q` read with `read`; a failing statement fails the test.
template <class Read>
auto rows_of(Connection& db, const reference::Query& q, Read read) {
    auto stmt = db.prepare(q.sql);
    EXPECT_TRUE(stmt) << q.sql;
    using Rows = std::vector<typename std::invoke_result_t<Read, const Row&>::value_type>;
    if (!stmt) return Rows{};
    for (size_t i = 0; i < q.params.size(); ++i) stmt->bind(static_cast<int>(i + 1), q.params[i]);
    auto rows = stmt->collect(read);
    EXPECT_TRUE(rows) << q.sql << ": " << rows.error().message;
    return rows.value_or(Rows{});
}

std::vector<std::string> ids_of(Connection& db, std::string sql) {
    return rows_of(db, {std::move(sql), {}}, [](const Row& r) { return r.text(0); });
}

void sort_tags(std::vector<Tag>& tags) {
    std::ranges::sort(tags, {}, &Tag::tag_id);
}

// The value a listing sorts by, as text; equal values are ties whose order is free.
std::string sort_key(const Document& d, const DocumentFilter& f) {
    if (f.sort_by == "filename") return d.filename;
    if (f.sort_by == "size") return std::to_string(d.size);
    if (f.sort_by == "content_type") return d.content_type;
    if (f.sort_by == "created_at") return d.created_at;
    if (f.sort_by == "modified_at") return d.modified_at;
    return d.imported_at;
}

std::string describe(const DocumentFilter& f) {
    auto opt = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("-"); };
    return "vault " + f.vault_id + " search " + opt(f.search) + " type " + opt(f.content_type) + " category " +
           opt(f.category_id) + " tag " + opt(f.tag_id) + " contact " + opt(f.contact_id) + " flags " +
           std::to_string(f.include_deleted) + std::to_string(f.deleted_only) + std::to_string(f.favorites_only) +
           std::to_string(f.unreviewed_only) + std::to_string(f.reviewed_only) + std::to_string(f.hide_processing) +
            " sort " + opt(f.sort_by) + " " + opt(f.sort_dir) + " limit " + (f.limit ? std::to_string(*f.limit) : "-") +
           " offset " + std::to_string(f.offset);
}

// Run on an even vault and on a skewed one, where a few tags and contacts are on a large
// share of the documents: the store then reads some of them by other plans.
class Differential : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        auto& vault = vaults[GetParam()];
        if (!vault) vault = make_vault(GetParam());
        ASSERT_TRUE(vault->store);
        store = &*vault->store;
        db = &store->db();
        deleted_category = vault->deleted_category;
    }
    static void TearDownTestSuite() { vaults.clear(); }

    struct Vault {
        testing::TempDir dir;
        std::optional<Store> store;
        std::string deleted_category;
    };

    static std::unique_ptr<Vault> make_vault(bool skewed) {
        auto vault = std::make_unique<Vault>();
        std::string path = (vault->dir.path() / "vault.db").string();
        auto made = testing::generate_vault(path, {.documents = 3000, .tags = 40, .contacts = 60, .categories = 8,
                                                 .pages_per_scan = 1, .skewed = skewed});
        EXPECT_TRUE(made) << made.error().message;
        auto opened = open_vault(path);
        if (!made || !opened) {
            ADD_FAILURE() << (opened ? "" : opened.error().error.message);
            return vault;
        }
        Connection& db = vault->store.emplace(std::move(*opened)).db();
        EXPECT_TRUE(reference::register_fold(db.handle()));
        // The category deleted below stays assigned to its documents.
        vault->deleted_category = ids_of(db, "SELECT MIN(category_id) FROM categories")[0];
        EXPECT_TRUE(db.execute("BEGIN"));
        for (auto& sql : split_statements(awkward_data)) EXPECT_TRUE(db.execute(sql)) << sql;
        EXPECT_TRUE(db.execute("COMMIT"));
        return vault;
    }

    // The listing against the plain statement run without its limit: the same sort values
    // position by position, each listed document one the plain statement sorts there, and each
    // equal to the plain statement's row of it with the same tags.
    static void expect_same_listing(const DocumentFilter& f) {
        SCOPED_TRACE(describe(f));
        auto got = list_documents(*db, f);
        ASSERT_TRUE(got) << got.error().message;
        DocumentFilter unlimited = f;
        unlimited.limit.reset();
        unlimited.offset = 0;
        auto all = rows_of(*db, reference::list_documents(unlimited), document_from_row);
        const size_t skipped = std::min<size_t>(std::max<int64_t>(f.offset, 0), all.size());
        size_t expected = all.size() - skipped;
        if (f.limit && *f.limit >= 0) expected = std::min<size_t>(*f.limit, expected);
        ASSERT_EQ(got->size(), expected);

        std::map<std::string, const Document*> by_id;
        for (auto& d : all) by_id[d.doc_id] = &d;
        std::vector<std::string> listed;
        for (auto& d : *got) listed.push_back(d.doc_id);
        std::map<std::string, std::vector<Tag>> tags;
        if (!listed.empty())
            for (auto [doc_id, tag] : rows_of(*db, reference::batch_load_tags(listed),
                                              [](const Row& r) -> Result<std::pair<std::string, Tag>> {
                                                  auto tag = tag_from_row(r, 1);
                                                  if (!tag) return std::unexpected(tag.error());
                                                  return std::pair(*r.text(0), std::move(*tag));
                                              }))
                tags[doc_id].push_back(std::move(tag));

        std::set<std::string> distinct;
        for (size_t i = 0; i < got->size(); ++i) {
            Document d = (*got)[i];
            ASSERT_EQ(sort_key(d, f), sort_key(all[skipped + i], f)) << "position " << i;
            ASSERT_TRUE(by_id.contains(d.doc_id)) << d.doc_id << " is not listed by the plain statement";
            ASSERT_TRUE(distinct.insert(d.doc_id).second) << d.doc_id << " listed twice";
            Document want = *by_id[d.doc_id];
            want.tags = tags[d.doc_id];
            sort_tags(want.tags);
            sort_tags(d.tags);
            EXPECT_TRUE(d == want) << d.doc_id << " differs";
        }
    }

    static inline std::map<bool, std::unique_ptr<Vault>> vaults;
    static inline Store* store = nullptr;
    static inline Connection* db = nullptr;  // the store's
    static inline std::string deleted_category;
};

INSTANTIATE_TEST_SUITE_P(Shapes, Differential, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skewed" : "Even"; });

DocumentFilter in_vault(std::string vault_id) {
    DocumentFilter f;
    f.vault_id = std::move(vault_id);
    return f;
}

TEST_P(Differential, EverySortOfTheWholeVault) {
    const std::optional<std::string> columns[] = {std::nullopt,   "filename",    "size", "content_type", "created_at",
                                                  "modified_at", "imported_at", "SIZE"};
    const std::optional<std::string> directions[] = {std::nullopt, "asc", "ASC", "Asc"};
    int n = 0;
    for (auto& column : columns)
        for (auto& direction : directions) {
            auto f = in_vault(n % 2 ? "default" : "second");
            f.sort_by = column;
            f.sort_dir = direction;
            if (n % 4 == 2) f.offset = 1000;
            if (n++ % 3) f.limit = 100;
            expect_same_listing(f);
        }
}

TEST_P(Differential, EveryFilterCombination) {
    auto most_linked = [](std::string_view link, std::string_view column) {
        return ids_of(*db, "SELECT " + std::string(column) + " FROM " + std::string(link) + " GROUP BY 1 ORDER BY COUNT(*) DESC, 1 LIMIT 1")[0];
    };
    const std::string tag = most_linked("document_tags", "tag_id");
    const std::string contact = most_linked("document_contacts", "contact_id");
    const std::string category = ids_of(*db, "SELECT MAX(category_id) FROM categories")[0];

    struct Values { const char* name; std::function<void(DocumentFilter&)> set; };
    const Values values[] = {
        {"none", [](DocumentFilter&) {}},
        {"search word", [](DocumentFilter& f) { f.search = "invoice"; }},
        {"search percent", [](DocumentFilter& f) { f.search = "50%"; }},
        {"search underscore", [](DocumentFilter& f) { f.search = "_"; }},
        {"search contact name, other case", [](DocumentFilter& f) { f.search = "shared NAME"; }},
        {"empty search", [](DocumentFilter& f) { f.search = ""; }},
        {"image types", [](DocumentFilter& f) { f.content_type = "image/"; }},
        {"pdf", [](DocumentFilter& f) { f.content_type = "application/pdf"; }},
        {"empty type", [](DocumentFilter& f) { f.content_type = ""; }},
        {"category", [&](DocumentFilter& f) { f.category_id = category; }},
        {"deleted category", [&](DocumentFilter& f) { f.category_id = deleted_category; }},
        {"empty category", [](DocumentFilter& f) { f.category_id = ""; }},
        {"tag", [&](DocumentFilter& f) { f.tag_id = tag; }},
        {"unused tag", [](DocumentFilter& f) { f.tag_id = "unused-tag"; }},
        {"contact", [&](DocumentFilter& f) { f.contact_id = contact; }},
        {"tag and contact", [&](DocumentFilter& f) { f.tag_id = tag; f.contact_id = contact; }},
        {"search, type and category", [&](DocumentFilter& f) {
             f.search = "a"; f.content_type = "application/"; f.category_id = category; }},
    };
    const std::optional<std::string> columns[] = {std::nullopt, "filename", "size", "content_type", "created_at",
                                                  "modified_at"};
    // Every combination of the six flags without other filters; with each other filter a
    // rotating quarter of them.
    int n = 0;
    for (auto& v : values)
        for (int flags = 0; flags < 64; ++flags, ++n) {
            if (&v != &values[0] && (flags + (&v - values)) % 4) continue;
            auto f = in_vault(n % 5 ? "default" : "second");
            v.set(f);
            f.include_deleted = flags & 1;
            f.deleted_only = flags & 2;
            f.favorites_only = flags & 4;
            f.unreviewed_only = flags & 8;
            f.reviewed_only = flags & 16;
            f.hide_processing = flags & 32;
            f.sort_by = columns[n % 6];
            f.sort_dir = n % 4 ? std::optional<std::string>("asc") : std::nullopt;
            if (n % 3) f.limit = n % 3 == 1 ? 100 : 7;
            if (n % 4 == 1) f.offset = n % 8 == 1 ? 3 : 250;
            expect_same_listing(f);
        }
}

TEST_P(Differential, DocumentsAndTheirTagsByIdentifier) {
    auto ids = ids_of(*db, "SELECT doc_id FROM documents WHERE rowid % 10 = 0 ORDER BY rowid");
    ids.push_back("no-such-document");
    for (auto& id : ids) {
        SCOPED_TRACE(id);
        auto want = rows_of(*db, {reference::get_document_by_id(), {id}}, document_from_row);
        auto got = get_document_by_id(*db, id);
        if (want.empty()) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().kind, Error::Kind::no_rows);
        } else {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_TRUE(*got == want[0]);
        }
        auto tags = query_document_tags(*store, id);
        ASSERT_TRUE(tags) << tags.error().message;
        EXPECT_EQ(*tags, rows_of(*db, {std::string(reference::document_tags), {id}},
                                 [](const Row& r) { return tag_from_row(r); }));
    }
}

TEST_P(Differential, TaxonomyListsAndTheirCounts) {
    auto tags = list_tags(*store);
    ASSERT_TRUE(tags) << tags.error().message;
    EXPECT_EQ(*tags, rows_of(*db, {std::string(reference::list_tags), {}}, [](const Row& r) { return tag_from_row(r); }));

    auto categories = list_categories(*store);
    ASSERT_TRUE(categories) << categories.error().message;
    EXPECT_EQ(*categories, rows_of(*db, {std::string(reference::list_categories), {}},
                                   [](const Row& r) { return category_from_row(r); }));

    // Contacts sharing a name may come in any order among themselves.
    auto contacts = list_contacts(*store);
    ASSERT_TRUE(contacts) << contacts.error().message;
    auto want = rows_of(*db, {std::string(reference::list_contacts), {}}, [](const Row& r) { return contact_from_row(r); });
    ASSERT_EQ(contacts->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ((*contacts)[i].name, want[i].name) << "position " << i;
    auto by_name_and_id = [](std::vector<Contact> v) {
        std::ranges::sort(v, {}, [](const Contact& c) { return std::pair(c.name, c.contact_id); });
        return v;
    };
    EXPECT_EQ(by_name_and_id({contacts->begin(), contacts->end()}), by_name_and_id(want));
}

// A full-text hit with its rank, smaller being better.
struct Page { std::string doc_id; int32_t page_number; std::string text; double rank; };

// Every live document of the vault as a metadata hit, with its primary contact.
std::map<std::string, SearchResult> live_documents(Connection* db, const std::string& vault_id) {
    std::map<std::string, SearchResult> live;
    for (auto& row : rows_of(*db, {std::string(reference::search_metadata), {vault_id, "%%", "-1"}},
                             search_result_from_row)) {
        auto [at, fresh] = live.try_emplace(row.doc_id, row);
        if (!fresh && row.contact_id < at->second.contact_id) at->second = row;
    }
    for (auto& [id, hit] : live) {
        if (const auto& source = hit.title ? hit.title : hit.summary)
            hit.snippet = truncate_snippet(*source, search_snippet_bytes);
        hit.score = metadata_score;
    }
    return live;
}

// The search against its plain statements: the metadata leg's rows and the full-text leg's
// pages, both read without a limit. Metadata hits come first, any of the matching documents
// when the limit cuts them; then, for the places left, the live documents of the vault the
// metadata leg did not give, by their best-ranked page, any of those tied at the cut; then those
// carrying a matching tag, by the tag's name; then, for two words or more, those with a page
// holding every word. Every hit carries the fields of its document with its primary contact.
void expect_same_search(Connection* db, const std::string& query, const std::string& vault_id, int64_t limit) {
    SCOPED_TRACE("query '" + query + "' vault " + vault_id + " limit " + std::to_string(limit));
    auto got = search_documents(*db, query, vault_id, limit);
    ASSERT_TRUE(got) << got.error().message;
    const auto live = live_documents(db, vault_id);
    const size_t places = limit < 0 ? SIZE_MAX : static_cast<size_t>(limit);

    std::set<std::string> matching;
    for (auto& id : rows_of(*db,
                            {std::string(reference::search_metadata),
                             {vault_id, "%" + escape_like(query) + "%", "-1"}},
                            [](const Row& r) { return r.text(0); }))
        matching.insert(id);
    const size_t metadata_hits = std::min(places, matching.size());
    ASSERT_GE(got->size(), metadata_hits);
    std::set<std::string> given;
    for (size_t i = 0; i < metadata_hits; ++i) {
        const SearchResult& hit = (*got)[i];
        ASSERT_TRUE(matching.contains(hit.doc_id)) << hit.doc_id << " does not match";
        ASSERT_TRUE(given.insert(hit.doc_id).second) << hit.doc_id << " given twice";
        EXPECT_TRUE(hit == live.at(hit.doc_id)) << hit.doc_id << " differs";
    }

    // A full-text leg: the pages matching `match` with their rank, best first; the live
    // documents not given yet, by their best page, fill the places left from `at`. Returns
    // the position after them.
    auto expect_full_text_leg = [&](const std::string& match, double score, size_t at) -> size_t {
        std::string ranked(reference::search_ocr_text);
        ranked.replace(ranked.find("dp.ocr_text"), 11, "dp.ocr_text, rank");
        auto pages = rows_of(*db, {ranked, {match, "-1"}}, [](const Row& r) -> Result<Page> {
            return Page{*r.text(0), *r.int32(1), *r.text(2), *r.number(3)};
        });
        std::map<std::string, double> best;
        std::vector<std::string> candidates;
        for (auto& p : pages)
            if (live.contains(p.doc_id) && !given.contains(p.doc_id) && best.try_emplace(p.doc_id, p.rank).second)
                candidates.push_back(p.doc_id);
        const size_t filled = std::min(places - at, candidates.size());
        EXPECT_GE(got->size(), at + filled);
        if (filled == 0 || got->size() < at + filled) return at;
        // Candidates ranked better than the cut must all be given; those tied with it may be.
        const double cut = best[candidates[filled - 1]];
        for (size_t i = at; i < at + filled; ++i) {
            const SearchResult& hit = (*got)[i];
            EXPECT_TRUE(best.contains(hit.doc_id)) << hit.doc_id << " is no candidate of " << match;
            EXPECT_TRUE(given.insert(hit.doc_id).second) << hit.doc_id << " given twice";
            EXPECT_LE(best[hit.doc_id], cut) << hit.doc_id;
            auto page = std::ranges::find_if(pages, [&](const Page& p) {
                return p.doc_id == hit.doc_id && p.page_number == hit.page_number;
            });
            if (page == pages.end()) {
                ADD_FAILURE() << hit.doc_id << " page " << hit.page_number;
                continue;
            }
            EXPECT_EQ(page->rank, best[hit.doc_id]) << hit.doc_id << " page " << hit.page_number << " is not its best";
            SearchResult want = live.at(hit.doc_id);
            want.snippet = truncate_snippet(page->text, search_snippet_bytes);
            want.score = score;
            want.page_number = hit.page_number;
            EXPECT_TRUE(hit == want) << hit.doc_id << " differs";
        }
        for (auto& id : candidates)
            if (best[id] < cut) {
                EXPECT_TRUE(given.contains(id)) << id << " ranks above the cut but is missing";
            }
        return at + filled;
    };
    size_t at = expect_full_text_leg(fts_phrase(query), full_text_score, metadata_hits);

    // The tag leg: live documents not given yet by the first of their tags whose name matches.
    std::map<std::string, std::string> first_tag;
    for (auto& row : rows_of(*db,
                             {"SELECT dt.doc_id, t.name FROM tags t JOIN document_tags dt ON dt.tag_id = t.tag_id "
                              "WHERE t.name LIKE ?1 ESCAPE '\\'",
                              {"%" + escape_like(query) + "%"}},
                             [](const Row& r) { return Result<std::pair<std::string, std::string>>({*r.text(0), *r.text(1)}); })) {
        if (!live.contains(row.first) || given.contains(row.first)) continue;
        auto [it, fresh] = first_tag.try_emplace(row.first, row.second);
        if (!fresh && row.second < it->second) it->second = row.second;
    }
    const size_t tagged = std::min(places - at, first_tag.size());
    ASSERT_GE(got->size(), at + tagged);
    std::string last_tag;
    for (size_t i = at; i < at + tagged; ++i) {
        const SearchResult& hit = (*got)[i];
        ASSERT_TRUE(first_tag.contains(hit.doc_id)) << hit.doc_id << " carries no matching tag";
        ASSERT_TRUE(given.insert(hit.doc_id).second) << hit.doc_id << " given twice";
        const std::string& tag = first_tag.at(hit.doc_id);
        EXPECT_GE(tag, last_tag) << hit.doc_id << " out of tag order";
        last_tag = tag;
        SearchResult want = live.at(hit.doc_id);
        want.snippet = "Tag: " + tag;
        want.score = tag_score;
        EXPECT_TRUE(hit == want) << hit.doc_id << " differs";
    }
    for (auto& [id, tag] : first_tag)
        if (tagged > 0 && tag < last_tag) {
            EXPECT_TRUE(given.contains(id)) << id << " comes before the cut but is missing";
        }
    at += tagged;

    // The fields leg: live documents not given yet holding every folded word, newest first.
    std::istringstream split(query);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    if (!words.empty()) {
        reference::Query fields{reference::search_fields(words.size()), {vault_id}};
        for (auto& w : words) fields.params.push_back(fold_case_and_accents(w));
        std::vector<std::string> found;
        for (auto& id : rows_of(*db, fields, [](const Row& r) { return r.text(0); }))
            if (!given.contains(id)) found.push_back(id);
        const size_t filled = std::min(places - at, found.size());
        ASSERT_GE(got->size(), at + filled);
        for (size_t i = 0; i < filled; ++i) {
            const SearchResult& hit = (*got)[at + i];
            ASSERT_EQ(hit.doc_id, found[i]) << "fields hit " << i;
            given.insert(hit.doc_id);
            SearchResult want = live.at(hit.doc_id);
            if (const auto& source = want.title ? want.title : want.summary)
                want.snippet = truncate_snippet(*source, search_snippet_bytes);
            want.score = fields_score;
            EXPECT_TRUE(hit == want) << hit.doc_id << " differs";
        }
        at += filled;
    }

    // The all-words leg, each word quoted, one of four or more characters also as a prefix; for
    // one word only when it is one.
    auto characters = [](const std::string& w) {
        return std::ranges::count_if(w, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    std::string match;
    for (auto& w : words) match += (match.empty() ? "" : " ") + fts_phrase(w) + (characters(w) >= 4 ? "*" : "");
    if (words.size() >= 2 || (words.size() == 1 && characters(words[0]) >= 4))
        at = expect_full_text_leg(match, all_words_score, at);

    // The best-match leg fills the places left, if any, with live documents not given yet, best
    // first, each scoring below 1.
    EXPECT_LE(got->size(), places);
    for (size_t i = at; i < got->size(); ++i) {
        const SearchResult& hit = (*got)[i];
        EXPECT_TRUE(live.contains(hit.doc_id)) << hit.doc_id << " is not live";
        EXPECT_TRUE(given.insert(hit.doc_id).second) << hit.doc_id << " given twice";
        EXPECT_GT(hit.score, 0.0) << hit.doc_id;
        EXPECT_LT(hit.score, all_words_score) << hit.doc_id;
        if (i > at) {
            EXPECT_LE(hit.score, (*got)[i - 1].score) << hit.doc_id << " out of order";
        }
    }
}

TEST_P(Differential, SearchForEveryQueryVaultAndLimit) {
    // Three words from the middle of a page, so that only page text holds them.
    std::string page_phrase;
    {
        std::istringstream words(ids_of(*db, "SELECT ocr_text FROM document_pages ORDER BY rowid LIMIT 1")[0]);
        std::string word;
        for (int i = 0; i < 8 && words >> word; ++i)
            if (i >= 5) page_phrase += (page_phrase.empty() ? "" : " ") + word;
    }
    const std::string queries[] = {"invoice", "hotel", "Shared NAME", "50%", "_", "", "\"", "same.pdf",
                                   page_phrase, "credit AND tax", "tax*", "no such words anywhere", "-1", "warranty  hotel",
                                   "\"hotel\" NEAR(water gas)",
                                   "SOCIETE", "été santé", "invoice hotel", "hote"};
    const int64_t limits[] = {20, 0, 1, 7, 1000, -1};
    int n = 0;
    for (auto& query : queries)
        for (int64_t limit : limits) expect_same_search(db, query, n++ % 3 ? "default" : "second", limit);
}

}  // namespace
}  // namespace cartulo
