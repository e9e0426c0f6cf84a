// Text split into words as the full-text index splits it (SQLite's unicode61 tokenizer:
// letters, digits and private-use characters make words, everything else parts them) and each
// word folded as that tokenizer folds it, so that a word found here is a term of the index.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cartulo::search {

struct IndexWord {
    std::string folded;  // fold_case_and_accents of the word
    size_t begin = 0;    // its bytes in the text
    size_t end = 0;
};

std::vector<IndexWord> index_words(std::string_view text);

// Whether a word holds a digit: words of letters only have forms, near spellings and compounds.
bool has_digit(std::string_view word);

// Each word of `text` in order, folded, with its bytes [begin, end) in the text; the folded
// word lives until the next call.
void each_index_word(std::string_view text,
                     const std::function<void(std::string_view folded, size_t begin, size_t end)>& visit);

}  // namespace cartulo::search
