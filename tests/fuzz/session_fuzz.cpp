// libFuzzer target over what a client controls: one input line handed to a session that has
// completed its handshake (tool calls run for real against an in-memory vault), and the same
// bytes, when they parse, decoded as the arguments of every tool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cartulo/vault.h"
#include "catalogue.h"
#include "handshake.h"
#include "json_depth.h"
#include "session.h"

namespace {

using namespace cartulo::mcp;
using nlohmann::json;

cartulo::Connection memory_vault() {
    auto db = cartulo::open_vault(":memory:");
    if (!db) std::abort();
    return std::move(*db);
}

CartuloServer& server() {
    static CartuloServer instance(memory_vault(), "default");
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    {
        // One worker, joined at the end of input, so every input's work ends with the input.
        Session session(server(), [](std::string_view) { return true; }, 1);
        session.handle_line(cartulo::testing::initialize_request());
        session.handle_line(cartulo::testing::initialized_notification);
        session.handle_line(line);
        session.end_of_input();
    }
    if (nests_deeper_than(line, max_json_depth)) return 0;
    json arguments = json::parse(line, nullptr, false);
    if (arguments.is_discarded()) return 0;
    for (const Tool& tool : server().tools()) static_cast<void>(tool.decode(arguments));
    return 0;
}
