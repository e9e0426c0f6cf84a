#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "cartulo/ocr.h"
#include "document_row.h"
#include "temp_db.h"

namespace cartulo {
namespace {

// Three documents in two vaults, one of them in the trash; pages stored out of order.
class OcrPages : public ::testing::Test {
protected:
    void SetUp() override {
        t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't'), ('v2', 'Two', 't');");
        t.exec(testing::insert_sql({{.doc_id = "pdf", .filename = "a.pdf"},
                                    {.doc_id = "img", .vault_id = "v2", .filename = "b.png"},
                                    {.doc_id = "gone", .filename = "c.pdf", .deleted_at = "2024-01-01T00:00:00Z"}}));
        t.exec(R"sql(
            INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at) VALUES
                ('pdf', 3, 'third page: the invoice total', 0.5, 't'),
                ('pdf', 1, 'first page says "hello" world AND more', 0.9, 't'),
                ('pdf', 2, 'second page world hello', 1, 't'),
                ('img', 0, 'a receipt with a star * and caret ^ and NEAR(x y) inside', 0.7, 't'),
                ('gone', 1, 'hello world from the trash', 0.8, 't');
        )sql");
    }

    std::vector<std::string> hits(std::string_view query, int64_t limit = 50) {
        auto found = search_ocr_text(t.db(), query, limit);
        EXPECT_TRUE(found) << query << ": " << found.error().message;
        std::vector<std::string> out;
        if (found)
            for (auto& m : *found) out.push_back(m.doc_id + "/" + std::to_string(m.page_number));
        std::sort(out.begin(), out.end());
        return out;
    }

    testing::TempDb t;
};

TEST_F(OcrPages, PagesComeInPageOrderWithTheirConfidence) {
    auto pages = get_document_ocr_text(t.db(), "pdf");
    ASSERT_TRUE(pages) << pages.error().message;
    ASSERT_EQ(pages->size(), 3u);
    EXPECT_EQ((*pages)[0].page_number, 1);
    EXPECT_EQ((*pages)[1].page_number, 2);
    EXPECT_EQ((*pages)[2].page_number, 3);
    EXPECT_EQ((*pages)[2].ocr_text, "third page: the invoice total");
    EXPECT_EQ((*pages)[1].ocr_confidence, 1.0);  // stored as an integer

    auto image = get_document_ocr_text(t.db(), "img");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 1u);
    EXPECT_EQ((*image)[0].page_number, 0);
}

TEST_F(OcrPages, UnknownDocumentHasNoPages) {
    auto pages = get_document_ocr_text(t.db(), "nope");
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
}

TEST_F(OcrPages, NullConfidenceReadsAsNone) {
    t.exec("UPDATE document_pages SET ocr_confidence = NULL WHERE doc_id = 'pdf' AND page_number = 2");
    auto pages = get_document_ocr_text(t.db(), "pdf");
    ASSERT_TRUE(pages) << pages.error().message;
    ASSERT_EQ(pages->size(), 3u);
    EXPECT_FALSE((*pages)[1].ocr_confidence.has_value());
    EXPECT_EQ((*pages)[0].ocr_confidence, 0.9);
}

TEST_F(OcrPages, BadStoredValuesFailTheWholeList) {
    struct Case { const char* update; Error::Kind kind; };
    for (auto [update, kind] : std::initializer_list<Case>{
             {"UPDATE document_pages SET ocr_confidence = 'high' WHERE page_number = 2", Error::Kind::column_type},
             {"UPDATE document_pages SET page_number = 4294967296 WHERE page_number = 2", Error::Kind::out_of_range},
             {"UPDATE document_pages SET page_number = 'two' WHERE page_number = 2", Error::Kind::column_type},
         }) {
        testing::TempDb fresh;
        fresh.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't');");
        fresh.exec(testing::insert_sql({{.doc_id = "pdf", .filename = "a.pdf"}}));
        fresh.exec(R"sql(
            INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)
            VALUES ('pdf', 1, 'one', 0.9, 't'), ('pdf', 2, 'two', 0.9, 't');
        )sql");
        fresh.exec(update);
        auto pages = get_document_ocr_text(fresh.db(), "pdf");
        ASSERT_FALSE(pages) << update;
        EXPECT_EQ(pages.error().kind, kind) << update << ": " << pages.error().message;
    }
}

// The query is one phrase whatever it holds: quotes, operator words and FTS5 syntax
// characters are searched as text and never raise a syntax error.
TEST_F(OcrPages, QueryIsAlwaysOnePhrase) {
    using V = std::vector<std::string>;
    struct Case { const char* query; V expected; };
    for (const auto& [query, expected] : std::initializer_list<Case>{
             {"hello world", V{"gone/1", "pdf/1"}},         // adjacent and in order; not pdf/2 (reversed)
             {"world hello", V{"pdf/2"}},
             {"invoice total", V{"pdf/3"}},
             {"page total", V{}},                            // both words on pdf/3, but apart
             {"\"hello\" world", V{"gone/1", "pdf/1"}},      // quotes never end the phrase early
             {"says \"hello", V{"pdf/1"}},                   // an unbalanced quote is text too
             {"world AND more", V{"pdf/1"}},                 // AND is a word here
             {"AND", V{"pdf/1", "img/0"}},
             {"OR", V{}},
             {"NOT hello", V{}},
             {"NEAR(x y)", V{"img/0"}},
             {"star *", V{"img/0"}},
             {"^ caret", V{"img/0"}},                        // punctuation is no token: "caret" alone
             {"page: the invoice", V{"pdf/3"}},              // no column filter: searched as words
             {"-invoice", V{"pdf/3"}},
             {"", V{}},
         }) {
        V sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(hits(query), sorted) << "query: " << query;
    }
}

TEST_F(OcrPages, LimitBoundsTheHits) {
    EXPECT_EQ(hits("hello", 0).size(), 0u);
    EXPECT_EQ(hits("hello", 2).size(), 2u);
    EXPECT_EQ(hits("hello", -1).size(), 3u);  // negative: no bound
}

TEST_F(OcrPages, MatchCarriesTheWholePageText) {
    auto found = search_ocr_text(t.db(), "invoice", 10);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].doc_id, "pdf");
    EXPECT_EQ((*found)[0].page_number, 3);
    EXPECT_EQ((*found)[0].ocr_text, "third page: the invoice total");
}

}  // namespace
}  // namespace cartulo
