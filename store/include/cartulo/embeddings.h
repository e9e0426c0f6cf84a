// The embedding engine and the vector index over chunk embeddings: one sentence-embedding
// model per process (the model store), the vectors it makes, and nearest-chunk search.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

// Width of the vector table and length of every embedding.
inline constexpr int embedding_dimension = 384;

// Creates the vec0 table `document_embeddings` when it is missing.
Status init_vector_tables(Connection& db);

// One nearest-neighbour hit over the chunk embeddings.
struct ChunkMatch {
    std::string doc_id;
    int32_t page_number = 0;
    std::string chunk_text;
    double distance = 0;  // Euclidean; smaller is closer
};

// Reads `model_dir`/model.onnx (three int64 inputs input_ids, attention_mask and
// token_type_ids, [1, n]; output 0 float [1, n, 384]) and `model_dir`/tokenizer.json, opening
// ONNX Runtime if it is not open yet, and puts the model into the store, replacing any model
// there. On failure the store is unchanged.
//
// ONNX Runtime comes from the first of: `onnxruntime_library` when it is not empty (the
// program's --onnxruntime), the environment variable CARTULO_ONNXRUNTIME, the copy in the
// program's private library folder (<program folder>/../lib/cartulo-tools), the system's
// library search. No path of the build machine is involved.
Status load_model(const std::filesystem::path& model_dir, const std::string& onnxruntime_library);

// Whether the store holds a model; fails only when the store's lock is poisoned.
Result<bool> is_model_loaded();

// The text's sentence vector: the model's token vectors averaged with the attention mask as
// weights, then scaled to length 1. 384 zeros for a blank text (the lock is not taken), with
// an empty store, or when every mask value is 0.
Result<std::vector<float>> generate_embedding(std::string_view text);

// The `k` stored chunk vectors nearest to `query`, nearest first, with their chunk rows;
// vectors whose chunk row is gone are dropped. A negative k is refused by the index.
Result<std::vector<ChunkMatch>> vector_search(Connection& db, std::span<const float> query, int64_t k);

}  // namespace cartulo
