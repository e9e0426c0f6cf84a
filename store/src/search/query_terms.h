// What the best-match leg looks for: the words of a query that matter, each with the words of
// the vault that stand for it (itself, its other forms, its near spellings, its translations,
// the longer words it begins) and how much each counts, and the dates it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language.h"
#include "page_words.h"

namespace cartulo::search {

// A folded word of the index, or several separated by spaces: a phrase.
struct WeightedTerm {
    std::string term;
    double weight = 1.0;  // 1 for the word as written, less for what stands for it
};

struct QueryWord {
    std::string written;  // folded
    std::vector<WeightedTerm> terms;  // the word as written first, each term once
    int32_t year = 0;   // when the word is a year
    int32_t month = 0;  // 1 to 12 when it is the name of a month
};

// The vault's words that the terms are drawn from.
struct Vocabulary {
    const PageWords& pages;
    const FieldWords& fields;
    // Pages, documents and names with `word`.
    uint64_t holding(std::string_view word) const;
    // Each list of words: of the pages, the fields, the names, each read whole or added since.
    template <class Visit>
    void each_list(Visit visit) const {
        for (const CountedWords* words : {&pages.words(), &fields.words(), &fields.names()}) visit(*words);
    }
};

// The words of `query` that matter: its stop words (of any of the four languages) are left
// out, unless it holds nothing else.
std::vector<QueryWord> query_words(std::string_view query, const Vocabulary& vocabulary, Stemmers& stemmers);

// Insertions, deletions, substitutions and swaps of adjacent characters that turn `a` into
// `b`, when at most `bound`; else bound + 1.
size_t edit_distance(std::u32string_view a, std::u32string_view b, size_t bound);

}  // namespace cartulo::search
