#include "process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace cartulo::testing {

namespace {

std::vector<char*> c_strings(const std::vector<std::string>& v) {
    std::vector<char*> out;
    for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) std::abort();
    // A child that stops reading must show up as a failed write, not end the test.
    signal(SIGPIPE, SIG_IGN);
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
        dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        signal(SIGPIPE, SIG_DFL);  // as a host starts it: a broken pipe ends it unless it says otherwise
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]);
    in_ = in[1], out_ = out[0], err_ = err[0];
}

ChildProcess::~ChildProcess() {
    for (int* fd : {&in_, &out_, &err_}) close_fd(*fd);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void ChildProcess::pump(std::string_view* pending, int timeout_ms) {
    int to_child = pending && !pending->empty() ? in_ : -1;  // poll skips -1
    pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, timeout_ms) < 0 && errno != EINTR) std::abort();
    char buf[65536];
    auto drain = [&](const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) close_fd(fd);
        else into.append(buf, static_cast<size_t>(n));
    };
    drain(fds[0], out_, result_.out);
    drain(fds[1], err_, result_.err);
    if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
        ssize_t n = write(in_, pending->data(), pending->size());
        if (n > 0) pending->remove_prefix(static_cast<size_t>(n));
        else if (errno != EINTR && errno != EAGAIN) close_fd(in_);
    }
}

bool ChildProcess::send(std::string_view text) {
    while (in_ >= 0 && !text.empty()) pump(&text);
    return text.empty();
}

std::optional<std::string> ChildProcess::read_line() {
    size_t end;
    while ((end = result_.out.find('\n', line_start_)) == std::string::npos) {
        if (out_ < 0) return std::nullopt;
        pump(nullptr);
    }
    std::string line = result_.out.substr(line_start_, end - line_start_);
    line_start_ = end + 1;
    return line;
}

void ChildProcess::stop_reading() { close_fd(out_); }

bool ChildProcess::wait_for_error(std::string_view text, std::chrono::milliseconds at_most) {
    const auto deadline = std::chrono::steady_clock::now() + at_most;
    while (result_.err.find(text) == std::string::npos) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (out_ < 0 && err_ < 0)) return false;
        pump(nullptr, static_cast<int>(left.count()));
    }
    return true;
}

void ChildProcess::send_signal(int number) {
    if (pid_ > 0) kill(pid_, number);
}

ProcessResult ChildProcess::finish(const KeepInputOpen& keep_input_open,
                                   std::optional<std::chrono::milliseconds> keep_at_most) {
    using clock = std::chrono::steady_clock;
    const auto deadline = keep_at_most ? clock::now() + *keep_at_most : clock::time_point::max();
    // Once both outputs have ended there is nothing left to wait for.
    while (in_ >= 0 && (out_ >= 0 || err_ >= 0) && keep_input_open && keep_input_open(result_.out)) {
        auto now = clock::now();
        if (now >= deadline) break;
        pump(nullptr, keep_at_most ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()) : -1);
    }
    close_fd(in_);
    while (out_ >= 0 || err_ >= 0) pump(nullptr);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    return std::move(result_);
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& input, const KeepInputOpen& keep_input_open) {
    ChildProcess child(argv, env);
    child.send(input);
    return child.finish(keep_input_open);
}

}  // namespace cartulo::testing
