// Cost of the hybrid search over the store's own SQL: search_documents tool calls (decoded
// arguments, handler, answer text) beside the same statements run directly through SQLite on a
// vault written by gen_vault, and vector_search over 100,000 stored vectors beside its statement.
// Prints medians and their ratio.
//
//   search_bench <vault db> [rounds, default 15]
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
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cartulo/db.h"
#include "cartulo/embeddings.h"
#include "cartulo/queries.h"
#include "bench_vault.h"
#include "server.h"

namespace {

using cartulo::bench::median;
using cartulo::bench::micros_of;
using cartulo::mcp::CartuloServer;

// The caller owns the statement and must finalize it. A statement that doesn't compile ends the
// program, so callers don't check for null.
sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
        std::exit(1);
    }
    return stmt;
}

// The index counts from 1. SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass a
// temporary such as a pattern built in the call.
void bind_text(sqlite3_stmt* stmt, int i, const std::string& v) {
    sqlite3_bind_text(stmt, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Reads every column of the current row as text, as a reader of the row would.
void read_row(sqlite3_stmt* stmt) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) sqlite3_column_text(stmt, c);
}

// Needs a current row whose first column is not NULL; both search statements put doc_id there.
std::string column0(sqlite3_stmt* stmt) { return reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)); }

// The columns of a search hit for the live documents of vault ?1, from `from`.
std::string live_documents(const std::string& from) {
    // The text ends inside the WHERE clause, so callers append conditions that begin with AND and
    // number their own parameters from ?2. The LEFT JOIN keeps documents without a contact, and
    // MIN(contact_id) picks a single one, so a document with three contacts still gives one row.
    return "SELECT d.doc_id, d.filename, d.ext, d.content_type, d.size, d.imported_at,\n"
           "       d.is_favorite, d.status, d.title, d.summary,\n"
           "       cn.contact_id, cn.name, cn.brand_asset_id\n" +
           from +
           "\nLEFT JOIN contacts cn ON cn.contact_id =\n"
           "    (SELECT MIN(contact_id) FROM document_contacts WHERE doc_id = d.doc_id)\n"
           "WHERE d.deleted_at IS NULL AND d.vault_id = ?1\n";
}

// The search's statements for `limit` places: metadata, then page text for the places left,
// then the lookup of the documents found there.
void search_floor(sqlite3* db, const std::string& query, const std::string& vault, int64_t limit) {
    // NOT INDEXED keeps SQLite from using an index on documents, and CROSS JOIN fixes the join
    // order, with contacts as the outer loop.
    sqlite3_stmt* meta = prepare(
        db, live_documents("FROM documents d NOT INDEXED") +
                "  AND (d.filename LIKE ?2 ESCAPE '\\' OR d.title LIKE ?2 ESCAPE '\\' OR d.summary LIKE ?2 ESCAPE '\\'\n"
                "       OR d.doc_id IN (SELECT dc.doc_id FROM contacts c CROSS JOIN document_contacts dc\n"
                "                       ON dc.contact_id = c.contact_id WHERE c.name LIKE ?2 ESCAPE '\\'))\n"
                "LIMIT ?3");
    bind_text(meta, 1, vault);
    // In LIKE, "_" and "%" are wildcards, and a query such as "_4711." contains one; the escaping
    // goes with the ESCAPE clauses of the statement above.
    bind_text(meta, 2, "%" + cartulo::escape_like(query) + "%");
    sqlite3_bind_int64(meta, 3, limit);
    std::unordered_set<std::string> seen;
    while (sqlite3_step(meta) == SQLITE_ROW) {
        read_row(meta);
        seen.insert(column0(meta));
    }
    sqlite3_finalize(meta);
    // When metadata alone fills the places, the full-text statement and the lookup don't run at
    // all, so such a case times one statement.
    if (static_cast<int64_t>(seen.size()) >= limit) return;

    // There is no LIMIT because the rows are pages, not documents: several pages of one document
    // may match, and a limit of 20 rows could yield far fewer than 20 documents. The loop below
    // stops stepping instead.
    sqlite3_stmt* text = prepare(db,
                                 "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
                                 "FROM document_fts fts\n"
                                 "JOIN document_pages dp ON fts.rowid = dp.rowid\n"
                                 "JOIN documents d ON dp.doc_id = d.doc_id\n"
                                 "WHERE document_fts MATCH ?1 AND d.deleted_at IS NULL AND d.vault_id = ?2\n"
                                 "ORDER BY rank");
    // The query becomes one full-text phrase: wrapped in double quotes, with each quote inside it
    // doubled, so a"b is bound as "a""b". Without this, words or signs in the query could be read
    // as full-text operators.
    std::string phrase = "\"";
    for (char c : query) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    bind_text(text, 1, phrase + "\"");
    bind_text(text, 2, vault);
    std::vector<std::string> found;
    std::unordered_set<std::string> found_ids;
    // The count is tested before the step, so no further row is fetched once the last place is
    // filled. With a limit of 20 and 15 seen, stepping ends at the fifth new document.
    while (static_cast<int64_t>(found.size() + seen.size()) < limit && sqlite3_step(text) == SQLITE_ROW) {
        std::string id = column0(text);
        // Skips documents the metadata gave and further pages of one already found; insert reports
        // false for the latter. Only the best-ranked page of a document is read in full.
        if (seen.contains(id) || !found_ids.insert(id).second) continue;
        read_row(text);
        found.push_back(id);
    }
    sqlite3_finalize(text);
    if (found.empty()) return;

    std::string sql = live_documents("FROM documents d") + "  AND d.doc_id IN (";
    // ?1 is the vault, so the ids start at ?2: two found documents give "?2, ?3". The binding loop
    // below uses the same offset.
    for (size_t i = 0; i < found.size(); ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 2);
    sqlite3_stmt* lookup = prepare(db, sql + ")");
    bind_text(lookup, 1, vault);
    for (size_t i = 0; i < found.size(); ++i) bind_text(lookup, static_cast<int>(i + 2), found[i]);
    while (sqlite3_step(lookup) == SQLITE_ROW) read_row(lookup);
    sqlite3_finalize(lookup);
}

