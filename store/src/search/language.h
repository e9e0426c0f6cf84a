// The language resources of the search: stop words, stemmers and translations of English, Dutch,
// German and French. Words compared are "folded" (cartulo::fold_case_and_accents: lower case,
// accents dropped), as SQLite's unicode61 tokenizer (remove_diacritics) leaves the words of the
// full-text index.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct sb_stemmer;

namespace cartulo::search {

enum class Language { english, dutch, german, french };
inline constexpr Language languages[] = {Language::english, Language::dutch, Language::german, Language::french};

// Whether a folded word is a stop word of English, Dutch, German or French (Snowball's lists).
bool is_stop_word(std::string_view folded_word);

// The Snowball stemmers of the four languages. A stemmer keeps state: one Stemmers per thread or
// per connection, never shared between threads.
class Stemmers {
public:
    Stemmers();
    ~Stemmers();
    Stemmers(const Stemmers&) = delete;
    Stemmers& operator=(const Stemmers&) = delete;

    // The stem of a folded word in `language` (UTF-8 in, UTF-8 out).
    std::string stem(Language language, std::string_view folded_word);

private:
    sb_stemmer* stemmers_[std::size(languages)] = {};
};

// The common translations of a folded word among the four languages (each folded, single words
// only, most common sense first, the word itself excluded, each once, at most `limit`). Empty when
// the dictionary data is not available. Safe to call from any thread; the data is read once per
// process, on first use.
std::vector<std::string_view> translations_of(std::string_view folded_word, size_t limit = 6);

}  // namespace cartulo::search
