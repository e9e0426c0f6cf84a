#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "handshake.h"
#include "session.h"

namespace cartulo::mcp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Collects the session's answer lines from whichever thread writes them.
class Output {
public:
    LineWriter writer() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
            changed_.notify_all();
            return true;
        };
    }
    // Waits (a few seconds at most) until `count` lines have arrived; all lines so far.
    std::vector<std::string> wait_for(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return lines_.size() >= count; });
        return lines_;
    }
    std::vector<std::string> take(size_t count) {
        auto lines = wait_for(count);
        std::lock_guard lock(mutex_);
        lines_.clear();
        return lines;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// A tool call that blocks until the test opens the gate, to hold requests in flight.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        opened_cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        opened_cv.wait(lock, [&] { return opened; });
    }
} gate;

using testing::initialize_request;
using testing::initialized_notification;

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        std::lock_guard lock(gate.mutex);
        gate.opened = false;
    }
    ~SessionTest() override { gate.open(); }

    void handshake() {
        session.handle_line(initialize_request());
        session.handle_line(initialized_notification);
        ASSERT_EQ(session.state(), Session::State::serving);
        out.take(1);
    }
    // Sends one line while serving and returns its only answer.
    std::string answer(const std::string& line) {
        session.handle_line(line);
        auto lines = out.take(1);
        return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " answers)";
    }

    // The session never touches the database itself; the tools under test are placeholders.
    static Connection memory_db() {
        auto db = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
        if (!db) std::abort();
        return std::move(*db);
    }
    static std::vector<Tool> with_gate_tool() {
        static const auto schema = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
        std::vector<Tool> tools = catalogue();
        tools.push_back(Tool{"wait_for_gate", "", schema, {}, [](const json&) {
                                 return std::expected<ToolRun, std::string>([](ToolContext&) {
                                     gate.wait();
                                     return std::string("opened");
                                 });
                             }});
        return tools;
    }

    CartuloServer server{memory_db(), "default", with_gate_tool()};
    Output out;
    // Several workers even on one core, so that held requests cannot stall the others.
    Session session{server, out.writer(), 4};
};

TEST_F(SessionTest, NegotiatesTheProtocolVersionByteWise) {
    struct Case { std::string asked, answered; };
    for (const auto& [asked, answered] : std::initializer_list<Case>{{"2025-03-26", "2025-03-26"},
                                                                      {"2025-06-18", "2025-03-26"},
                                                                      {"2024-11-05", "2024-11-05"},
                                                                      {"2025-03-26-x", "2025-03-26"},
                                                                      {"2025-03", "2025-03"},
                                                                      {"", ""},
                                                                      {"next", "2025-03-26"}}) {
        Output lines;
        Session fresh(server, lines.writer(), 1);
        fresh.handle_line(initialize_request(asked));
        auto result = json::parse(lines.wait_for(1).at(0))["result"];
        EXPECT_EQ(result["protocolVersion"], answered) << asked;
    }
}

TEST_F(SessionTest, InitializeAnswerIsExact) {
    session.handle_line(initialize_request("2024-11-05"));
    EXPECT_EQ(out.take(1).at(0),
              R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{},"resources":{}},)"
              R"("serverInfo":{"name":"cartulo-mcp","version":"0.1.0"},"instructions":"Cartulo MCP server — manage )"
              R"(your personal document vault. You can search, list, and update documents, manage )"
              R"(tags/categories/contacts, and query OCR text."}})");
    EXPECT_EQ(session.state(), Session::State::awaiting_initialized);
    session.handle_line(initialized_notification);
    EXPECT_EQ(session.state(), Session::State::serving);
}

