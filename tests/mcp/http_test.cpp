// cartulo-mcp --http as a black box: each protocol era's statuses, headers and session life,
// and hostile clients, each refused with its status while the server goes on serving and
// nothing a refused request asked for is written.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_peer.h"
#include "process.h"
#include "vault_fixture.h"

namespace cartulo {
namespace {

using nlohmann::json;
using testing::HttpServer;
using testing::initialize_message;
using testing::stateless_meta;

struct Answer {
    int status = 0;  // 0: no answer at all
    httplib::Headers headers;
    std::string body;
    json message() const { return json::parse(body, nullptr, false); }
    std::string header(const char* name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

Answer answer_of(const httplib::Result& result) {
    if (!result) return {};
    return {result->status, result->headers, result->body};
}

Answer post(httplib::Client& client, const std::string& body, const httplib::Headers& headers = {},
            const char* type = "application/json") {
    return answer_of(client.Post("/mcp", headers, body, type));
}

json request(int id, const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json tool_call(int id, const std::string& name, json arguments = json::object()) {
    return request(id, "tools/call", {{"name", name}, {"arguments", std::move(arguments)}});
}

// A stateless request with its mirrored headers.
std::pair<std::string, httplib::Headers> stateless(int id, const std::string& method, json params = json::object()) {
    params["_meta"] = stateless_meta();
    httplib::Headers headers = {{"Mcp-Method", method}};
    if (params.contains("name")) headers.emplace("Mcp-Name", params["name"].get<std::string>());
    if (params.contains("uri")) headers.emplace("Mcp-Name", params["uri"].get<std::string>());
    return {request(id, method, std::move(params)).dump(), headers};
}

class HttpTest : public ::testing::Test {
protected:
    HttpTest() {
        vault.doc({.doc_id = "d1", .filename = "invoice.pdf", .title = "Invoice"});
        vault.page("d1", 1, "total due");
    }

    // Opens a session of the handshake era: its id.
    std::string open_session(httplib::Client& client) {
        Answer opened = post(client, initialize_message().dump());
        EXPECT_EQ(opened.status, 200) << opened.body;
        return opened.header("Mcp-Session-Id");
    }

    int tags_named(const std::string& name) {
        return std::stoi(vault.scalar("SELECT COUNT(*) FROM tags WHERE name = '" + name + "'"));
    }

    testing::VaultFixture vault;
};

TEST_F(HttpTest, HandshakeEraOpensUsesAndEndsSessions) {
    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
    auto client = server.client();

    Answer opened = post(*client, initialize_message().dump());
    ASSERT_EQ(opened.status, 200) << opened.body;
    EXPECT_TRUE(opened.header("Content-Type").starts_with("application/json"));
    EXPECT_EQ(opened.message()["result"]["protocolVersion"], "2025-03-26");
    const std::string session = opened.header("Mcp-Session-Id");
    EXPECT_GE(session.size(), 32u) << "at least 128 random bits, in hex";
    EXPECT_NE(open_session(*client), session);

    const httplib::Headers in_session = {{"Mcp-Session-Id", session}};
    const httplib::Headers unknown = {{"Mcp-Session-Id", std::string(32, '0')}};
    struct Case {
        const char* what;
        std::string body;
        httplib::Headers headers;
        int status;
        std::string contains;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"a request without the session", request(2, "ping").dump(), {}, 400, "Mcp-Session-Id"},
             {"an unknown session", request(2, "ping").dump(), unknown, 404, "Session not found"},
             {"ping", request(2, "ping").dump(), in_session, 200, R"("id":2,"result":{})"},
             {"a tool", tool_call(3, "list_documents").dump(), in_session, 200, "Invoice"},
             {"resources", request(4, "resources/list").dump(), in_session, 200, "cartulo://documents/d1"},
             {"a notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", in_session, 202, ""},
             {"a response", R"({"jsonrpc":"2.0","id":7,"result":{}})", in_session, 202, ""},
             {"a notification of an unknown session", R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
              unknown, 404, ""},
             {"a batch, answered as an array",
              "[" + request(5, "ping").dump() + "," + R"({"jsonrpc":"2.0","method":"notifications/progress"})" + "," +
                  request(6, "ping").dump() + "]",
              in_session, 200, R"([{"jsonrpc":"2.0","id":5,"result":{}},{"jsonrpc":"2.0","id":6,"result":{}}])"},
             {"a batch of notifications", R"([{"jsonrpc":"2.0","method":"notifications/progress"}])", in_session, 202,
              ""},
             {"a batch without a session", "[" + request(5, "ping").dump() + "]", {}, 400, "-32600"},
             {"a removed method of the handshake era", request(8, "prompts/get").dump(), in_session, 200, "-32601"},
         }) {
        Answer a = post(*client, c.body, c.headers);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_NE(a.body.find(c.contains), std::string::npos) << c.what << ": " << a.body;
        if (c.status == 202) {
            EXPECT_EQ(a.body, "") << c.what;
        }
    }

    EXPECT_EQ(answer_of(client->Get("/mcp", in_session)).status, 405) << "no event stream is started";
    EXPECT_EQ(answer_of(client->Delete("/mcp", in_session)).status, 200);
    EXPECT_EQ(post(*client, request(9, "ping").dump(), in_session).status, 404) << "an ended session";
    EXPECT_EQ(answer_of(client->Delete("/mcp", in_session)).status, 404);
}

TEST_F(HttpTest, SixtyFifthSessionEndsTheLongestIdle) {
    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
    auto client = server.client();
    std::vector<std::string> sessions;
    for (int i = 0; i < 64; ++i) sessions.push_back(open_session(*client));
    // The first is used again, so the second is now the longest idle.
    EXPECT_EQ(post(*client, request(1, "ping").dump(), {{"Mcp-Session-Id", sessions[0]}}).status, 200);
    open_session(*client);
    EXPECT_EQ(post(*client, request(1, "ping").dump(), {{"Mcp-Session-Id", sessions[1]}}).status, 404);
    EXPECT_EQ(post(*client, request(1, "ping").dump(), {{"Mcp-Session-Id", sessions[0]}}).status, 200);
    EXPECT_EQ(post(*client, request(1, "ping").dump(), {{"Mcp-Session-Id", sessions[63]}}).status, 200);
}

TEST_F(HttpTest, StatelessEraChecksItsHeadersAndRefusesRemovedMethods) {
    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
    auto client = server.client();
    auto with = [](std::pair<std::string, httplib::Headers> r, const char* name, std::optional<std::string> value) {
        r.second.erase(name);
        if (value) r.second.emplace(name, *value);
        return r;
    };
    struct Case {
        const char* what;
        std::pair<std::string, httplib::Headers> request;
        int status;
        std::string contains;
    };
    const auto call = stateless(1, "tools/call", {{"name", "list_documents"}});
    const auto read = stateless(2, "resources/read", {{"uri", "cartulo://documents/d1"}});
    for (const auto& c : std::initializer_list<Case>{
             {"discovery", stateless(1, "server/discover"), 200, R"("resultType":"complete")"},
             {"a tool", call, 200, "Invoice"},
             {"a resource", read, 200, "total due"},
             {"no Mcp-Method", with(call, "Mcp-Method", std::nullopt), 400, R"("code":-32020,"message":"Header mismatch: the Mcp-Method)"},
             {"another Mcp-Method", with(call, "Mcp-Method", "tools/list"), 400, "-32020"},
             {"no Mcp-Name", with(call, "Mcp-Name", std::nullopt), 400, "Mcp-Name header is missing"},
             {"another Mcp-Name", with(call, "Mcp-Name", "get_document"), 400, "Mcp-Name header does not match"},
             {"another resource", with(read, "Mcp-Name", "cartulo://documents/d2"), 400, "Mcp-Name"},
             {"another protocol version header", with(call, "MCP-Protocol-Version", "2025-06-18"), 400, "MCP-Protocol-Version"},
             {"initialize, which the revision removed", stateless(3, "initialize"), 404,
              R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"initialize"}})"},
             {"ping, which the revision removed", stateless(4, "ping"), 404, "-32601"},
             {"a session header changes nothing", with(call, "Mcp-Session-Id", "abc"), 200, "Invoice"},
         }) {
        Answer a = post(*client, c.request.first, c.request.second);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_NE(a.body.find(c.contains), std::string::npos) << c.what << ": " << a.body;
    }
    json other_version = request(5, "tools/list", {{"_meta", stateless_meta()}});
    other_version["params"]["_meta"]["io.modelcontextprotocol/protocolVersion"] = "2027-01-01";
    Answer refused = post(*client, other_version.dump(), {{"Mcp-Method", "tools/list"}});
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(refused.message()["error"]["code"], -32022);
    // Told apart by its version header alone, a request without "_meta" is a bad request.
    for (json params : {json::object(), json{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}}}}) {
        Answer bad = post(*client, request(6, "tools/list", params).dump(),
                          {{"Mcp-Method", "tools/list"}, {"MCP-Protocol-Version", "2026-07-28"}});
        EXPECT_EQ(bad.status, 400) << bad.body;
        EXPECT_EQ(bad.message()["error"]["code"], -32602) << bad.body;
    }
    EXPECT_EQ(answer_of(client->Get("/mcp")).status, 405);
    EXPECT_EQ(answer_of(client->Delete("/mcp")).status, 405);
}

