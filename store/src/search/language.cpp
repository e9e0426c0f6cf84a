#include "language.h"

namespace cartulo::search {

bool is_stop_word(std::string_view) { return false; }

Stemmers::Stemmers() = default;
Stemmers::~Stemmers() = default;

std::string Stemmers::stem(Language, std::string_view folded_word) { return std::string(folded_word); }

std::vector<std::string_view> translations_of(std::string_view, size_t) { return {}; }

}  // namespace cartulo::search
