#include <gtest/gtest.h>

#include <string>

#include "cartulo/snippet.h"

namespace cartulo {
namespace {

TEST(TruncateSnippet, CutsAfterMaxBytesWithoutSplittingACharacter) {
    const std::string a200(200, 'a');
    // "é" is two bytes: with 199 ASCII bytes before it, byte 200 is its second byte.
    const std::string cut_inside = std::string(199, 'a') + "\xC3\xA9" + "tail";
    struct Case { std::string name, text; size_t max; std::string out; };
    for (const auto& c : std::initializer_list<Case>{
             {"short", "short", 200, "short"},
             {"exactly max", a200, 200, a200},
             {"one over", a200 + "b", 200, a200 + "\u2026"},
             {"multi-byte at the cut", cut_inside, 200, std::string(199, 'a') + "\xC3\xA9\u2026"},
             {"four-byte character at the cut", "ab\xF0\x9F\x98\x80" "c", 3, "ab\xF0\x9F\x98\x80\u2026"},
             {"max 0", "text", 0, "\u2026"},
             {"empty", "", 0, ""},
         }) {
        EXPECT_EQ(truncate_snippet(c.text, c.max), c.out) << c.name;
    }
}

}  // namespace
}  // namespace cartulo