// Every refused request asks for a tag to be made; none may be.
TEST_F(HttpTest, HostileRequestsAreRefusedAndServingGoesOn) {
    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1", "--allow-origin", "https://notes.example"});
    auto client = server.client();
    const std::string session = open_session(*client);
    const std::string write = tool_call(2, "create_tag", {{"name", "refused"}}).dump();
    const std::string token = testing::http_test_token;
    const std::string valid_session_write = write;
    struct Case {
        const char* what;
        httplib::Headers headers;  // beyond Mcp-Session-Id
        std::string token;         // "" for none
        std::string body;
        int status;
    };
    std::string other_length = token + "0";
    std::string wrong = token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    for (const auto& c : std::initializer_list<Case>{
             {"no token", {}, "", write, 401},
             {"a wrong token", {}, wrong, write, 401},
             {"a token of another length", {}, other_length, write, 401},
             {"a token's prefix", {}, token.substr(0, 10), write, 401},
             {"another host (DNS rebinding)", {{"Host", "attacker.example:80"}}, token, write, 403},
             {"a host that only begins like ours", {{"Host", "localhost.attacker.example"}}, token, write, 403},
             {"another origin", {{"Origin", "https://attacker.example"}}, token, write, 403},
             {"the null origin", {{"Origin", "null"}}, token, write, 403},
             {"a body over 4 MiB", {}, token, R"({"pad":")" + std::string(5 << 20, 'x') + R"("})", 413},
             {"malformed JSON", {}, token, R"({"jsonrpc":"2.0","id":2,"method":"tools/call",)", 400},
             {"not JSON-RPC", {}, token, R"({"id":2,"method":"tools/call"})", 400},
             {"nested too deep", {}, token, std::string(100'000, '[') + std::string(100'000, ']'), 400},
         }) {
        auto sender = server.client(c.token);
        httplib::Headers headers = c.headers;
        headers.emplace("Mcp-Session-Id", session);
        Answer a = post(*sender, c.body, headers);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        if (c.status == 401) {
            EXPECT_EQ(a.header("WWW-Authenticate"), "Bearer") << c.what;
        }
        EXPECT_EQ(post(*client, request(3, "ping").dump(), {{"Mcp-Session-Id", session}}).status, 200)
            << "after " << c.what;
    }
    // A refusal leaves a kept-alive connection fit for the next request.
    auto reused = server.client("");
    reused->set_keep_alive(true);
    const httplib::Headers with_token = {{"Mcp-Session-Id", session}, {"Authorization", "Bearer " + token}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(post(*reused, write, {{"Mcp-Session-Id", session}}).status, 401);
        EXPECT_EQ(post(*reused, request(6, "ping").dump(), with_token).status, 200);
        auto from_elsewhere = with_token;
        from_elsewhere.emplace("Origin", "https://attacker.example");
        EXPECT_EQ(post(*reused, write, from_elsewhere).status, 403);
        EXPECT_EQ(post(*reused, request(7, "ping").dump(), with_token).status, 200);
    }
    EXPECT_EQ(tags_named("refused"), 0);
    EXPECT_EQ(post(*client, request(3, "ping").dump(), {{"Mcp-Session-Id", session}}, "text/plain").status, 415);

    // Pages of this machine and the allowed origin pass, with a lower-case scheme name too.
    for (const char* origin : {"http://localhost:5173", "http://127.0.0.1", "http://[::1]:8080", "https://notes.example"}) {
        Answer a = post(*client, request(4, "ping").dump(), {{"Mcp-Session-Id", session}, {"Origin", origin}});
        EXPECT_EQ(a.status, 200) << origin << ": " << a.body;
    }
    auto lower_case = server.client("");
    Answer a = post(*lower_case, tool_call(5, "create_tag", {{"name", "kept"}}).dump(),
                    {{"Mcp-Session-Id", session}, {"Authorization", "bearer " + token}});
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(tags_named("kept"), 1);
}

int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A POST's head up to its framing headers, which `framing` adds, each ending in CRLF.
std::string request_head(const std::string& session, const std::string& framing) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(testing::http_test_token) +
           "\r\nContent-Type: application/json\r\nMcp-Session-Id: " + session + "\r\n" + framing + "\r\n";
}

