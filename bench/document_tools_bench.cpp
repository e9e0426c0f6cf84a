// Cost of the document tools over the store's own SQL, on a vault written by gen_vault: each
// tool call beside the plain statements it was written from, run directly through SQLite; then
// each resources request beside the tool call it mirrors (a listing page, a document read).
// Prints medians, p99s, their ratios and whether each case meets its target, and with a server
// program each case's first call after start-up (on a server of its own, caches cold), each
// search's first call after another connection changed the database, a ping's round trip, the
// start-up time and the peak resident memory. The plain statements also run in the newer SQLite
// that better-sqlite3 bundles (bench/plain_statements.cjs), when Node and it are installed.
//
//   document_tools_bench <vault db> [rounds, default 15] [cartulo-mcp program] [case]
//
// Each case runs its rounds together, at least the rounds given and one second (up to 1000
// rounds), with both sides on the processor the program starts on.
//
// With a case, only the cases whose label contains it run; an empty program then keeps the
// calls in-process.
//
// With the program, a call is a round trip: one "tools/call" line written to a running server
// (after its handshake) until its answer line is read. Without it, the call is the tool's
// argument decoding and handler run in this process.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cartulo/db.h"
#include "cartulo/fold.h"
#include "cartulo/models.h"
#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/search.h"
#include "bench_vault.h"
#include "plain_floors.h"
#include "reference_statements.h"
#include "dispatch.h"
#include "stdio_peer.h"

namespace {

using cartulo::bench::get_document_floor;
using cartulo::bench::list_floor;
using cartulo::bench::micros_of;
using cartulo::bench::PlainStatement;
using cartulo::bench::recording;
using cartulo::bench::run_sql;
using cartulo::bench::search_floor;
using cartulo::bench::text_of;
using cartulo::testing::Peer;
using cartulo::mcp::CartuloServer;

// The value below which `share` of the samples lie: 0.5 is the median, 0.99 the p99.
double quantile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size())))];
}


// One "tools/call" request line.
std::string tool_request(int id, const std::string& tool, const nlohmann::json& arguments) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", id},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", arguments}}}}
        .dump();
}

// The answer text in a "tools/call" answer line.
std::string answer_text(const std::string& line) {
    return nlohmann::json::parse(line)["result"]["content"][0]["text"].get<std::string>();
}

struct Case {
    std::string label;
    std::string tool;
    nlohmann::json arguments;
    std::function<void()> floor;
};

// Each case's plain statements, as its floor runs them once, timed by `rounds` rounds in the
// SQLite of better-sqlite3: the medians and p99s, and that SQLite's version. Empty when Node
// or the package is missing.
struct OtherSqlite {
    std::string version;
    std::vector<double> median, p99;
};
OtherSqlite time_in_npm_sqlite(const std::vector<Case>& cases, const std::string& vault, int rounds) {
    const char* node_dir = std::getenv("CARTULO_NODE_DIR");
    const std::string dir = node_dir ? node_dir : CARTULO_NODE_DIR;
    if (access((dir + "/node_modules/better-sqlite3").c_str(), R_OK) != 0) return {};
    nlohmann::json input = nlohmann::json::array();
    for (const Case& c : cases) {
        std::vector<PlainStatement> statements;
        recording = &statements;
        c.floor();
        recording = nullptr;
        nlohmann::json list = nlohmann::json::array();
        for (auto& st : statements) list.push_back({{"sql", st.sql}, {"params", st.params}});
        input.push_back({{"label", c.label}, {"statements", std::move(list)}});
    }
    char path[] = "/tmp/plain-statements-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    const std::string text = input.dump();
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    OtherSqlite out;
    if (written) {
        setenv("CARTULO_NODE_DIR", dir.c_str(), 1);
        Peer node({CARTULO_NODE_EXECUTABLE, CARTULO_PLAIN_STATEMENTS_JS, path, std::to_string(rounds), vault},
                  "/tmp/plain-statements.log");
        auto answer = nlohmann::json::parse(node.read_line(), nullptr, false);
        node.finish();
        if (answer.is_object() && answer["cases"].size() == cases.size()) {
            out.version = answer["sqlite"].get<std::string>();
            for (auto& c : answer["cases"]) {
                out.median.push_back(c["median"].get<double>());
                out.p99.push_back(c["p99"].get<double>());
            }
        }
    }
    unlink(path);
    return out;
}

