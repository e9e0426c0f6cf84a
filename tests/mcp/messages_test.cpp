// The tool result writer against the JSON library's own serialiser, byte for byte.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "messages.h"

namespace cartulo::mcp {
namespace {

std::string library_tool_result(const std::string& text, bool is_error) {
    return dump(nlohmann::ordered_json{
        {"content", nlohmann::ordered_json::array({{{"type", "text"}, {"text", text}}})}, {"isError", is_error}});
}

TEST(ToolResult, WritesWhatTheJsonLibraryWrites) {
    const std::string table[] = {
        "",
        "plain ASCII, a \"quote\", a back\\slash and a /slash",
        std::string("every control byte: \x01\x02\x07\b\t\n\v\f\r\x1b\x1f and DEL \x7f") + '\0',
        "multi-byte: \u00e9 \u2014 \u2026 \U0001F600 \uFFFD",
        "edges: \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
        "overlong \xc0\xaf and \xe0\x80\xaf", "surrogate \xed\xa0\x80", "above U+10FFFF \xf4\x90\x80\x80",
        "lone continuation \x80 and lead \xc3", "cut at the end \xe2\x80", "\xff\xfe",
    };
    for (const auto& text : table)
        for (bool is_error : {false, true}) EXPECT_EQ(tool_result(text, is_error), library_tool_result(text, is_error)) << text;

    // Random texts over the bytes where the rules change.
    const unsigned char alphabet[] = {'a', ' ', '"', '\\', 0x00, 0x1f, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
                                      0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    std::mt19937 rng(42);
    for (int n = 0; n < 20000; ++n) {
        std::string text(rng() % 12, ' ');
        for (char& c : text) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
        ASSERT_EQ(tool_result(text, false), library_tool_result(text, false)) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace cartulo::mcp