std::string with_length(const std::string& body, const std::string& session, size_t announced) {
    return request_head(session, "Content-Length: " + std::to_string(announced) + "\r\n") + body;
}

std::string raw_request(const std::string& body, const std::string& session, bool close_after = true) {
    return request_head(session, std::string(close_after ? "Connection: close\r\n" : "") + "Content-Length: " +
                                     std::to_string(body.size()) + "\r\n") +
           body;
}

// `body` in chunks of `size` bytes.
std::string chunked(const std::string& body, const std::string& session, size_t size) {
    std::string out = request_head(session, "Transfer-Encoding: chunked\r\n");
    char length[32];
    for (size_t at = 0; at < body.size(); at += size) {
        const size_t n = std::min(size, body.size() - at);
        std::snprintf(length, sizeof length, "%zx\r\n", n);
        out.append(length).append(body, at, n).append("\r\n");
    }
    return out + "0\r\n\r\n";
}

// Whether the server closed `fd` within `at_most`, reading whatever it sent.
bool closed_within(int fd, std::chrono::milliseconds at_most, std::string* received = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + at_most;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return true;
        if (received) received->append(buffer, static_cast<size_t>(n));
    }
}

// One answer read off a raw connection: its status (0 when none came in time), whether it
// says "Connection: close", and its body.
struct RawAnswer {
    int status = 0;
    bool closes = false;
    std::string body;
};