TEST_F(SessionTest, HandshakeFailuresEndTheSessionWithoutAnAnswer) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        size_t answers;  // lines written before the failure
    };
    for (const auto& c : std::initializer_list<Case>{
             {"not JSON", {"{oops"}, 0},
             {"not JSON-RPC", {R"({"id":1,"method":"initialize"})"}, 0},
             {"a protocol request first", {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"}, 0},
             {"a standard notification first", {initialized_notification}, 0},
             {"a response first", {R"({"jsonrpc":"2.0","id":1,"result":{}})"}, 0},
             {"a batch first", {"[" + initialize_request() + "]"}, 0},
             {"initialize without clientInfo",
              {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"x","capabilities":{}}})"},
              0},
             {"a request before the initialized notification",
              {initialize_request(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
              1},
             {"initialize twice", {initialize_request(), initialize_request()}, 1},
             {"a custom notification written with spaces",
              {R"({"jsonrpc": "2.0", "method": "notifications/mine"})"},
              0},
             {"input ends after initialize", {initialize_request()}, 1},
             {"input ends at once", {}, 0},
         }) {
        Output lines;
        Session fresh(server, lines.writer(), 1);
        for (const auto& line : c.lines) fresh.handle_line(line);
        fresh.end_of_input();
        EXPECT_FALSE(fresh.failure().empty()) << c.what;
        EXPECT_EQ(fresh.state(), Session::State::ended) << c.what;
        EXPECT_EQ(lines.wait_for(0).size(), c.answers) << c.what;
        // Once ended, nothing more is read.
        fresh.handle_line(ping);
        EXPECT_EQ(lines.wait_for(0).size(), c.answers) << c.what;
    }
}

TEST_F(SessionTest, BeforeTheHandshakePingsAreAnsweredAndProbesRefused) {
    session.handle_line(R"({"jsonrpc":"2.0","id":"probe","method":"server/discover","params":{}})");
    session.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    session.handle_line(R"({"jsonrpc":"2.0","method":"notifications/mine","params":{}})");
    session.handle_line(initialize_request());
    session.handle_line(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    session.handle_line(R"({"jsonrpc":"2.0","id":3,"method":"server/discover"})");
    session.handle_line(initialized_notification);
    EXPECT_EQ(session.state(), Session::State::serving);
    EXPECT_TRUE(session.failure().empty());
    auto lines = out.take(5);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","id":"probe","error":{"code":-32601,"message":"server/discover"}})");
    EXPECT_EQ(lines[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(json::parse(lines[2])["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(lines[3], R"({"jsonrpc":"2.0","id":2,"result":{}})");
    EXPECT_EQ(lines[4], R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"server/discover"}})");
}

TEST_F(SessionTest, AnswersEveryMethodOfTheTable) {
    handshake();
    auto request = [](std::string_view method, std::string params = "") {
        return R"({"jsonrpc":"2.0","id":7,"method":")" + std::string(method) + '"' +
               (params.empty() ? "" : ",\"params\":" + params) + "}";
    };
    auto result = [](std::string_view value) { return R"({"jsonrpc":"2.0","id":7,"result":)" + std::string(value) + "}"; };
    auto error = [](int code, std::string_view message) {
        return R"({"jsonrpc":"2.0","id":7,"error":{"code":)" + std::to_string(code) + R"(,"message":")" +
               std::string(message) + "\"}}";
    };
    struct Case { std::string line, answer; };
    std::vector<Case> cases = {
        {request("ping"), result("{}")},
        {request("prompts/list"), result(R"({"prompts":[]})")},
        {request("resources/list", R"({"cursor":"c"})"), error(-32602, "invalid cursor")},
        {request("resources/read", R"({"uri":"cartulo://documents/x/"})"),
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32002,"message":"Resource not found",)"
         R"("data":{"uri":"cartulo://documents/x/"}}})"},
        {request("tools/call", R"({"name":"nope","arguments":{}})"), error(-32602, "tool not found")},
        {request("tools/call", R"({"name":"get_document"})"),
         error(-32602, "failed to deserialize parameters: missing field `doc_id`")},
        {request("tools/call", R"({"name":"get_document","arguments":{"doc_id":5}})"),
         error(-32602, "failed to deserialize parameters: invalid type: integer `5`, expected a string")},
        {request("tools/call", R"({"name":"get_document","arguments":[]})"),
         error(-32602, "failed to deserialize parameters: invalid type: sequence, expected a map")},
        {request("tools/call", R"({"arguments":{}})"), error(-32602, "missing field `name`")},
        {request("tools/call", R"({"name":"wait_for_gate","arguments":null})"),
         result(R"({"content":[{"type":"text","text":"opened"}],"isError":false})")},
        // Outside the protocol: refused, and serving goes on.
        {request("server/discover"), error(-32601, "server/discover")},
        {request("initialize", R"({"protocolVersion":"2025-03-26"})"), error(-32602, "missing field `capabilities`")},
    };
    for (std::string_view method : {"prompts/get", "resources/subscribe", "resources/unsubscribe",
                                    "completion/complete", "logging/setLevel"})
        cases.push_back({request(method, "{}"), error(-32601, method)});
    gate.open();
    for (const auto& [line, expected] : cases) EXPECT_EQ(answer(line), expected) << line;
    EXPECT_EQ(session.state(), Session::State::serving);
}

TEST_F(SessionTest, ASecondInitializeAlwaysGetsOurVersion) {
    handshake();
    auto second = json::parse(answer(initialize_request("2024-11-05")));
    EXPECT_EQ(second["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(session.state(), Session::State::serving);
}

TEST_F(SessionTest, ListsTheToolsInOnePage) {
    handshake();
    auto list = json::parse(answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})"));
    const auto& tools = list["result"]["tools"];
    EXPECT_EQ(tools.size(), 24u);  // the 23 tools and the test's own
    EXPECT_FALSE(list["result"].contains("nextCursor"));
    auto get = std::ranges::find(tools, json("get_document"), [](const json& t) { return t["name"]; });
    ASSERT_NE(get, tools.end());
    // Members in the order clients see them: name, description, inputSchema.
    EXPECT_TRUE(answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")
                    .find(R"({"name":"get_document","description":"Get a single document by ID with full details )"
                          R"(including tags, contacts, and OCR text.","inputSchema":{"$schema":)") != std::string::npos);
}

TEST_F(SessionTest, EchoesIdsAndRefusesBadMessagesWhileServing) {
    handshake();
    struct Case { std::string line, answer; };
    for (const auto& [line, expected] : std::initializer_list<Case>{
             {R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})", R"({"jsonrpc":"2.0","id":"a-1","result":{}})"},
             {R"({"jsonrpc":"2.0","id":0,"method":"ping"})", R"({"jsonrpc":"2.0","id":0,"result":{}})"},
             {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})",
              R"({"jsonrpc":"2.0","id":18446744073709551615,"result":{}})"},
             {R"({"jsonrpc":"2.0","id":"é","method":"ping"})", R"({"jsonrpc":"2.0","id":"é","result":{}})"},
             {"not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
             {"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
             {R"({"id":4,"method":"ping"})",
              R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {R"({"jsonrpc":"1.0","id":4,"method":"ping"})",
              R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {R"({"jsonrpc":"2.0","id":4,"method":5})",
              R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {R"({"jsonrpc":"2.0","id":-1,"method":"ping"})",
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {"[]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
             {"42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
         }) {
        EXPECT_EQ(answer(line), expected) << line;
    }
    EXPECT_EQ(session.state(), Session::State::serving);
}

// A hostile client cannot exhaust the stack: values are moved along, never copied deeply.
TEST_F(SessionTest, DeeplyNestedLinesAreRefusedAsUnreadable) {
    handshake();
    // Nesting beyond the reader's limit is refused before parsing, wherever it sits.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string unreadable = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
    EXPECT_EQ(answer(deep), unreadable);
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_document",)"
                     R"("arguments":{"doc_id":)" + deep + "}}}"),
              unreadable);
    EXPECT_EQ(session.state(), Session::State::serving);
}

TEST_F(SessionTest, NotificationsAndClientResponsesGetNoAnswer) {
    handshake();
    for (const char* line : {R"({"jsonrpc":"2.0","method":"notifications/mine"})",
                             R"({"jsonrpc": "2.0", "method": "notifications/mine"})",
                             R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})",
                             R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":1,"progress":1}})",
                             R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})",
                             R"({"jsonrpc":"2.0","method":"ping"})",
                             R"({"jsonrpc":"2.0","method":"unknown"})",
                             R"({"jsonrpc":"2.0","id":5,"result":{}})",
                             R"({"jsonrpc":"2.0","id":5,"error":{"code":1,"message":"m"}})"}) {
        session.handle_line(line);
    }
    // The only answer is the ping's that follows them.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(session.state(), Session::State::serving);
}

TEST_F(SessionTest, BatchMembersAreAnsweredOneLineEach) {
    handshake();
    session.handle_line(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)"
                        R"({"jsonrpc":"2.0","method":"notifications/progress"},)"
                        R"({"jsonrpc":"2.0","id":2,"method":"ping"},)"
                        R"({"jsonrpc":"2.0","id":3,"method":"nope"}, 7])");
    auto lines = out.take(4);
    ASSERT_EQ(lines.size(), 4u);
    std::set<std::string> answers(lines.begin(), lines.end());
    EXPECT_EQ(answers, (std::set<std::string>{
                           R"({"jsonrpc":"2.0","id":1,"result":{}})",
                           R"({"jsonrpc":"2.0","id":2,"result":{}})",
                           R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"nope"}})",
                           R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})",
                       }));
}

