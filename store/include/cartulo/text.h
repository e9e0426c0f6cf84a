// Small text helpers that the store's statements and the tools' answers share.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cartulo {

// A byte inside a UTF-8 character, after its first: a cut there would split the character.
inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The parts with `sep` between each two.
inline std::string join(std::span<const std::string> parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace cartulo