RawAnswer read_answer(int fd, std::chrono::seconds at_most) {
    const auto deadline = std::chrono::steady_clock::now() + at_most;
    std::string got;
    auto more = [&] {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        return n > 0;
    };
    size_t head_end;
    while ((head_end = got.find("\r\n\r\n")) == std::string::npos)
        if (!more()) return {};
    const std::string head = got.substr(0, head_end + 2);
    auto header = [&](const std::string& name) {
        size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::string();
        at += name.size() + 4;
        return head.substr(at, head.find("\r\n", at) - at);
    };
    RawAnswer answer{std::stoi(head.substr(9, 3)), header("Connection") == "close", ""};
    const size_t length = std::stoul("0" + header("Content-Length"));
    while (got.size() < head_end + 4 + length && more()) {
    }
    answer.body = got.substr(head_end + 4);
    return answer;
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// However a request is framed, its answer says whether the connection stays open, and the
// client's next request on it is answered: served, or refused by an answer that closes it, never
// sent into a connection the server has closed. An over-long body is 413 in any framing.
TEST_F(HttpTest, EveryFramingIsAnsweredAndTheNextRequestOnTheConnectionToo) {
    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
    auto client = server.client();
    const std::string session = open_session(*client);
    const std::string ping = request(1, "ping").dump();
    const std::string over_long = R"({"pad":")" + std::string(5 << 20, 'x') + R"("})";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        bool closes;
        int next_status;  // of the next request on the connection, when it stays open
    };
    for (const auto& c : std::initializer_list<Case>{
             {"Content-Length", with_length(ping, session, ping.size()), 200, false, 200},
             {"chunked", chunked(ping, session, 7), 200, false, 200},
             {"Content-Length over 4 MiB", with_length(over_long, session, over_long.size()), 413, true, 0},
             {"chunked over 4 MiB", chunked(over_long, session, 64 << 10), 413, true, 0},
             {"a body shorter than announced", with_length(ping, session, ping.size() + 10), 400, true, 0},
             // What follows the announced length begins no request: the next one is refused.
             {"a body longer than announced", with_length(ping + R"({"jsonrpc":"2.0"})", session, ping.size()), 200,
              false, 400},
             {"a broken chunk", request_head(session, "Transfer-Encoding: chunked\r\n") + "zz\r\n" + ping + "\r\n0\r\n\r\n",
              400, true, 0},
         }) {
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0);
        std::thread sender([&] { send_all(fd, c.bytes); });
        RawAnswer a = read_answer(fd, std::chrono::seconds(15));
        sender.join();
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_EQ(a.closes, c.closes) << c.what;
        if (a.closes) {
            EXPECT_TRUE(closed_within(fd, std::chrono::seconds(5))) << c.what << ": closed once it said so";
            close(fd);
            fd = connect_to(server.port());
        }
        send_all(fd, with_length(ping, session, ping.size()));
        RawAnswer next = read_answer(fd, std::chrono::seconds(15));
        EXPECT_EQ(next.status, a.closes ? 200 : c.next_status) << "the request after " << c.what << ": " << next.body;
        if (next.status != 200) {
            EXPECT_TRUE(next.closes) << "the request after " << c.what;
        }
        close(fd);
    }
}

