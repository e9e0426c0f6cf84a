// Round trips over stdio: cartulo-mcp beside a peer server built on the official MCP
// TypeScript SDK that offers the same "tools/list" answer, driven by the same small blocking
// client, so that the figures are the servers' and not a client's.
//
//   mcp_roundtrip <cartulo-mcp> <node> <mcp_peer_server.cjs>
//
// Prints median and p99 latency of 2,000 sequential "ping" and "tools/list" requests and the
// throughput with 8 requests in flight, for both servers side by side.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stdio_peer.h"

namespace {

using cartulo::testing::Peer;
using Clock = std::chrono::steady_clock;

constexpr int sequential = 2000;
constexpr int warm_up = 200;
constexpr int in_flight = 8;
constexpr int throughput_requests = 4000;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "mcp_roundtrip: %s\n", message.c_str());
    std::exit(1);
}

struct Figures {
    double median_us, p99_us, per_second;
};

Figures measure(Peer& peer, const std::string& method) {
    int id = 1;
    for (int i = 0; i < warm_up; ++i) peer.call(method, id++);
    std::vector<double> times;
    for (int i = 0; i < sequential; ++i) {
        auto start = Clock::now();
        std::string answer = peer.call(method, id++);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer.find("\"result\"") == std::string::npos) die("unexpected answer: " + answer);
    }
    std::ranges::sort(times);

    auto start = Clock::now();
    int sent = 0;
    for (; sent < in_flight; ++sent) peer.send(Peer::request(method, id++));
    for (int received = 0; received < throughput_requests; ++received) {
        peer.read_line();
        if (sent < throughput_requests) {
            peer.send(Peer::request(method, id++));
            ++sent;
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {times[times.size() / 2], times[times.size() * 99 / 100], throughput_requests / seconds};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) die("usage: mcp_roundtrip <cartulo-mcp> <node> <mcp_peer_server.cjs>");
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("cartulo-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string db = (dir / "cartulo.db").string();
    std::ofstream(db).close();  // empty: the server migrates it at start-up

    Peer ours({argv[1], "--db", db}, (dir / "cartulo-mcp.stderr").string());
    ours.initialize();
    // The peer offers exactly our tools/list answer.
    std::string tools = (dir / "tools.json").string();
    std::ofstream(tools) << nlohmann::json::parse(ours.call("tools/list", 1))["result"].dump();

    const char* methods[] = {"ping", "tools/list"};
    Figures our_figures[2], peer_figures[2];
    for (int m = 0; m < 2; ++m) our_figures[m] = measure(ours, methods[m]);
    if (int status = ours.finish(); status != 0) die("cartulo-mcp ended with status " + std::to_string(status));

    Peer peer({argv[2], argv[3], tools}, (dir / "peer.stderr").string());
    peer.initialize();
    for (int m = 0; m < 2; ++m) peer_figures[m] = measure(peer, methods[m]);
    peer.finish();
    fs::remove_all(dir);

    std::printf("%d sequential requests (median, p99 in microseconds); %d requests with %d in flight\n", sequential,
                throughput_requests, in_flight);
    std::printf("%-24s %12s %12s %8s\n", "", "cartulo-mcp", "SDK peer", "ratio");
    for (int m = 0; m < 2; ++m) {
        const Figures &a = our_figures[m], &b = peer_figures[m];
        std::printf("%-24s %12.1f %12.1f %8.2f\n", (std::string(methods[m]) + " median").c_str(), a.median_us,
                    b.median_us, a.median_us / b.median_us);
        std::printf("%-24s %12.1f %12.1f %8.2f\n", (std::string(methods[m]) + " p99").c_str(), a.p99_us, b.p99_us,
                    a.p99_us / b.p99_us);
        std::printf("%-24s %12.0f %12.0f %8.2f\n", (std::string(methods[m]) + " requests/s").c_str(), a.per_second,
                    b.per_second, a.per_second / b.per_second);
    }
    std::printf("ratio = cartulo-mcp / peer (latency: lower is better; requests/s: higher is better)\n");
}
