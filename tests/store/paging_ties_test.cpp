// Paging through a view whose documents share their sort values: pages of any size, read one
// after the other as an assistant reads them, must list every document of the view exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cartulo/db.h"
#include "cartulo/queries.h"
#include "cartulo/search.h"
#include "cartulo/taxonomy.h"
#include "cartulo/vault.h"
#include "reference_statements.h"
#include "temp_db.h"
#include "vault_generator.h"

namespace cartulo {
namespace {

// A generated vault made to tie: three import times shared by 150 documents each,
// interleaved in row order; a handful of sizes, names and dates; three content types; a tag and
// a contact on most documents and another on a few; a fifth of the pages of the same words, so
// that their full-text ranks tie too; contacts sharing a name.
constexpr std::string_view tied_data = R"sql(
    UPDATE documents SET
        imported_at = '2024-05-0' || (1 + rowid % 3) || 'T10:00:00Z',
        size = 1000 * (rowid % 4),
        content_type = CASE (rowid / 5) % 3 WHEN 0 THEN 'application/pdf' WHEN 1 THEN 'image/png' ELSE 'text/plain' END,
        filename = 'scan-' || (rowid % 5) || '.pdf',
        created_at = '2023', modified_at = '2024-0' || (1 + rowid % 2),
        is_favorite = rowid % 5 = 0,
        deleted_at = CASE WHEN rowid % 8 = 0 THEN '2024-06-01T00:00:00Z' END;
    UPDATE document_pages SET ocr_text = 'ledger entry' WHERE rowid % 5 = 0;
    INSERT INTO tags (tag_id, name) VALUES ('popular-tag', 'popular'), ('rare-tag', 'rare');
    INSERT INTO document_tags (doc_id, tag_id) SELECT doc_id, 'popular-tag' FROM documents WHERE rowid % 4 != 0;
    INSERT INTO document_tags (doc_id, tag_id) SELECT doc_id, 'rare-tag' FROM documents WHERE rowid % 50 = 0;
    INSERT INTO contacts (contact_id, name, created_at) VALUES ('popular-contact', 'Popular', 't0'), ('rare-contact', 'Rare', 't0');
    INSERT INTO document_contacts (doc_id, contact_id) SELECT doc_id, 'popular-contact' FROM documents WHERE rowid % 3 != 0;
    INSERT INTO document_contacts (doc_id, contact_id) SELECT doc_id, 'rare-contact' FROM documents WHERE rowid % 45 = 0;
    UPDATE contacts SET name = 'Same Name' WHERE rowid % 2 = 0;
)sql";

class PagingTies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vault = std::make_unique<Vault>();
        const std::string path = (vault->dir.path() / "vault.db").string();
        auto made = testing::generate_vault(path, {.documents = 450, .tags = 10, .contacts = 30, .categories = 3,
                                                 .pages_per_scan = 1});
        ASSERT_TRUE(made) << made.error().message;
        auto opened = open_vault(path);
        ASSERT_TRUE(opened) << opened.error().error.message;
        vault->store.emplace(std::move(*opened));
        ASSERT_TRUE(db().execute("BEGIN"));
        for (auto& sql : split_statements(tied_data)) ASSERT_TRUE(db().execute(sql)) << sql;
        ASSERT_TRUE(db().execute("COMMIT"));
    }
    static void TearDownTestSuite() { vault.reset(); }

    struct Vault {
        testing::TempDir dir;
        std::optional<Store> store;
    };
    static inline std::unique_ptr<Vault> vault;
    static Store& store() { return *vault->store; }
    static Connection& db() { return store().db(); }
};

// Pages of `size` as the tools ask for them (one more than shown, to learn whether more
// follow), from offset 0 until none follow, concatenated.
template <class Page>
std::vector<std::string> read_in_pages(int64_t size, Page page) {
    std::vector<std::string> all;
    for (int64_t offset = 0;; offset += size) {
        std::vector<std::string> got = page(offset, size + 1);
        const bool more = static_cast<int64_t>(got.size()) > size;
        all.insert(all.end(), got.begin(), got.begin() + std::min<int64_t>(size, static_cast<int64_t>(got.size())));
        if (!more) return all;
    }
}