// The most a tool call may take beside the plain time: a tenth of it, 0.3 of it for the search;
// for plain statements under 3 ms, 0.3 ms more than they take, about what a round trip costs.
double allowed(const Case& c, double plain_us) {
    if (plain_us < 3000) return plain_us + 300;
    return (c.tool == "search_documents" ? 0.3 : 0.1) * plain_us;
}

}  // namespace

int main(int argc, char** argv) {
    auto vault_db = cartulo::bench::open_bench_vault(argc, argv, "document_tools_bench");
    const std::string& path = vault_db.path;
    const int rounds = vault_db.rounds;
    CartuloServer& server = *vault_db.server;
    sqlite3* raw = vault_db.raw;
    // Both sides, the server included (it inherits this), run on the processor this starts on. On
    // a shared virtual machine the processors' speeds differ by up to half and change over time,
    // and waking an idle one takes from 0.1 to 1 ms: across processors the ratio would measure
    // the host, not the server.
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    // With the program named, every tool call is a round trip through a running cartulo-mcp.
    std::unique_ptr<Peer> remote;
    double startup_us = 0;
    if (argc > 3 && *argv[3] != 0)
        startup_us = micros_of([&] {
            remote = std::make_unique<Peer>(std::vector<std::string>{argv[3], "--db", path, "--vault", "default"});
            remote->initialize();
        });
    int next_id = 1;
    cartulo::bench::hide_helper_indexes(raw);
    if (!cartulo::reference::register_fold(raw)) return 1;

    const std::string vault = "default";
    const std::string tag = text_of(raw, "SELECT tag_id FROM document_tags GROUP BY tag_id ORDER BY COUNT(*) DESC LIMIT 1");
    const std::string doc = text_of(raw,
                                    "SELECT doc_id FROM documents WHERE content_type = 'application/pdf' "
                                    "AND doc_id IN (SELECT doc_id FROM document_tags) "
                                    "AND doc_id IN (SELECT doc_id FROM document_contacts) ORDER BY doc_id LIMIT 1");
    const std::string search = "invoice";

    const std::string contact = text_of(
        raw, "SELECT contact_id FROM document_contacts GROUP BY contact_id ORDER BY COUNT(*) DESC LIMIT 1");
    auto filter = [&](auto set) {
        cartulo::DocumentFilter f;
        f.vault_id = vault;
        set(f);
        return f;
    };
    using F = cartulo::DocumentFilter&;
    std::vector<Case> cases;
    auto add_list = [&](std::string label, nlohmann::json arguments, cartulo::DocumentFilter f) {
        cases.push_back({"list_documents, " + std::move(label), "list_documents", std::move(arguments),
                         [&raw, f] { list_floor(raw, f); }});
    };
    add_list("no filter", nlohmann::json::object(), filter([](F) {}));
    add_list("tag filter", {{"tag_id", tag}}, filter([&](F f) { f.tag_id = tag; }));
    add_list("contact filter", {{"contact_id", contact}}, filter([&](F f) { f.contact_id = contact; }));
    add_list("text search", {{"search", search}}, filter([&](F f) { f.search = search; }));
    for (const char* column : {"filename", "size", "content_type", "created_at", "modified_at"})
        add_list(std::string("by ") + column, {{"sort_by", column}}, filter([&](F f) { f.sort_by = column; }));
    add_list("by filename asc", {{"sort_by", "filename"}, {"sort_dir", "asc"}},
             filter([](F f) { f.sort_by = "filename", f.sort_dir = "asc"; }));
    // Pages of the listing: the plain statement with OFFSET added.
    for (int64_t offset : {0, 1'000, 50'000})
        add_list("offset " + std::to_string(offset), {{"offset", offset}}, filter([&](F f) { f.offset = offset; }));
    cases.push_back({"get_document", "get_document", {{"doc_id", doc}}, [&] { get_document_floor(raw, doc); }});
    cases.push_back({"get_document_tags", "get_document_tags", {{"doc_id", doc}},
                     [&] { run_sql(raw, std::string(cartulo::reference::document_tags), {doc}); }});
    // "northwind" is on a third of the pages of a skewed vault and in no title; an even vault
    // does not hold it.
    for (auto [label, query] : {std::pair{"common word", "invoice"}, std::pair{"rare phrase", "charges credit hotel"},
                                std::pair{"file-name fragment", "_4711."}, std::pair{"page-only word", "northwind"}})
        cases.push_back({std::string("search_documents, ") + label, "search_documents", {{"query", query}},
                         [&raw, &vault, query] { search_floor(raw, vault, query); }});
    // A word of one document's title and one of its summary, in capitals: found only by the
    // fields leg, after every leg before it has run.
    const std::string across = text_of(raw,
                                       "SELECT upper(substr(title, 1, instr(title || ' ', ' ') - 1) || ' ' || "
                                       "substr(summary, 1, instr(summary || ' ', ' ') - 1)) FROM documents "
                                       "WHERE length(title) > 0 AND length(summary) > 0 ORDER BY rowid LIMIT 1");
    cases.push_back({"search_documents, words across fields", "search_documents", {{"query", across}},
                     [&raw, &vault, across] { search_floor(raw, vault, across); }});
    cases.push_back({"search_documents, two words never adjacent", "search_documents",
                     {{"query", "warranty hotel"}}, [&raw, &vault] { search_floor(raw, vault, "warranty hotel"); }});
    // Requests as an assistant words them, which only the best-match leg answers in full.
    for (auto [label, query] : {std::pair{"question", "how do I copy the software"},
                                std::pair{"typos", "sofware licence"}, std::pair{"one word unknown", "software warranty zeppelin"},
                                std::pair{"word forms", "invoices payments"}, std::pair{"another language", "factuur betaling"}})
        cases.push_back({std::string("search_documents, ") + label, "search_documents", {{"query", query}},
                         [&raw, &vault, query] { search_floor(raw, vault, query); }});
    for (size_t offset : {0, 200})
        cases.push_back({"search_documents, common word, offset " + std::to_string(offset), "search_documents",
                         {{"query", "invoice"}, {"offset", offset}},
                         [&raw, &vault, offset] { search_floor(raw, vault, "invoice", offset + 20); }});
    for (auto [tool, sql] : {std::pair{"list_tags", cartulo::reference::list_tags},
                             std::pair{"list_contacts", cartulo::reference::list_contacts},
                             std::pair{"list_categories", cartulo::reference::list_categories}})
        cases.push_back({tool, tool, nlohmann::json::object(), [&raw, sql] { run_sql(raw, std::string(sql), {}); }});

    if (argc > 4)
        std::erase_if(cases, [only = std::string(argv[4])](const Case& c) { return c.label.find(only) == std::string::npos; });

    // The listing tool writes one line per call to standard error; keep it off the terminal.
    std::fflush(stderr);
    int saved_err = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);

    struct Figures { std::vector<double> tool, floor; double first = 0; size_t answer_bytes = 0; };
    std::vector<Figures> figures(cases.size());
    // Each case's first call on a server just started: what the caches the server keeps cost
    // before they are filled.
    for (size_t i = 0; remote && i < cases.size(); ++i) {
        Peer fresh({argv[3], "--db", path, "--vault", "default"});
        fresh.initialize();
        const std::string request = tool_request(1, cases[i].tool, cases[i].arguments);
        figures[i].first = micros_of([&] {
            fresh.send(request);
            fresh.read_line();
        });
        fresh.finish();
    }
    // A case's rounds run one after another, so both sides find the caches as that case leaves
    // them, not as the previous case's second-long plain statements did.
    for (size_t i = 0; i < cases.size(); ++i) {
        auto& c = cases[i];
        // A second at least: a cheap case's p99 is then a percentile of hundreds of calls, not
        // the slowest of a few.
        const auto start = std::chrono::steady_clock::now();
        auto more = [&](int r) {
            return r < rounds || (r < 1000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
        };
        for (int r = -2; more(r); ++r) {  // two warm-up rounds
            std::string answer;
            // Alternate which side goes first so neither always finds the cache warmer.
            auto run_tool = [&] {
                if (!remote)
                    return micros_of([&] {
                        auto out = cartulo::mcp::run_tool(server, *server.find_tool(c.tool), c.arguments);
                        answer = out ? out->text : out.error();
                    });
                // The client's own work, writing the request and reading the answer's JSON,
                // stays outside the timed round trip.
                const std::string request = tool_request(next_id++, c.tool, c.arguments);
                std::string line;
                double us = micros_of([&] {
                    remote->send(request);
                    line = remote->read_line();
                });
                answer = answer_text(line);
                return us;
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
    // The resources requests beside the tool calls they mirror, whole answers both: through the
    // dispatcher in-process, or as round trips.
    struct Mirror {
        std::string label, method;
        nlohmann::json params;
        std::string tool;
        nlohmann::json arguments;
        std::vector<double> resource = {}, mirrored = {};
    };
    std::vector<Mirror> mirrors = {
        {"resources/list, first page", "resources/list", nlohmann::json::object(), "list_documents",
         nlohmann::json::object()},
        {"resources/list, offset 50000", "resources/list", {{"cursor", "50000"}}, "list_documents",
         {{"offset", 50'000}}},
        {"resources/read, a document", "resources/read", {{"uri", "cartulo://documents/" + doc}}, "get_document",
         {{"doc_id", doc}}},
    };
    if (argc > 4)
        std::erase_if(mirrors, [only = std::string(argv[4])](const Mirror& m) {
            return m.label.find(only) == std::string::npos && m.tool.find(only) == std::string::npos;
        });
    const cartulo::mcp::Dispatcher dispatcher(server);
    auto time_request = [&](const std::string& method, const nlohmann::json& params) {
        if (!remote) return micros_of([&] { dispatcher.answer(1, method, params, cartulo::mcp::Era::handshake); });
        const std::string request =
            nlohmann::json{{"jsonrpc", "2.0"}, {"id", next_id++}, {"method", method}, {"params", params}}.dump();
        return micros_of([&] {
            remote->send(request);
            remote->read_line();
        });
    };
    for (auto& m : mirrors) {
        const nlohmann::json call = {{"name", m.tool}, {"arguments", m.arguments}};
        const auto start = std::chrono::steady_clock::now();
        for (int r = -2; r < rounds || (r < 1000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
             ++r) {
            double t_resource, t_tool;
            if (r % 2) t_resource = time_request(m.method, m.params), t_tool = time_request("tools/call", call);
            else t_tool = time_request("tools/call", call), t_resource = time_request(m.method, m.params);
            if (r < 0) continue;
            m.resource.push_back(t_resource);
            m.mirrored.push_back(t_tool);
        }
    }
    // What a round trip costs by itself: "ping" answers at once.
    std::vector<double> pings;
    for (int k = 0; remote && k < 200; ++k) {
        const std::string request = Peer::request("ping", next_id++);
        pings.push_back(micros_of([&] {
            remote->send(request);
            remote->read_line();
        }));
    }
    // The rest changes the database: give the helper indexes back.
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    // Each search's first call after another connection committed a change, which empties the
    // server's page cache; the change writes a document's favourite flag back unchanged.
    std::vector<double> after_change(cases.size(), 0);
    for (size_t i = 0; remote && i < cases.size(); ++i) {
        if (cases[i].tool != "search_documents") continue;
        std::vector<double> samples;
        for (int r = 0; r < std::max(rounds, 3); ++r) {
            sqlite3_exec(raw, "UPDATE documents SET is_favorite = is_favorite WHERE rowid = (SELECT MIN(rowid) FROM documents)",
                         nullptr, nullptr, nullptr);
            const std::string request = tool_request(next_id++, cases[i].tool, cases[i].arguments);
            samples.push_back(micros_of([&] {
                remote->send(request);
                remote->read_line();
            }));
        }
        after_change[i] = quantile(samples, 0.5);
    }
    const OtherSqlite npm = time_in_npm_sqlite(cases, path, rounds);
    std::fflush(stderr);
    dup2(saved_err, 2);

    int documents = std::stoi(text_of(raw, "SELECT COUNT(*) FROM documents"));
    std::printf("vault: %s (%d documents), processor %d, %s; plain statements in SQLite %s%s%s\n", path.c_str(),
                documents, cpu,
                remote ? "tool calls as round trips through cartulo-mcp" : "tool handlers called in-process",
                sqlite3_libversion(), npm.version.empty() ? "" : " and, as \"npm\", in better-sqlite3's ",
                npm.version.c_str());
    std::printf("%-38s %12s %12s %12s %12s %8s %8s %12s %8s %12s %12s %9s %6s %s\n", "case", "tool median",
                "tool p99", "plain median", "plain p99", "median", "p99", "npm median", "npm", "after start",
                "after change", "answer", "rounds", "target");
    for (size_t i = 0; i < cases.size(); ++i) {
        double tool = quantile(figures[i].tool, 0.5), tool99 = quantile(figures[i].tool, 0.99);
        double plain = quantile(figures[i].floor, 0.5), plain99 = quantile(figures[i].floor, 0.99);
        bool met = tool <= allowed(cases[i], plain) && tool99 <= allowed(cases[i], plain99);
        char npm_median[32] = "-", npm_ratio[32] = "-", first[32] = "-", changed[32] = "-";
        if (!npm.version.empty()) {
            std::snprintf(npm_median, sizeof npm_median, "%.1f us", npm.median[i]);
            std::snprintf(npm_ratio, sizeof npm_ratio, "%.3fx", tool / npm.median[i]);
            met = met && tool <= allowed(cases[i], npm.median[i]) && tool99 <= allowed(cases[i], npm.p99[i]);
        }
        if (remote) std::snprintf(first, sizeof first, "%.1f us", figures[i].first);
        // The first search after a change may cost what the plain statements cost, not more.
        if (after_change[i] > 0) {
            std::snprintf(changed, sizeof changed, "%.1f us", after_change[i]);
            met = met && after_change[i] <= plain;
        }
        std::printf("%-38s %9.1f us %9.1f us %9.1f us %9.1f us %7.3fx %7.3fx %12s %8s %12s %12s %7zu B %6zu %s\n",
                    cases[i].label.c_str(), tool, tool99, plain, plain99, tool / plain, tool99 / plain99, npm_median,
                    npm_ratio, first, changed, figures[i].answer_bytes, figures[i].tool.size(), met ? "met" : "MISSED");
    }
    if (!mirrors.empty())
        std::printf("\n%-38s %15s %12s %15s %12s %8s %8s %6s %s\n", "resources request", "resource median",
                    "resource p99", "tool median", "tool p99", "median", "p99", "rounds", "target (1.2x the tool)");
    for (const auto& m : mirrors) {
        double resource = quantile(m.resource, 0.5), resource99 = quantile(m.resource, 0.99);
        double tool = quantile(m.mirrored, 0.5), tool99 = quantile(m.mirrored, 0.99);
        std::printf("%-38s %12.1f us %9.1f us %12.1f us %9.1f us %7.3fx %7.3fx %6zu %s beside %s\n", m.label.c_str(),
                    resource, resource99, tool, tool99, resource / tool, resource99 / tool99, m.resource.size(),
                    resource <= 1.2 * tool ? "met" : "MISSED", m.tool.c_str());
    }
    if (remote) {
        std::printf("ping round trip: median %.1f us, p99 %.1f us\n", quantile(pings, 0.5), quantile(pings, 0.99));
        std::printf("start-up to the initialize answer: %.1f ms; server peak resident memory: %s\n",
                    startup_us / 1000, remote->peak_resident().c_str());
    }
    sqlite3_close(raw);
    if (remote) remote->finish();
    return 0;
}
