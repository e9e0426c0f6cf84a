// cartulo-mcp serving HTTP on a loopback port, and a client that speaks to it: the real
// program started with --http, told apart from the stdio peer by how it is reached.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"

namespace cartulo::testing {

// The token every HttpServer gets unless the test gives its own environment.
constexpr const char* http_test_token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class HttpServer {
public:
    // Starts `binary --db db --http 127.0.0.1:0 extra...` and waits for it to listen; `env`
    // replaces the default one, which carries http_test_token.
    HttpServer(const std::string& binary, const std::string& db, const std::vector<std::string>& extra = {},
               std::vector<std::string> env = {});
    int port() const { return port_; }
    // A client of this server that sends the test token, or no Authorization when `token` is empty.
    std::unique_ptr<httplib::Client> client(const std::string& token = http_test_token) const;
    ChildProcess& process() { return process_; }
    // Sends `signal` and waits for the program to end.
    ProcessResult stop(int signal);

private:
    ChildProcess process_;
    int port_ = 0;
};

// The handshake era's opening request, and the stateless revision's fields for a request's "_meta".
nlohmann::json initialize_message(int id = 1);
nlohmann::json stateless_meta();

}  // namespace cartulo::testing
