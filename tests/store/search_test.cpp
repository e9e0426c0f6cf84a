#include "cartulo/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vault_fixture.h"

namespace cartulo {
namespace {

// The scores of the search's legs, as the table of legs gives them.
const double metadata_score = search_leg_score("metadata");
const double fields_score = search_leg_score("fields");
const double all_words_score = search_leg_score("every word");

using testing::DocRow;

class Search : public ::testing::Test {
protected:
    // Every hit, the best-match leg's too.
    std::vector<SearchResult> search_all(std::string_view query, int64_t limit = 20, std::string_view vault = "v1") {
        auto r = search_documents(v.db(), query, vault, limit);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : std::vector<SearchResult>{};
    }
    // The hits of the legs before best match, which scores below 1 and only fills the places
    // they leave: what these tests hold.
    std::vector<SearchResult> search(std::string_view query, int64_t limit = 20, std::string_view vault = "v1") {
        auto all = search_all(query, limit, vault);
        std::erase_if(all, [](const SearchResult& r) { return r.score < 1.0; });
        return all;
    }
    std::vector<std::string> ids(std::string_view query, int64_t limit = 20) {
        std::vector<std::string> out;
        for (const auto& r : search(query, limit)) out.push_back(r.doc_id);
        return out;
    }
    testing::VaultFixture v;
};

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

TEST_F(Search, MetadataMatchesFileNameTitleSummaryAndAnyLinkedContact) {
    v.doc({"by-name", "Invoice 12.pdf"});
    v.doc({"by-title", "a.pdf", "Water invoice"});
    v.doc({"by-summary", "b.pdf", std::nullopt, "The invoice for March"});
    v.doc({"by-second-contact", "c.pdf"});
    v.doc({"none", "d.pdf", "Letter"});
    v.contact("a1", "Aardvark Ltd");
    v.contact("b1", "Invoice Office");
    v.link("by-second-contact", "a1");
    v.link("by-second-contact", "b1");

    auto results = search("invoice");
    std::vector<std::string> found;
    for (const auto& r : results) {
        found.push_back(r.doc_id);
        EXPECT_EQ(r.score, 2.0) << r.doc_id;
        EXPECT_EQ(r.page_number, 0) << r.doc_id;
    }
    EXPECT_THAT(found, UnorderedElementsAre("by-name", "by-title", "by-summary", "by-second-contact"));

    // The contact shown is the primary one (smallest identifier), not the one that matched.
    auto c = std::find_if(results.begin(), results.end(), [](auto& r) { return r.doc_id == "by-second-contact"; });
    ASSERT_NE(c, results.end());
    EXPECT_EQ(c->contact_id, "a1");
    EXPECT_EQ(c->contact_name, "Aardvark Ltd");
    EXPECT_EQ(c->contact_brand_asset_id, "brand-a1");
}

TEST_F(Search, WildcardCharactersMatchOnlyThemselves) {
    v.doc({"percent", "50% off.pdf"});
    v.doc({"digits", "500 off.pdf"});
    v.doc({"underscore", "tax_2024.pdf"});
    v.doc({"dash", "tax-2024.pdf"});
    v.doc({"backslash", "c:\\scan.pdf"});
    v.doc({"no-backslash", "c:scan.pdf"});
    struct Case { std::string_view query; std::vector<std::string> ids; };
    for (const auto& c : std::initializer_list<Case>{
             {"50%", {"percent"}}, {"x_2", {"underscore"}}, {"tax_", {"underscore"}}, {":\\s", {"backslash"}}}) {
        EXPECT_EQ(ids(c.query), c.ids) << c.query;
    }
}

// The metadata leg folds the case of ASCII letters only; the fields leg finds the rest.
TEST_F(Search, CaseIsFoldedForAsciiLettersOnly) {
    v.doc({"ascii", "INVOICE.pdf"});
    v.doc({"accented", "ÉCOLE.pdf"});
    EXPECT_THAT(ids("invoice"), ElementsAre("ascii"));
    EXPECT_EQ(search("invoice")[0].score, metadata_score);
    EXPECT_THAT(ids("ÉCOLE"), ElementsAre("accented"));
    EXPECT_EQ(search("ÉCOLE")[0].score, metadata_score);
    EXPECT_THAT(ids("école"), ElementsAre("accented"));
    EXPECT_EQ(search("école")[0].score, fields_score);
}

TEST_F(Search, MetadataSnippetIsTitleElseSummaryCutAt200Bytes) {
    v.doc({"empty-title", "x1.pdf", "", "a summary"});
    v.doc({"no-title", "x2.pdf", std::nullopt, "a summary"});
    v.doc({"neither", "x3.pdf"});
    v.doc({"long-title", "x4.pdf", std::string(300, 't')});
    std::map<std::string, std::string> snippets;
    for (const auto& r : search("x")) snippets[r.doc_id] = r.snippet;
    EXPECT_EQ(snippets["empty-title"], "");
    EXPECT_EQ(snippets["no-title"], "a summary");
    EXPECT_EQ(snippets["neither"], "");
    EXPECT_EQ(snippets["long-title"], std::string(200, 't') + "\u2026");
}

TEST_F(Search, MetadataHitsComeFirstAndWinTheirDocument) {
    v.doc({"meta", "tax return.pdf"});
    v.doc({"text", "scan.pdf"});
    v.page("meta", 1, "the tax return of last year");
    v.page("text", 2, "your tax return is due");
    auto results = search("tax return");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].doc_id, "meta");
    EXPECT_EQ(results[0].score, 2.0);
    EXPECT_EQ(results[0].page_number, 0);
    EXPECT_EQ(results[1].doc_id, "text");
    EXPECT_EQ(results[1].score, 1.5);
    EXPECT_EQ(results[1].page_number, 2);
    EXPECT_EQ(results[1].snippet, "your tax return is due");
}

