// Runs a program as a child process with given arguments, environment and standard input,
// and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace cartulo::testing {

struct ProcessResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// `env` entries are "NAME=value"; the child sees exactly those.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& input);

}  // namespace cartulo::testing
