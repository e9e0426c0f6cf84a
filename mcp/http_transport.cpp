#include "http_transport.h"

#include <pthread.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <semaphore>
#include <thread>

#include <httplib.h>

#include "dispatch.h"
#include "http_connection.h"
#include "http_sessions.h"
#include "json_depth.h"
#include "messages.h"

namespace cartulo::mcp {

using nlohmann::json;

namespace {

// What the HTTP library leaves open by default, bounded. A message of this protocol is a few
// kilobytes; 4 MiB leaves room for any argument a tool takes.
constexpr size_t max_body_bytes = 4u << 20;
// Connections served at once, waiting ones included. Beyond it the listener stops accepting
// and further clients wait in the kernel's queue (or are refused when that is full); the
// cap also keeps every socket below select()'s limit of 1,024 descriptors.
constexpr std::ptrdiff_t max_connections = 256;
// A kept-alive connection holds its thread between requests, so the threads match the number
// of clients served side by side; each costs little memory while it waits.
constexpr size_t worker_threads = 64;
// Each header line is bounded by the library (8 KiB); together they are bounded here.
constexpr size_t max_head_bytes = 64u << 10;
// A client silent this long while sending a request, or not reading its answer, is dropped;
// so is a kept-alive connection idle this long.
constexpr time_t io_timeout_seconds = 5;
// However it trickles in, a request is read whole within this time or dropped: time enough
// for a body of the greatest size on a slow link.
constexpr std::chrono::seconds request_deadline{20};
constexpr size_t requests_per_connection = 1000;

// The library compresses a body typed exactly "application/json" when the client accepts it,
// with brotli at its slowest setting: far costlier than sending a few tens of kilobytes over
// a local link. The charset-qualified type is left as it is.
constexpr const char* json_type = "application/json; charset=utf-8";

// Runs each accepted connection on a fixed set of threads and lets at most max_connections
// be accepted at once: the listener blocks in enqueue while all are taken.
class ConnectionQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> connection) override {
        slots_.acquire();
        asio::post(pool_, [this, connection = std::move(connection)] {
            connection();
            slots_.release();
        });
    }
    void shutdown() override { pool_.join(); }

private:
    std::counting_semaphore<max_connections> slots_{max_connections};
    asio::thread_pool pool_{worker_threads};  // last: joined before the semaphore goes
};

std::optional<std::string> header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) return std::nullopt;
    return request.get_header_value(name);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Whether an Accept header lets us answer with JSON.
bool accepts_json(std::string_view accept) {
    while (!accept.empty()) {
        auto comma = accept.find(',');
        std::string_view type = accept.substr(0, comma);
        while (type.starts_with(' ')) type.remove_prefix(1);
        if (starts_with_ignoring_case(type, "application/json") || starts_with_ignoring_case(type, "*/*") ||
            starts_with_ignoring_case(type, "application/*"))
            return true;
        accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    }
    return false;
}

void reply(httplib::Response& response, int status, std::string body) {
    response.status = status;
    response.set_content(std::move(body), json_type);
}

void refuse(httplib::Response& response, int status, int code, std::string_view message, const json& id = nullptr) {
    reply(response, status, error_response(id, code, message));
}

void reply(httplib::Response& response, Answer answer) { reply(response, answer.http_status, std::move(answer.line)); }


// A stateless request mirrors its method in Mcp-Method, the tool's name or the resource's URI
// in Mcp-Name, and its protocol version in MCP-Protocol-Version when it sends that, so that
// proxies can route it without reading the body. What does not match, in words.
std::optional<std::string> header_mismatch_of(const httplib::Request& request, const std::string& method,
                                              const json& params) {
    auto mirrors = [&](const char* name, std::string_view body_value) -> std::optional<std::string> {
        auto value = header(request, name);
        if (!value) return std::string("Header mismatch: the ") + name + " header is missing";
        if (*value != body_value) return std::string("Header mismatch: the ") + name + " header does not match the body";
        return std::nullopt;
    };
    if (auto mismatch = mirrors("Mcp-Method", method)) return mismatch;
    const char* target = method == "tools/call" ? "name" : method == "resources/read" ? "uri" : nullptr;
    if (target && params.is_object())
        if (auto it = params.find(target); it != params.end() && it->is_string())
            if (auto mismatch = mirrors("Mcp-Name", it->get_ref<const std::string&>())) return mismatch;
    if (request.has_header("MCP-Protocol-Version")) {
        const json& meta = params.is_object() ? params.value("_meta", json::object()) : json::object();
        auto version = meta.is_object() ? meta.find("io.modelcontextprotocol/protocolVersion") : meta.end();
        if (version != meta.end() && version->is_string())
            return mirrors("MCP-Protocol-Version", version->get_ref<const std::string&>());
    }
    return std::nullopt;
}

