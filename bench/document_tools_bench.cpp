// Cost of the document and taxonomy tools over the store's own SQL, on a vault written by
// gen_vault: each tool call beside the same SQL statements run directly through SQLite. Prints
// medians and their ratio.
//
//   document_tools_bench <vault db> [rounds, default 15] [cartulo-mcp program]
//
// With the program, a call is a round trip: one "tools/call" line written to a running server
// (after its handshake) until its answer line is read. Without it, the call is the tool's
// argument decoding and handler run in this process.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cartulo/db.h"
#include "cartulo/models.h"
#include "bench_vault.h"
#include "server.h"
#include "stdio_peer.h"

namespace {

using cartulo::bench::median;
using cartulo::bench::micros_of;
using cartulo::bench::Peer;
using cartulo::mcp::CartuloServer;

// The floor: prepare, bind text parameters, step every row reading each column as text.
// Returns the first column of every row, which the next statement may need.
std::vector<std::string> run_sql(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
        std::exit(1);
    }
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), static_cast<int>(params[i].size()),
                          SQLITE_TRANSIENT);
    std::vector<std::string> first;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            sqlite3_column_text(stmt, c);
            bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        }
        first.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return first;
}

std::string text_of(sqlite3* db, const char* sql) {
    auto rows = run_sql(db, sql, {});
    if (rows.empty()) {
        std::fprintf(stderr, "no row: %s\n", sql);
        std::exit(1);
    }
    return rows[0];
}

// The listing's two statements: the page of documents, then the tags of all of them.
void list_floor(sqlite3* db, const std::string& filter_joins, const std::string& extra_conditions,
                const std::vector<std::string>& params) {
    std::string sql = "SELECT " + std::string(cartulo::document_projection) + " FROM documents d " + filter_joins +
                      " " + std::string(cartulo::document_joins) +
                      " WHERE d.vault_id = ?1 AND d.deleted_at IS NULL" + extra_conditions +
                      " ORDER BY d.imported_at DESC LIMIT 100";
    auto ids = run_sql(db, sql, params);
    if (ids.empty()) return;
    std::string placeholders;
    for (size_t i = 1; i <= ids.size(); ++i) placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    run_sql(db,
            "SELECT dt.doc_id, t.tag_id, t.name, t.color, t.created_at, 0 as document_count\n"
            "FROM document_tags dt\nJOIN tags t ON dt.tag_id = t.tag_id\nWHERE dt.doc_id IN (" +
                placeholders + ")",
            ids);
}

void get_document_floor(sqlite3* db, const std::string& doc_id) {
    run_sql(db,
            "SELECT " + std::string(cartulo::document_projection) + " FROM documents d " +
                std::string(cartulo::document_joins) + " WHERE d.doc_id = ?1",
            {doc_id});
    run_sql(db,
            "SELECT t.tag_id, t.name, t.color, t.created_at, COUNT(dt2.doc_id) as doc_count\nFROM tags t\n"
            "JOIN document_tags dt ON t.tag_id = dt.tag_id\nLEFT JOIN document_tags dt2 ON t.tag_id = dt2.tag_id\n"
            "WHERE dt.doc_id = ?1\nGROUP BY t.tag_id\nORDER BY t.name",
            {doc_id});
    run_sql(db,
            "SELECT c.contact_id, c.name, c.email, c.phone, c.company, c.notes, c.created_at, c.brand_asset_id,\n"
            "       c.logo_path, c.logo_status, c.logo_domain\nFROM contacts c\n"
            "JOIN document_contacts dc ON c.contact_id = dc.contact_id\nWHERE dc.doc_id = ?1\nORDER BY c.name",
            {doc_id});
    run_sql(db,
            "SELECT page_number, ocr_text, ocr_confidence\n         FROM document_pages\n         WHERE doc_id = ?1\n"
            "         ORDER BY page_number",
            {doc_id});
}

// The answer text of one "tools/call" round trip.
std::string call_tool(Peer& server, int id, const std::string& tool, const nlohmann::json& arguments) {
    nlohmann::json request{{"jsonrpc", "2.0"},
                           {"id", id},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
    server.send(request.dump());
    auto answer = nlohmann::json::parse(server.read_line());
    return answer["result"]["content"][0]["text"].get<std::string>();
}

struct Case {
    std::string label;
    std::string tool;
    nlohmann::json arguments;
    std::function<void()> floor;
};

}  // namespace

