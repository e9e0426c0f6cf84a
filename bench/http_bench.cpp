// cartulo-mcp over HTTP beside a peer server on the official MCP TypeScript SDK over HTTP
// (bench/mcp_peer_server.cjs), which answers the same calls by running, in better-sqlite3, the
// plain statements the tools were written from. Clients open a session each (the handshake
// era, as most hosts speak it today) and call one tool over and over on a kept-alive
// connection; for list_documents, get_document and a search for a common word, at 1, 8 and 64
// clients at once, it prints the requests per second (the median of the rounds) and the
// latency's p50 and p99 (over every call of the rounds) of both servers, their ratios and
// whether they meet the targets (at 8 and 64 clients: at least 5 times the peer's requests per
// second, at most 0.2 of its p99), and the resident memory of both with 64 clients.
//
//   http_bench <vault db> <cartulo-mcp> [seconds per round, default 2] [rounds, default 3]
//
// The rounds alternate which server goes first; both run all the time, on a free loopback port
// each, and the clients run in this process, on the same processors.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "plain_floors.h"
#include "reference_statements.h"

namespace {

using cartulo::bench::PlainStatement;
using Clock = std::chrono::steady_clock;

double quantile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size())))];
}

// A loopback port that was free a moment ago: the kernel's pick for a socket closed at once.
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("http_bench: no free port");
        std::exit(1);
    }
    close(fd);
    return ntohs(address.sin_port);
}

// The servers started, stopped however the program ends.
std::vector<pid_t> servers;

void stop_servers() {
    for (pid_t pid : servers) kill(pid, SIGTERM);
    for (pid_t pid : servers) waitpid(pid, nullptr, 0);
    servers.clear();
}

// Starts `argv` with standard output and error going to `log`; its process id.
pid_t start(const std::vector<std::string>& argv, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) dup2(fileno(out), 1), dup2(fileno(out), 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    servers.push_back(pid);
    return pid;
}


// Kibibytes of the process's `field` ("VmRSS", "VmHWM") in /proc.
long memory_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

struct Side {
    std::string name;
    int port = 0;
    std::string token;  // empty: no Authorization header
    pid_t pid = 0;
};

httplib::Headers headers_for(const Side& side, const std::string& session) {
    httplib::Headers h{{"Accept", "application/json, text/event-stream"}};
    if (!side.token.empty()) h.emplace("Authorization", "Bearer " + side.token);
    if (!session.empty()) h.emplace("Mcp-Session-Id", session), h.emplace("Mcp-Protocol-Version", "2025-03-26");
    return h;
}

bool wait_until_listening(const Side& side) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        httplib::Client client("127.0.0.1", side.port);
        client.set_connection_timeout(1);
        if (client.Get("/mcp")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// One client: a session of its own on a kept-alive connection.
class Session {
public:
    explicit Session(const Side& side) : side_(side), client_("127.0.0.1", side.port) {
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);  // else the body waits behind the headers for a delayed ACK
        client_.set_read_timeout(60);
        const std::string init = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)"
                                 R"("2025-03-26","capabilities":{},"clientInfo":{"name":"http_bench","version":"1"}}})";
        auto answer = client_.Post("/mcp", headers_for(side, ""), init, "application/json");
        if (!answer || answer->status != 200 || !answer->has_header("Mcp-Session-Id")) fail("initialize", answer);
        session_ = answer->get_header_value("Mcp-Session-Id");
        auto note = client_.Post("/mcp", headers_for(side, session_),
                                 R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "application/json");
        if (!note || note->status != 202) fail("notifications/initialized", note);
    }
    ~Session() { client_.Delete("/mcp", headers_for(side_, session_)); }

    // One call's round trip in microseconds; a failed call ends the program.
    double call(const std::string& request) {
        const auto t0 = Clock::now();
        auto answer = client_.Post("/mcp", headers_for(side_, session_), request, "application/json");
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        if (!answer || answer->status != 200 || answer->body.find("\"result\"") == std::string::npos ||
            answer->body.find("\"isError\":true") != std::string::npos)
            fail("tools/call", answer);
        return us;
    }