// ?1 is the query vector, which main binds as JSON text, and ?2 is the number of nearest
// neighbours wanted.
const char* vector_sql =
    "SELECT\n            c.doc_id,\n            c.page_number,\n            c.chunk_text,\n            e.distance\n"
    "         FROM document_embeddings e\n         JOIN document_chunks c ON e.chunk_id = c.chunk_id\n"
    "         WHERE e.embedding MATCH ?1\n           AND k = ?2\n         ORDER BY e.distance";

// Independent normal values scaled to length 1 give directions spread evenly, with no axis
// favoured. The generator is taken by reference, so successive calls return different vectors.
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
    auto conn = cartulo::init_db(path);
    if (!conn || !cartulo::init_vector_tables(*conn)) std::exit(1);
    sqlite3* db = conn->handle();
    // The chunks need this vault and document as their parents. The transaction opened here stays
    // open until the COMMIT below; without it each of the inserts would be a transaction of its
    // own.
    sqlite3_exec(db,
                 "BEGIN; INSERT INTO vaults (vault_id, name, created_at) VALUES ('v', 'V', 't');"
                 "INSERT INTO documents (doc_id, vault_id, filename, relative_path, created_at, modified_at, "
                 "imported_at) VALUES ('d', 'v', 'f', 'f', 't', 't', 't');",
                 nullptr, nullptr, nullptr);
    // ?1 serves as both chunk_id and chunk_index, so every chunk differs in both while sharing one
    // document and page.
    sqlite3_stmt* chunk = prepare(db,
                                  "INSERT INTO document_chunks (chunk_id, doc_id, page_number, chunk_index, chunk_text, "
                                  "char_start, char_end, created_at) VALUES (?1, 'd', 1, ?1, 'chunk text', 0, 10, 't')");
    sqlite3_stmt* vec = prepare(db, "INSERT INTO document_embeddings (chunk_id, embedding) VALUES (?1, ?2)");
    // A fixed seed, so that repeated runs store the same vectors and their timings can be
    // compared.
    std::mt19937 rng(7);
    for (int i = 1; i <= count; ++i) {
        auto v = random_unit_vector(rng);
        sqlite3_bind_int64(chunk, 1, i);
        sqlite3_step(chunk);
        // A stepped statement must be reset before it can be bound and run again.
        sqlite3_reset(chunk);
        sqlite3_bind_int64(vec, 1, i);
        // The vector is stored as its raw floats, so the blob is four bytes per dimension where a
        // float has four. The chunk_id is the link that vector_sql joins on.
        sqlite3_bind_blob(vec, 2, v.data(), static_cast<int>(v.size() * sizeof(float)), SQLITE_TRANSIENT);
        sqlite3_step(vec);
        sqlite3_reset(vec);
    }
    sqlite3_finalize(chunk);
    sqlite3_finalize(vec);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return path;
}

