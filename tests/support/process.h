// Runs a program as a child process with given arguments, environment and standard input,
// and collects what it wrote and how it ended: in one call (`run_process`), or step by step
// for a test that plays the client line by line (`ChildProcess`).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cartulo::testing {

struct ProcessResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    int signal = 0;        // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// Says, from what the child has written to standard output so far, whether its input must
// stay open a while longer (a server answers only while its input is open).
using KeepInputOpen = std::function<bool(const std::string& out)>;

// A child with pipes on its standard input, output and error. Whenever the helper waits on
// the child it also reads both outputs, so a child never blocks on a full pipe.
class ChildProcess {
public:
    // `env` entries are "NAME=value"; the child sees exactly those.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // a child still running is killed and reaped

    // Writes all of `text` to the child's input; false once the child has closed its input.
    bool send(std::string_view text);
    // The next line of standard output without its line feed; nothing once the output ends.
    std::optional<std::string> read_line();
    // Closes this end of the child's standard output: whatever it writes later meets a
    // broken pipe.
    void stop_reading();
    // Waits until the child's standard error holds `text`, at most `at_most`: whether it does.
    bool wait_for_error(std::string_view text, std::chrono::milliseconds at_most);
    // What the child has written to standard error so far.
    const std::string& error_so_far() const { return result_.err; }
    void send_signal(int number);
    // Closes the input once `keep_input_open` (when given) returns false, or `keep_at_most`
    // (when given) has passed, then reads both outputs to their end and waits for the child.
    ProcessResult finish(const KeepInputOpen& keep_input_open = {},
                         std::optional<std::chrono::milliseconds> keep_at_most = {});

private:
    // Waits (at most `timeout_ms`, -1 for no limit) until an output of the child changed or
    // some of `pending` could be written, and removes what was written from `pending`.
    void pump(std::string_view* pending, int timeout_ms = -1);
    void close_fd(int& fd);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    size_t line_start_ = 0;  // where the next read_line begins in result_.out
    ProcessResult result_;
};

// The whole run at once: standard input closes once `input` is written and, when
// `keep_input_open` is given, it has returned false for the output so far.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& input, const KeepInputOpen& keep_input_open = {});

}  // namespace cartulo::testing
