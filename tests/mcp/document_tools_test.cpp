#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document_row.h"
#include "document_tools.h"
#include "handler_context.h"
#include "temp_db.h"

namespace cartulo::mcp {
namespace {

const std::string summary100(100, 'x');
// 79 ASCII bytes, then a two-byte character across the 80-byte cut.
const std::string summary_cut_in_char = std::string(79, 'y') + "\u00e9zzz";

// Vault v1 (default, icon) holds d1 (favourite, unreviewed, category, two contacts, two tags,
// pages stored 2 then 1, page 2 without confidence), d2 (empty title) and d3 (in the trash).
UpdateDocumentRequest update_of(std::string doc_id) {
    UpdateDocumentRequest r;
    r.doc_id = std::move(doc_id);
    return r;
}

GetDocumentRequest document(std::string doc_id) {
    GetDocumentRequest r;
    r.doc_id = std::move(doc_id);
    return r;
}

class DocumentTools : public ::testing::Test {
protected:
    void SetUp() override {
        t.exec(R"sql(
            INSERT INTO vaults (vault_id, name, created_at, is_default, icon) VALUES
                ('v2', 'Work', '2024-01-01T00:00:00Z', 0, NULL), ('v1', 'Home', '2024-02-01T00:00:00Z', 1, 'folder');
            INSERT INTO categories (category_id, name) VALUES ('cat1', 'Bills');
            INSERT INTO contacts (contact_id, name, created_at) VALUES ('c-b', 'Bob', 't'), ('c-a', 'Alice', 't');
            INSERT INTO tags (tag_id, name, color) VALUES ('t1', 'urgent', '#f00'), ('t2', 'home', NULL);
        )sql");
        t.exec(testing::insert_sql({
            {.doc_id = "d1", .filename = "invoice.pdf", .ext = "pdf", .size = 300, .content_type = "application/pdf",
             .created_at = "2023-12-31T00:00:00Z", .modified_at = "m1", .imported_at = "2024-01-01T00:00:00Z",
             .status = 4, .is_favorite = true, .category_id = "cat1", .title = "Power bill"},
            {.doc_id = "d2", .filename = "notes.txt", .ext = "txt", .size = 12, .content_type = "text/plain",
             .created_at = "c2", .modified_at = "m2", .imported_at = "2024-01-02T00:00:00Z", .status = 16,
             .title = ""},
            {.doc_id = "d3", .filename = "report.pdf", .ext = "pdf", .size = 5, .content_type = "application/pdf",
             .created_at = "c3", .modified_at = "m3", .imported_at = "2024-01-03T00:00:00Z", .status = 20,
             .deleted_at = "2024-03-01T00:00:00Z"}}));
        t.exec(R"sql(
            INSERT INTO document_contacts (doc_id, contact_id) VALUES ('d1', 'c-b'), ('d1', 'c-a');
            INSERT INTO document_tags (doc_id, tag_id) VALUES ('d1', 't1'), ('d1', 't2');
            INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)
            VALUES ('d1', 2, 'second page', NULL, 't'), ('d1', 1, 'first page', 0.9, 't');
        )sql");
        exec_with("UPDATE documents SET summary = ?1 WHERE doc_id = 'd1'", summary100);
        exec_with("UPDATE documents SET summary = ?1 WHERE doc_id = 'd2'", summary_cut_in_char);
    }

    void exec_with(const char* sql, const std::string& value) {
        auto stmt = t.db().prepare(sql);
        ASSERT_TRUE(stmt);
        stmt->bind(1, value);
        ASSERT_TRUE(stmt->execute());
    }

    std::string query_text(const char* sql) {
        auto stmt = t.db().prepare(sql);
        EXPECT_TRUE(stmt) << sql;
        auto v = stmt->first([](const Row& r) -> Result<std::string> {
            if (r.is_null(0)) return std::string("NULL");
            if (auto i = r.int64(0)) return std::to_string(*i);
            return r.text(0);
        });
        EXPECT_TRUE(v) << sql;
        return v ? *v : "";
    }

