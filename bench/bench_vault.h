// What the benchmarks that time tool calls beside raw SQLite share: the timer, the median, and
// opening the vault written by gen_vault both ways.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cartulo/vault.h"
#include "server.h"

namespace cartulo::bench {

inline double micros_of(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The server on the vault named by argv[1] (default vault "default", helper indexes created) and a raw
// connection to it, and the rounds of argv[2] (default 15). Ends the program with a usage line
// or the error when that fails.
struct BenchVault {
    std::string path;
    int rounds = 15;
    std::unique_ptr<mcp::CartuloServer> server;
    sqlite3* raw = nullptr;
};

inline BenchVault open_bench_vault(int argc, char** argv, const char* program) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <vault db> [rounds] [cartulo-mcp program]\n", program);
        std::exit(2);
    }
    BenchVault v{argv[1], argc > 2 ? std::atoi(argv[2]) : 15, nullptr, nullptr};
    auto conn = open_vault(v.path);
    if (!conn) {
        std::fprintf(stderr, "%s\n", conn.error().error.message.c_str());
        std::exit(1);
    }
    v.server = std::make_unique<mcp::CartuloServer>(std::move(*conn), "default");
    if (sqlite3_open_v2(v.path.c_str(), &v.raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::exit(1);
    return v;
}

// Lets the raw connection run the plain statements as they would run without the server: the
// helper indexes are dropped in a transaction that is never committed, which the server's
// reads do not see. Closing the connection rolls it back.
inline void hide_helper_indexes(sqlite3* raw) {
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<std::string> names;
    sqlite3_exec(
        raw, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'mcp\\_idx\\_%' ESCAPE '\\'",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(values[0]);
            return 0;
        },
        &names, nullptr);
    for (const auto& name : names) sqlite3_exec(raw, ("DROP INDEX " + name).c_str(), nullptr, nullptr, nullptr);
}

}  // namespace cartulo::bench