class Endpoint {
public:
    Endpoint(CartuloServer& server, AccessRules access) : dispatcher_(server), access_(std::move(access)) {}

    // Whether the request may be served; the refusal is answered when not.
    bool admit(const httplib::Request& request, httplib::Response& response) const {
        auto refusal = check_access(access_, header(request, "Host"), header(request, "Origin"),
                                    header(request, "Authorization"));
        if (!refusal) return true;
        if (refusal->status == 401) response.set_header("WWW-Authenticate", "Bearer");
        refuse(response, refusal->status, request_refused, refusal->message);
        return false;
    }

    void post(const httplib::Request& request, httplib::Response& response) {
        if (!starts_with_ignoring_case(request.get_header_value("Content-Type"), "application/json"))
            return refuse(response, 415, invalid_request, "Unsupported Media Type: the body must be application/json");
        if (auto accept = header(request, "Accept"); accept && !accepts_json(*accept))
            return refuse(response, 406, invalid_request, "Not Acceptable: the answer is application/json");
        json message = nests_deeper_than(request.body, max_json_depth)
                           ? json(json::value_t::discarded)
                           : json::parse(request.body, nullptr, false);
        if (message.is_discarded()) return refuse(response, 400, parse_error, "Parse error");
        auto session = header(request, "Mcp-Session-Id");
        if (message.is_array()) return batch(message, session, response);

        MessageKind kind = classify(message);
        if (kind == MessageKind::invalid)
            return refuse(response, 400, invalid_request, "Invalid Request", readable_id(message));
        if (kind != MessageKind::request) {
            // Nothing to answer: we send no requests, and notifications change nothing.
            if (session && !sessions_.use(*session)) return no_such_session(response);
            response.status = 202;
            return;
        }
        const json& id = message["id"];
        const std::string& method = message["method"].get_ref<const std::string&>();
        const json& params = params_of(message);
        if (era_of(method, params) == Era::stateless ||
            request.get_header_value("MCP-Protocol-Version") == stateless_protocol_version)
            return stateless(request, id, method, params, response);

        if (!session) {
            if (method != "initialize")
                return refuse(response, 400, request_refused, "Bad Request: the Mcp-Session-Id header is required", id);
            auto answer = dispatcher_.open(id, params);
            if (!answer) return refuse(response, 400, invalid_params, "invalid initialize request: " + answer.error(), id);
            response.set_header("Mcp-Session-Id", sessions_.open());
            return reply(response, 200, std::move(*answer));
        }
        if (!sessions_.use(*session)) return no_such_session(response, id);
        reply(response, dispatcher_.answer(id, method, params, Era::handshake));
    }

    void remove(const httplib::Request& request, httplib::Response& response) {
        auto session = header(request, "Mcp-Session-Id");
        if (!session) return not_allowed(response);
        if (!sessions_.end(*session)) return no_such_session(response);
        response.status = 200;
    }

    static void not_allowed(httplib::Response& response) {
        response.set_header("Allow", "POST, DELETE");
        refuse(response, 405, request_refused, "Method Not Allowed: this server starts no event stream");
    }

private:
    static void no_such_session(httplib::Response& response, const json& id = nullptr) {
        refuse(response, 404, session_not_found, "Session not found", id);
    }

    void stateless(const httplib::Request& request, const json& id, const std::string& method, const json& params,
                   httplib::Response& response) const {
        if (auto mismatch = header_mismatch_of(request, method, params))
            return refuse(response, 400, header_mismatch, *mismatch, id);
        reply(response, dispatcher_.answer(id, method, params, Era::stateless));
    }

