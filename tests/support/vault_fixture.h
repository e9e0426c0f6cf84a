// Rows for search fixtures: documents, their pages, contacts and links, in a TempDb.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document_row.h"
#include "temp_db.h"

namespace cartulo::testing {

// The fields a search case varies; the rest of the row is the same PDF for every document.
struct DocRow {
    std::string doc_id;
    std::string filename;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> summary = std::nullopt;
    std::string vault_id = "v1";
    bool deleted = false;
    int64_t status = 16;  // reviewed
    bool favorite = false;
};

// Two vaults, v1 and v2, to put documents in.
class VaultFixture : public TempDb {
public:
    VaultFixture() { exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't0'), ('v2', 'Two', 't0')"); }
    void doc(const DocRow& d) {
        exec(insert_sql({{.doc_id = d.doc_id, .vault_id = d.vault_id, .filename = d.filename, .ext = "pdf",
                          .size = 1234, .content_type = "application/pdf", .created_at = "t0", .modified_at = "t0",
                          .imported_at = "t1", .status = d.status,
                          .deleted_at = d.deleted ? std::optional<std::string>("t2") : std::nullopt,
                          .is_favorite = d.favorite, .title = d.title, .summary = d.summary}}));
    }
    void page(const std::string& doc_id, int page_number, const std::string& text) {
        run("INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at) "
            "VALUES (?1, ?2, ?3, 0.9, 't1')",
            {doc_id, std::to_string(page_number), text});
    }
    void contact(const std::string& contact_id, const std::string& name) {
        run("INSERT INTO contacts (contact_id, name, created_at, brand_asset_id) VALUES (?1, ?2, 't0', ?3)",
            {contact_id, name, "brand-" + contact_id});
    }
    void link(const std::string& doc_id, const std::string& contact_id) {
        run("INSERT INTO document_contacts (doc_id, contact_id) VALUES (?1, ?2)", {doc_id, contact_id});
    }

private:
    // Text parameters in order; column affinity turns numbers back into integers.
    void run(std::string_view sql, std::initializer_list<std::optional<std::string>> params) {
        auto stmt = db().prepare(sql);
        ASSERT_TRUE(stmt) << stmt.error().message;
        int i = 0;
        for (const auto& p : params) stmt->bind(++i, p);
        auto done = stmt->execute();
        ASSERT_TRUE(done) << done.error().message << "\n" << sql;
    }
};

}  // namespace cartulo::testing
