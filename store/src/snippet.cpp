#include "cartulo/snippet.h"

#include "cartulo/text.h"

namespace cartulo {

std::string truncate_snippet(std::string_view text, size_t max_len) {
    if (text.size() <= max_len) return std::string(text);
    size_t cut = max_len;
    while (cut < text.size() && is_continuation_byte(text[cut])) ++cut;
    std::string out(text.substr(0, cut));
    out += "\u2026";
    return out;
}

}  // namespace cartulo