    testing::TempDb t;
    testing::HandlerContext context{t.path(), "v1"};
};

TEST_F(DocumentTools, ListVaults) {
    EXPECT_EQ(list_vaults(context(), {}),
              "2 vaults:\n\n"
              "- **Home** (folder) [default]\n  ID: v1\n"
              "- **Work**\n  ID: v2");

    // A row that cannot be read is left out; the count stays plural for one.
    t.exec("UPDATE vaults SET name = X'41' WHERE vault_id = 'v2'");
    EXPECT_EQ(list_vaults(context(), {}), "1 vaults:\n\n- **Home** (folder) [default]\n  ID: v1");

    t.exec("PRAGMA foreign_keys = OFF; DELETE FROM vaults");
    EXPECT_EQ(list_vaults(context(), {}), "No vaults found.");
}

TEST_F(DocumentTools, ListDocumentsOfTheDefaultVault) {
    std::string text;
    auto err = testing::capture_stderr([&] { text = list_documents(context(), {}).text; });
    EXPECT_EQ(err, "[MCP] resolve_vault_id -> v1\n");
    EXPECT_EQ(text,
              "Found 2 documents:\n\n"
              "- **** (text/plain, 12 bytes)\n"
              "  ID: d2 | Imported: 2024-01-02T00:00:00Z\n"
              "    " + std::string(79, 'y') + "\u00e9\u2026\n\n"
              "- **Power bill** (application/pdf, 300 bytes) [fav] [unreviewed]\n"
              "  ID: d1 | Imported: 2024-01-01T00:00:00Z | Category: Bills | Contact: Alice\n"
              "    " + std::string(80, 'x') + "\u2026");
}

TEST_F(DocumentTools, ListDocumentsWithRequestFields) {
    ListDocumentsRequest trash;
    trash.deleted_only = true;
    trash.vault_id = "v1";
    EXPECT_EQ(list_documents(context(), trash).text,
              "Found 1 documents:\n\n- **report.pdf** (application/pdf, 5 bytes)\n"
              "  ID: d3 | Imported: 2024-01-03T00:00:00Z");

    ListDocumentsRequest other;
    other.vault_id = "v2";
    auto err = testing::capture_stderr([&] { EXPECT_EQ(list_documents(context(), other).text, "No documents found."); });
    EXPECT_EQ(err, "[MCP] resolve_vault_id -> v2\n");

    // The search text is matched literally: 50% is not a pattern matching 500 kg.
    t.exec("UPDATE documents SET filename = '500 kg.txt' WHERE doc_id = 'd2'");
    ListDocumentsRequest percent;
    percent.search = "50%";
    EXPECT_EQ(list_documents(context(), percent).text, "No documents found.");
    percent.search = "500";
    EXPECT_TRUE(list_documents(context(), percent).text.starts_with("Found 1 documents:\n\n- **** (text/plain"));

    // Explicit false and null flags are the same as absent ones.
    ListDocumentsRequest flags;
    flags.favorites_only = false;
    flags.tag_id = Nullable<std::string>::null();
    EXPECT_TRUE(list_documents(context(), flags).text.starts_with("Found 2 documents:"));
}

TEST_F(DocumentTools, ListDocumentsFailure) {
    t.exec("UPDATE documents SET size = 1.5 WHERE doc_id = 'd2'");
    EXPECT_EQ(list_documents(context(), {}).text, "Error: Invalid column type Real at index: 5, name: size");
}

TEST_F(DocumentTools, GetDocumentWithEverything) {
    EXPECT_EQ(get_document(context(), document("d1")),
              "# Power bill\n\n"
              "- **ID**: d1\n"
              "- **Filename**: invoice.pdf\n"
              "- **Type**: application/pdf\n"
              "- **Size**: 300 bytes\n"
              "- **Created**: 2023-12-31T00:00:00Z\n"
              "- **Imported**: 2024-01-01T00:00:00Z\n"
              "- **Favorite**: true\n"
              "- **Reviewed**: false\n"
              "- **Category ID**: cat1\n"
              "- **Summary**: " + summary100 + "\n"
              "- **Contact**: Alice\n"
              "\n**Tags**: home, urgent\n"
              "\n**Contacts**:\n- Alice (c-a)\n- Bob (c-b)\n"
              "\n**OCR Text**:\n--- Page 1 ---\nfirst page\n\n--- Page 2 ---\nsecond page\n\n");
}

TEST_F(DocumentTools, GetDocumentWithoutExtras) {
    EXPECT_EQ(get_document(context(), document("d3")),
              "# report.pdf\n\n"
              "- **ID**: d3\n"
              "- **Filename**: report.pdf\n"
              "- **Type**: application/pdf\n"
              "- **Size**: 5 bytes\n"
              "- **Created**: c3\n"
              "- **Imported**: 2024-01-03T00:00:00Z\n"
              "- **Favorite**: false\n"
              "- **Reviewed**: true\n"
              "- **Deleted at**: 2024-03-01T00:00:00Z\n");
    EXPECT_TRUE(get_document(context(), document("d2")).starts_with("# \n\n- **ID**: d2\n"));
    EXPECT_EQ(get_document(context(), document("nope")), "Error: document not found (Query returned no rows)");
}

TEST_F(DocumentTools, GetDocumentLeavesOutUnreadablePages) {
    t.exec("UPDATE document_pages SET ocr_confidence = 'high' WHERE page_number = 1");
    auto text = get_document(context(), document("d1"));
    EXPECT_TRUE(text.ends_with("\n**Contacts**:\n- Alice (c-a)\n- Bob (c-b)\n")) << text;
}

TEST_F(DocumentTools, GetDocumentTags) {
    EXPECT_EQ(get_document_tags(context(), {"d1"}),
              "Tags for document d1:\n\n- **home**\n  ID: t2\n- **urgent** (#f00)\n  ID: t1");
    EXPECT_EQ(get_document_tags(context(), {"d2"}), "Document d2 has no tags.");
    EXPECT_EQ(get_document_tags(context(), {"nope"}), "Document nope has no tags.");
}

TEST_F(DocumentTools, UpdateDocument) {
    EXPECT_EQ(update_document(context(), update_of("d1")), "No fields to update.");
    auto nulls = update_of("d1");
    nulls.title = Nullable<std::string>::null();
    nulls.is_favorite = Nullable<bool>::null();
    EXPECT_EQ(update_document(context(), nulls), "No fields to update.");

    auto req = update_of("d1");
    req.title = "";
    req.is_favorite = false;
    EXPECT_EQ(update_document(context(), req), "Document d1 updated.");
    EXPECT_EQ(query_text("SELECT title FROM documents WHERE doc_id = 'd1'"), "");
    EXPECT_EQ(query_text("SELECT is_favorite FROM documents WHERE doc_id = 'd1'"), "0");
    EXPECT_EQ(query_text("SELECT category_id FROM documents WHERE doc_id = 'd1'"), "cat1");  // absent: kept
    EXPECT_EQ(query_text("SELECT modified_at FROM documents WHERE doc_id = 'd1'"), "m1");

    auto all = update_of("d3");  // in the trash, still editable
    all.title = "T";
    all.summary = "S";
    all.category_id = "cat1";
    all.is_favorite = true;
    EXPECT_EQ(update_document(context(), all), "Document d3 updated.");
    EXPECT_EQ(query_text("SELECT title || summary || category_id || is_favorite FROM documents WHERE doc_id = 'd3'"),
              "TScat11");

    auto missing = update_of("nope");
    missing.summary = "S";
    EXPECT_EQ(update_document(context(), missing), "Error: document not found.");
}

// An explicit null category clears it, as the tool's description promises.
TEST_F(DocumentTools, UpdateDocumentNullCategoryClears) {
    auto req = update_of("d1");
    req.category_id = Nullable<std::string>::null();
    EXPECT_EQ(update_document(context(), req), "Document d1 updated.");
    EXPECT_EQ(query_text("SELECT category_id FROM documents WHERE doc_id = 'd1'"), "NULL");
}

TEST_F(DocumentTools, UpdateDocumentFailure) {
    t.exec("CREATE TRIGGER frozen BEFORE UPDATE ON documents BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    auto req = update_of("d1");
    req.title = "T";
    EXPECT_EQ(update_document(context(), req), "Error: frozen");
}

TEST_F(DocumentTools, MoveDocumentToVault) {
    EXPECT_EQ(move_document_to_vault(context(), {"d1", "nowhere"}), "Error: target vault not found.");
    EXPECT_EQ(query_text("SELECT vault_id FROM documents WHERE doc_id = 'd1'"), "v1");
    EXPECT_EQ(move_document_to_vault(context(), {"nope", "v2"}), "Error: document not found.");
    EXPECT_EQ(move_document_to_vault(context(), {"d3", "v2"}), "Document d3 moved to vault v2.");
    EXPECT_EQ(query_text("SELECT vault_id FROM documents WHERE doc_id = 'd3'"), "v2");
    EXPECT_EQ(move_document_to_vault(context(), {"d1", "v1"}), "Document d1 moved to vault v1.");
}

}  // namespace
}  // namespace cartulo::mcp