TEST_F(Search, BestRankedPageStandsForItsDocument) {
    v.doc({"doc", "scan.pdf"});
    const std::string filler = " and some other words that dilute the match on this page";
    v.page("doc", 1, "harbour" + filler + filler);
    v.page("doc", 2, "harbour harbour harbour");
    v.page("doc", 3, "harbour" + filler);
    v.page("doc", 4, "nothing here");
    auto results = search("harbour");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].page_number, 2);
    EXPECT_EQ(results[0].snippet, "harbour harbour harbour");
}

TEST_F(Search, FullTextSnippetIsThePageBeginningCutAt200Bytes) {
    v.doc({"doc", "scan.pdf"});
    const std::string page = "Line one\n  " + std::string(250, 'x') + " needle";
    v.page("doc", 1, page);
    auto results = search("needle");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].snippet, page.substr(0, 200) + "\u2026");
}

// Hits in deleted documents, in other vaults and in documents already found do not take
// places: the full-text leg reads on until the places are filled.
TEST_F(Search, FullTextFillsEveryPlaceWithLiveDocumentsOfTheVault) {
    v.doc({"deleted", "a.pdf", std::nullopt, std::nullopt, "v1", true});
    v.doc({"elsewhere", "b.pdf", std::nullopt, std::nullopt, "v2"});
    v.doc({"meta", "comet.pdf"});
    v.doc({"live1", "c.pdf"});
    v.doc({"live2", "d.pdf"});
    v.doc({"live3", "e.pdf"});
    // Ranked best first by repetition: the dropped documents outrank the live ones.
    v.page("deleted", 1, "comet comet comet comet comet");
    v.page("elsewhere", 1, "comet comet comet comet comet");
    v.page("meta", 1, "comet comet comet comet");
    v.page("live1", 1, "comet comet comet and more");
    v.page("live1", 2, "comet comet comet and more");
    v.page("live2", 1, "comet comet and more words");
    v.page("live3", 1, "comet and many more words here");

    EXPECT_THAT(ids("comet", 3), ElementsAre("meta", "live1", "live2"));
    EXPECT_THAT(ids("comet", -1), ElementsAre("meta", "live1", "live2", "live3"));
}

