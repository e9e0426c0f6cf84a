// The relevance requests: what an assistant asks the search when a person asks in their own
// words, each with the documents of the relevance vault that person would accept, and the
// figures a search earns on them. The benchmark prints the figures; the relevance test holds
// them above their floors.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/sqlite.h"
#include "cartulo/store.h"

namespace cartulo::testing {

enum class RequestKind { one_keyword, keywords, question, word_forms, typo, other_language, identifier, date };

inline constexpr std::array<RequestKind, 8> request_kinds{
    RequestKind::one_keyword, RequestKind::keywords,       RequestKind::question,   RequestKind::word_forms,
    RequestKind::typo,        RequestKind::other_language, RequestKind::identifier, RequestKind::date};

std::string_view kind_name(RequestKind kind);

struct RelevanceRequest {
    RequestKind kind;
    std::string_view query;
    // The doc_ids of the accepted documents; '*' stands for any run of characters, so that
    // "*-energy-2022-*" accepts every energy bill of 2022 in any language.
    std::vector<std::string_view> accepted;
};

std::span<const RelevanceRequest> relevance_requests();

bool accepts(const RelevanceRequest& request, std::string_view doc_id);

// A request and the first ten results the search gave it, best first.
struct Answer {
    const RelevanceRequest* request;
    std::vector<SearchResult> results;
};

// Every request through search_documents on the relevance vault, ten results each; with a
// store handle the search keeps what it reads from one request to the next.
Result<std::vector<Answer>> answer_requests(Connection& db);
Result<std::vector<Answer>> answer_requests(Store& store);

// Which results count. The legs before "best match" score 1.0 and more and come first, so the
// results scoring at least 1.0 are what the search answered before that leg existed.
inline constexpr double before_best_match = 1.0;
inline constexpr double all_results = -std::numeric_limits<double>::infinity();

// The place (from 1) of the first accepted document among the results scoring at least
// `min_score`, or 0 when none is among them.
int first_accepted_place(const Answer& answer, double min_score);
bool answered_empty(const Answer& answer, double min_score);

struct Figures {
    int requests = 0;
    int found_in_five = 0;          // an accepted document among the first five
    double reciprocal_places = 0;   // sum of 1 / place of the first accepted one
    int empty = 0;                  // no result at all, though an accepted document exists
    double success_at_5() const { return requests ? double(found_in_five) / requests : 0; }
    double mrr_at_10() const { return requests ? reciprocal_places / requests : 0; }
};

// The figures of the answers of one kind, or of all of them.
Figures figures(std::span<const Answer> answers, double min_score, std::optional<RequestKind> kind = std::nullopt);

}  // namespace cartulo::testing