private:
    [[noreturn]] void fail(const char* what, const httplib::Result& answer) {
        std::fprintf(stderr, "http_bench: %s on %s failed: %s\n", what, side_.name.c_str(),
                     answer ? (std::to_string(answer->status) + " " + answer->body.substr(0, 300)).c_str()
                            : httplib::to_string(answer.error()).c_str());
        std::exit(1);
    }

    const Side& side_;
    httplib::Client client_;
    std::string session_;
};

struct Round {
    double per_second = 0;
    std::vector<double> latencies;
    long rss_kib = 0;  // the most resident memory seen while the clients ran
};

// `clients` clients calling `request` as fast as they are answered for `seconds`, after one
// call each to warm up. A call under way when the time is up still counts, and the time with it.
Round load(const Side& side, const std::string& request, int clients, double seconds) {
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < clients; ++i) sessions.push_back(std::make_unique<Session>(side));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, done{false};
    std::vector<std::vector<double>> samples(clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            sessions[i]->call(request);
            ++ready;
            while (!go) std::this_thread::yield();
            while (!done) samples[i].push_back(sessions[i]->call(request));
        });
    while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Round round;
    const auto t0 = Clock::now();
    go = true;
    while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        round.rss_kib = std::max(round.rss_kib, memory_kib(side.pid, "VmRSS"));
    }
    done = true;
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& s : samples) round.latencies.insert(round.latencies.end(), s.begin(), s.end());
    round.per_second = static_cast<double>(round.latencies.size()) / elapsed;
    return round;
}

