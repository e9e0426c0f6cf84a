// A bound on how deeply a JSON text nests, checked on the raw text before it is parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace cartulo::mcp {

// No message of the protocol nests anywhere near this deep. Deeper lines are refused as
// unreadable: copying, comparing and writing a parsed value recurse once per level, so a
// line of a hundred thousand brackets would otherwise exhaust the stack.
constexpr std::size_t max_json_depth = 256;

// Whether arrays and objects in `text` nest deeper than `limit`. Brackets inside strings
// do not count; the text need not be valid JSON.
bool nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace cartulo::mcp
