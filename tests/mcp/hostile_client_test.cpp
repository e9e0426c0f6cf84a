// cartulo-mcp against clients that misbehave: one that stops reading its answers, and lines
// that are huge, absurdly nested or not text at all. The real program, as a black box.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "handshake.h"
#include "process.h"
#include "temp_db.h"

namespace cartulo {
namespace {

using nlohmann::json;
using testing::TempDb;

using testing::handshake;

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})" "\n"; }

// The host reads the initialize answer, then closes its end of the server's standard output
// and goes on sending requests: every later answer meets a broken pipe.
TEST(HostileClient, HostThatStopsReadingDoesNotStopTheServer) {
    TempDb t;
    testing::ChildProcess server({CARTULO_MCP_BIN, "--db", t.path()}, {});

    ASSERT_TRUE(server.send(handshake));
    auto first = server.read_line();
    ASSERT_TRUE(first) << "no initialize answer";
    EXPECT_NE(first->find(R"("protocolVersion":"2025-03-26")"), std::string::npos) << *first;
    server.stop_reading();

    std::string calls;
    for (int id = 1; id <= 200; ++id) {
        calls += id % 2 ? ping(id)
                        : R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                              R"(,"method":"tools/call","params":{"name":"list_documents","arguments":{}}})" "\n";
    }
    ASSERT_TRUE(server.send(calls));
    // Still reading its input after every answer was lost.
    ASSERT_TRUE(server.send(ping(201)));

    auto r = server.finish();
    ASSERT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(r.exit_status, 0) << r.err.substr(0, 2000);
}

// The stateless revision has no initialize; a client of it that sends one anyway, as the
// conformance suite does, is refused like any unknown method and serving goes on.
TEST(HostileClient, InitializeOfTheStatelessRevisionIsRefusedAndServingGoesOn) {
    TempDb t;
    const std::string meta = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                             R"("io.modelcontextprotocol/clientCapabilities":{}})";
    auto r = testing::run_process(
        {CARTULO_MCP_BIN, "--db", t.path()}, {},
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)" + meta + "}}\n" +
            R"({"jsonrpc":"2.0","id":2,"method":"server/discover","params":{)" + meta + "}}\n",
        [](const std::string& out) { return std::ranges::count(out, '\n') < 2; });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Requests run side by side, so the two answers may come in either order.
    EXPECT_NE(r.out.find(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"initialize"}})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("id":2,"result":{"resultType":"complete")"), std::string::npos) << r.out;
}

// The answer line of each id, and the lines without an id, of one run.
struct Answers {
    std::map<std::string, json> by_id;
    std::vector<json> without_id;
};

Answers answers_of(const std::string& out) {
    Answers a;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        json message = json::parse(line);
        std::string id = message["id"].dump();
        if (id == "null") a.without_id.push_back(std::move(message));
        else a.by_id[id] = std::move(message);
    }
    return a;
}

TEST(HostileClient, HostileLinesAreAnsweredOrRefusedAndServingGoesOn) {
    TempDb t;
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    std::string deep_params = R"({"jsonrpc":"2.0","id":3,"method":"ping","params":)";
    for (int i = 0; i < 100'000; ++i) deep_params += R"({"a":)";
    deep_params += "1" + std::string(100'000, '}') + "}";
    const std::string huge_string = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" +
                                    std::string(50 << 20, 'x') + R"("}})";
    const std::string huge_garbage = std::string(50 << 20, '{');

    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"a 50 MB line", huge_string},
        {"a 50 MB line of brackets", huge_garbage},
        {"arrays nested 100,000 deep", deep},
        {"params nested 100,000 deep", deep_params},
        {"invalid UTF-8 in a string", "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\",\"params\":{\"s\":\"\xff\xfe\xc3\"}}"},
        {"a lone surrogate escape", R"({"jsonrpc":"2.0","id":5,"method":"ping","params":{"s":"\ud800"}})"},
        {"a NUL byte inside a string", std::string("{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"ping\",\"x\":\"a\0b\"}", 48)},
        {"a NUL byte after the message", std::string("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\0", 41)},
        {"an id beyond 64 bits", R"({"jsonrpc":"2.0","id":18446744073709551616,"method":"ping"})"},
        {"a number beyond double", R"({"jsonrpc":"2.0","id":8,"method":"ping","params":{"n":1e400}})"},
        {"an argument beyond 64 bits", R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"search_documents","arguments":{"query":"q","limit":-99999999999999999999999}}})"},
        {"a limit beyond i64", R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"search_documents","arguments":{"query":"q","limit":9223372036854775808}}})"},
    };
    std::string input = handshake;
    for (const Case& c : cases) input += c.line + "\n";
    input += R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})" "\n" + ping(99);

    // The initialize answer, six answers with an id and eight without.
    auto r = testing::run_process({CARTULO_MCP_BIN, "--db", t.path()}, {}, input, [](const std::string& out) {
        return std::count(out.begin(), out.end(), '\n') < 15;
    });
    EXPECT_EQ(r.exit_status, 0) << r.err.substr(0, 2000);
    auto a = answers_of(r.out);

    auto result = [&](std::string_view id) { return a.by_id.contains(std::string(id)) ? a.by_id[std::string(id)] : json(); };
    EXPECT_EQ(result("1")["result"], json::object()) << "the 50 MB ping is answered";
    EXPECT_EQ(result("18446744073709551615")["result"], json::object()) << "the largest id is echoed";
    EXPECT_EQ(result("99")["result"], json::object()) << "serving goes on";
    // The JSON reader takes a NUL byte outside strings for the end of the text.
    EXPECT_EQ(result("7")["result"], json::object()) << "the message before a NUL byte is read";
    EXPECT_EQ(result("9")["error"],
              (json{{"code", -32602},
                    {"message", "failed to deserialize parameters: invalid type: floating point `-99999999999999991611392.0`, expected i64"}}));
    EXPECT_EQ(result("10")["error"],
              (json{{"code", -32602},
                    {"message", "failed to deserialize parameters: invalid value: integer `9223372036854775808`, "
                                "expected i64"}}));
    // Everything else is refused without an id, in input order: the three deep lines, three
    // that are not JSON text, the id that is no integer, the number beyond double.
    std::vector<int> codes;
    for (const json& m : a.without_id) codes.push_back(m["error"]["code"].get<int>());
    EXPECT_EQ(codes, (std::vector<int>{-32700, -32700, -32700, -32700, -32700, -32700, -32600, -32700}))
        << r.out.substr(0, 2000);
}

}  // namespace
}  // namespace cartulo
