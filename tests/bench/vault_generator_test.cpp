#include <gtest/gtest.h>

#include <string>

#include "cartulo/db.h"
#include "temp_db.h"
#include "vault_generator.h"

namespace cartulo::testing {
namespace {

// Everything the generator writes that benchmarks read, as one text.
std::string dump(const std::string& path) {
    auto db = init_db(path);
    EXPECT_TRUE(db);
    std::string out;
    for (const char* sql : {
             "SELECT group_concat(doc_id || filename || size || content_type || imported_at || status || "
             "ifnull(title, '-') || ifnull(summary, '-') || ifnull(category_id, '-'), '|') FROM documents",
             "SELECT group_concat(doc_id || page_number || ocr_text, '|') FROM document_pages",
             "SELECT group_concat(doc_id || tag_id, '|') FROM document_tags",
             "SELECT group_concat(doc_id || contact_id, '|') FROM document_contacts"}) {
        auto stmt = db->prepare(sql);
        EXPECT_TRUE(stmt);
        out += *stmt->first([](const Row& r) { return r.text(0); });
    }
    return out;
}

int64_t count(const std::string& path, const char* sql) {
    auto db = init_db(path);
    auto stmt = db->prepare(sql);
    EXPECT_TRUE(stmt) << sql;
    return *stmt->first([](const Row& r) { return r.int64(0); });
}

TEST(VaultGenerator, SameShapeGivesTheSameVault) {
    TempDir dir;
    auto a = (dir.path() / "a.db").string(), b = (dir.path() / "b.db").string();
    VaultShape shape;
    shape.documents = 300;
    ASSERT_TRUE(generate_vault(a, shape));
    ASSERT_TRUE(generate_vault(b, shape));
    EXPECT_EQ(dump(a), dump(b));

    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM documents WHERE vault_id = 'default'"), 300);
    auto scans = count(a, "SELECT COUNT(*) FROM documents WHERE content_type = 'application/pdf' "
                          "OR content_type LIKE 'image/%'");
    EXPECT_GT(scans, 150);
    EXPECT_LT(scans, 210);
    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM document_pages"), scans * 3);
    EXPECT_GT(count(a, "SELECT COUNT(*) FROM document_fts WHERE document_fts MATCH 'invoice'"), 0);
    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM tags"), 200);
    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM contacts"), 500);
    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM vaults WHERE is_default = 1"), 1);

    auto again = generate_vault(a, shape);
    ASSERT_FALSE(again) << "an existing file is never overwritten";
}

TEST(VaultGenerator, SkewedVaultsAreAsUnevenAsRealOnesAndRepeat) {
    TempDir dir;
    auto a = (dir.path() / "a.db").string(), b = (dir.path() / "b.db").string();
    VaultShape shape;
    shape.documents = 3000;
    shape.skewed = true;
    ASSERT_TRUE(generate_vault(a, shape));
    ASSERT_TRUE(generate_vault(b, shape));
    EXPECT_EQ(dump(a), dump(b));

    auto share = [&](const char* sql) { return static_cast<double>(count(a, sql)) / 3000; };
    EXPECT_GT(share("SELECT MAX(n) FROM (SELECT COUNT(*) n FROM document_tags GROUP BY tag_id)"), 0.18);
    EXPECT_GT(share("SELECT MAX(n) FROM (SELECT COUNT(*) n FROM document_contacts GROUP BY contact_id)"), 0.08);
    const double pages = static_cast<double>(count(a, "SELECT COUNT(*) FROM document_pages"));
    const double common = static_cast<double>(
        count(a, "SELECT COUNT(*) FROM document_fts WHERE document_fts MATCH 'northwind'"));
    EXPECT_NEAR(common / pages, 0.33, 0.05);
    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM documents WHERE title LIKE '%northwind%' OR summary LIKE '%northwind%'"), 0);
    EXPECT_GT(count(a, "SELECT COUNT(*) FROM (SELECT doc_id FROM document_tags GROUP BY doc_id HAVING COUNT(*) >= 50)"), 0);
    EXPECT_GT(count(a, "SELECT COUNT(*) FROM documents WHERE title = ''"), 0);
    EXPECT_GT(count(a, "SELECT COUNT(*) FROM documents WHERE length(title) > 1000"), 0);
}

}  // namespace
}  // namespace cartulo::testing
