#include "language.h"

#include <libstemmer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>

#include "cartulo/build_config.h"
#include "program_folder.h"

namespace cartulo::search {

// Snowball's stop lists of the four languages, folded and sorted by their bytes; generated at
// build time (scripts/make-stop-words.py).
extern const std::span<const std::string_view> stop_words;

bool is_stop_word(std::string_view folded_word) {
    return std::ranges::binary_search(stop_words, folded_word);
}

namespace {

constexpr const char* algorithm_names[] = {"english", "dutch", "german", "french"};
static_assert(std::size(algorithm_names) == std::size(languages));

}  // namespace

Stemmers::Stemmers() {
    for (Language language : languages) {
        const auto i = static_cast<size_t>(language);
        stemmers_[i] = sb_stemmer_new(algorithm_names[i], "UTF_8");
    }
}

Stemmers::~Stemmers() {
    for (sb_stemmer* stemmer : stemmers_) sb_stemmer_delete(stemmer);
}

std::string Stemmers::stem(Language language, std::string_view folded_word) {
    sb_stemmer* stemmer = stemmers_[static_cast<size_t>(language)];
    // Without its stemmer (out of memory) a word is its own stem.
    if (!stemmer || folded_word.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::string(folded_word);
    const sb_symbol* stem = sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(folded_word.data()),
                                            static_cast<int>(folded_word.size()));
    if (!stem) return std::string(folded_word);
    return std::string(reinterpret_cast<const char*>(stem), static_cast<size_t>(sb_stemmer_length(stemmer)));
}

namespace {

// The table of translations (scripts/make-translations.py): a line per headword, sorted by its
// bytes, "headword\ttranslation\t...\n", kept whole in one buffer with the offset of each line.
struct TranslationTable {
    std::string text;
    std::vector<uint32_t> lines;
};

std::string_view head_of(const TranslationTable& table, uint32_t line) {
    std::string_view rest = std::string_view(table.text).substr(line);
    return rest.substr(0, rest.find_first_of("\t\n"));
}

// CARTULO_TRANSLATIONS names the table to read instead of the installed one, which lies in the
// data folder beside the program's folder (the build folder has the same layout).
std::string table_path() {
    if (const char* path = std::getenv("CARTULO_TRANSLATIONS"); path && *path) return path;
    const auto folder = program_folder();
    return folder.empty() ? std::string() : (folder.parent_path() / data_dir / "translations.tsv").string();
}

// The table, or an empty one when it is missing or not as written: a search without
// translations still answers.
TranslationTable read_table() {
    const std::string path = table_path();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > std::numeric_limits<uint32_t>::max()) return {};
    TranslationTable table;
    table.text.resize(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(table.text.data(), static_cast<std::streamsize>(size)) ||
        (!table.text.empty() && table.text.back() != '\n'))
        return {};
    for (size_t at = 0; at < table.text.size(); at = table.text.find('\n', at) + 1) {
        const auto line = static_cast<uint32_t>(at);
        if (!table.lines.empty() && !(head_of(table, table.lines.back()) < head_of(table, line))) return {};
        table.lines.push_back(line);
    }
    return table;
}

const TranslationTable& translation_table() {
    static const TranslationTable table = read_table();
    return table;
}

}  // namespace

std::vector<std::string_view> translations_of(std::string_view folded_word, size_t limit) {
    const TranslationTable& table = translation_table();
    auto found = std::ranges::lower_bound(table.lines, folded_word, {},
                                          [&](uint32_t line) { return head_of(table, line); });
    std::vector<std::string_view> translations;
    if (found == table.lines.end() || head_of(table, *found) != folded_word) return translations;
    std::string_view rest = std::string_view(table.text).substr(*found + folded_word.size());
    rest = rest.substr(0, rest.find('\n'));
    while (!rest.empty() && translations.size() < limit) {
        rest.remove_prefix(1);  // the tab before each translation
        std::string_view word = rest.substr(0, rest.find('\t'));
        rest.remove_prefix(word.size());
        // A translation that is a stop word (French "car" is "because") never counts in a search.
        if (!is_stop_word(word)) translations.push_back(word);
    }
    return translations;
}

}  // namespace cartulo::search