TEST_F(SessionTest, SlowCallsRunSideBySideAndAreAnsweredWithTheirIds) {
    handshake();
    const std::string call = R"(,"method":"tools/call","params":{"name":"wait_for_gate"}})";
    session.handle_line(R"({"jsonrpc":"2.0","id":1)" + call);
    session.handle_line(R"({"jsonrpc":"2.0","id":"two")" + call);
    // Both held: a later ping overtakes them.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":3,"method":"ping"})"), R"({"jsonrpc":"2.0","id":3,"result":{}})");

    session.handle_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    EXPECT_TRUE(session.cancelled(1));
    EXPECT_FALSE(session.cancelled("two"));

    gate.open();
    auto lines = out.take(2);
    ASSERT_EQ(lines.size(), 2u);
    std::set<json> ids;
    for (const auto& line : lines) {
        auto answer = json::parse(line);
        EXPECT_EQ(answer["result"]["content"][0]["text"], "opened") << line;
        ids.insert(answer["id"]);
    }
    // The cancelled call still ran to its end and was answered.
    EXPECT_EQ(ids, (std::set<json>{1, "two"}));
    EXPECT_FALSE(session.cancelled(1));
}

TEST_F(SessionTest, AnswersStillRunningWhenInputEndsAreNotWritten) {
    handshake();
    session.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait_for_gate"}})");
    std::thread opener([] {
        std::this_thread::sleep_for(300ms);
        gate.open();
    });
    session.end_of_input();  // returns once the held call has finished
    opener.join();
    EXPECT_TRUE(session.failure().empty());
    EXPECT_EQ(session.state(), Session::State::ended);
    EXPECT_TRUE(out.wait_for(0).empty());
}