TEST_F(Search, DocumentWithTwoMatchingContactsCountsOnce) {
    v.contact("c1", "Acme Bank");
    v.contact("c2", "Acme Insurance");
    v.doc({"two-contacts", "a.pdf"});
    v.doc({"one-contact", "b.pdf"});
    v.link("two-contacts", "c2");
    v.link("two-contacts", "c1");
    v.link("one-contact", "c2");
    EXPECT_THAT(ids("acme", 2), UnorderedElementsAre("two-contacts", "one-contact"));
}

TEST_F(Search, LimitZeroIsEmptyAndNegativeIsUnbounded) {
    for (int i = 0; i < 25; ++i) v.doc({"doc" + std::to_string(i), "file" + std::to_string(i) + ".pdf"});
    EXPECT_TRUE(search("file", 0).empty());
    EXPECT_EQ(search("file", -1).size(), 25u);
    EXPECT_EQ(search("file").size(), 20u);
}

TEST_F(Search, EmptyQueryListsLiveDocumentsOfTheVault) {
    v.doc({"a", "a.pdf"});
    v.doc({"b", "b.pdf"});
    v.doc({"gone", "c.pdf", std::nullopt, std::nullopt, "v1", true});
    v.doc({"other", "d.pdf", std::nullopt, std::nullopt, "v2"});
    v.page("a", 1, "text");
    auto results = search("");
    EXPECT_THAT(ids(""), UnorderedElementsAre("a", "b"));
    for (const auto& r : results) EXPECT_EQ(r.score, 2.0);
}

TEST_F(Search, QuotesAndFullTextOperatorsAreSearchedAsText) {
    v.doc({"doc", "scan.pdf"});
    v.page("doc", 1, "she said hello world and NEAR the end: stars * and carets ^ OR minus - too");
    for (std::string_view q : {"\"", "hello \"world", "\"hello world\"", "AND", "NEAR(", "*", "-", "^", "a:b",
                               "(", "hello OR nothing", "NOT"}) {
        auto r = search_documents(v.db(), q, "v1", 20);
        EXPECT_TRUE(r) << q;
    }
    EXPECT_THAT(ids("hello \"world"), ElementsAre("doc"));
    EXPECT_THAT(ids("NEAR the"), ElementsAre("doc"));
    EXPECT_THAT(ids("hello OR nothing"), ElementsAre());
}

