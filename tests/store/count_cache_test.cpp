// The kept counts and contact list against every way the database can change under them.
#include <gtest/gtest.h>

#include <functional>

#include "cartulo/queries.h"
#include "cartulo/taxonomy.h"
#include "document_row.h"
#include "temp_db.h"

namespace cartulo {
namespace {

// Tag t1 on d1 and d3; category c1 on d1 and d2, all outside the trash.
struct Vault {
    // d2 has the category but no tag, and d3 the tag but no category, so a change to either one's
    // links or state can move one count and leave the other.
    Vault() {
        t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't');");
        t.exec(testing::insert_sql({{.doc_id = "d1", .filename = "a.pdf", .category_id = "c1"},
                                    {.doc_id = "d2", .filename = "b.pdf", .category_id = "c1"},
                                    {.doc_id = "d3", .filename = "c.pdf"}}));
        t.exec(R"sql(
INSERT INTO tags (tag_id, name) VALUES ('t1', 'one');
INSERT INTO categories (category_id, name, sort_order) VALUES ('c1', 'Bills', 1);
INSERT INTO document_tags (doc_id, tag_id) VALUES ('d1', 't1'), ('d3', 't1');
)sql");
    }

    // The counts as the three readers see them: list_tags, a document's tags, list_categories.
    void expect_counts(int64_t tag_links, int64_t category_documents) {
        auto tags = list_tags(t.store());
        // ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(tags) << tags.error().message;
        EXPECT_EQ(tags->at(0).doc_count, tag_links) << "list_tags";
        auto of_document = query_document_tags(t.store(), "d1");
        // d1 must keep its one tag through every change, or this reader has no count to show. The
        // changes therefore link and unlink d2 and d3 only.
        ASSERT_TRUE(of_document && of_document->size() == 1);
        EXPECT_EQ(of_document->at(0).doc_count, tag_links) << "a document's tags";
        auto categories = list_categories(t.store());
        ASSERT_TRUE(categories) << categories.error().message;
        EXPECT_EQ(categories->at(0).doc_count, category_documents) << "list_categories";
    }

    testing::TempDb t;
};

TEST(CountCache, EveryChangeIsSeenAtTheNextCall) {
    struct Case {
        const char* change;
        // `own` is the connection behind the store whose counts are read; `other` is a second one
        // on the same database file.
        std::function<void(Connection& own, Connection& other)> make;
        int64_t tag_links, category_documents;
    };
    const Case cases[] = {
        {"this connection links a document",
         [](Connection& own, Connection&) { ASSERT_TRUE(add_tag_to_document(own, "d2", "t1")); }, 3, 2},
        {"another connection links one",
         [](Connection&, Connection& other) {
             ASSERT_TRUE(other.execute("INSERT INTO document_tags (doc_id, tag_id) VALUES ('d2', 't1')"));
         },
         3, 2},
        {"another connection moves a document to the trash",
         [](Connection&, Connection& other) {
             // d2 carries no tag, so only the category's count falls, from 2 to 1.
             ASSERT_TRUE(other.execute("UPDATE documents SET deleted_at = 'x' WHERE doc_id = 'd2'"));
         },
         2, 1},
        {"this connection unlinks inside a transaction it commits",
         [](Connection& own, Connection&) {
             // No count is read until the commit, so the next call must notice a change made
             // wholly inside the transaction.
             ASSERT_TRUE(own.execute("BEGIN"));
             ASSERT_TRUE(remove_tag_from_document(own, "d3", "t1"));
             ASSERT_TRUE(own.execute("COMMIT"));
         },
         1, 2},
        {"another connection removes a document of the category",
         [](Connection&, Connection& other) { ASSERT_TRUE(other.execute("DELETE FROM documents WHERE doc_id = 'd2'")); },
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Vault v;
        Connection other = testing::open_vault_quietly(v.t.path());
        // The counts must have been read before the change, or there would be nothing kept that
        // could go stale.
        v.expect_counts(2, 2);  // filled
        v.expect_counts(2, 2);  // kept
        c.make(v.t.db(), other);
        v.expect_counts(c.tag_links, c.category_documents);
    }
}

TEST(CountCache, InsideATransactionCountsAreReadAfreshAndNotKept) {
    Vault v;
    v.expect_counts(2, 2);
    ASSERT_TRUE(v.t.db().execute("BEGIN"));
    ASSERT_TRUE(add_tag_to_document(v.t.db(), "d2", "t1"));
    // d1 loses its category but not its tag, so all three readers still have a row to check.
    ASSERT_TRUE(v.t.db().execute("UPDATE documents SET category_id = NULL WHERE doc_id = 'd1'"));
    // The link to d2 makes three tag links, and d2 is the only document left in the category.
    v.expect_counts(3, 1);
    ASSERT_TRUE(v.t.db().execute("ROLLBACK"));
    // Had the counts read inside the transaction been kept, 3 and 1 would appear here.
    v.expect_counts(2, 2);
}

TEST(ContactCache, EveryChangeIsSeenAtTheNextCallAndATransactionKeepsNothing) {
    testing::TempDb t;
    Connection other = testing::open_vault_quietly(t.path());
    // Reads through the store at each call, so every use below is one more call that may be
    // answered from the kept list.
    auto names = [&] {
        std::vector<std::string> out;
        auto contacts = list_contacts(t.store());
        EXPECT_TRUE(contacts) << contacts.error().message;
        if (contacts)
            for (const Contact& c : *contacts) out.push_back(c.name);
        return out;
    };
    using Names = std::vector<std::string>;
    const auto none = std::nullopt;
    ASSERT_TRUE(create_contact(t.db(), "Bea", none, none, none, none));
    EXPECT_EQ(names(), Names{"Bea"});  // filled
    EXPECT_EQ(names(), Names{"Bea"});  // kept
    ASSERT_TRUE(create_contact(t.db(), "Ann", none, none, none, none));
    // The extra parentheses keep the macro from splitting its arguments at the comma between the
    // names.
    EXPECT_EQ(names(), (Names{"Ann", "Bea"})) << "this connection adds one";
    // The new name also changes the order: Ann came before Bea, Cy comes after her.
    ASSERT_TRUE(other.execute("UPDATE contacts SET name = 'Cy' WHERE name = 'Ann'"));
    EXPECT_EQ(names(), (Names{"Bea", "Cy"})) << "another connection renames one";
    ASSERT_TRUE(t.db().execute("BEGIN"));
    ASSERT_TRUE(t.db().execute("UPDATE contacts SET name = 'Al' WHERE name = 'Cy'"));
    // The uncommitted name is visible to its own connection, and sorts first.
    EXPECT_EQ(names(), (Names{"Al", "Bea"})) << "inside the transaction";
    ASSERT_TRUE(t.db().execute("ROLLBACK"));
    // The list from inside the transaction must not survive it: Al is Cy again and back behind
    // Bea.
    EXPECT_EQ(names(), (Names{"Bea", "Cy"})) << "after its rollback";
}

}  // namespace
}  // namespace cartulo