// A request of the stateless revision: its params with the per-request "_meta" fields.
std::string stateless(std::string_view id, std::string_view method, std::string_view params = "",
                      std::string_view meta = R"("io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                                              R"("io.modelcontextprotocol/clientCapabilities":{})") {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" + std::string(method) +
           R"(","params":{)" + std::string(params) + (params.empty() ? "" : ",") + R"("_meta":{)" +
           std::string(meta) + "}}}";
}

TEST_F(SessionTest, BothErasListTheSameToolsByName) {
    handshake();
    auto names = [](const std::string& line) {
        std::vector<std::string> listed;
        const json answer = json::parse(line);
        for (const auto& tool : answer["result"]["tools"]) listed.push_back(tool["name"]);
        return listed;
    };
    auto handshake_era = names(answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    auto stateless_era = names(answer(stateless("2", "tools/list")));
    EXPECT_EQ(handshake_era.size(), 24u);
    EXPECT_TRUE(std::ranges::is_sorted(handshake_era));
    EXPECT_EQ(handshake_era, stateless_era);
}

const std::string server_info = R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"cartulo-mcp","version":"0.1.0"}})";
const std::string discover_answer =
    R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete","supportedVersions":["2026-07-28","2025-03-26"],)"
    R"("capabilities":{"tools":{},"resources":{}},"instructions":"Cartulo MCP server — manage your personal document vault. You )"
    R"(can search, list, and update documents, manage tags/categories/contacts, and query OCR text.",)"
    R"("ttlMs":3600000,"cacheScope":"public",)" + server_info + "}}";