    // The handshake era's batch: each member as if it had come alone, the answers in one array.
    void batch(json& messages, const std::optional<std::string>& session, httplib::Response& response) {
        if (!session)
            return refuse(response, 400, invalid_request, "Invalid Request: a batch needs the Mcp-Session-Id header");
        if (!sessions_.use(*session)) return no_such_session(response);
        if (messages.empty()) return refuse(response, 400, invalid_request, "Invalid Request");
        std::string answers;
        for (json& message : messages) {
            switch (classify(message)) {
                case MessageKind::invalid:
                    answers += "," + error_response(readable_id(message), invalid_request, "Invalid Request");
                    break;
                case MessageKind::request: {
                    const std::string& method = message["method"].get_ref<const std::string&>();
                    const json& params = params_of(message);
                    answers += "," + dispatcher_.answer(message["id"], method, params, era_of(method, params)).line;
                    break;
                }
                case MessageKind::notification:
                case MessageKind::response:
                    break;
            }
        }
        if (answers.empty()) {
            response.status = 202;
            return;
        }
        answers[0] = '[';
        reply(response, 200, std::move(answers) + "]");
    }

    const Dispatcher dispatcher_;
    const AccessRules access_;
    HttpSessions sessions_;
};

std::string authority(const std::string& host, int port) {
    bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

int serve_http(CartuloServer& server, const ListenAddress& address, AccessRules access) {
    // Every thread started from here on blocks the stop signals; one thread waits for them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is a failed write, nothing more

    Endpoint endpoint(server, std::move(access));
    BoundedServer http({.head_bytes = max_head_bytes,
                        .total_bytes = max_head_bytes + max_body_bytes,
                        .deadline = request_deadline});
    http.new_task_queue = [] { return new ConnectionQueue; };
    http.set_payload_max_length(max_body_bytes);
    http.set_read_timeout(io_timeout_seconds);
    http.set_write_timeout(io_timeout_seconds);
    http.set_keep_alive_timeout(io_timeout_seconds);
    http.set_keep_alive_max_count(requests_per_connection);
    // Access is checked once the library has read the body (bounded as above): a refusal that
    // left it unread would leave it on a kept-alive connection, as the next request's head.
    using Serve = void (*)(Endpoint&, const httplib::Request&, httplib::Response&);
    auto admitted = [&endpoint](Serve serve) {
        return [&endpoint, serve](const httplib::Request& request, httplib::Response& response) {
            if (endpoint.admit(request, response)) serve(endpoint, request, response);
        };
    };
    http.Post("/mcp", admitted([](Endpoint& e, const httplib::Request& q, httplib::Response& r) { e.post(q, r); }));
    http.Delete("/mcp", admitted([](Endpoint& e, const httplib::Request& q, httplib::Response& r) { e.remove(q, r); }));
    const auto not_allowed = admitted([](Endpoint&, const httplib::Request&, httplib::Response& r) {
        Endpoint::not_allowed(r);
    });
    for (auto route : {&httplib::Server::Get, &httplib::Server::Put, &httplib::Server::Patch})
        (http.*route)("/mcp", not_allowed);
    http.Options("/mcp", not_allowed);

    int port = address.port;
    if (port == 0) port = http.bind_to_any_port(address.host);
    else if (!http.bind_to_port(address.host, port)) port = -1;
    if (port < 0) {
        std::fprintf(stderr, "Error: cannot listen on %s: %s\n", authority(address.host, address.port).c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!http.deepen_queue(1024)) std::fprintf(stderr, "HTTP: the connection queue stays short: %s\n", std::strerror(errno));
    std::fprintf(stderr, "Cartulo MCP server listening on http://%s/mcp\n", authority(address.host, port).c_str());

    std::atomic<bool> listening_ended = false;
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        // A signal that comes before the listener runs would be missed by a single stop.
        while (!listening_ended) {
            http.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    bool clean = http.listen_after_bind();  // returns once the requests in flight are answered
    listening_ended = true;
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread when no signal came
    stopper.join();
    if (!clean) std::fprintf(stderr, "Error: the HTTP listener failed\n");
    return clean ? 0 : 1;
}

}  // namespace cartulo::mcp
