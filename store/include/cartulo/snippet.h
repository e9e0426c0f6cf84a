// Excerpts of document text for answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cartulo {

// `text` whole when it has at most `max_len` bytes; else its first `max_len` bytes, the cut
// moved forward past any UTF-8 continuation bytes so no character is split, then "…".
std::string truncate_snippet(std::string_view text, size_t max_len);

}  // namespace cartulo