// Pages of 1, 7 and 100 list the same documents in the same order, none twice.
template <class Page>
std::vector<std::string> expect_same_in_every_page_size(Page page) {
    const auto whole = read_in_pages(100, page);
    for (int64_t size : {1, 7}) EXPECT_EQ(read_in_pages(size, page), whole) << "pages of " << size;
    EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), whole.size()) << "a document listed twice";
    return whole;
}

TEST_F(PagingTies, ListingPagesNeverSkipOrRepeatADocument) {
    struct View { const char* name; std::function<void(DocumentFilter&)> set; };
    const View views[] = {
        {"all", [](DocumentFilter&) {}},
        {"favourites", [](DocumentFilter& f) { f.favorites_only = true; }},
        {"trash", [](DocumentFilter& f) { f.deleted_only = true; }},
        {"popular tag", [](DocumentFilter& f) { f.tag_id = "popular-tag"; }},
        {"rare tag", [](DocumentFilter& f) { f.tag_id = "rare-tag"; }},
        {"popular contact", [](DocumentFilter& f) { f.contact_id = "popular-contact"; }},
        {"rare contact", [](DocumentFilter& f) { f.contact_id = "rare-contact"; }},
        {"text", [](DocumentFilter& f) { f.search = "scan-1"; }},
        {"type and tag", [](DocumentFilter& f) { f.content_type = "image/"; f.tag_id = "popular-tag"; }},
    };
    for (const char* column : {"imported_at", "filename", "size", "content_type", "created_at", "modified_at"})
        for (const char* direction : {"asc", "desc"})
            for (const View& view : views) {
                SCOPED_TRACE(std::string(view.name) + " by " + column + " " + direction);
                DocumentFilter f;
                f.vault_id = "default";
                f.sort_by = column;
                f.sort_dir = direction;
                view.set(f);
                const auto paged = expect_same_in_every_page_size([&](int64_t offset, int64_t limit) {
                    DocumentFilter window = f;
                    window.offset = offset;
                    window.limit = limit;
                    auto docs = list_documents(db(), window);
                    EXPECT_TRUE(docs) << docs.error().message;
                    std::vector<std::string> ids;
                    if (docs)
                        for (const Document& d : *docs) ids.push_back(d.doc_id);
                    return ids;
                });
                auto plain = db().prepare(reference::list_documents(f).sql);
                ASSERT_TRUE(plain);
                const auto params = reference::list_documents(f).params;
                for (size_t i = 0; i < params.size(); ++i) plain->bind(static_cast<int>(i + 1), params[i]);
                auto want = plain->collect([](const Row& r) { return r.text(0); });
                ASSERT_TRUE(want);
                EXPECT_EQ(std::set<std::string>(paged.begin(), paged.end()),
                          std::set<std::string>(want->begin(), want->end()));
                EXPECT_EQ(paged.size(), want->size());
            }
}

TEST_F(PagingTies, SearchPagesNeverSkipOrRepeatADocument) {
    for (const char* query : {"ledger", "entry ledger", "scan-1", "popular"}) {
        SCOPED_TRACE(query);
        const auto paged = expect_same_in_every_page_size([&](int64_t offset, int64_t limit) {
            auto hits = search_documents(db(), query, "default", offset + limit);
            EXPECT_TRUE(hits) << hits.error().message;
            std::vector<std::string> ids;
            for (size_t i = offset; hits && i < hits->size(); ++i) ids.push_back((*hits)[i].doc_id);
            return ids;
        });
        EXPECT_GT(paged.size(), 30u);
    }
}

TEST_F(PagingTies, ContactWindowsNeverSkipOrRepeatAContact) {
    auto all = list_contacts(store());
    ASSERT_TRUE(all);
    std::vector<std::string> want;
    for (const Contact& c : *all) want.push_back(c.contact_id);
    EXPECT_EQ(expect_same_in_every_page_size([&](int64_t offset, int64_t limit) {
                  auto contacts = list_contacts(store(), {.offset = offset, .limit = limit});
                  std::vector<std::string> ids;
                  if (contacts)
                      for (const Contact& c : *contacts) ids.push_back(c.contact_id);
                  return ids;
              }),
              want);
}

}  // namespace
}  // namespace cartulo
