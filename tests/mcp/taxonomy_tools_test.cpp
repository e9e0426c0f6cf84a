// The tag, contact and category tools as a client reaches them: arguments decoded by the
// router, answer texts compared whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dispatch.h"
#include "document_row.h"
#include "temp_db.h"

namespace cartulo::mcp {
namespace {

using nlohmann::json;

// d1 and d2 in vault v1; the server has a connection of its own to the same file.
class TaxonomyTools : public ::testing::Test {
protected:
    TaxonomyTools() {
        t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't');");
        t.exec(testing::insert_sql({{.doc_id = "d1", .filename = "a.pdf"}, {.doc_id = "d2", .filename = "b.pdf"}}));
    }

    std::string call(std::string_view tool, std::string_view arguments = "{}") {
        auto answer = run_tool(server, *server.find_tool(tool), json::parse(arguments));
        return answer ? answer->text : "decoding failed: " + answer.error();
    }

    testing::TempDb t;
    CartuloServer server{testing::open_vault_quietly(t.path()), "v1"};
};

TEST_F(TaxonomyTools, EmptyListsSayNothingWasFound) {
    EXPECT_EQ(call("list_tags"), "No tags found.");
    EXPECT_EQ(call("list_contacts"), "No contacts found.");
    EXPECT_EQ(call("list_categories"), "No categories found.");
}

TEST_F(TaxonomyTools, ListTagsShowsColourAndCountWithThePluralForOne) {
    t.exec("INSERT INTO tags (tag_id, name, color) VALUES ('t1', 'work', '#ff0000');"
           "INSERT INTO document_tags VALUES ('d1', 't1'), ('d2', 't1');");
    EXPECT_EQ(call("list_tags"), "1 tags:\n\n- **work** (#ff0000) \u2014 2 docs\n  ID: t1");
    t.exec("INSERT INTO tags (tag_id, name) VALUES ('t2', 'home');");
    EXPECT_EQ(call("list_tags"),
              "2 tags:\n\n- **home** \u2014 0 docs\n  ID: t2\n- **work** (#ff0000) \u2014 2 docs\n  ID: t1");
}

TEST_F(TaxonomyTools, ListContactsShowsOnlyEmailAndCompany) {
    t.exec(R"sql(
INSERT INTO contacts (contact_id, name, email, phone, company, notes, created_at) VALUES
  ('c1', 'Ann', 'ann@example.org', '123', NULL, 'n', 't'),
  ('c2', 'Bea', 'bea@example.org', NULL, 'Acme', NULL, 't'),
  ('c3', 'Cem', NULL, '456', 'Beta', NULL, 't'),
  ('c4', 'Dan', NULL, '789', NULL, 'notes', 't');
)sql");
    EXPECT_EQ(call("list_contacts"),
              "4 contacts:\n\n"
              "- **Ann** \u2014 email: ann@example.org\n  ID: c1\n"
              "- **Bea** \u2014 email: bea@example.org, company: Acme\n  ID: c2\n"
              "- **Cem** \u2014 company: Beta\n  ID: c3\n"
              "- **Dan**\n  ID: c4");
}

TEST_F(TaxonomyTools, ListCategoriesShowsIconThenColourInSortOrder) {
    t.exec(R"sql(
INSERT INTO categories (category_id, name, icon, color, sort_order) VALUES
  ('k1', 'Name', 'folder', NULL, 1), ('k2', 'Bills', 'doc', '#f00', 2), ('k3', 'Art', NULL, '#0f0', 3);
)sql");
    EXPECT_EQ(call("list_categories"),
              "3 categories:\n\n- **Name** folder\n  ID: k1\n- **Bills** doc (#f00)\n  ID: k2\n- **Art** (#0f0)\n  ID: k3");
}

TEST_F(TaxonomyTools, CreateAnswersWithTheStoredNameAndTheNewId) {
    struct Case { std::string_view tool; std::string_view args; std::string table, key, kind; };
    for (const auto& c : std::initializer_list<Case>{
             {"create_tag", R"({"name":"work","color":"#ff0000"})", "tags", "tag_id", "Tag"},
             {"create_contact", R"({"name":"work","email":null})", "contacts", "contact_id", "Contact"},
             {"create_category", R"({"name":"work","icon":"folder"})", "categories", "category_id", "Category"},
         }) {
        std::string answer = call(c.tool, c.args);
        std::string id = t.scalar("SELECT " + c.key + " FROM " + c.table + " WHERE name = 'work'");
        EXPECT_EQ(answer, c.kind + " 'work' created (ID: " + id + ").");
    }
}

TEST_F(TaxonomyTools, ChangesAnswerWithTheGivenIdsEvenWhenNothingMatched) {
    t.exec(R"sql(
INSERT INTO tags (tag_id, name) VALUES ('t1', 'work');
INSERT INTO contacts (contact_id, name, created_at) VALUES ('c1', 'Ann', 't');
INSERT INTO categories (category_id, name) VALUES ('k1', 'Bills');
)sql");
    struct Case { std::string_view tool; std::string_view args; std::string_view text; };
    for (const auto& c : std::initializer_list<Case>{
             {"update_tag", R"({"tag_id":"t1","name":"job"})", "Tag t1 updated."},
             {"add_tag_to_document", R"({"doc_id":"d1","tag_id":"t1"})", "Tag t1 added to document d1."},
             {"add_tag_to_document", R"({"doc_id":"d1","tag_id":"t1"})", "Tag t1 added to document d1."},
             {"remove_tag_from_document", R"({"doc_id":"d1","tag_id":"t1"})", "Tag t1 removed from document d1."},
             {"remove_tag_from_document", R"({"doc_id":"d2","tag_id":"t9"})", "Tag t9 removed from document d2."},
             {"delete_tag", R"({"tag_id":"t1"})", "Tag t1 deleted."},
             {"delete_tag", R"({"tag_id":"t9"})", "Tag t9 deleted."},
             {"update_contact", R"({"contact_id":"c1","name":"Anne"})", "Contact c1 updated."},
             {"update_contact", R"({"contact_id":"c9","name":"Nobody"})", "Contact c9 updated."},
             {"add_contact_to_document", R"({"doc_id":"d1","contact_id":"c1"})", "Contact c1 linked to document d1."},
             {"remove_contact_from_document", R"({"doc_id":"d1","contact_id":"c1"})",
              "Contact c1 removed from document d1."},
             {"delete_contact", R"({"contact_id":"c1"})", "Contact c1 deleted."},
             {"update_category", R"({"category_id":"k1","name":"Invoices"})", "Category k1 updated."},
             {"update_category", R"({"category_id":"k9","name":"None"})", "Category k9 updated."},
             {"delete_category", R"({"category_id":"k1"})", "Category k1 deleted."},
         }) {
        EXPECT_EQ(call(c.tool, c.args), c.text) << c.tool << " " << c.args;
    }
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM contacts WHERE name = 'Nobody'"), "0");
    EXPECT_EQ(t.scalar("SELECT (SELECT COUNT(*) FROM tags) + (SELECT COUNT(*) FROM contacts) + "
                    "(SELECT COUNT(*) FROM categories)"),
              "0");
}

TEST_F(TaxonomyTools, FailuresAnswerWithSqlitesOwnMessage) {
    t.exec("INSERT INTO tags (tag_id, name) VALUES ('t1', 'work');");
    struct Case { std::string_view tool; std::string_view args; std::string_view text; };
    for (const auto& c : std::initializer_list<Case>{
             {"create_tag", R"({"name":"work"})", "Error: UNIQUE constraint failed: tags.name"},
             {"add_tag_to_document", R"({"doc_id":"nodoc","tag_id":"t1"})", "Error: FOREIGN KEY constraint failed"},
             {"add_contact_to_document", R"({"doc_id":"d1","contact_id":"c9"})",
              "Error: FOREIGN KEY constraint failed"},
             {"update_tag", R"({"tag_id":"t9","name":"x"})", "Error: Query returned no rows"},
         }) {
        EXPECT_EQ(call(c.tool, c.args), c.text) << c.tool << " " << c.args;
    }
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM tags"), "1");
}

TEST_F(TaxonomyTools, UpdatesKeepAbsentFieldsAndClearNullOnes) {
    t.exec(R"sql(
INSERT INTO tags (tag_id, name, color) VALUES ('t1', 'work', '#ff0000');
INSERT INTO contacts (contact_id, name, email, phone, company, notes, created_at)
  VALUES ('c1', 'Ann', 'ann@example.org', '123', 'Acme', 'notes', 't');
INSERT INTO categories (category_id, name, icon, color) VALUES ('k1', 'Bills', 'doc', '#f00');
)sql");
    call("update_tag", R"({"tag_id":"t1","name":"job"})");
    EXPECT_EQ(t.scalar("SELECT color FROM tags"), "#ff0000");
    call("update_tag", R"({"tag_id":"t1","name":"job","color":null})");
    EXPECT_EQ(t.scalar("SELECT color FROM tags"), "NULL");

    call("update_contact", R"({"contact_id":"c1","name":"Anne","phone":null,"company":"Beta"})");
    EXPECT_EQ(t.scalar("SELECT name || '|' || email || '|' || ifnull(phone, 'NULL') || '|' || company || '|' || notes "
                    "FROM contacts"),
              "Anne|ann@example.org|NULL|Beta|notes");

    call("update_category", R"({"category_id":"k1","name":"Invoices","icon":null})");
    EXPECT_EQ(t.scalar("SELECT name || '|' || ifnull(icon, 'NULL') || '|' || color FROM categories"),
              "Invoices|NULL|#f00");
}

}  // namespace
}  // namespace cartulo::mcp
