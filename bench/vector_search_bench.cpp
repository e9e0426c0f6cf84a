// Cost of vector_search over its statement: 100,000 stored random unit vectors, k 20, beside
// the same statement run directly through SQLite. Prints medians and their ratio. (The hybrid
// search's tool calls are timed by document_tools_bench.)
//
//   vector_search_bench [rounds, default 15]
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cartulo/vault.h"
#include "cartulo/embeddings.h"
#include "bench_vault.h"
#include "document_row.h"

namespace {

using cartulo::bench::median;
using cartulo::bench::micros_of;

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
        std::exit(1);
    }
    return stmt;
}

void bind_text(sqlite3_stmt* stmt, int i, const std::string& v) {
    sqlite3_bind_text(stmt, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Reads every column of the current row as text, as a reader of the row would.
void read_row(sqlite3_stmt* stmt) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) sqlite3_column_text(stmt, c);
}

const char* vector_sql =
    "SELECT\n            c.doc_id,\n            c.page_number,\n            c.chunk_text,\n            e.distance\n"
    "         FROM document_embeddings e\n         JOIN document_chunks c ON e.chunk_id = c.chunk_id\n"
    "         WHERE e.embedding MATCH ?1\n           AND k = ?2\n         ORDER BY e.distance";

std::vector<float> random_unit_vector(std::mt19937& rng) {
    std::normal_distribution<float> normal;
    std::vector<float> v(cartulo::embedding_dimension);
    float sum = 0;
    for (float& x : v) {
        x = normal(rng);
        sum += x * x;
    }
    for (float& x : v) x /= std::sqrt(sum);
    return v;
}

// A database of its own holding `count` chunks of one document, each with a random unit vector.
std::string vector_vault(const std::filesystem::path& dir, int count) {
    std::string path = (dir / "vectors.db").string();
    auto conn = cartulo::open_vault(path);
    if (!conn) std::exit(1);
    sqlite3* db = conn->handle();
    const std::string setup = "BEGIN; INSERT INTO vaults (vault_id, name, created_at) VALUES ('v', 'V', 't');" +
                              cartulo::testing::insert_sql({{.doc_id = "d", .vault_id = "v", .filename = "f"}});
    sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* chunk = prepare(db,
                                  "INSERT INTO document_chunks (chunk_id, doc_id, page_number, chunk_index, chunk_text, "
                                  "char_start, char_end, created_at) VALUES (?1, 'd', 1, ?1, 'chunk text', 0, 10, 't')");
    sqlite3_stmt* vec = prepare(db, "INSERT INTO document_embeddings (chunk_id, embedding) VALUES (?1, ?2)");
    std::mt19937 rng(7);
    for (int i = 1; i <= count; ++i) {
        auto v = random_unit_vector(rng);
        sqlite3_bind_int64(chunk, 1, i);
        sqlite3_step(chunk);
        sqlite3_reset(chunk);
        sqlite3_bind_int64(vec, 1, i);
        sqlite3_bind_blob(vec, 2, v.data(), static_cast<int>(v.size() * sizeof(float)), SQLITE_TRANSIENT);
        sqlite3_step(vec);
        sqlite3_reset(vec);
    }
    sqlite3_finalize(chunk);
    sqlite3_finalize(vec);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return path;
}

struct Figures {
    std::vector<double> ours, floor;
};

// Alternates which side goes first so neither always finds the cache warmer; two warm-up rounds.
Figures measure(int rounds, const std::function<void()>& ours, const std::function<void()>& floor) {
    Figures f;
    for (int r = -2; r < rounds; ++r) {
        double a, b;
        if (r % 2) a = micros_of(ours), b = micros_of(floor);
        else b = micros_of(floor), a = micros_of(ours);
        if (r < 0) continue;
        f.ours.push_back(a);
        f.floor.push_back(b);
    }
    return f;
}

void print(const std::string& label, const Figures& f) {
    double ours = median(f.ours), floor = median(f.floor);
    std::printf("%-44s %11.1f us %11.1f us %7.2fx\n", label.c_str(), ours, floor, ours / floor);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    std::printf("%-44s %14s %14s %8s\n", "case", "ours median", "sqlite median", "ratio");
    // The migration lines of the vector database stay off the terminal.
    std::fflush(stderr);
    int saved_err = dup(2);
    dup2(open("/dev/null", O_WRONLY), 2);

    char dir_template[] = "/tmp/search-bench-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const int count = 100000;
    auto vectors_path = vector_vault(dir_template, count);
    auto vectors = cartulo::open_vault(vectors_path);
    sqlite3* vraw = nullptr;
    if (!vectors || sqlite3_open_v2(vectors_path.c_str(), &vraw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    std::mt19937 rng(11);
    const auto query = random_unit_vector(rng);
    std::string json = "[";
    for (size_t i = 0; i < query.size(); ++i) {
        char buf[64];
        json.append(i ? ", " : "");
        json.append(buf, std::to_chars(buf, buf + sizeof buf, query[i], std::chars_format::fixed).ptr);
    }
    json += "]";
    auto f = measure(
        rounds, [&] { cartulo::vector_search(*vectors, query, 20); },
        [&] {
            sqlite3_stmt* stmt = prepare(vraw, vector_sql);
            bind_text(stmt, 1, json);
            sqlite3_bind_int64(stmt, 2, 20);
            while (sqlite3_step(stmt) == SQLITE_ROW) read_row(stmt);
            sqlite3_finalize(stmt);
        });
    print("vector_search, k 20 over " + std::to_string(count) + " vectors", f);
    std::fflush(stderr);
    dup2(saved_err, 2);
    sqlite3_close(vraw);
    std::filesystem::remove_all(dir_template);
    return 0;
}
