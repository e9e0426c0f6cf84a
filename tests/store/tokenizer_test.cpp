#include "cartulo/tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace cartulo {
namespace {

const std::filesystem::path data_dir = CARTULO_EMBEDDING_TEST_DATA;

// Every variant of the corpus gives, for every text, exactly the reference implementation's
// ids, attention mask and type ids.
TEST(Tokenizer, MatchesTheReferenceImplementationOnTheCorpus) {
    std::ifstream in(data_dir / "tokenizer_corpus.json");
    ASSERT_TRUE(in);
    const auto corpus = nlohmann::json::parse(in);
    ASSERT_FALSE(corpus.at("variants").empty());
    for (const auto& variant : corpus.at("variants")) {
        const std::string name = variant.at("name");
        auto tokenizer = Tokenizer::from_json(variant.at("tokenizer").dump());
        ASSERT_TRUE(tokenizer) << name << ": " << tokenizer.error().message;
        for (const auto& c : variant.at("cases")) {
            const std::string text = c.at("text");
            auto e = tokenizer->encode(text);
            ASSERT_TRUE(e) << name << " / " << text;
            EXPECT_EQ(e->ids, c.at("ids").get<std::vector<uint32_t>>()) << name << " / " << text;
            EXPECT_EQ(e->attention_mask, c.at("attention_mask").get<std::vector<uint32_t>>()) << name << " / " << text;
            EXPECT_EQ(e->type_ids, c.at("type_ids").get<std::vector<uint32_t>>()) << name << " / " << text;
        }
    }
}

TEST(Tokenizer, ReadsTheModelTokenizerFile) {
    auto t = Tokenizer::from_file(data_dir / "tokenizer.json");
    ASSERT_TRUE(t) << t.error().message;
    auto e = t->encode("Hello");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ids.size(), 3u);  // [CLS] hello [SEP]
}

TEST(Tokenizer, RefusesDefinitionsOutsideTheFamilyAndBadText) {
    std::ifstream in(data_dir / "tokenizer.json");
    const auto good = nlohmann::json::parse(in);
    struct Case { std::string name; std::string json_pointer; nlohmann::json value; std::string message; };
    for (const auto& c : std::initializer_list<Case>{
             {"BPE model", "/model/type", "BPE", "model type BPE is not supported (WordPiece only)"},
             {"other normalizer", "/normalizer/type", "NFKC", "normalizer NFKC is not supported (BertNormalizer only)"},
             {"other pre-tokenizer", "/pre_tokenizer/type", "Metaspace", "pre-tokenizer must be BertPreTokenizer"},
             {"other post-processor", "/post_processor/type", "RobertaProcessing",
              "post-processor RobertaProcessing is not supported"},
             {"unknown token missing", "/model/unk_token", "<unk>", "the unknown token is not in the vocabulary"},
         }) {
        auto changed = good;
        changed[nlohmann::json::json_pointer(c.json_pointer)] = c.value;
        auto t = Tokenizer::from_json(changed.dump());
        ASSERT_FALSE(t) << c.name;
        EXPECT_EQ(t.error().message, "tokenizer.json: " + c.message) << c.name;
    }
    EXPECT_FALSE(Tokenizer::from_json("{not json"));
    EXPECT_FALSE(Tokenizer::from_file(data_dir / "missing.json"));

    auto t = Tokenizer::from_json(good.dump());
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->encode("bad \xC3 byte"));
}

}  // namespace
}  // namespace cartulo
