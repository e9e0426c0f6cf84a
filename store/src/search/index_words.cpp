#include "index_words.h"

#include <utf8proc.h>

#include "cartulo/fold.h"

namespace cartulo::search {

namespace {

bool part_of_word(utf8proc_int32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_CO:
        // Combining marks stay with their letter; folding drops them.
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<IndexWord> index_words(std::string_view text) {
    std::vector<IndexWord> words;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    size_t begin = 0;
    bool in_word = false;
    for (utf8proc_ssize_t at = 0; at <= size;) {
        utf8proc_int32_t cp = -1;
        utf8proc_ssize_t len = 1;
        if (at < size) {
            len = utf8proc_iterate(bytes + at, size - at, &cp);
            // A byte that does not read as UTF-8 parts words, as the tokenizer takes it.
            if (len <= 0) len = 1, cp = -1;
        }
        const bool word_char = cp >= 0 && part_of_word(cp);
        if (word_char && !in_word) begin = static_cast<size_t>(at), in_word = true;
        if (!word_char && in_word) {
            const size_t end = static_cast<size_t>(at);
            words.push_back({fold_case_and_accents(text.substr(begin, end - begin)), begin, end});
            in_word = false;
        }
        at += len;
    }
    return words;
}

}  // namespace cartulo::search
