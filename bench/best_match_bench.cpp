// The best-match leg of the search alone, on a vault written by gen_vault, beside the floor of
// any ranked search for any of the words it finds on this index: one full-text statement, those
// words quoted and joined by OR, ordered by rank, LIMIT 20. Also what its structures cost: the
// first search on a connection (the vault's words read, the fields indexed), the first after
// another connection added a document, and the memory the process holds then.
//
//   best_match_bench <vault.db> [rounds]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cartulo/db.h"
#include "cartulo/ocr.h"
#include "cartulo/search.h"
#include "cartulo/store.h"
#include "bench_vault.h"
#include "plain_floors.h"

namespace {

using cartulo::bench::micros_of;

struct Asked {
    const char* label;
    const char* query;
    std::vector<std::string> found;  // the words of the vault's pages the leg's terms come to
};

// The process's resident memory now and at its peak, in MiB, as /proc gives them.
std::pair<double, double> resident_mib() {
    std::ifstream status("/proc/self/status");
    double now = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) now = std::stod(line.substr(6)) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::stod(line.substr(6)) / 1024;
    }
    return {now, peak};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: best_match_bench <vault.db> [rounds]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 15;
    auto db = cartulo::open_reader(path);
    sqlite3* raw = nullptr;
    if (!db || sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "best_match_bench: cannot open %s\n", path.c_str());
        return 1;
    }
    cartulo::Store store(std::move(*db));
    const std::vector<Asked> asked = {
        {"question", "what is the balance of my account", {"balance", "account"}},
        {"word forms", "invoices payments", {"invoice", "payment"}},
        {"typos", "recieved paymnet", {"received", "payment"}},
        {"another language", "factuur betaling", {"invoice", "payment"}},
        {"one word unknown", "warranty hotel zeppelin", {"warranty", "hotel"}},
        {"rare words", "renewal deadline charges", {"renewal", "deadline", "charges"}},
    };
    auto search = [&](const char* query) {
        auto found = cartulo::best_match_documents(store, query, "default", 20);
        if (!found) std::fprintf(stderr, "best_match_bench: %s\n", found.error().message.c_str());
    };

    const double first = micros_of([&] { search(asked[0].query); });
    const auto [after_first, peak_first] = resident_mib();
    // The desktop application adds a document with a page; the next search tops the vault's
    // words up and indexes the fields again.
    sqlite3_exec(raw,
                 "BEGIN; INSERT INTO documents (doc_id, vault_id, filename, relative_path, created_at, modified_at, "
                 "imported_at) VALUES ('bench-added', 'default', 'added.pdf', 'added.pdf', 't', 't', 't');"
                 "INSERT INTO document_pages (doc_id, page_number, ocr_text, extracted_at) "
                 "VALUES ('bench-added', 1, 'an added page about a zeppelin', 't'); COMMIT;",
                 nullptr, nullptr, nullptr);
    const double after_change = micros_of([&] { search(asked[0].query); });
    sqlite3_exec(raw, "BEGIN; DELETE FROM document_pages WHERE doc_id = 'bench-added';"
                      "DELETE FROM documents WHERE doc_id = 'bench-added'; COMMIT;",
                 nullptr, nullptr, nullptr);
    search(asked[0].query);

    std::printf("vault: %s; first search %.1f ms (resident %.0f MiB, peak %.0f MiB), first after a document was "
                "added %.1f ms\n",
                path.c_str(), first / 1000, after_first, peak_first, after_change / 1000);
    std::printf("%-18s %-36s %12s %12s %8s\n", "kind", "query", "leg median", "floor median", "ratio");
    for (const Asked& a : asked) {
        std::vector<double> leg, floor;
        for (int r = -2; r < rounds; ++r) {
            double t_leg = 0, t_floor = 0;
            auto run_leg = [&] { t_leg = micros_of([&] { search(a.query); }); };
            auto run_floor = [&] { t_floor = micros_of([&] { cartulo::bench::any_word_floor(raw, a.found); }); };
            if (r % 2) run_leg(), run_floor();
            else run_floor(), run_leg();
            if (r >= 0) leg.push_back(t_leg), floor.push_back(t_floor);
        }
        const double l = cartulo::bench::median(leg), f = cartulo::bench::median(floor);
        std::printf("%-18s %-36s %9.1f us %9.1f us %7.2fx\n", a.label, a.query, l, f, l / f);
    }
    const auto [now, peak] = resident_mib();
    std::printf("resident %.0f MiB, peak %.0f MiB\n", now, peak);
    sqlite3_close(raw);
    return 0;
}