struct Case {
    std::string tool;
    nlohmann::json arguments;
    std::vector<PlainStatement> statements;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_bench <vault db> <cartulo-mcp> [seconds per round] [rounds]\n");
        return 2;
    }
    const std::string vault = argv[1], program = argv[2];
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(vault.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        !cartulo::reference::register_fold(raw)) {
        std::fprintf(stderr, "http_bench: cannot open %s\n", vault.c_str());
        return 1;
    }
    // The document and the word of the tools benchmark.
    const std::string doc = cartulo::bench::text_of(
        raw,
        "SELECT doc_id FROM documents WHERE content_type = 'application/pdf' AND doc_id IN (SELECT doc_id FROM "
        "document_tags) AND doc_id IN (SELECT doc_id FROM document_contacts) ORDER BY doc_id LIMIT 1");
    const std::string word = "invoice";
    const long documents = std::stol(cartulo::bench::text_of(raw, "SELECT COUNT(*) FROM documents"));
    std::vector<Case> cases = {
        {"list_documents", nlohmann::json::object(), {}},
        {"get_document", {{"doc_id", doc}}, {}},
        {"search_documents", {{"query", word}}, {}},
    };
    cartulo::DocumentFilter filter;
    filter.vault_id = "default";
    for (auto& c : cases) {
        cartulo::bench::recording = &c.statements;
        if (c.tool == "list_documents") cartulo::bench::list_floor(raw, filter);
        else if (c.tool == "get_document") cartulo::bench::get_document_floor(raw, doc);
        else cartulo::bench::search_floor(raw, "default", word);
        cartulo::bench::recording = nullptr;
    }
    sqlite3_close(raw);

    char dir_template[] = "/tmp/http-bench-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    nlohmann::json calls = nlohmann::json::array();
    for (auto& c : cases) {
        nlohmann::json statements = nlohmann::json::array();
        for (auto& st : c.statements) statements.push_back({{"sql", st.sql}, {"params", st.params}});
        calls.push_back({{"tool", c.tool}, {"arguments", c.arguments}, {"statements", statements}});
    }
    std::ofstream(dir + "/calls.json") << calls.dump();
    std::random_device random;
    char token[65];
    for (int i = 0; i < 32; ++i) std::snprintf(token + 2 * i, 3, "%02x", random() & 0xff);
    {
        std::ofstream file(dir + "/token");
        file << token << "\n";
    }
    chmod((dir + "/token").c_str(), 0600);

    std::atexit(stop_servers);
    Side ours{"cartulo-mcp", free_port(), token};
    Side peer{"peer (TS SDK)", free_port(), ""};
    ours.pid = start({program, "--db", vault, "--http", "127.0.0.1:" + std::to_string(ours.port), "--token-file",
                      dir + "/token"},
                     dir + "/cartulo-mcp.log");
    setenv("CARTULO_NODE_DIR", CARTULO_NODE_DIR, 1);
    peer.pid = start({CARTULO_NODE_EXECUTABLE, CARTULO_PEER_SERVER_JS, "--http", std::to_string(peer.port), vault,
                      dir + "/calls.json"},
                     dir + "/peer.log");
    if (!wait_until_listening(ours) || !wait_until_listening(peer)) {
        std::fprintf(stderr, "http_bench: a server did not start; see %s\n", dir.c_str());
        return 1;
    }

    std::printf("vault: %s (%ld documents); %d rounds of %.1f s per cell, %u processors; requests per second "
                "are the median of the rounds, p50 and p99 over every call\n",
                vault.c_str(), documents, rounds, seconds, std::thread::hardware_concurrency());
    std::printf("%-18s %7s %12s %12s %7s %10s %10s %10s %10s %9s %s\n", "tool", "clients", "ours req/s",
                "peer req/s", "ratio", "ours p50", "ours p99", "peer p50", "peer p99", "p99 ratio", "target");
    long rss64_ours = 0, rss64_peer = 0;
    for (auto& c : cases) {
        const std::string request = nlohmann::json{{"jsonrpc", "2.0"},
                                                   {"id", 1},
                                                   {"method", "tools/call"},
                                                   {"params", {{"name", c.tool}, {"arguments", c.arguments}}}}
                                        .dump();
        for (int clients : {1, 8, 64}) {
            std::vector<double> rate[2], latencies[2];
            for (int r = 0; r < rounds; ++r)
                for (int k = 0; k < 2; ++k) {
                    const int which = (r + k) % 2;  // alternate which server goes first
                    Round round = load(which == 0 ? ours : peer, request, clients, seconds);
                    rate[which].push_back(round.per_second);
                    latencies[which].insert(latencies[which].end(), round.latencies.begin(), round.latencies.end());
                    long& rss64 = which == 0 ? rss64_ours : rss64_peer;
                    if (clients == 64) rss64 = std::max(rss64, round.rss_kib);
                }
            const double ours_rate = quantile(rate[0], 0.5), peer_rate = quantile(rate[1], 0.5);
            const double ours_p99 = quantile(latencies[0], 0.99), peer_p99 = quantile(latencies[1], 0.99);
            const char* target = clients == 1 ? "-"
                                 : (ours_rate >= 5 * peer_rate && ours_p99 <= 0.2 * peer_p99) ? "met"
                                                                                                : "MISSED";
            std::printf("%-18s %7d %12.0f %12.0f %6.1fx %7.2f ms %7.2f ms %7.2f ms %7.2f ms %8.3fx %s\n",
                        c.tool.c_str(), clients, ours_rate, peer_rate, ours_rate / peer_rate,
                        quantile(latencies[0], 0.5) / 1000, ours_p99 / 1000, quantile(latencies[1], 0.5) / 1000,
                        peer_p99 / 1000, ours_p99 / peer_p99, target);
            std::fflush(stdout);
        }
    }
    std::printf("resident memory with 64 clients (most seen): cartulo-mcp %.1f MB (%s; target at most 60 MB), "
                "peer %.1f MB; cartulo-mcp's peak over the whole run %.1f MB\n",
                rss64_ours / 1024.0, rss64_ours <= 60 * 1024 ? "met" : "MISSED", rss64_peer / 1024.0,
                memory_kib(ours.pid, "VmHWM") / 1024.0);
    stop_servers();
    std::filesystem::remove_all(dir);
    return 0;
}
