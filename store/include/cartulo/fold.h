// Text compared the way a person reads it: without case and without accents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cartulo {

// `text` in canonical decomposition (NFD) with the nonspacing marks dropped and each code point
// in lower case, so that "Énergie", "ENERGIE" and "énergie" all become "energie". Text that is
// not valid UTF-8 has only its ASCII letters lowered.
std::string fold_case_and_accents(std::string_view text);
// The same fold for text that is valid UTF-8; none for text that is not.
std::optional<std::string> fold_valid_case_and_accents(std::string_view text);

}  // namespace cartulo
