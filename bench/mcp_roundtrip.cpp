// Round trips over stdio: cartulo-mcp beside a peer server built on the official MCP
// TypeScript SDK that offers the same "tools/list" answer, driven by the same small blocking
// client, so that the figures are the servers' and not a client's.
//
//   mcp_roundtrip <cartulo-mcp> <node> <mcp_peer_server.cjs>
//
// Prints median and p99 latency of 2,000 sequential "ping" and "tools/list" requests and the
// throughput with 8 requests in flight, for both servers side by side.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sequential = 2000;
constexpr int warm_up = 200;
constexpr int in_flight = 8;
constexpr int throughput_requests = 4000;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "mcp_roundtrip: %s\n", message.c_str());
    std::exit(1);
}

// A server child process with pipes on its standard input and output.
class Peer {
public:
    explicit Peer(std::vector<std::string> argv) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) die("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) die("cannot start " + argv[0]);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }

    void send(const std::string& line) {
        std::string data = line + '\n';
        for (size_t done = 0; done < data.size();) {
            ssize_t n = write(in_, data.data() + done, data.size() - done);
            if (n <= 0) die("write failed");
            done += static_cast<size_t>(n);
        }
    }

    std::string read_line() {
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[65536];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) die("the server closed its output");
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Sends a request and returns its answer line; requests here are answered in order.
    std::string call(const std::string& method, int id) {
        send(request(method, id));
        return read_line();
    }

    static std::string request(const std::string& method, int id) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":{}})";
    }

    void initialize() {
        send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
             R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
        read_line();
        send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }

    int finish() {
        close(in_);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(out_);
        return status;
    }

private:
    pid_t pid_ = 0;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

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

    Peer ours({argv[1], "--db", db});
    ours.initialize();
    // The peer offers exactly our tools/list answer.
    std::string tools = (dir / "tools.json").string();
    std::ofstream(tools) << nlohmann::json::parse(ours.call("tools/list", 1))["result"].dump();

    const char* methods[] = {"ping", "tools/list"};
    Figures our_figures[2], peer_figures[2];
    for (int m = 0; m < 2; ++m) our_figures[m] = measure(ours, methods[m]);
    if (int status = ours.finish(); status != 0) die("cartulo-mcp ended with status " + std::to_string(status));

    Peer peer({argv[2], argv[3], tools});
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