// The refusal of a version the server does not speak request by request, with the versions it does.
std::string unsupported(std::string_view requested) {
    return R"({"jsonrpc":"2.0","id":2,"error":{"code":-32022,"message":"Unsupported protocol version",)"
           R"("data":{"supported":["2026-07-28","2025-03-26"],"requested":")" +
           std::string(requested) + "\"}}}";
}

TEST_F(SessionTest, EachRequestChoosesItsEra) {
    const std::string ping = R"({"jsonrpc":"2.0","id":9,"method":"ping"})";
    const std::string pong = R"({"jsonrpc":"2.0","id":9,"result":{}})";
    struct Step {
        std::string line;
        std::string answer;  // "" when the line gets none
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Session::State state;
        bool fails_at_end_of_input;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"a stateless request with no handshake is served, and the input may end without one",
              {{stateless("1", "server/discover"), discover_answer}},
              Session::State::awaiting_initialize,
              false},
             {"a version the server does not speak request by request",
              {{stateless("2", "tools/list", "",
                          R"("io.modelcontextprotocol/protocolVersion":"2025-03-26",)"
                          R"("io.modelcontextprotocol/clientCapabilities":{})"),
                unsupported("2025-03-26")}},
              Session::State::awaiting_initialize,
              false},
             {"the version is checked before the other fields",
              {{stateless("2", "tools/list", "", R"("io.modelcontextprotocol/protocolVersion":"2027-01-01")"),
                unsupported("2027-01-01")}},
              Session::State::awaiting_initialize,
              false},
             {"missing client capabilities",
              {{stateless("3", "server/discover", "", R"("io.modelcontextprotocol/protocolVersion":"2026-07-28")"),
                R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"invalid _meta: missing field )"
                R"(`io.modelcontextprotocol/clientCapabilities`"}})"}},
              Session::State::awaiting_initialize,
              false},
             {"malformed protocol fields",
              {{stateless("4", "tools/list", "", R"("io.modelcontextprotocol/clientCapabilities":{})"),
                R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"invalid _meta: missing field )"
                R"(`io.modelcontextprotocol/protocolVersion`"}})"},
               {stateless("5", "tools/list", "",
                          R"("io.modelcontextprotocol/protocolVersion":20260728,)"
                          R"("io.modelcontextprotocol/clientCapabilities":{})"),
                R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"invalid _meta: invalid type: )"
                R"(integer `20260728`, expected a string"}})"},
               {stateless("6", "tools/list", "",
                          R"("io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                          R"("io.modelcontextprotocol/clientCapabilities":[])"),
                R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"invalid _meta: invalid type: )"
                R"(sequence, expected a map"}})"}},
              Session::State::awaiting_initialize,
              false},
             {"initialize after stateless requests starts the handshake",
              {{stateless("1", "server/discover"), discover_answer},
               {initialize_request("2024-11-05"),
                R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{},"resources":{}},)"
                R"("serverInfo":{"name":"cartulo-mcp","version":"0.1.0"},"instructions":"Cartulo MCP server — )"
                R"(manage your personal document vault. You can search, list, and update documents, manage )"
                R"(tags/categories/contacts, and query OCR text."}})"},
               {initialized_notification, ""},
               {ping, pong}},
              Session::State::serving,
              false},
             {"a stateless request during and after a handshake is served statelessly",
              {{initialize_request(),
                R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{},"resources":{}},)"
                R"("serverInfo":{"name":"cartulo-mcp","version":"0.1.0"},"instructions":"Cartulo MCP server — )"
                R"(manage your personal document vault. You can search, list, and update documents, manage )"
                R"(tags/categories/contacts, and query OCR text."}})"},
               {stateless("1", "server/discover"), discover_answer},
               {initialized_notification, ""},
               {stateless("1", "server/discover"), discover_answer},
               {stateless("7", "ping"), R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"ping"}})"},
               {ping, pong}},
              Session::State::serving,
              false},
             {"a bare server/discover is the handshake era's, refused as before",
              {{R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{}})",
                R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"server/discover"}})"},
               {R"({"jsonrpc":"2.0","id":2,"method":"server/discover","params":{"_meta":{"progressToken":1}}})",
                R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"server/discover"}})"}},
              Session::State::awaiting_initialize,
              true},
             {"the stateless revision has no initialize: refused, and serving goes on",
              {{stateless("8", "initialize",
                          R"("protocolVersion":"2026-07-28","capabilities":{},"clientInfo":{"name":"c","version":"1"})"),
                R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"initialize"}})"},
               {ping, pong}},
              Session::State::awaiting_initialize,
              false},
             {"a stateless client may cancel before any handshake",
              {{stateless("1", "server/discover"), discover_answer},
               {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", ""},
               {stateless("1", "server/discover"), discover_answer}},
              Session::State::awaiting_initialize,
              false},
         }) {
        Output lines;
        Session fresh(server, lines.writer(), 1);
        for (const auto& [line, expected] : c.steps) {
            fresh.handle_line(line);
            if (expected.empty()) continue;
            auto answers = lines.take(1);
            ASSERT_EQ(answers.size(), 1u) << c.what << ": " << line;
            EXPECT_EQ(answers[0], expected) << c.what;
        }
        EXPECT_EQ(fresh.state(), c.state) << c.what;
        fresh.end_of_input();
        EXPECT_EQ(fresh.failure().empty(), !c.fails_at_end_of_input) << c.what << ": " << fresh.failure();
    }
}

