// The stretch of a text around the words a query matched best: what a best-match hit shows, so
// that its reader often has the answer without opening the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cartulo::search {

// A folded word of the text, the query word it stands for and how much it counts.
struct PassageWord {
    size_t query_word;
    double weight;
};
using PassageWords = std::unordered_map<std::string, PassageWord>;

struct Passage {
    std::string text;
    std::vector<double> matched;  // by query word: the best weight of its words in the whole text, 0 for none
};

// The stretch of `text` of at most `bytes` bytes, marks of a cut ("…") included, that holds
// the most of the query's words (by weight), beginning a little before the first of them, cut
// between words where it can and never inside a character.
Passage passage(std::string_view text, const PassageWords& words, size_t query_words, size_t bytes);

}  // namespace cartulo::search