// Microseconds per counted round; the same index in both lists belongs to the same round.
struct Figures {
    std::vector<double> ours, floor;
};

// Alternates which side goes first so neither always finds the cache warmer; two warm-up rounds.
Figures measure(int rounds, const std::function<void()>& ours, const std::function<void()>& floor) {
    Figures f;
    // Rounds -2 and -1 are the warm-up and are dropped below. Even rounds run the floor first and
    // odd ones ours; -1 % 2 is -1, which is also true, so the alternation holds below zero.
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

// The ratio is ours over floor: 150 us against 100 us prints 1.50x, so a figure above 1 is the
// tool's extra cost.
void print(const std::string& label, const Figures& f) {
    double ours = median(f.ours), floor = median(f.floor);
    std::printf("%-44s %11.1f us %11.1f us %7.2fx\n", label.c_str(), ours, floor, ours / floor);
}

}  // namespace

int main(int argc, char** argv) {
    auto vault_db = cartulo::bench::open_bench_vault(argc, argv, "search_bench");
    const std::string& path = vault_db.path;
    const int rounds = vault_db.rounds;
    CartuloServer& server = *vault_db.server;
    sqlite3* raw = vault_db.raw;

    struct Case { std::string label, query; };
    const std::vector<Case> cases{
        {"common word (metadata fills the places)", "invoice"},
        {"rare phrase (page text only)", "charges credit hotel"},
        {"file-name fragment", "_4711."},
    };

    std::printf("vault: %s, %d rounds, tool handler called in-process; no model loaded\n", path.c_str(), rounds);
    std::printf("%-44s %14s %14s %8s\n", "case", "ours median", "sqlite median", "ratio");
    // The tool's vault lines and the migration lines of the vector database stay off the terminal.
    std::fflush(stderr);
    // Redirecting the descriptor itself also silences code that doesn't write through stdio. The
    // copy is kept to restore it at the end; until then the messages of prepare go to /dev/null
    // too.
    int saved_err = dup(2);
    dup2(open("/dev/null", O_WRONLY), 2);
    const auto& tool = server.router.at("search_documents");
    for (const Case& c : cases) {
        std::string answer;
        auto f = measure(
            rounds,
            [&] {
                auto out = tool.call(server, {{"query", c.query}});
                // Each round overwrites the answer, so the line printed under the figures comes
                // from the last call. An error text is kept the same way, which makes a failing
                // tool visible beside its timing.
                answer = out ? *out : out.error();
            },
            [&] { search_floor(raw, c.query, "default", 20); });
        print("search_documents, " + c.label, f);
        std::fprintf(stdout, "%-44s %s\n", "", answer.substr(0, answer.find('\n')).c_str());
    }

    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char dir_template[] = "/tmp/search-bench-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const int count = 100000;
    auto vectors_path = vector_vault(dir_template, count);
    auto vectors = cartulo::init_db(vectors_path);
    sqlite3* vraw = nullptr;
    if (!vectors || sqlite3_open_v2(vectors_path.c_str(), &vraw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    // A different seed from the stored vectors' 7, so the query doesn't simply repeat the first of
    // them.
    std::mt19937 rng(11);
    const auto query = random_unit_vector(rng);
    // The text is built once, outside the timed part. to_chars without a precision writes the
    // shortest digits that read back as the same float, so the floor searches for the same vector
    // as vector_search. It adds no terminator, hence the append up to the returned end.
    std::string json = "[";
    for (size_t i = 0; i < query.size(); ++i) {
        char buf[64];
        json.append(i ? ", " : "");
        json.append(buf, std::to_chars(buf, buf + sizeof buf, query[i], std::chars_format::fixed).ptr);
    }
    json += "]";
    // Both sides ask for the 20 nearest, and the floor prepares and finalizes its statement in
    // every round, so that cost is part of its figure.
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
    // Flushed while descriptor 2 still points at /dev/null, so nothing held in the buffer reaches
    // the terminal once it is restored.
    std::fflush(stderr);
    dup2(saved_err, 2);
    sqlite3_close(vraw);
    sqlite3_close(raw);
    std::filesystem::remove_all(dir_template);
    return 0;
}
