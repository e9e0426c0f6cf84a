#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <asio/post.hpp>

#include "messages.h"
#include "json_depth.h"

namespace cartulo::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 9> standard_notifications = {
    "notifications/message", "notifications/progress", "notifications/cancelled", "notifications/initialized",
    "notifications/resources/updated", "notifications/roots/list_changed", "notifications/tools/list_changed",
    "notifications/prompts/list_changed", "notifications/resources/list_changed"};

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
    return std::ranges::find(names, name) != names.end();
}

}  // namespace

Session::Session(CartuloServer& server, LineWriter write, unsigned threads)
    : write_(std::move(write)),
      dispatcher_(server),
      pool_(threads) {}

void Session::handle_line(std::string_view line) {
    if (state_ == State::ended) return;
    json message = nests_deeper_than(line, max_json_depth) ? json(json::value_t::discarded)
                                                            : json::parse(line, nullptr, false);
    if (message.is_discarded()) {
        if (state_ != State::serving) return fail("the line is not JSON");
        send(error_response(nullptr, parse_error, "Parse error"));
        return;
    }
    if (!message.is_array()) return handle_message(std::move(message), line);
    // A batch: each member as if it had come on a line of its own.
    if (state_ != State::serving) return fail("a batch before the handshake completed");
    if (message.empty()) send(error_response(nullptr, invalid_request, "Invalid Request"));
    for (auto& member : message) handle_message(std::move(member), line);
}

void Session::handle_message(json message, std::string_view line) {
    if (state_ == State::serving) {
        handle_while_serving(message);
    } else if (state_ != State::ended) {
        handle_before_serving(message, line);
    }
}

void Session::handle_before_serving(json& message, std::string_view line) {
    MessageKind kind = classify(message);
    if (kind == MessageKind::invalid) return fail("the message is not JSON-RPC 2.0");
    if (kind == MessageKind::response) return fail("a response before the handshake completed");
    const std::string& method = message["method"].get_ref<const std::string&>();
    const char* awaited = state_ == State::awaiting_initialize ? "an initialize request" : "the initialized notification";

    if (kind == MessageKind::notification) {
        // A client of the stateless revision never initializes; it cancels its requests all the same.
        if (stateless_seen_ && method == "notifications/cancelled") return handle_notification(message);
        if (state_ == State::awaiting_initialized && method == "notifications/initialized") {
            state_ = State::serving;
            std::fputs("Cartulo MCP server running on STDIO\n", stderr);
            return;
        }
        // Notifications of the client's own making are skipped when written compactly.
        if (method.starts_with("notifications/") && !is_one_of(method, standard_notifications) &&
            line.find("\"method\":\"notifications/") != std::string_view::npos)
            return;
        return fail("expected " + std::string(awaited) + ", got the notification " + method);
    }

    if (starts_stateless_request(message)) return;
    const json& id = message["id"];
    if (state_ == State::awaiting_initialize && method == "initialize") {
        auto answer = dispatcher_.open(id, params_of(message));
        if (!answer) return fail("invalid initialize request: " + answer.error());
        if (!send(*answer)) return fail("the initialize answer could not be written");
        state_ = State::awaiting_initialized;
        return;
    }
    if (!dispatcher_.answers_before_handshake(method))
        return fail("expected " + std::string(awaited) + ", got the request " + method);
    send(dispatcher_.answer(id, method, params_of(message), Era::handshake).line);
}

void Session::handle_while_serving(json& message) {
    switch (classify(message)) {
        case MessageKind::invalid:
            send(error_response(readable_id(message), invalid_request, "Invalid Request"));
            return;
        case MessageKind::response:
            return;  // we send no requests, so there is nothing to match it with
        case MessageKind::notification:
            return handle_notification(message);
        case MessageKind::request: {
            if (starts_stateless_request(message)) return;
            // Moved, never copied: copying a JSON value recurses as deep as it nests.
            auto params = message.find("params");
            start_request(std::move(message["id"]), std::move(message["method"].get_ref<std::string&>()),
                          params == message.end() ? json() : std::move(*params), Era::handshake);
            return;
        }
    }
}

// Only cancellation has an effect: it marks the request, which still runs and is answered.
// Every other notification, known or not, is ignored.
void Session::handle_notification(const json& message) {
    if (message["method"] != "notifications/cancelled") return;
    const json& params = params_of(message);
    if (!params.is_object() || !params.contains("requestId")) return;
    MutexLock lock(running_mutex_);
    if (auto it = running_.find(dump(params["requestId"])); it != running_.end()) *it->second = true;
}

bool Session::cancelled(const json& id) const {
    MutexLock lock(running_mutex_);
    auto it = running_.find(dump(id));
    return it != running_.end() && *it->second;
}

// A request of the stateless revision is served by that revision, before, during or after a
// handshake.
bool Session::starts_stateless_request(json& message) {
    if (era_of(message["method"].get_ref<const std::string&>(), params_of(message)) != Era::stateless) return false;
    stateless_seen_ = true;
    start_request(std::move(message["id"]), std::move(message["method"].get_ref<std::string&>()),
                  std::move(message["params"]), Era::stateless);
    return true;
}

void Session::start_request(json id, std::string method, json params, Era era) {
    std::string key = dump(id);
    auto mark = std::make_shared<std::atomic<bool>>(false);
    {
        MutexLock lock(running_mutex_);
        running_[key] = mark;
    }
    asio::post(pool_, [this, id = std::move(id), method = std::move(method), params = std::move(params), era,
                       key = std::move(key), mark = std::move(mark)] {
        std::string line = dispatcher_.answer(id, method, params, era).line;
        // No longer running once its answer can be seen.
        {
            MutexLock lock(running_mutex_);
            if (auto it = running_.find(key); it != running_.end() && it->second == mark) running_.erase(it);
        }
        send(line);
    });
}

bool Session::send(const std::string& line) {
    MutexLock lock(output_mutex_);
    return !output_closed_ && write_(line);
}

void Session::fail(std::string reason) {
    failure_ = std::move(reason);
    state_ = State::ended;
}

void Session::end_of_input() {
    // A client of the stateless revision ends its connection without ever initializing.
    if ((state_ == State::awaiting_initialize && !stateless_seen_) || state_ == State::awaiting_initialized)
        fail("the input ended before the handshake completed");
    state_ = State::ended;
    {
        MutexLock lock(output_mutex_);
        output_closed_ = true;
    }
    pool_.join();
}

namespace {

bool write_stdout(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 1);
    out.append(line).push_back('\n');
    std::string_view rest = out;
    while (!rest.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        rest.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

int serve_stdio(CartuloServer& server) {
    Session session(server, write_stdout);
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while (session.state() != Session::State::ended && (length = ::getline(&buffer, &capacity, stdin)) > 0) {
        std::string_view line(buffer, static_cast<size_t>(length));
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        session.handle_line(line);
    }
    std::free(buffer);
    session.end_of_input();
    if (session.failure().empty()) return 0;
    std::fprintf(stderr, "Error: %s\n", session.failure().c_str());
    return 1;
}

}  // namespace cartulo::mcp