// The places the phrase leg leaves go to documents by a tag's name, then by every word of the
// query anywhere on a page; each document once, in the earliest leg that finds it.
TEST_F(Search, TagsThenAllWordsFillThePlacesLeft) {
    v.doc({"phrase", "a.pdf"});
    v.page("phrase", 1, "the tenant premises are let");
    v.doc({"spread", "b.pdf"});
    v.page("spread", 1, "premises of the tenant");
    v.page("spread", 2, "the tenant is here and the premises too");
    v.doc({"tagged", "c.pdf"});
    v.doc({"both", "d.pdf"});
    v.page("both", 1, "premises tenant");
    v.doc({"trashed", "e.pdf", std::nullopt, std::nullopt, "v1", true});
    v.page("trashed", 1, "tenant premises");
    v.doc({"elsewhere", "f.pdf", std::nullopt, std::nullopt, "v2"});
    v.page("elsewhere", 1, "premises tenant");
    v.doc({"quoted", "g.pdf"});
    v.page("quoted", 1, "say \"hi\" NEAR(x y) col:umn OR AND NOT star* (p)");
    v.exec(R"sql(
INSERT INTO tags (tag_id, name) VALUES ('t1', 'Tax 2024'), ('t2', 'tenant premises'), ('t3', '50% off'), ('t4', 'a_b');
INSERT INTO document_tags (doc_id, tag_id) VALUES ('tagged', 't1'), ('both', 't2'), ('trashed', 't2'),
  ('elsewhere', 't2'), ('tagged', 't3'), ('spread', 't4');
)sql");
    struct Case { std::string query; std::vector<std::string> ids; std::vector<double> scores; };
    for (const auto& c : std::initializer_list<Case>{
             {"tenant premises", {"phrase", "both", "spread"}, {1.5, 1.25, 1.0}},
             {"premises  tenant", {"both", "phrase", "spread"}, {1.5, 1.0, 1.0}},
             {"tax", {"tagged"}, {1.25}},
             {"TAX 2024", {"tagged"}, {1.25}},
             {"50%", {"tagged"}, {1.25}},
             {"5%f", {}, {}},
             {"a_b", {"spread"}, {1.25}},
             {"ab", {}, {}},
             {"tenant", {"both", "phrase", "spread"}, {1.5, 1.5, 1.5}},
             {"NEAR(x y) \"hi\"", {"quoted"}, {1.0}},
             {"star* (p) col:umn", {"quoted"}, {1.0}},
             {"OR AND NOT", {"quoted"}, {1.5}},
             {"hi NOT", {"quoted"}, {1.0}},
         }) {
        auto results = search(c.query);
        // Hits of one score may come in any order of rank ties; the legs' order is what counts.
        std::stable_sort(results.begin(), results.end(), [](const SearchResult& a, const SearchResult& b) {
            return a.score != b.score ? a.score > b.score : a.doc_id < b.doc_id;
        });
        std::vector<std::string> got;
        std::vector<double> scores;
        for (const auto& r : results) got.push_back(r.doc_id), scores.push_back(r.score);
        EXPECT_EQ(got, c.ids) << c.query;
        EXPECT_EQ(scores, c.scores) << c.query;
    }
    auto tagged = search("tax");
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].snippet, "Tag: Tax 2024");
    EXPECT_EQ(tagged[0].page_number, 0);
    // The spread document's best page for every word, and the limit counting documents.
    auto spread = search("tenant premises", 3);
    ASSERT_EQ(spread.size(), 3u);
    EXPECT_EQ(spread[2].snippet, "premises of the tenant");
    EXPECT_EQ(ids("tenant premises", 2), (std::vector<std::string>{"phrase", "both"}));
}

// A failing read is said, whichever leg meets it; the leg by meaning alone stays silent.
TEST(SearchFailure, AFailingLegFailsTheCall) {
    struct Case { const char* broken; const char* query; };
    for (const auto& c : std::initializer_list<Case>{
             {"DROP TABLE document_fts", "comet"},        // the full-text leg
             {"DROP TABLE document_tags", "tail"},        // the tag leg
             {"DROP TABLE categories", "nothing here"},   // the fields leg
             {"DROP TABLE contacts", "comet"},            // the metadata statement
         }) {
        testing::VaultFixture v;
        v.doc({"meta", "comet.pdf"});
        v.doc({"text", "scan.pdf"});
        v.page("text", 1, "comet");
        v.exec(c.broken);
        auto r = search_documents(v.db(), c.query, "v1", 20);
        ASSERT_FALSE(r) << c.broken;
        EXPECT_NE(r.error().message.find("no such table"), std::string::npos) << r.error().message;
    }
}

