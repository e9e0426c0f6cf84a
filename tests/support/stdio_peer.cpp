#include "stdio_peer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "handshake.h"

extern char** environ;

namespace cartulo::testing {

namespace {

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "peer: %s\n", message.c_str());
    std::exit(1);
}

}  // namespace

Peer::Peer(std::vector<std::string> argv, std::string log) : name_(argv.at(0)), log_(std::move(log)) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

void Peer::send(const std::string& line) {
    std::string data = line + '\n';
    for (size_t done = 0; done < data.size();) {
        ssize_t n = write(in_, data.data() + done, data.size() - done);
        if (n <= 0) die("writing to " + name_ + " failed");
        done += static_cast<size_t>(n);
    }
}

std::string Peer::read_line() {
    // Only the bytes read since the last look can hold the end of the line.
    for (size_t looked = 0;;) {
        if (auto end = buffer_.find('\n', looked); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        looked = buffer_.size();
        char chunk[65536];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) die(name_ + " closed its output; its standard error is in " + log_);
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

std::string Peer::call(const std::string& method, int id) {
    send(request(method, id));
    return read_line();
}

std::string Peer::request(const std::string& method, int id) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":{}})";
}

void Peer::initialize() {
    send(initialize_request());
    read_line();
    send(initialized_notification);
}

int Peer::finish() {
    close(in_);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(out_);
    return status;
}

std::string Peer::peak_resident() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return line.substr(line.find_first_not_of(" \t", 6));
    return "unknown";
}

}  // namespace cartulo::testing
