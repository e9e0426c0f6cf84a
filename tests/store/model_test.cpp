// The embedding engine with the tiny test model through the real ONNX Runtime, and the
// semantic leg of the search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cartulo/embeddings.h"
#include "cartulo/search.h"
#include "temp_db.h"
#include "vault_fixture.h"
#include "vectors.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;
using testing::DocRow;

const fs::path data_dir = CARTULO_EMBEDDING_TEST_DATA;

nlohmann::json read_json(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
}

void load_test_model(const fs::path& dir = data_dir) {
    auto loaded = load_model(dir, CARTULO_TEST_ONNXRUNTIME);
    ASSERT_TRUE(loaded) << loaded.error().message;
}

std::vector<float> embedding(std::string_view text) {
    auto v = generate_embedding(text);
    EXPECT_TRUE(v) << v.error().message;
    return v ? *v : std::vector<float>{};
}

void expect_vector_near(const std::vector<float>& got, const std::vector<float>& want, std::string_view what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 2e-5) << what << " component " << i;
}

// Runs first: the runtime is not open yet in this process.
TEST(LoadModel, ClearErrorsForAMissingOrTooOldRuntimeAndBadModelFolders) {
    struct Case { std::string name; fs::path dir; std::string library; std::string message_start; };
    for (const auto& c : std::initializer_list<Case>{
             {"missing runtime", data_dir, "/nonexistent/libonnxruntime.so",
              "cannot open ONNX Runtime library /nonexistent/libonnxruntime.so: "},
             {"runtime too old", data_dir, CARTULO_FAKE_ONNXRUNTIME,
              "ONNX Runtime 1.0.0 at " CARTULO_FAKE_ONNXRUNTIME " is too old: API version 21 is needed"},
             {"no tokenizer", "/nonexistent", CARTULO_TEST_ONNXRUNTIME, "cannot read /nonexistent/tokenizer.json"},
         }) {
        auto r = load_model(c.dir, c.library);
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << c.name << ": " << r.error().message;
    }
    EXPECT_EQ(is_model_loaded(), false);

    // A folder with a tokenizer but no model; a failed load leaves a loaded model in place.
    testing::TempDir dir;
    fs::copy_file(data_dir / "tokenizer.json", dir.path() / "tokenizer.json");
    auto r = load_model(dir.path(), CARTULO_TEST_ONNXRUNTIME);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("cannot load " + (dir.path() / "model.onnx").string() + ": "))
        << r.error().message;
    load_test_model();
    EXPECT_FALSE(load_model(dir.path(), CARTULO_TEST_ONNXRUNTIME));
    EXPECT_EQ(is_model_loaded(), true);
}

// The pooled, normalised vectors match those computed independently from the model's
// formula and the reference tokenizer's ids.
TEST(GenerateEmbedding, MatchesTheIndependentlyComputedVectors) {
    load_test_model();
    const auto expected = read_json(data_dir / "embedding_expected.json");
    for (const auto& c : expected.at("cases")) {
        if (c.contains("variant")) continue;
        const std::string text = c.at("text");
        auto v = embedding(text);
        expect_vector_near(v, c.at("embedding").get<std::vector<float>>(), text);
        double length = 0;
        for (float x : v) length += double(x) * x;
        EXPECT_NEAR(std::sqrt(length), 1.0, 1e-5) << text;
    }
    for (std::string_view blank : {"", "  \n\t", "\u00a0\u3000"}) {
        auto v = embedding(blank);
        EXPECT_EQ(v, std::vector<float>(embedding_dimension, 0.0f)) << blank;
    }
}

// The padding tokenizer adds positions whose mask is 0 but whose model output is not zero:
// the vector is the same only when the mask weighs the mean.
TEST(GenerateEmbedding, PaddedPositionsDoNotCount) {
    const auto corpus = read_json(data_dir / "tokenizer_corpus.json");
    const auto expected = read_json(data_dir / "embedding_expected.json");
    for (const auto& c : expected.at("cases")) {
        if (!c.contains("variant")) continue;
        testing::TempDir dir;
        fs::copy_file(data_dir / "model.onnx", dir.path() / "model.onnx");
        for (const auto& v : corpus.at("variants"))
            if (v.at("name") == c.at("variant")) std::ofstream(dir.path() / "tokenizer.json") << v.at("tokenizer").dump();
        load_test_model(dir.path());
        expect_vector_near(embedding(c.at("text").get<std::string>()), c.at("embedding").get<std::vector<float>>(),
                           "padded");
    }
}

// Chunks near the query in meaning fill the places left after metadata and full-text hits,
// ranked below them, each document once with its nearest chunk.
TEST(SemanticSearch, FillsRemainingPlacesBelowFullTextHits) {
    load_test_model();
    testing::VaultFixture v;
    v.doc({"meta", "comet.pdf"});
    v.doc({"both", "b.pdf"});
    v.doc({"near", "c.pdf"});
    v.doc({"far", "d.pdf"});
    v.doc({"gone", "e.pdf", std::nullopt, std::nullopt, "v1", true});
    v.page("both", 4, "the comet returns");
    const auto query = embedding("comet");
    const auto other = embedding("invoice");
    testing::add_chunk(v.db(), 1, "gone", 1, "comet gone", query);
    testing::add_chunk(v.db(), 2, "near", 2, "comet, near", query);
    testing::add_chunk(v.db(), 3, "near", 3, "comet, a little further", embedding("comet harbour"));
    testing::add_chunk(v.db(), 4, "both", 5, "comet chunk", query);
    testing::add_chunk(v.db(), 5, "far", 6, "invoice", other);

    auto results = search_documents(v.db(), "comet", "v1", 20);
    ASSERT_TRUE(results) << results.error().message;
    std::vector<std::tuple<std::string, int, std::string>> got;
    for (const auto& r : *results) got.emplace_back(r.doc_id, r.page_number, r.snippet);
    ASSERT_EQ(results->size(), 4u);
    EXPECT_THAT(got, ::testing::ElementsAre(std::make_tuple("meta", 0, ""), std::make_tuple("both", 4, "the comet returns"),
                                            std::make_tuple("near", 2, "comet, near"),
                                            std::make_tuple("far", 6, "invoice")));
    EXPECT_EQ((*results)[1].score, 1.5);
    EXPECT_NEAR((*results)[2].score, 1.0, 1e-6);  // the same vector: cosine 1
    double cosine = 0;
    for (size_t i = 0; i < query.size(); ++i) cosine += double(query[i]) * other[i];
    EXPECT_NEAR((*results)[3].score, cosine, 1e-5);
    EXPECT_LT((*results)[3].score, 1.0);
}

}  // namespace
}  // namespace cartulo
