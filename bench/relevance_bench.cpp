// How well search_documents answers the relevance requests (tests/support/relevance_requests.h)
// on the relevance vault: per kind of request and in all, the share answered with an accepted
// document among the first five, the mean reciprocal place of the first accepted one among the
// first ten, and the answers with no result at all. "before" counts only the results of the legs
// before "best match" (score 1.0 and more), "after" every result.
//
//   relevance_bench [--misses]   --misses: each request without an accepted document among the
//                                first five, with its accepted documents and the first five results
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/db.h"
#include "relevance_requests.h"
#include "relevance_vault.h"
#include "temp_db.h"

namespace {

using namespace cartulo::testing;

void print_row(std::string_view name, const Figures& before, const Figures& after) {
    std::printf("%-18s %4d   %6.2f %6.2f %5d   %6.2f %6.2f %5d\n", std::string(name).c_str(), after.requests,
                before.success_at_5(), before.mrr_at_10(), before.empty, after.success_at_5(), after.mrr_at_10(),
                after.empty);
}

// A document as a person sees it in a list: its title, else its file name.
std::string label(const std::string& doc_id, const std::string& filename, const std::optional<std::string>& title) {
    return doc_id + "  " + (title && !title->empty() ? *title : filename);
}

void print_misses(const std::vector<Answer>& answers, const std::vector<RelevanceDocument>& documents) {
    std::printf("\nRequests without an accepted document among the first five (all results):\n");
    for (const Answer& a : answers) {
        int place = first_accepted_place(a, all_results);
        if (place && place <= 5) continue;
        const std::string later = place ? " (first accepted at " + std::to_string(place) + ")" : "";
        std::printf("\n[%s] \"%s\"%s\n  accepted:\n", std::string(kind_name(a.request->kind)).c_str(),
                    std::string(a.request->query).c_str(), later.c_str());
        for (const RelevanceDocument& d : documents)
            if (accepts(*a.request, d.row.doc_id))
                std::printf("    %s\n", label(d.row.doc_id, d.row.filename, d.row.title).c_str());
        std::printf("  results:%s\n", a.results.empty() ? " none" : "");
        for (size_t i = 0; i < a.results.size() && i < 5; ++i) {
            const auto& r = a.results[i];
            std::printf("    %.3f  %s\n", r.score, label(r.doc_id, r.filename, r.title).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool misses = argc > 1 && std::string_view(argv[1]) == "--misses";
    if (argc > 2 || (argc == 2 && !misses)) {
        std::fprintf(stderr, "usage: relevance_bench [--misses]\n");
        return 2;
    }
    TempDir dir;
    cartulo::Result<cartulo::Connection> db = std::unexpected(cartulo::Error{});
    capture_stderr([&] { db = cartulo::init_db((dir.path() / "relevance.db").string()); });  // migration lines
    if (!db) {
        std::fprintf(stderr, "relevance_bench: %s\n", db.error().message.c_str());
        return 1;
    }
    const std::vector<RelevanceDocument> documents = relevance_documents();
    if (auto s = write_relevance_vault(*db, documents); !s) {
        std::fprintf(stderr, "relevance_bench: %s\n", s.error().message.c_str());
        return 1;
    }
    auto answers = answer_requests(*db);
    if (!answers) {
        std::fprintf(stderr, "relevance_bench: %s\n", answers.error().message.c_str());
        return 1;
    }

    std::printf("%zu documents, %zu requests\n\n", documents.size(), answers->size());
    std::printf("%-18s %4s   %-20s   %-20s\n", "", "", "before best match", "after");
    std::printf("%-18s %4s   %6s %6s %5s   %6s %6s %5s\n", "kind", "n", "s@5", "MRR10", "empty", "s@5", "MRR10",
                "empty");
    for (RequestKind kind : request_kinds)
        print_row(kind_name(kind), figures(*answers, before_best_match, kind), figures(*answers, all_results, kind));
    print_row("all", figures(*answers, before_best_match), figures(*answers, all_results));
    if (misses) print_misses(*answers, documents);
    return 0;
}
