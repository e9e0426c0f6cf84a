// The Levenshtein distance the OCR test and benchmark score recognised text by.
#pragma once

#include <cstddef>
#include <string_view>

namespace cartulo::testing {

// Insertions, deletions and substitutions of bytes that turn `a` into `b`; with `anywhere`,
// into the closest stretch of `b` (whatever comes before and after that stretch is free).
std::size_t edit_distance(std::string_view a, std::string_view b, bool anywhere = false);

}  // namespace cartulo::testing