TEST_F(HttpTest, SlowAndVanishingClientsAreDroppedWhileOthersAreServed) {
    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
    auto client = server.client();
    const std::string session = open_session(*client);
    const std::string ping = request(1, "ping").dump();

    // Half a request, then silence.
    int slow = connect_to(server.port());
    ASSERT_GE(slow, 0);
    std::string half = raw_request(tool_call(2, "create_tag", {{"name", "slow"}}).dump(), session);
    ASSERT_GT(write(slow, half.data(), half.size() / 2), 0);
    EXPECT_EQ(post(*client, ping, {{"Mcp-Session-Id", session}}).status, 200) << "served beside the slow client";
    EXPECT_TRUE(closed_within(slow, std::chrono::seconds(15))) << "the slow client is dropped";
    close(slow);

    // A head that never ends: refused once it passes 64 KiB, long before the client is done.
    int flood = connect_to(server.port());
    ASSERT_GE(flood, 0);
    timeval give_up{5, 0};
    setsockopt(flood, SOL_SOCKET, SO_SNDTIMEO, &give_up, sizeof give_up);
    std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 1000; ++i) head += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'a') + "\r\n";
    size_t sent = 0;
    while (sent < (64u << 20)) {
        ssize_t n = send(flood, head.data(), head.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    EXPECT_LT(sent, 64u << 20) << "the server read an endless head";
    close(flood);

    // A request trickled in a byte at a time is dropped when its time is up, however it keeps
    // up with the read timeout.
    int trickle = connect_to(server.port());
    ASSERT_GE(trickle, 0);
    const std::string slow_request = raw_request(tool_call(3, "create_tag", {{"name", "trickled"}}).dump(), session);
    const auto started = std::chrono::steady_clock::now();
    bool dropped = false;
    for (char c : slow_request) {
        if (send(trickle, &c, 1, MSG_NOSIGNAL) != 1) {
            dropped = true;
            break;
        }
        if (closed_within(trickle, std::chrono::milliseconds(250))) {
            dropped = true;
            break;
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    close(trickle);
    EXPECT_EQ(post(*client, ping, {{"Mcp-Session-Id", session}}).status, 200);

    // Clients that send a request for a long answer and go away before reading it.
    for (int i = 0; i < 50; ++i) {
        int gone = connect_to(server.port());
        ASSERT_GE(gone, 0);
        std::string r = raw_request(request(i, "tools/list").dump(), session);
        ASSERT_EQ(write(gone, r.data(), r.size()), static_cast<ssize_t>(r.size()));
        linger abort_at_close{1, 0};  // a reset rather than an orderly close
        setsockopt(gone, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
        close(gone);
    }
    EXPECT_EQ(post(*client, ping, {{"Mcp-Session-Id", session}}).status, 200);
    EXPECT_EQ(tags_named("slow"), 0);
    EXPECT_EQ(tags_named("trickled"), 0);
}

TEST_F(HttpTest, AThousandConnectionsAtOnceWaitOrAreRefusedAndServingGoesOn) {
    rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 1100u) << "the test needs descriptors for its connections";

    HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
    auto client = server.client();
    const std::string session = open_session(*client);

    std::vector<int> sockets;
    for (int i = 0; i < 1000; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets.push_back(fd);
    }
    // Each sends its ping once connected and reads its answer to the end.
    std::vector<std::string> pending(sockets.size(), raw_request(request(1, "ping").dump(), session));
    std::vector<std::string> received(sockets.size());
    std::vector<bool> done(sockets.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t open_count = sockets.size();
    while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> polled;
        std::vector<size_t> which;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (done[i]) continue;
            polled.push_back({sockets[i], static_cast<short>(pending[i].empty() ? POLLIN : POLLOUT), 0});
            which.push_back(i);
        }
        if (poll(polled.data(), polled.size(), 1000) <= 0) continue;
        for (size_t k = 0; k < polled.size(); ++k) {
            size_t i = which[k];
            if (!polled[k].revents) continue;
            if (!pending[i].empty()) {
                ssize_t n = write(sockets[i], pending[i].data(), pending[i].size());
                if (n > 0) pending[i].erase(0, static_cast<size_t>(n));
                else if (errno != EAGAIN) done[i] = true, --open_count;  // refused
                continue;
            }
            char buffer[4096];
            ssize_t n = read(sockets[i], buffer, sizeof buffer);
            if (n > 0) received[i].append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN) done[i] = true, --open_count;
        }
    }
    size_t answered = 0, other = 0;
    for (size_t i = 0; i < sockets.size(); ++i) {
        close(sockets[i]);
        if (received[i].starts_with("HTTP/1.1 200")) ++answered;
        else if (!received[i].empty()) ++other;
    }
    EXPECT_EQ(open_count, 0u) << "every connection was answered or refused in time";
    EXPECT_EQ(other, 0u) << "nothing but a 200 answer or a refused connection";
    EXPECT_GT(answered, 256u);
    EXPECT_EQ(post(*client, request(2, "ping").dump(), {{"Mcp-Session-Id", session}}).status, 200);
}

TEST_F(HttpTest, StopSignalsEndTheServerWithStatusZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"});
        auto client = server.client();
        open_session(*client);
        auto result = server.stop(signal);
        EXPECT_EQ(result.signal, 0) << strsignal(signal);
        EXPECT_EQ(result.exit_status, 0) << strsignal(signal) << "\n" << result.err;
    }
}