// Beyond the phrase and the tags: every word of the query in any of a document's fields, any
// case and any accent, newest import first; then pages holding every word or longer forms.
TEST_F(Search, WordsAcrossFieldsAndWordForms) {
    v.doc({"receipt", "dentist-receipt.png"});
    v.doc({"lease", "lease.pdf", "Rental agreement", "The lease of the flat"});
    v.doc({"energy", "e.pdf", "Facture Énergie décembre"});
    v.doc({"open", "o.pdf"});
    v.page("open", 1, "All open invoices are listed below");
    v.doc({"named", "n.pdf"});
    v.doc({"trashed", "t.pdf", "Rental agreement", "lease", "v1", true});
    v.doc({"elsewhere", "x.pdf", "Rental agreement", "lease", "v2"});
    v.contact("c1", "Société Générale");
    v.link("named", "c1");
    v.exec("INSERT INTO categories (category_id, name, sort_order) VALUES ('k1', 'Santé', 1); "
           "UPDATE documents SET category_id = 'k1' WHERE doc_id = 'named'; "
           "INSERT INTO tags (tag_id, name) VALUES ('t1', 'Électricité'); "
           "INSERT INTO document_tags (doc_id, tag_id) VALUES ('named', 't1')");
    struct Case { std::string query; std::vector<std::string> ids; std::vector<double> scores; };
    for (const auto& c : std::initializer_list<Case>{
             {"dentist receipt", {"receipt"}, {fields_score}},
             {"rent lease", {"lease"}, {fields_score}},
             {"RENTAL  Lease", {"lease"}, {fields_score}},
             {"invoice", {"open"}, {all_words_score}},
             {"open invoice", {"open"}, {all_words_score}},
             {"Énergie", {"energy"}, {metadata_score}},
             {"énergie", {"energy"}, {fields_score}},
             {"energie", {"energy"}, {fields_score}},
             {"DÉCEMBRE facture", {"energy"}, {fields_score}},
             {"generale sante electricite", {"named"}, {fields_score}},  // contact, category and tag
             {"SOCIETE", {"named"}, {fields_score}},
             {"inv", {}, {}},        // too short to stand for longer words
             {"open inv", {}, {}},
             {"rent receipt", {}, {}},  // every word, in one document
             {"dentist%", {}, {}},      // LIKE's wildcards are plain characters
             {"dentist_receipt", {}, {}},
         }) {
        std::vector<std::string> got;
        std::vector<double> scores;
        for (const auto& r : search(c.query)) got.push_back(r.doc_id), scores.push_back(r.score);
        EXPECT_EQ(got, c.ids) << c.query;
        EXPECT_EQ(scores, c.scores) << c.query;
    }
    // A fields hit has the metadata leg's snippet and no page.
    auto lease = search("rent lease");
    ASSERT_EQ(lease.size(), 1u);
    EXPECT_EQ(lease[0].snippet, "Rental agreement");
    EXPECT_EQ(lease[0].page_number, 0);
}

TEST_F(Search, FieldsHitsComeNewestImportFirstAfterTheEarlierLegs) {
    v.doc({"old", "old-water.pdf", "Water bill"});
    v.doc({"new", "new-water.pdf", "Water bill"});
    v.doc({"tie-low", "t1.pdf", "Water bill"});
    v.doc({"tie-high", "t2.pdf", "Water bill"});
    v.doc({"phrase", "p.pdf"});
    v.page("phrase", 1, "the bill for water");
    v.exec("UPDATE documents SET imported_at = CASE doc_id WHEN 'old' THEN 't0' WHEN 'new' THEN 't9' ELSE 't5' END");
    EXPECT_THAT(ids("bill water"), ElementsAre("new", "tie-high", "tie-low", "old", "phrase"));
    EXPECT_THAT(ids("bill water", 2), ElementsAre("new", "tie-high"));
}

}  // namespace
}  // namespace cartulo

namespace cartulo {
namespace {

// A row whose columns do not read (here a page number or a size that is no number) is left out
// of its leg alone: the rows after it are still found.
TEST_F(Search, AnUnreadableRowIsLeftOutAndTheLegGoesOn) {
    v.doc({"broken-page", "a.pdf"});
    v.doc({"good-page", "b.pdf"});
    v.page("broken-page", 1, "the quarterly ledger");
    v.page("good-page", 1, "the quarterly ledger");
    v.exec("UPDATE document_pages SET page_number = 'one' WHERE doc_id = 'broken-page'");
    EXPECT_THAT(ids("quarterly ledger"), ElementsAre("good-page"));

    v.doc({"broken-tag", "c.pdf"});
    v.doc({"good-tag", "d.pdf"});
    v.exec("UPDATE documents SET size = 'large' WHERE doc_id = 'broken-tag'");
    v.exec("INSERT INTO tags (tag_id, name) VALUES ('t1', 'marchpane a'), ('t2', 'marchpane b')");
    v.exec("INSERT INTO document_tags (doc_id, tag_id) VALUES ('broken-tag', 't1'), ('good-tag', 't2')");
    auto tagged = search("marchpane");
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].doc_id, "good-tag");
    EXPECT_EQ(tagged[0].snippet, "Tag: marchpane b");
}

}  // namespace
}  // namespace cartulo
