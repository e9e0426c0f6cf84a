// The search's answers to the relevance requests, held per kind of request above a floor. The
// floors are what the best-match leg is to reach; until it lands the test fails, which is why
// ctest labels it `relevance` (ctest -LE relevance leaves it out). relevance_bench prints the
// figures and, with --misses, the requests that fail.
#include <gtest/gtest.h>

#include "relevance_requests.h"
#include "relevance_vault.h"
#include "temp_db.h"

namespace cartulo::testing {
namespace {

struct Floor {
    RequestKind kind;
    double success_at_5;  // the share with an accepted document among the first five must exceed it
    bool never_empty;     // no request answered with nothing while an accepted document exists
};

// The one table to adjust as the search improves: each floor a little below what the search
// measures today (relevance_bench), so that a change that loses relevance fails here.
constexpr Floor kFloors[] = {
    {RequestKind::one_keyword, 0.9, true},    {RequestKind::keywords, 0.9, true},
    {RequestKind::question, 0.8, true},       {RequestKind::word_forms, 0.9, true},
    {RequestKind::typo, 0.9, true},           {RequestKind::other_language, 0.7, true},
    {RequestKind::identifier, 0.9, true},     {RequestKind::date, 0.9, true},
};

TEST(RelevanceFloors, EveryKindOfRequestIsAnsweredAboveItsFloor) {
    TempDb t;
    ASSERT_TRUE(write_relevance_vault(t.db(), relevance_documents()));
    auto answers = answer_requests(t.store());
    ASSERT_TRUE(answers) << answers.error().message;
    for (const Floor& floor : kFloors) {
        const Figures f = figures(*answers, all_results, floor.kind);
        EXPECT_GT(f.success_at_5(), floor.success_at_5) << kind_name(floor.kind);
        if (floor.never_empty) {
            EXPECT_EQ(f.empty, 0) << kind_name(floor.kind);
        }
    }
}

}  // namespace
}  // namespace cartulo::testing
