// The HTTP endpoint's own rules, in-process: which Host, Origin and token pass, how a listen
// address is read, and how sessions end.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http_access.h"
#include "http_sessions.h"
#include "http_transport.h"

namespace cartulo::mcp {
namespace {

TEST(HttpAccess, HostOriginAndTokenDecideInThatOrder) {
    const AccessRules rules{.token = "secret-token", .bound_host = "192.168.1.5", .allowed_origins = {"https://Notes.Example/"}};
    using H = std::optional<std::string_view>;
    const H good_auth = "Bearer secret-token";
    struct Case {
        const char* what;
        H host, origin, authorization;
        int status;  // 0: passes
    };
    for (const auto& c : std::initializer_list<Case>{
             {"loopback name", "localhost:8080", {}, good_auth, 0},
             {"loopback v4", "127.0.0.1", {}, good_auth, 0},
             {"loopback v6", "[::1]:80", {}, good_auth, 0},
             {"the bound address", "192.168.1.5:8080", {}, good_auth, 0},
             {"upper case", "LOCALHOST:1", {}, good_auth, 0},
             {"no Host", {}, {}, good_auth, 403},
             {"another name", "attacker.example", {}, good_auth, 403},
             {"a name that begins like ours", "localhost.attacker.example", {}, good_auth, 403},
             {"a port that is not a number", "localhost:80x", {}, good_auth, 403},
             {"an empty port", "localhost:", {}, good_auth, 403},
             {"unclosed brackets", "[::1:80", {}, good_auth, 403},
             {"v6 without brackets and port", "::1:80", {}, good_auth, 403},
             {"a loopback origin", "localhost", "http://localhost:5173", good_auth, 0},
             {"a v6 loopback origin", "localhost", "https://[::1]", good_auth, 0},
             {"an allowed origin, case and slash aside", "localhost", "https://notes.example", good_auth, 0},
             {"another origin", "localhost", "https://attacker.example", good_auth, 403},
             {"the allowed origin on another scheme", "localhost", "http://notes.example", good_auth, 403},
             {"a loopback-looking origin", "localhost", "http://localhost.attacker.example", good_auth, 403},
             {"the null origin", "localhost", "null", good_auth, 403},
             {"no token", "localhost", {}, {}, 401},
             {"another scheme", "localhost", {}, "Basic secret-token", 401},
             {"lower-case scheme", "localhost", {}, "bearer secret-token", 0},
             {"a prefix of the token", "localhost", {}, "Bearer secret", 401},
             {"a longer token", "localhost", {}, "Bearer secret-token-and-more", 401},
             {"an empty token", "localhost", {}, "Bearer ", 401},
             {"a bad host outranks a missing token", "attacker.example", {}, {}, 403},
         }) {
        auto refusal = check_access(rules, c.host, c.origin, c.authorization);
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.what;
    }
    EXPECT_FALSE(check_access({.token = std::nullopt, .bound_host = "127.0.0.1", .allowed_origins = {}}, "localhost", {}, {}))
        << "no token asked for";
}

TEST(HttpAccess, TokensCompareWhole) {
    EXPECT_TRUE(tokens_equal("abc", "abc"));
    for (std::string_view other : {"abd", "ab", "abcabc", "", "ABC"}) EXPECT_FALSE(tokens_equal(other, "abc")) << other;
    EXPECT_FALSE(tokens_equal("", "")) << "an empty token never passes";
}

TEST(HttpAccess, LoopbackAddresses) {
    for (std::string_view host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"}) EXPECT_TRUE(is_loopback_host(host)) << host;
    for (std::string_view host : {"0.0.0.0", "::", "192.168.1.5", "example.org", "128.0.0.1", "localhost.example"})
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

TEST(HttpListenAddress, HostDefaultsToLoopback) {
    struct Case {
        std::string_view text;
        std::string host;
        int port;  // -1: refused
    };
    for (const auto& c : std::initializer_list<Case>{
             {"8080", "127.0.0.1", 8080}, {"0.0.0.0:80", "0.0.0.0", 80}, {"localhost:0", "localhost", 0},
             {"[::1]:9000", "::1", 9000}, {"65536", "", -1}, {"-1", "", -1}, {"x", "", -1}, {":80", "", -1},
             {"host:", "", -1}, {"::1:80", "", -1}, {"[::1]", "", -1}, {"80 ", "", -1}}) {
        auto parsed = parse_listen_address(c.text);
        if (c.port < 0) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

TEST(HttpSessions, EndByRequestByIdlenessAndByTheLongestIdleGoingFirst) {
    using namespace std::chrono_literals;
    const auto t0 = HttpSessions::Clock::time_point{};
    HttpSessions sessions(3, 30min);
    std::string a = sessions.open(t0), b = sessions.open(t0 + 1s), c = sessions.open(t0 + 2s);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_TRUE(sessions.use(a, t0 + 3s));  // now b is the longest idle
    std::string d = sessions.open(t0 + 4s);
    EXPECT_FALSE(sessions.use(b, t0 + 5s));
    for (const auto& live : {a, c, d}) EXPECT_TRUE(sessions.use(live, t0 + 5s));

    EXPECT_TRUE(sessions.end(c, t0 + 6s));
    EXPECT_FALSE(sessions.use(c, t0 + 6s));
    EXPECT_FALSE(sessions.end(c, t0 + 6s));

    EXPECT_TRUE(sessions.use(a, t0 + 5s + 30min)) << "30 minutes idle is still live";
    EXPECT_FALSE(sessions.use(d, t0 + 6s + 30min)) << "a moment more is not";
    EXPECT_FALSE(sessions.use("unknown", t0));
}

}  // namespace
}  // namespace cartulo::mcp
