#include "cartulo/embeddings.h"

#include <string>

namespace cartulo {

Status init_vector_tables(Connection& db) {
    // The line breaks and indentation are kept as the desktop application writes the statement.
    return db.execute(
        "CREATE VIRTUAL TABLE IF NOT EXISTS document_embeddings USING vec0(\n"
        "                chunk_id INTEGER PRIMARY KEY,\n"
        "                embedding float[" + std::to_string(embedding_dimension) + "]\n"
        "            )");
}

}  // namespace cartulo