int main(int argc, char** argv) {
    auto vault_db = cartulo::bench::open_bench_vault(argc, argv, "document_tools_bench");
    const std::string& path = vault_db.path;
    const int rounds = vault_db.rounds;
    CartuloServer& server = *vault_db.server;
    sqlite3* raw = vault_db.raw;
    // With the program named, every tool call is a round trip through a running cartulo-mcp.
    std::unique_ptr<Peer> remote;
    if (argc > 3) {
        remote = std::make_unique<Peer>(std::vector<std::string>{argv[3], "--db", path, "--vault", "default"});
        remote->initialize();
    }
    int next_id = 1;

    const std::string vault = "default";
    const std::string tag = text_of(raw, "SELECT tag_id FROM document_tags GROUP BY tag_id ORDER BY COUNT(*) DESC LIMIT 1");
    const std::string doc = text_of(raw,
                                    "SELECT doc_id FROM documents WHERE content_type = 'application/pdf' "
                                    "AND doc_id IN (SELECT doc_id FROM document_tags) "
                                    "AND doc_id IN (SELECT doc_id FROM document_contacts) ORDER BY doc_id LIMIT 1");
    const std::string search = "invoice";

    std::vector<Case> cases{
        {"list_documents, no filter", "list_documents", nlohmann::json::object(),
         [&] { list_floor(raw, "", "", {vault}); }},
        {"list_documents, tag filter", "list_documents", {{"tag_id", tag}},
         [&] {
             list_floor(raw, "JOIN document_tags dt ON d.doc_id = dt.doc_id AND dt.tag_id = ?2", "", {vault, tag});
         }},
        {"list_documents, text search", "list_documents", {{"search", search}},
         [&] {
             list_floor(raw, "",
                        " AND (d.filename LIKE ?2 ESCAPE '\\' OR d.title LIKE ?2 ESCAPE '\\' OR d.summary LIKE ?2 "
                        "ESCAPE '\\' OR cn.name LIKE ?2 ESCAPE '\\')",
                        {vault, "%" + search + "%"});
         }},
        {"get_document", "get_document", {{"doc_id", doc}}, [&] { get_document_floor(raw, doc); }},
        {"list_tags", "list_tags", nlohmann::json::object(),
         [&] {
             run_sql(raw,
                     "SELECT t.tag_id, t.name, t.color, t.created_at, COUNT(dt.doc_id) as doc_count\nFROM tags t\n"
                     "LEFT JOIN document_tags dt ON t.tag_id = dt.tag_id\nGROUP BY t.tag_id\nORDER BY t.name",
                     {});
         }},
        {"list_contacts", "list_contacts", nlohmann::json::object(),
         [&] {
             run_sql(raw,
                     "SELECT contact_id, name, email, phone, company, notes, created_at, brand_asset_id,\n"
                     "logo_path, logo_status, logo_domain\nFROM contacts\nORDER BY name",
                     {});
         }},
        {"list_categories", "list_categories", nlohmann::json::object(),
         [&] {
             run_sql(raw,
                     "SELECT c.category_id, c.name, c.icon, c.color, c.sort_order, COUNT(d.doc_id) as doc_count\n"
                     "FROM categories c\n"
                     "LEFT JOIN documents d ON c.category_id = d.category_id AND d.deleted_at IS NULL\n"
                     "GROUP BY c.category_id\nORDER BY c.sort_order, c.name",
                     {});
         }},
    };

    // The listing tool writes one line per call to standard error; keep it off the terminal.
    std::fflush(stderr);
    int saved_err = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);

    struct Figures { std::vector<double> tool, floor; size_t answer_bytes = 0; };
    std::vector<Figures> figures(cases.size());
    for (int r = -2; r < rounds; ++r) {  // two warm-up rounds
        for (size_t i = 0; i < cases.size(); ++i) {
            auto& c = cases[i];
            std::string answer;
            // Alternate which side goes first so neither always finds the cache warmer.
            auto run_tool = [&] {
                return micros_of([&] {
                    if (remote) {
                        answer = call_tool(*remote, next_id++, c.tool, c.arguments);
                        return;
                    }
                    auto out = server.router.at(c.tool).call(server, c.arguments);
                    answer = out ? *out : out.error();
                });
            };
            auto run_floor = [&] { return micros_of(c.floor); };
            double t_tool, t_floor;
            if (r % 2) t_tool = run_tool(), t_floor = run_floor();
            else t_floor = run_floor(), t_tool = run_tool();
            if (r < 0) continue;
            figures[i].tool.push_back(t_tool);
            figures[i].floor.push_back(t_floor);
            figures[i].answer_bytes = answer.size();
        }
    }
    std::fflush(stderr);
    dup2(saved_err, 2);

    int documents = std::stoi(text_of(raw, "SELECT COUNT(*) FROM documents"));
    std::printf("vault: %s (%d documents), %d rounds, %s\n", path.c_str(), documents, rounds,
                remote ? "tool calls as round trips through cartulo-mcp" : "tool handlers called in-process");
    std::printf("%-30s %14s %14s %8s %12s\n", "case", "tool median", "sqlite median", "ratio", "answer");
    for (size_t i = 0; i < cases.size(); ++i) {
        double tool = median(figures[i].tool), floor = median(figures[i].floor);
        std::printf("%-30s %11.1f us %11.1f us %7.2fx %8zu B\n", cases[i].label.c_str(), tool, floor, tool / floor,
                    figures[i].answer_bytes);
    }
    sqlite3_close(raw);
    if (remote) remote->finish();
    return 0;
}
