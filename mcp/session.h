// One MCP session: JSON-RPC 2.0 messages, one per line, the initialize handshake, and
// requests running side by side on a pool of worker threads, each answered by the dispatcher.
// Requests of the stateless revision are told apart one by one and served beside the handshake.
#pragma once

#include <algorithm>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cartulo/mutex.h"
#include "dispatch.h"
#include "server.h"

namespace cartulo::mcp {

// Writes one whole message line, without its line feed; false when it could not be written.
using LineWriter = std::function<bool(std::string_view line)>;

class Session {
public:
    enum class State { awaiting_initialize, awaiting_initialized, serving, ended };

    Session(CartuloServer& server, LineWriter write, unsigned threads = default_threads());
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Handles one input line (its line feed already removed). Before the handshake has
    // completed, anything that breaks it ends the session with a failure.
    void handle_line(std::string_view line);
    // The input has ended: answers are no longer written; waits for requests still running.
    void end_of_input();

    State state() const { return state_; }
    // Why the handshake failed; empty when it did not.
    const std::string& failure() const { return failure_; }
    // Whether a request still running has been marked by "notifications/cancelled".
    bool cancelled(const nlohmann::json& id) const;

    static unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

private:
    void handle_message(nlohmann::json message, std::string_view line);
    void handle_before_serving(nlohmann::json& message, std::string_view line);
    void handle_while_serving(nlohmann::json& message);
    void handle_notification(const nlohmann::json& message);
    // Hands a request of the stateless revision to the pool; false for one of the handshake era.
    bool starts_stateless_request(nlohmann::json& message);
    void start_request(nlohmann::json id, std::string method, nlohmann::json params, Era era);
    bool send(const std::string& line);
    void fail(std::string reason);

    Mutex output_mutex_;
    LineWriter write_ CARTULO_GUARDED_BY(output_mutex_);  // one whole line at a time
    bool output_closed_ CARTULO_GUARDED_BY(output_mutex_) = false;
    State state_ = State::awaiting_initialize;
    std::string failure_;
    const Dispatcher dispatcher_;
    bool stateless_seen_ = false;  // a request of the stateless revision has arrived

    // Requests handed to the pool and not yet answered, by serialised id, with their mark.
    mutable Mutex running_mutex_;
    std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> running_ CARTULO_GUARDED_BY(running_mutex_);

    asio::thread_pool pool_;  // last: joined before the members its tasks use go away
};

// Serves one session on standard input and output until the input ends; the exit status.
int serve_stdio(CartuloServer& server);

}  // namespace cartulo::mcp
