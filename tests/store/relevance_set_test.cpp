// The relevance set itself: every request names documents the vault holds, and the figures
// count what they claim to.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "relevance_requests.h"
#include "relevance_vault.h"

namespace cartulo::testing {
namespace {

// A pattern that names no document is a mistyped doc_id, and a request with none accepted would
// count as a failure of the search.
TEST(RelevanceSet, EveryAcceptedPatternNamesADocumentOfTheVault) {
    const std::vector<RelevanceDocument> documents = relevance_documents();
    for (const RelevanceRequest& request : relevance_requests()) {
        for (std::string_view pattern : request.accepted) {
            const RelevanceRequest one{request.kind, request.query, {pattern}};
            EXPECT_TRUE(std::any_of(documents.begin(), documents.end(),
                                    [&](const RelevanceDocument& d) { return accepts(one, d.row.doc_id); }))
                << request.query << ": " << pattern;
        }
    }
}

TEST(RelevanceSet, TheVaultIsTheSameOnEveryRunAndItsIdsAreUnique) {
    const std::vector<RelevanceDocument> first = relevance_documents(), second = relevance_documents();
    ASSERT_EQ(first.size(), second.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].row.doc_id, second[i].row.doc_id);
        EXPECT_EQ(first[i].pages, second[i].pages) << first[i].row.doc_id;
        EXPECT_TRUE(ids.insert(first[i].row.doc_id).second) << first[i].row.doc_id;
    }
}

SearchResult hit(std::string doc_id, double score) {
    SearchResult r;
    r.doc_id = std::move(doc_id);
    r.score = score;
    return r;
}

TEST(RelevanceFigures, CountThePlaceOfTheFirstAcceptedResultAmongThoseThatCount) {
    const RelevanceRequest request{RequestKind::date, "energy 2022", {"nl-energy-2022-*"}};
    struct Case {
        const char* name;
        std::vector<SearchResult> results;
        double min_score;
        int place;
        bool empty;
    };
    const Case cases[] = {
        {"no results", {}, all_results, 0, true},
        {"first", {hit("nl-energy-2022-03", 1.2)}, all_results, 1, false},
        {"after two others", {hit("x", 1.5), hit("y", 1.4), hit("nl-energy-2022-06", 1.1)}, all_results, 3, false},
        {"pattern must match the whole id", {hit("nl-energy-2022", 1.0), hit("xnl-energy-2022-01", 1.0)},
         all_results, 0, false},
        {"a best-match hit does not count before", {hit("x", 1.0), hit("nl-energy-2022-03", 0.4)}, before_best_match, 0,
         false},
        {"only best-match hits: empty before", {hit("nl-energy-2022-03", 0.4)}, before_best_match, 0, true},
        {"counted after", {hit("x", 1.0), hit("nl-energy-2022-03", 0.4)}, all_results, 2, false},
    };
    for (const Case& c : cases) {
        const Answer answer{&request, c.results};
        EXPECT_EQ(first_accepted_place(answer, c.min_score), c.place) << c.name;
        EXPECT_EQ(answered_empty(answer, c.min_score), c.empty) << c.name;
    }
}

TEST(RelevanceFigures, SuccessInTheFirstFiveAndMeanReciprocalPlacePerKind) {
    const RelevanceRequest a{RequestKind::date, "a", {"a"}}, b{RequestKind::date, "b", {"b"}},
        c{RequestKind::typo, "c", {"c"}};
    std::vector<SearchResult> sixth(5, hit("x", 1.0));
    sixth.push_back(hit("b", 1.0));
    const std::vector<Answer> answers{{&a, {hit("x", 1.0), hit("a", 1.0)}}, {&b, sixth}, {&c, {}}};

    const Figures dates = figures(answers, all_results, RequestKind::date);
    EXPECT_EQ(dates.requests, 2);
    EXPECT_EQ(dates.found_in_five, 1);  // the sixth place is not among the first five
    EXPECT_DOUBLE_EQ(dates.mrr_at_10(), (1.0 / 2 + 1.0 / 6) / 2);
    EXPECT_EQ(dates.empty, 0);

    const Figures all = figures(answers, all_results);
    EXPECT_EQ(all.requests, 3);
    EXPECT_DOUBLE_EQ(all.success_at_5(), 1.0 / 3);
    EXPECT_EQ(all.empty, 1);
}

}  // namespace
}  // namespace cartulo::testing
