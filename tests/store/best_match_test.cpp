// The best-match leg: what it finds after the legs before it, how its hits score and what they
// show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartulo/search.h"
#include "cartulo/text.h"
#include "vault_fixture.h"

namespace cartulo {
namespace {

using testing::DocRow;

class BestMatch : public ::testing::Test {
protected:
    BestMatch() {
        v.doc({"lease", "scan-1.pdf", "Tenancy agreement"});
        v.page("lease", 1, "The tenant pays a monthly rent of EUR 1,450 from 1 April 2023, three months notice.");
        v.doc({"dentist", "tandarts.pdf"});
        v.page("dentist", 1, "Tandartspraktijk Centrum. Factuur voor controle en reiniging, EUR 68,50.");
        v.doc({"energy", "energie.pdf", "Energierekening"});
        v.page("energy", 1, "Rechnung Nummer 4711 fur Strom. IBAN DE89 3704 0044 0532 0130 00");
        v.doc({"policy", "car.pdf", std::nullopt, "Car insurance policy, renewed every January"});
        v.doc({"trashed", "rent-old.pdf", "Old rent", std::nullopt, "v1", true});
        v.page("trashed", 1, "monthly rent");
        v.doc({"elsewhere", "rent.pdf", "Rent elsewhere", std::nullopt, "v2"});
    }
    std::vector<SearchResult> search(std::string_view query, int64_t limit = 20) {
        auto r = search_documents(v.db(), query, "v1", limit);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : std::vector<SearchResult>{};
    }
    std::vector<std::string> ids(std::string_view query) {
        std::vector<std::string> out;
        for (const auto& r : search(query)) out.push_back(r.doc_id);
        return out;
    }
    testing::VaultFixture v;
};

// Requests that no leg before it answers, each finding the document a person means first.
TEST_F(BestMatch, FindsWhatTheOtherLegsMiss) {
    struct Case {
        const char* query;
        const char* first;
    } cases[] = {
        {"how much rent do I pay", "lease"},        // a question: its stop words left out
        {"tenancy agreements", "lease"},            // another form of a word
        {"tenancey agreement", "lease"},            // a near spelling
        {"dentist invoice", "dentist"},             // words of another language than the document's
        {"zahnarztrechnung", "dentist"},            // a compound, by its parts' translations
        {"energierekeningen", "energy"},            // a compound's plural
        {"DE89370400440532013000", "energy"},       // a code written without its spaces
        {"car insurance renewal", "policy"},        // words of the summary alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto got = ids(c.query);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], c.first);
    }
}

TEST_F(BestMatch, FillsOnlyThePlacesLeftScoringBelowOne) {
    // "rent" is in the lease's text: the every-word leg finds it; best match adds the rest.
    auto hits = search("rent tenant zeppelin");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].doc_id, "lease");
    for (const auto& h : hits) {
        EXPECT_GT(h.score, 0.0);
        EXPECT_LT(h.score, 1.0);
        EXPECT_NE(h.doc_id, "trashed");
        EXPECT_NE(h.doc_id, "elsewhere");
    }
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i].score, hits[i - 1].score);
    // The described legs' hits keep their score; the new leg's come after them.
    auto described = search("monthly rent");
    ASSERT_FALSE(described.empty());
    EXPECT_EQ(described[0].doc_id, "lease");
    EXPECT_EQ(described[0].score, search_leg_score("text and meaning"));
}

TEST_F(BestMatch, AQueryOfStopWordsOnlyIsSearchedAsWritten) {
    v.doc({"song", "lyrics.pdf", std::nullopt, std::nullopt});
    v.page("song", 1, "to be or not to be");
    auto got = ids("not to be");
    EXPECT_THAT(got, ::testing::Contains("song"));
}

TEST_F(BestMatch, ShowsThePassageAroundTheWordsThatMatched) {
    std::string text = "Clause " + std::string(300, 'x') + " the tenant pays a monthly r\xC3\xA9nt of EUR 1,450 ";
    for (int i = 0; i < 40; ++i) text += "and then some more words about nothing in particular ";
    v.doc({"long", "long.pdf"});
    v.page("long", 2, text);
    auto hits = search("how much is the rent");
    auto hit = std::ranges::find(hits, std::string("long"), &SearchResult::doc_id);
    ASSERT_NE(hit, hits.end());
    EXPECT_EQ(hit->page_number, 2);
    EXPECT_LE(hit->snippet.size(), search_snippet_bytes);
    EXPECT_THAT(hit->snippet, ::testing::HasSubstr("monthly r\xC3\xA9nt of EUR 1,450"));
    EXPECT_THAT(hit->snippet, ::testing::StartsWith("\xE2\x80\xA6"));
    EXPECT_THAT(hit->snippet, ::testing::EndsWith("\xE2\x80\xA6"));
    // Cut only between characters.
    EXPECT_FALSE(is_continuation_byte(hit->snippet[3]));
}

TEST_F(BestMatch, NeverAnswersNothingWhileADocumentHoldsAWordThatMatters) {
    for (const char* query : {"what is my rent", "recipt dentist", "zeppelin tenancy"}) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(search(query).empty());
    }
    EXPECT_TRUE(search("zeppelin").empty());
}

// What the handle keeps of the vault's words may lag behind a page changed in place; the word
// as written is still looked for in the index.
TEST_F(BestMatch, AWordOfAPageChangedInPlaceIsFound) {
    auto before = search_documents(v.store(), "zeppelin flight", "v1", 20);
    ASSERT_TRUE(before) << before.error().message;
    EXPECT_TRUE(before->empty());
    v.exec("UPDATE document_pages SET ocr_text = 'A zeppelin over the lake' WHERE doc_id = 'lease'");
    auto after = search_documents(v.store(), "zeppelin flight", "v1", 20);
    ASSERT_TRUE(after) << after.error().message;
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ((*after)[0].doc_id, "lease");
}

TEST_F(BestMatch, ALongerSearchBeginsWithAShorterOnesResults) {
    for (int i = 0; i < 30; ++i) {
        const std::string id = "bill-" + std::to_string(i);
        v.doc({id, id + ".pdf", i % 3 ? std::optional<std::string>("Water bill") : std::nullopt});
        v.page(id, 1, std::string(i % 2 ? "water " : "") + "consumption in cubic metres, amount due");
    }
    const auto all = search("how much water did we consume", 40);
    ASSERT_GT(all.size(), 20u);
    for (int64_t limit : {1, 5, 17}) {
        SCOPED_TRACE(limit);
        const auto some = search("how much water did we consume", limit);
        ASSERT_EQ(some.size(), static_cast<size_t>(limit));
        for (size_t i = 0; i < some.size(); ++i) EXPECT_EQ(some[i].doc_id, all[i].doc_id);
    }
}

}  // namespace
}  // namespace cartulo