// The start-up choices of --http: where the token comes from, and what is refused (status 2).
TEST_F(HttpTest, TokenSourcesAndRefusedStarts) {
    testing::TempDir home;
    const std::string config = (home.path() / "config").string();
    const std::vector<std::string> env = {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + config};

    // First start: a token made in a private file, whose path, not the token, is told.
    std::string made;
    {
        HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"}, env);
        const auto path = std::filesystem::path(config) / "cartulo" / "mcp-token";
        std::ifstream(path) >> made;
        EXPECT_EQ(made.size(), 64u);
        struct stat file, folder;
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        ASSERT_EQ(stat(path.parent_path().c_str(), &folder), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_NE(server.process().error_so_far().find(path.string()), std::string::npos);
        EXPECT_EQ(server.process().error_so_far().find(made), std::string::npos) << "the token is never shown";
        EXPECT_EQ(post(*server.client(made), initialize_message().dump()).status, 200);
        EXPECT_EQ(server.stop(SIGTERM).err.find(made), std::string::npos);
    }
    // Later starts keep it; the environment variable and --token-file come first.
    {
        HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"}, env);
        EXPECT_EQ(post(*server.client(made), initialize_message().dump()).status, 200);
    }
    {
        auto with_variable = env;
        with_variable.push_back("CARTULO_MCP_TOKEN=from-the-environment");
        HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1"}, with_variable);
        EXPECT_EQ(post(*server.client("from-the-environment"), initialize_message().dump()).status, 200);
        EXPECT_EQ(post(*server.client(made), initialize_message().dump()).status, 401);
    }
    const auto token_file = home.path() / "token";
    std::ofstream(token_file) << "from-a-file\n";
    {
        HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1", "--token-file", token_file.string()}, env);
        EXPECT_EQ(post(*server.client("from-a-file"), initialize_message().dump()).status, 200);
    }
    // --no-auth on loopback asks for no token, and says so.
    {
        HttpServer server(CARTULO_MCP_BIN, vault.path(), {"--vault", "v1", "--no-auth"}, env);
        EXPECT_EQ(post(*server.client(""), initialize_message().dump()).status, 200);
        EXPECT_NE(server.process().error_so_far().find("--no-auth"), std::string::npos);
    }

    chmod((std::filesystem::path(config) / "cartulo" / "mcp-token").c_str(), 0644);
    struct Refused {
        std::vector<std::string> args;
        std::string says;
    };
    for (const auto& [args, says] : std::initializer_list<Refused>{
             {{"--http", "0.0.0.0:0", "--no-auth"}, "loopback"},
             {{"--http", "[::]:0", "--no-auth"}, "loopback"},
             {{"--http", "localhost:99999"}, "PORT"},
             {{"--http", "::1:80"}, "brackets"},
             {{"--http"}, "--http needs"},
             {{"--http", "127.0.0.1:0", "--token-file", (home.path() / "missing").string()}, "cannot read"},
             {{"--http", "127.0.0.1:0"}, "can be read by other users"},
         }) {
        std::vector<std::string> argv = {CARTULO_MCP_BIN, "--db", vault.path()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = testing::run_process(argv, env, "");
        EXPECT_EQ(r.exit_status, 2) << args[1 % args.size()] << "\n" << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace cartulo
