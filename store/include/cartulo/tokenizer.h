// A tokenizer of the BERT WordPiece family, read from a Hugging Face tokenizer.json: the
// BertNormalizer, the BertPreTokenizer, a WordPiece model, TemplateProcessing or
// BertProcessing for the special tokens, and the file's truncation and padding settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cartulo/error.h"

namespace cartulo {

// Per token: its id, its attention-mask value (0 for padding) and its token-type id.
struct Encoding {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> attention_mask;
    std::vector<uint32_t> type_ids;
};

// True when `text` is valid UTF-8 holding nothing but white space (the Unicode White_Space
// property), the empty text included.
bool is_blank(std::string_view text);

class Tokenizer {
public:
    // Refuses definitions outside the family with an error naming the part it cannot take.
    static Result<Tokenizer> from_json(std::string_view json);
    static Result<Tokenizer> from_file(const std::filesystem::path& path);

    // Encodes `text` as it stands, with the special tokens, truncation and padding the
    // definition configures. Fails only for text that is not valid UTF-8.
    Result<Encoding> encode(std::string_view text) const;

private:
    struct Normalizer {
        bool clean_text = false;
        bool chinese_chars = false;
        bool strip_accents = false;
        bool lowercase = false;
    };
    struct AddedToken {
        std::u32string content;  // normalized already when `normalized` is set
        uint32_t id = 0;
        bool single_word = false;
        bool lstrip = false;
        bool rstrip = false;
        bool normalized = false;
    };
    // One piece of the single-sequence template: special token ids, or the sequence itself.
    struct TemplatePiece {
        bool is_sequence = false;
        std::vector<uint32_t> ids;
        uint32_t type_id = 0;
    };
    struct Truncation {
        size_t max_length = 0;
        bool from_left = false;
    };
    struct Padding {
        std::optional<size_t> fixed_length;  // absent: pad to the longest, i.e. the text itself
        size_t multiple_of = 0;
        bool on_left = false;
        uint32_t pad_id = 0;
        uint32_t pad_type_id = 0;
    };
    // A stretch of text: either an added token's id or text still to tokenize.
    struct Piece {
        std::optional<uint32_t> token;
        std::u32string text;
    };

    std::u32string normalize(std::u32string text) const;
    std::vector<Piece> split_added(const std::u32string& text, bool normalized) const;
    void word_piece(const std::u32string& word, std::vector<uint32_t>& out) const;

    std::optional<Normalizer> normalizer_;
    std::vector<AddedToken> added_;
    std::unordered_map<std::string, uint32_t> vocab_;
    uint32_t unk_id_ = 0;
    std::string prefix_;
    size_t max_word_chars_ = 100;
    std::vector<TemplatePiece> template_;  // empty: no special tokens
    std::optional<Truncation> truncation_;
    std::optional<Padding> padding_;
};

}  // namespace cartulo
