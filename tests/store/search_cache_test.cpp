#include "search/search_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartulo/fold.h"
#include "cartulo/search.h"
#include "vault_fixture.h"

namespace cartulo {
namespace {

class SearchCacheTest : public ::testing::Test {
protected:
    // The documents a search with the kept cache finds, in order.
    std::vector<std::string> found(std::string_view query, int64_t limit = -1) {
        auto r = search_documents(v.store(), query, "v1", limit);
        EXPECT_TRUE(r) << r.error().message;
        std::vector<std::string> out;
        if (r)
            for (auto& hit : *r) out.push_back(hit.doc_id);
        return out;
    }
    // The documents of the pages matching `match`, best page first, each once: the index's own
    // ranking ("ORDER BY rank"), ties included.
    std::vector<std::string> ranked(const std::string& match) {
        auto stmt = v.db().prepare(
            "SELECT dp.doc_id FROM document_fts JOIN document_pages dp ON dp.rowid = document_fts.rowid "
            "WHERE document_fts MATCH ?1 ORDER BY rank");
        EXPECT_TRUE(stmt);
        stmt->bind(1, match);
        auto pages = stmt->collect([](const Row& row) { return row.text(0); });
        EXPECT_TRUE(pages) << pages.error().message;
        std::vector<std::string> out;
        for (auto& id : pages.value_or(std::vector<std::string>{}))
            if (std::ranges::find(out, id) == out.end()) out.push_back(id);
        return out;
    }
    testing::VaultFixture v;
};

// Pages whose rank ties (the same text, the same length) and pages that differ in length and
// in how often they hold the words: the search gives the documents in the order the index
// ranks their pages, with the lengths kept and with a rank configured on the table, which the
// kept lengths do not serve.
TEST_F(SearchCacheTest, PagesComeInTheIndexsOwnOrderTiesIncluded) {
    const std::string filler = " lorem ipsum dolor sit amet";
    for (int i = 0; i < 24; ++i) {
        // Rows out of name order; some names hold the word, so a rank that weighs the name
        // column apart orders them otherwise.
        const std::string id = (i % 8 == 5 ? "alpha" : "d") + std::to_string(100 + (i * 7) % 24);
        v.doc({id, "scan.pdf"});
        std::string text = i % 3 == 0 ? "alpha beta" : "alpha" + std::string(i % 4, ' ') + " beta gamma";
        for (int k = 0; k < i % 5; ++k) text += filler;
        if (i % 6 == 1) text += " alpha alphabet betamax";
        v.page(id, 1, text);
    }
    for (const char* rank : {"", "bm25(5.0, 1.0, 0.2)"}) {
        SCOPED_TRACE(std::string("rank ") + rank);
        if (*rank) v.exec(std::string("INSERT INTO document_fts (document_fts, rank) VALUES ('rank', '") + rank + "')");
        EXPECT_EQ(found("alpha"), ranked("\"alpha\"")) << "phrase leg";
        // No page holds the two words side by side in this order: every hit is the every-word leg's.
        EXPECT_EQ(found("beta alph"), ranked("\"beta\"* \"alph\"*")) << "every-word leg";
    }
}

// What the cache keeps follows every change: another connection's, this connection's own, and
// one inside a transaction that rolls back.
TEST_F(SearchCacheTest, KeptSignaturesAndLengthsFollowEveryChange) {
    for (int i = 0; i < 6; ++i) v.doc({"d" + std::to_string(i), "scan" + std::to_string(i) + ".pdf", "Letter"});
    v.page("d1", 1, "quagga");
    EXPECT_TRUE(found("zebra").empty());
    EXPECT_EQ(found("quagga"), std::vector<std::string>{"d1"});

    auto other = Connection::open(v.path(), SQLITE_OPEN_READWRITE, 5000);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute("UPDATE documents SET title = 'Zebra crossing' WHERE doc_id = 'd3'"));
    ASSERT_TRUE(other->execute("INSERT INTO document_pages (doc_id, page_number, ocr_text, extracted_at) "
                               "VALUES ('d4', 1, 'quagga quagga', 't')"));
    EXPECT_EQ(found("zebra"), std::vector<std::string>{"d3"});
    EXPECT_EQ(found("quagga"), ranked("\"quagga\""));

    v.exec("UPDATE documents SET summary = 'a zebra' WHERE doc_id = 'd5'");
    EXPECT_EQ(found("zebra"), (std::vector<std::string>{"d3", "d5"}));

    v.exec("BEGIN IMMEDIATE");
    v.exec("UPDATE documents SET filename = 'zebra.pdf' WHERE doc_id = 'd0'");
    EXPECT_EQ(found("zebra"), (std::vector<std::string>{"d0", "d3", "d5"}));
    v.exec("ROLLBACK");
    EXPECT_EQ(found("zebra"), (std::vector<std::string>{"d3", "d5"}));
}

// A signature never rules out a document that a leg would find: whatever the case, accents,
// combining marks, bytes that are not UTF-8, characters LIKE treats specially, or a NUL, where
// LIKE's pattern ends.
TEST_F(SearchCacheTest, SignaturesNeverRuleOutAMatch) {
    struct Case { std::string title, query; };
    const std::vector<Case> cases = {
        {"Facture Énergie décembre", "energie DÉCEMBRE"},
        {"e\xcc\x81te\xcc\x81 report", "été"},
        {"\xc3\xa9t\xc3\xa9 report", "e\xcc\x81te\xcc\x81"},
        {"raw \xff\xfe bytes", "\xff\xfe by"},
        {"raw \xff e\xcc\x81te\xcc\x81", "e\xcc\x81te\xcc\x81"},
        {"50% off", "50%"},
        {"tax_2024 A_B", "A_B"},
        {"Kelvin \xe2\x84\xaa scale", "kelvin k"},
        {"tab\there", "TAB\tHERE"},
        {"İstanbul office", "istanbul"},
        {"plain invoice", "INVOICE"},
    };
    // Enough other documents that a signature has something to rule out.
    for (int i = 0; i < 40; ++i) v.doc({"other" + std::to_string(i), "letter.pdf", "Quarterly statement"});
    for (size_t i = 0; i < cases.size(); ++i) v.doc({"c" + std::to_string(i), "scan.pdf", cases[i].title});
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        const auto hits = found(cases[i].query);
        EXPECT_NE(std::ranges::find(hits, "c" + std::to_string(i)), hits.end());
    }
    // The full-text legs refuse a NUL; the metadata leg, filling the one place, answers first.
    EXPECT_EQ(found(std::string("invoice\0ignored", 15), 1), std::vector<std::string>{"c10"});
}

// The signature of a text covers the signature of every folded piece of it.
TEST(TextSignature, CoversEveryPieceOfTheText) {
    const std::string text = fold_case_and_accents("Énergie: Facture n° 4711, DÉCEMBRE");
    for (size_t from = 0; from < text.size(); ++from)
        for (size_t n = 0; from + n <= text.size(); ++n)
            EXPECT_TRUE(covers(signature_of_folded(text), signature_of_folded(text.substr(from, n)))) << from << " " << n;
    EXPECT_FALSE(covers(signature_of_folded(text), signature_of_folded("zebra")));
}

}  // namespace
}  // namespace cartulo
