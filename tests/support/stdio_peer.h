// A server child process with pipes on its standard input and output, for benchmarks that
// talk to cartulo-mcp (or a peer server) one line at a time. Any failure ends the program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace cartulo::testing {

class Peer {
public:
    // Starts argv[0] with the arguments that follow; its standard error goes to `log`, which
    // a failure names.
    explicit Peer(std::vector<std::string> argv, std::string log = "/dev/null");

    void send(const std::string& line);
    std::string read_line();

    // Sends a request without parameters and returns its answer line; requests here are
    // answered in order.
    std::string call(const std::string& method, int id);
    static std::string request(const std::string& method, int id);

    // The handshake: "initialize", its answer, then "notifications/initialized".
    void initialize();

    // The child's peak resident set size as the kernel reports it ("VmHWM"), while it runs.
    std::string peak_resident() const;

    pid_t pid() const { return pid_; }

    // Closes the server's input and returns its wait status.
    int finish();

private:
    std::string name_, log_;
    pid_t pid_ = 0;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace cartulo::testing
