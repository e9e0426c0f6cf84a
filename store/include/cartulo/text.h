// Small text helpers that the store's statements and the tools' answers share.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cartulo {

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
