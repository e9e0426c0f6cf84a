#include "http_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

namespace cartulo::testing {

namespace {

std::vector<std::string> with_db(const std::string& binary, const std::string& db,
                                 const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {binary, "--db", db, "--http", "127.0.0.1:0"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

std::vector<std::string> default_env(std::vector<std::string> env) {
    if (!env.empty()) return env;
    return {std::string("CARTULO_MCP_TOKEN=") + http_test_token, "HOME=/nonexistent"};
}

}  // namespace

HttpServer::HttpServer(const std::string& binary, const std::string& db, const std::vector<std::string>& extra,
                       std::vector<std::string> env)
    : process_(with_db(binary, db, extra), default_env(std::move(env))) {
    if (!process_.wait_for_error("/mcp\n", std::chrono::seconds(30))) {
        ADD_FAILURE() << "the server did not start listening:\n" << process_.error_so_far();
        return;
    }
    std::smatch port;
    const std::string& err = process_.error_so_far();
    if (std::regex_search(err, port, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/mcp)")))
        port_ = std::stoi(port[1]);
}

std::unique_ptr<httplib::Client> HttpServer::client(const std::string& token) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(60);
    if (!token.empty()) client->set_bearer_token_auth(token.c_str());
    return client;
}

ProcessResult HttpServer::stop(int signal) {
    process_.send_signal(signal);
    return process_.finish();
}

nlohmann::json initialize_message(int id) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "initialize"},
            {"params",
             {{"protocolVersion", "2025-03-26"},
              {"capabilities", nlohmann::json::object()},
              {"clientInfo", {{"name", "http-test"}, {"version", "1"}}}}}};
}

nlohmann::json stateless_meta() {
    return {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
            {"io.modelcontextprotocol/clientCapabilities", nlohmann::json::object()}};
}

}  // namespace cartulo::testing
