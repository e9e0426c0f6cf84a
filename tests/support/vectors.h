// Chunk rows and their stored vectors for vector-search fixtures.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <span>
#include <string>

#include "cartulo/sqlite.h"

namespace cartulo::testing {

// A chunk row of `doc_id` and its vector, stored as the raw floats vec0 keeps, so the stored
// values are exactly `vector`. A chunk id below 0 stores the vector without a chunk row.
inline void add_chunk(Connection& db, int64_t chunk_id, const std::string& doc_id, int page, const std::string& text,
                      std::span<const float> vector) {
    if (!doc_id.empty()) {
        auto chunk = db.prepare(
            "INSERT INTO document_chunks (chunk_id, doc_id, page_number, chunk_index, chunk_text, char_start, "
            "char_end, created_at) VALUES (?1, ?2, ?3, 0, ?4, 0, 0, 't0')");
        ASSERT_TRUE(chunk) << chunk.error().message;
        chunk->bind(1, chunk_id).bind(2, doc_id).bind(3, page).bind(4, text);
        auto done = chunk->execute();
        ASSERT_TRUE(done) << done.error().message;
    }
    auto vec = db.prepare("INSERT INTO document_embeddings (chunk_id, embedding) VALUES (?1, ?2)");
    ASSERT_TRUE(vec) << vec.error().message;
    vec->bind(1, chunk_id);
    sqlite3_bind_blob(vec->handle(), 2, vector.data(), static_cast<int>(vector.size_bytes()), SQLITE_TRANSIENT);
    auto done = vec->execute();
    ASSERT_TRUE(done) << done.error().message;
}

}  // namespace cartulo::testing
