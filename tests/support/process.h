// Runs a program as a child process with given arguments, environment and standard input,
// and collects what it wrote and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cartulo::testing {

struct ProcessResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// `env` entries are "NAME=value"; the child sees exactly those. Standard input closes once
// `input` is written and, when `keep_input_open` is given, it has returned false for what the
// child has written to standard output so far (a server answers only while its input is open).
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& input,
                          const std::function<bool(const std::string& out)>& keep_input_open = {});

}  // namespace cartulo::testing
