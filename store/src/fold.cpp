#include "cartulo/fold.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

namespace cartulo {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string fold_case_and_accents(std::string_view text) {
    auto folded = fold_valid_case_and_accents(text);
    return folded ? std::move(*folded) : ascii_lower(text);
}

std::optional<std::string> fold_valid_case_and_accents(std::string_view text) {
    // Most names and titles are plain ASCII: nothing to decompose.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_lower(text);
    utf8proc_int32_t* decomposed = nullptr;
    const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE);
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                static_cast<utf8proc_ssize_t>(text.size()), reinterpret_cast<utf8proc_uint8_t**>(&decomposed),
                                options);
    if (n < 0) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    // utf8proc_map leaves UTF-8 in the buffer; walk it again code point by code point.
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(decomposed);
    utf8proc_uint8_t encoded[4];
    for (utf8proc_ssize_t at = 0; at < n;) {
        utf8proc_int32_t cp;
        const auto len = utf8proc_iterate(bytes + at, n - at, &cp);
        if (len <= 0) break;
        at += len;
        if (utf8proc_category(cp) == UTF8PROC_CATEGORY_MN) continue;
        const auto lower = utf8proc_tolower(cp);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(utf8proc_encode_char(lower, encoded)));
    }
    std::free(decomposed);
    return out;
}

}  // namespace cartulo
