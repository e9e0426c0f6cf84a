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

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& input, const std::function<bool(const std::string& out)>& keep_input_open) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) std::abort();
    signal(SIGPIPE, SIG_IGN);
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]);

    ProcessResult result;
    size_t written = 0;
    int to_child = in[1];
    auto close_input_when_done = [&] {
        if (to_child >= 0 && written == input.size() && !(keep_input_open && keep_input_open(result.out)))
            close(to_child), to_child = -1;
    };
    close_input_when_done();
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        int pending = to_child >= 0 && written < input.size() ? to_child : -1;  // poll skips -1
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {pending, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        char buf[65536];
        auto drain = [&](pollfd& p, bool& open, std::string& into) {
            if (!open || !(p.revents & (POLLIN | POLLHUP))) return;
            ssize_t n = read(p.fd, buf, sizeof buf);
            if (n <= 0) open = false;
            else into.append(buf, static_cast<size_t>(n));
        };
        drain(fds[0], out_open, result.out);
        drain(fds[1], err_open, result.err);
        if (pending >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0) close(to_child), to_child = -1;
        }
        close_input_when_done();
    }
    if (to_child >= 0) close(to_child);
    close(out[0]), close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

}  // namespace cartulo::testing