TEST_F(SessionTest, StatelessToolsAnswerWithTheRevisionsResults) {
    gate.open();
    struct Case { std::string line, answer; };
    for (const auto& [line, expected] : std::initializer_list<Case>{
             {stateless("1", "tools/call", R"("name":"wait_for_gate")"),
              R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete","content":[{"type":"text","text":"opened"}],)"
              R"("isError":false,)" + server_info + "}}"},
             // Arguments that do not decode are the tool's error, for the model to correct.
             {stateless("2", "tools/call", R"("name":"get_document","arguments":{"doc_id":5})"),
              R"({"jsonrpc":"2.0","id":2,"result":{"resultType":"complete","content":[{"type":"text","text":)"
              R"("failed to deserialize parameters: invalid type: integer `5`, expected a string"}],"isError":true,)" +
                  server_info + "}}"},
             // A request that is malformed itself stays a protocol error.
             {stateless("3", "tools/call", R"("name":"get_document","arguments":[])"),
              R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"failed to deserialize parameters: )"
              R"(invalid type: sequence, expected a map"}})"},
             {stateless("4", "tools/call", R"("name":"nope")"),
              R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"tool not found"}})"},
             {stateless("5", "tools/call"), R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"missing field `name`"}})"},
             // Only what the capabilities offer: tools, resources and discovery.
             {stateless("6", "prompts/list"), R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"prompts/list"}})"},
             {stateless("7", "initialize/x"), R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"initialize/x"}})"},
         }) {
        EXPECT_EQ(answer(line), expected) << line;
    }
}

TEST_F(SessionTest, StatelessToolListIsSortedAndCacheable) {
    auto first = answer(stateless("1", "tools/list", R"("cursor":"x")"));
    EXPECT_EQ(answer(stateless("1", "tools/list")), first);
    auto result = json::parse(first)["result"];
    EXPECT_EQ(result["resultType"], "complete");
    EXPECT_EQ(result["ttlMs"], 3600000);
    EXPECT_EQ(result["cacheScope"], "public");
    EXPECT_FALSE(result.contains("nextCursor"));
    std::vector<std::string> names;
    for (const auto& tool : result["tools"]) names.push_back(tool["name"]);
    EXPECT_EQ(names.size(), 24u);  // the 23 tools and the test's own
    EXPECT_TRUE(std::ranges::is_sorted(names));
    EXPECT_NE(first.find(R"({"name":"list_tags","description":"List all tags with their document counts.",)"
                         R"j("inputSchema":{"$schema":"http://json-schema.org/draft-07/schema#","properties":{"limit":)j"
                         R"j({"description":"Maximum number of entries (default: all)","format":"int64","nullable":true,)j"
                         R"j("type":"integer"},"offset":{"description":"Number of entries to skip (default 0)",)j"
                         R"j("format":"int64","nullable":true,"type":"integer"}},"title":"ListTagsRequest",)j"
                         R"("type":"object"},"annotations":{"title":"List tags","readOnlyHint":true,"openWorldHint":false}})"),
              std::string::npos);
}

}  // namespace
}  // namespace cartulo::mcp
