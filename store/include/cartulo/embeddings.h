// The vector index over chunk embeddings.
#pragma once

#include "cartulo/sqlite.h"

namespace cartulo {

// Width of the vector table and length of every embedding.
inline constexpr int embedding_dimension = 384;

// Creates the vec0 table `document_embeddings` when it is missing.
Status init_vector_tables(Connection& db);

}  // namespace cartulo
