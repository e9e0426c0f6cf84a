// The embedding engine with an empty model store, and the vector index.
#include "cartulo/embeddings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

// g++ says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CARTULO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARTULO_ASAN 1
#endif
#endif
#if defined(CARTULO_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include "temp_db.h"
#include "vault_fixture.h"
#include "vectors.h"

namespace cartulo {
namespace {

using testing::DocRow;

const std::vector<float> zeros(embedding_dimension, 0.0f);

// A vector with `value` in component `at` and zeros elsewhere.
std::vector<float> axis(size_t at, float value = 1.0f) {
    std::vector<float> v(embedding_dimension, 0.0f);
    v[at] = value;
    return v;
}

TEST(EmptyModelStore, EveryTextGivesZeros) {
    EXPECT_EQ(is_model_loaded(), false);
    for (std::string_view text : {"", " \n\t", "hello world", "\u3000"}) {
        auto v = generate_embedding(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(*v, zeros) << text;
    }
}

class VectorSearch : public ::testing::Test {
protected:
    void SetUp() override {
        v.doc({"d1", "a.pdf"});
        v.doc({"d2", "b.pdf"});
        // Three chunks of d1 on pages 1 to 3 at distance 1, 2 and 3 from the origin, one of
        // d2 at 0.5, and a vector whose chunk row is gone.
        testing::add_chunk(v.db(), 1, "d1", 1, "first", axis(0, 1.0f));
        testing::add_chunk(v.db(), 2, "d1", 2, "second", axis(1, 2.0f));
        testing::add_chunk(v.db(), 3, "d1", 3, "third", axis(2, 3.0f));
        testing::add_chunk(v.db(), 4, "d2", 7, "other", axis(3, 0.5f));
        testing::add_chunk(v.db(), 5, "", 0, "", axis(4, 0.1f));
    }
    std::vector<ChunkMatch> search(std::span<const float> query, int64_t k) {
        auto r = vector_search(v.db(), query, k);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : std::vector<ChunkMatch>{};
    }
    testing::VaultFixture v;
};

TEST_F(VectorSearch, ZeroQueryOrdersChunksByLengthAndDropsVectorsWithoutChunks) {
    auto matches = search(zeros, 10);
    ASSERT_EQ(matches.size(), 4u);  // k = 10 over five vectors, one without its chunk row
    const std::vector<std::tuple<std::string, int, std::string, double>> expected = {
        {"d2", 7, "other", 0.5}, {"d1", 1, "first", 1.0}, {"d1", 2, "second", 2.0}, {"d1", 3, "third", 3.0}};
    for (size_t i = 0; i < matches.size(); ++i) {
        EXPECT_EQ(matches[i].doc_id, std::get<0>(expected[i]));
        EXPECT_EQ(matches[i].page_number, std::get<1>(expected[i]));
        EXPECT_EQ(matches[i].chunk_text, std::get<2>(expected[i]));
        EXPECT_NEAR(matches[i].distance, std::get<3>(expected[i]), 1e-6);
    }
    // The missing chunk row still takes one of the k places.
    EXPECT_EQ(search(zeros, 2).size(), 1u);
}

TEST_F(VectorSearch, QueryTextReadsBackAsTheSameFloats) {
    // Values that need many digits, tiny ones that a short or exponent form would lose.
    std::vector<float> q(embedding_dimension);
    for (size_t i = 0; i < q.size(); ++i) q[i] = (i % 2 ? -1.0f : 1.0f) / static_cast<float>(3 + i * 7) * (i % 5 ? 1.0f : 1e-7f);
    testing::add_chunk(v.db(), 9, "d2", 0, "exact", q);
    auto matches = search(q, 1);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].chunk_text, "exact");
    EXPECT_EQ(matches[0].distance, 0.0);
}

TEST_F(VectorSearch, RefusesNegativeKAndVectorsOfTheWrongWidth) {
#if defined(CARTULO_ASAN)
    // sqlite-vec 0.1.6 leaks a few bytes on these two refusals; the leak is not ours.
    __lsan::ScopedDisabler sqlite_vec_leaks;
#endif
    EXPECT_FALSE(vector_search(v.db(), zeros, -1));
    EXPECT_FALSE(vector_search(v.db(), std::vector<float>(3, 0.0f), 5));
    EXPECT_TRUE(search(zeros, 0).empty());
}

TEST_F(VectorSearch, BadChunkRowFailsTheWholeCall) {
    v.exec("UPDATE document_chunks SET page_number = 4294967296 WHERE chunk_id = 2");
    auto r = vector_search(v.db(), zeros, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Integer 4294967296 out of range at index 1");
}

}  // namespace
}  // namespace cartulo
