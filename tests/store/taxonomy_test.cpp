#include <gtest/gtest.h>

#include <functional>

#include "cartulo/taxonomy.h"
#include "document_row.h"
#include "temp_db.h"

namespace cartulo {
namespace {

const FieldUpdate keep;
const FieldUpdate clear = FieldUpdate::null();
FieldUpdate set(std::string v) { return FieldUpdate(std::move(v)); }

// Two vaults; d1 in v1, d2 in v1 but in the trash, d3 in v2.
class Taxonomy : public ::testing::Test {
protected:
    Taxonomy() {
        t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't'), ('v2', 'Two', 't');");
        t.exec(testing::insert_sql({{.doc_id = "d1", .filename = "a.pdf"},
                                    {.doc_id = "d2", .filename = "b.pdf", .deleted_at = "2026-01-01T00:00:00+00:00"},
                                    {.doc_id = "d3", .vault_id = "v2", .filename = "c.pdf"}}));
    }
    Connection& db() { return t.db(); }

    testing::TempDb t;
};

// `text` has the shape of `pattern`, where 'd' stands for a decimal digit, 'x' for a lower-case
// hex digit and 'v' for one of 8, 9, a, b; other characters stand for themselves.
bool has_shape(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok = pattern[i] == 'd'   ? (c >= '0' && c <= '9')
                  : pattern[i] == 'x' ? std::string_view("0123456789abcdef").find(c) != std::string_view::npos
                  : pattern[i] == 'v' ? std::string_view("89ab").find(c) != std::string_view::npos
                                      : c == pattern[i];
        if (!ok) return false;
    }
    return true;
}

void expect_fresh_id(const std::string& id) {
    EXPECT_TRUE(has_shape(id, "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx")) << id;
}

void expect_utc_time(const std::optional<std::string>& at) {
    ASSERT_TRUE(at);
    bool ok = false;
    for (auto fraction : {"", ".ddd", ".dddddd", ".ddddddddd"}) {
        ok = ok || has_shape(*at, std::string("dddd-dd-ddTdd:dd:dd") + fraction + "+00:00");
    }
    EXPECT_TRUE(ok) << *at;
}

// --- Tags --------------------------------------------------------------------------------

TEST_F(Taxonomy, TagsAreCreatedWithFreshIdsAndListedByName) {
    ASSERT_TRUE(list_tags(t.store())->empty());
    auto work = create_tag(db(), "work", "#ff0000");
    auto home = create_tag(db(), "home", std::nullopt);
    ASSERT_TRUE(work && home);
    expect_fresh_id(work->tag_id);
    EXPECT_NE(work->tag_id, home->tag_id);
    expect_utc_time(work->created_at);
    EXPECT_EQ(work->doc_count, 0);

    auto tags = list_tags(t.store());
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->size(), 2u);
    EXPECT_EQ((*tags)[0].name, "home");
    EXPECT_EQ((*tags)[0].color, std::nullopt);
    EXPECT_EQ((*tags)[1].tag_id, work->tag_id);
    EXPECT_EQ((*tags)[1].color, "#ff0000");
    EXPECT_EQ((*tags)[1].created_at, work->created_at);
}

TEST_F(Taxonomy, TagCountsEveryLinkIncludingTrashAndOtherVaults) {
    auto used = create_tag(db(), "used", std::nullopt);
    auto unused = create_tag(db(), "unused", std::nullopt);
    for (auto doc : {"d1", "d2", "d3"}) ASSERT_TRUE(add_tag_to_document(db(), doc, used->tag_id));
    auto tags = list_tags(t.store());
    ASSERT_TRUE(tags);
    EXPECT_EQ((*tags)[0].tag_id, unused->tag_id);
    EXPECT_EQ((*tags)[0].doc_count, 0);
    EXPECT_EQ((*tags)[1].doc_count, 3);
}

TEST_F(Taxonomy, TakenNamesFailWithTheUniqueConstraintAndStoreNothing) {
    auto a = create_tag(db(), "a", "#111111");
    ASSERT_TRUE(a && create_tag(db(), "b", std::nullopt));
    ASSERT_TRUE(create_category(db(), "c", std::nullopt, std::nullopt));
    auto d = create_category(db(), "d", std::nullopt, std::nullopt);
    ASSERT_TRUE(d);

    struct Case { std::string_view what; std::function<std::string()> run; std::string_view message; };
    auto error_of = [](const auto& r) { return r ? std::string("succeeded") : r.error().message; };
    for (const auto& c : std::initializer_list<Case>{
             {"create_tag", [&] { return error_of(create_tag(db(), "a", std::nullopt)); },
              "UNIQUE constraint failed: tags.name"},
             {"update_tag", [&] { return error_of(update_tag(db(), a->tag_id, "b", clear)); },
              "UNIQUE constraint failed: tags.name"},
             {"create_category", [&] { return error_of(create_category(db(), "c", std::nullopt, std::nullopt)); },
              "UNIQUE constraint failed: categories.name"},
             {"update_category", [&] { return error_of(update_category(db(), d->category_id, "c", keep, keep)); },
              "UNIQUE constraint failed: categories.name"},
         }) {
        EXPECT_EQ(c.run(), c.message) << c.what;
    }
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM tags"), "2");
    EXPECT_EQ(t.scalar("SELECT color FROM tags WHERE name = 'a'"), "#111111");
    EXPECT_EQ(t.scalar("SELECT group_concat(name) FROM (SELECT name FROM categories ORDER BY name)"), "c,d");
}

TEST_F(Taxonomy, UpdateTagKeepsSetsOrClearsTheColourAndReportsTheStoredTag) {
    struct Case { std::string_view what; FieldUpdate color; std::optional<std::string> stored; };
    for (const auto& c : std::initializer_list<Case>{
             {"absent keeps", keep, "#ff0000"}, {"value sets", set("#00ff00"), "#00ff00"}, {"null clears", clear, {}}}) {
        auto tag = create_tag(db(), std::string(c.what), "#ff0000");
        ASSERT_TRUE(tag && add_tag_to_document(db(), "d1", tag->tag_id));

        std::string name = "renamed, " + std::string(c.what);
        auto updated = update_tag(db(), tag->tag_id, name, c.color);
        ASSERT_TRUE(updated) << c.what << ": " << updated.error().message;
        EXPECT_EQ(updated->tag_id, tag->tag_id) << c.what;
        EXPECT_EQ(updated->name, name) << c.what;
        EXPECT_EQ(updated->color, c.stored) << c.what;
        EXPECT_EQ(updated->created_at, tag->created_at) << c.what;
        EXPECT_EQ(updated->doc_count, 1) << c.what;
        EXPECT_EQ(t.scalar("SELECT ifnull(color, 'NULL') FROM tags WHERE name = '" + name + "'"), c.stored.value_or("NULL"))
            << c.what;
    }
}

TEST_F(Taxonomy, UpdateOfAMissingTagFailsWithNoRowsAndChangesNothing) {
    ASSERT_TRUE(create_tag(db(), "kept", std::nullopt));
    auto r = update_tag(db(), "missing", "renamed", set("#000000"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Query returned no rows");
    EXPECT_EQ(t.scalar("SELECT group_concat(name) FROM tags"), "kept");
}

TEST_F(Taxonomy, DeleteTagRemovesItAndItsLinksAndIgnoresMissingIds) {
    auto gone = create_tag(db(), "gone", std::nullopt);
    auto stays = create_tag(db(), "stays", std::nullopt);
    ASSERT_TRUE(add_tag_to_document(db(), "d1", gone->tag_id));
    ASSERT_TRUE(add_tag_to_document(db(), "d1", stays->tag_id));
    EXPECT_TRUE(delete_tag(db(), gone->tag_id));
    EXPECT_TRUE(delete_tag(db(), "missing"));
    EXPECT_EQ(t.scalar("SELECT group_concat(name) FROM tags"), "stays");
    EXPECT_EQ(t.scalar("SELECT group_concat(tag_id) FROM document_tags"), stays->tag_id);
}

// --- Links, the same for tags and contacts -----------------------------------------------

struct LinkFamily {
    std::string_view name;
    std::function<std::string(Connection&)> create;  // returns the new identifier
    Status (*add)(Connection&, std::string_view, std::string_view);
    Status (*remove)(Connection&, std::string_view, std::string_view);
    std::string link_table;
};

const LinkFamily link_families[] = {
    {"tags", [](Connection& db) { return create_tag(db, "t", std::nullopt)->tag_id; }, add_tag_to_document,
     remove_tag_from_document, "document_tags"},
    {"contacts",
     [](Connection& db) {
         return create_contact(db, "c", std::nullopt, std::nullopt, std::nullopt, std::nullopt)->contact_id;
     },
     add_contact_to_document, remove_contact_from_document, "document_contacts"},
};

TEST_F(Taxonomy, LinksIgnoreDuplicatesButNotUnknownIds) {
    for (const auto& f : link_families) {
        auto id = f.create(db());
        EXPECT_TRUE(f.add(db(), "d1", id)) << f.name;
        EXPECT_TRUE(f.add(db(), "d1", id)) << f.name << ": a second add is no error";
        EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM " + f.link_table), "1") << f.name;

        for (auto [doc, other] : {std::pair<std::string, std::string>{"nodoc", id}, {"d2", "noid"}}) {
            auto r = f.add(db(), doc, other);
            ASSERT_FALSE(r) << f.name << " " << doc << " " << other;
            EXPECT_EQ(r.error().message, "FOREIGN KEY constraint failed") << f.name;
        }

        EXPECT_TRUE(f.remove(db(), "d3", id)) << f.name << ": removing a missing link is no error";
        EXPECT_TRUE(f.remove(db(), "d1", id)) << f.name;
        EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM " + f.link_table), "0") << f.name;
    }
}

// --- Deletes are all or nothing ----------------------------------------------------------

TEST_F(Taxonomy, ADeleteWhoseSecondStatementFailsLeavesEverythingAsItWas) {
    auto tag = create_tag(db(), "t", std::nullopt);
    auto contact = create_contact(db(), "c", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto category = create_category(db(), "k", std::nullopt, std::nullopt);
    ASSERT_TRUE(tag && contact && category);
    ASSERT_TRUE(add_tag_to_document(db(), "d1", tag->tag_id));
    ASSERT_TRUE(add_contact_to_document(db(), "d1", contact->contact_id));
    t.exec("UPDATE documents SET category_id = '" + category->category_id + "'");

    struct Case { std::string table; std::function<Status()> remove; std::string still_linked; };
    for (const auto& c : std::initializer_list<Case>{
             {"tags", [&] { return delete_tag(db(), tag->tag_id); }, "SELECT COUNT(*) FROM document_tags"},
             {"contacts", [&] { return delete_contact(db(), contact->contact_id); },
              "SELECT COUNT(*) FROM document_contacts"},
             {"categories", [&] { return delete_category(db(), category->category_id); },
              "SELECT COUNT(category_id) FROM documents"},
         }) {
        t.exec("CREATE TRIGGER keep_row BEFORE DELETE ON " + c.table + " BEGIN SELECT RAISE(ABORT, 'kept'); END;");
        auto r = c.remove();
        ASSERT_FALSE(r) << c.table;
        EXPECT_EQ(r.error().message, "kept") << c.table;
        EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM " + c.table), "1") << c.table;
        EXPECT_NE(t.scalar(c.still_linked), "0") << c.table;
        t.exec("DROP TRIGGER keep_row;");
        EXPECT_TRUE(c.remove()) << c.table << ": no transaction is left open";
        EXPECT_EQ(t.scalar(c.still_linked), "0") << c.table;
    }
}

// --- Contacts ----------------------------------------------------------------------------

TEST_F(Taxonomy, ContactsAreCreatedWithLogoDefaultsAndListedByNameWithDuplicates) {
    auto ann = create_contact(db(), "Ann", "ann@example.org", "123", "Acme", "met at fair");
    auto bob1 = create_contact(db(), "Bob", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto bob2 = create_contact(db(), "Bob", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(ann && bob1 && bob2);
    expect_fresh_id(ann->contact_id);
    expect_utc_time(ann->created_at);

    auto contacts = list_contacts(t.store());
    ASSERT_TRUE(contacts);
    ASSERT_EQ(contacts->size(), 3u);
    const Contact& listed = (*contacts)[0];
    EXPECT_EQ(listed.contact_id, ann->contact_id);
    EXPECT_EQ(std::tie(listed.email, listed.phone, listed.company, listed.notes, listed.created_at),
              std::tie(ann->email, ann->phone, ann->company, ann->notes, ann->created_at));
    // The record create_contact returns matches what the column defaults stored.
    EXPECT_EQ(std::tie(listed.brand_asset_id, listed.logo_path, listed.logo_status, listed.logo_domain),
              std::tie(ann->brand_asset_id, ann->logo_path, ann->logo_status, ann->logo_domain));
    EXPECT_EQ(listed.logo_status, "pending");
    EXPECT_EQ((*contacts)[1].name, "Bob");
    EXPECT_EQ((*contacts)[2].name, "Bob");
    EXPECT_NE((*contacts)[1].contact_id, (*contacts)[2].contact_id);
}

TEST_F(Taxonomy, UpdateContactReplacesOnlyTheGivenFields) {
    auto c = create_contact(db(), "Ann", "ann@example.org", "123", "Acme", "notes");
    ASSERT_TRUE(c);
    t.exec("UPDATE contacts SET brand_asset_id = 'brand', logo_path = '/logo.png'");
    ASSERT_TRUE(update_contact(db(), c->contact_id, "Anne", keep, clear, set("Beta"), keep));
    EXPECT_TRUE(update_contact(db(), "missing", "Nobody", clear, clear, clear, clear));

    auto listed = list_contacts(t.store());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    const Contact& a = listed->front();
    EXPECT_EQ(a.name, "Anne");
    EXPECT_EQ(a.email, "ann@example.org");
    EXPECT_EQ(a.phone, std::nullopt);
    EXPECT_EQ(a.company, "Beta");
    EXPECT_EQ(a.notes, "notes");
    EXPECT_EQ(a.brand_asset_id, "brand");
    EXPECT_EQ(a.logo_path, "/logo.png");
}

TEST_F(Taxonomy, DeleteContactRemovesItAndItsLinks) {
    auto c = create_contact(db(), "Ann", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(add_contact_to_document(db(), "d1", c->contact_id));
    EXPECT_TRUE(delete_contact(db(), c->contact_id));
    EXPECT_TRUE(delete_contact(db(), "missing"));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM contacts"), "0");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM document_contacts"), "0");
}

// --- Categories --------------------------------------------------------------------------

TEST_F(Taxonomy, NewCategoriesGoAfterTheHighestSortOrder) {
    auto first = create_category(db(), "first", "folder", std::nullopt);
    auto second = create_category(db(), "second", std::nullopt, "#00f");
    ASSERT_TRUE(first && second);
    expect_fresh_id(first->category_id);
    EXPECT_EQ(first->sort_order, 1);
    EXPECT_EQ(second->sort_order, 2);
    EXPECT_EQ(first->icon, "folder");
    EXPECT_EQ(second->color, "#00f");

    t.exec("DELETE FROM categories;"
           "INSERT INTO categories (category_id, name, sort_order) VALUES ('c7', 'seven', 7), ('c9', 'nine', 9);");
    ASSERT_TRUE(delete_category(db(), "c7"));
    EXPECT_EQ(create_category(db(), "ten", std::nullopt, std::nullopt)->sort_order, 10);
}

TEST_F(Taxonomy, AnUnreadableHighestSortOrderStillCreatesTheCategoryFirst) {
    t.exec("INSERT INTO categories (category_id, name, sort_order) VALUES ('odd', 'odd', 2.5)");
    auto c = create_category(db(), "new", std::nullopt, std::nullopt);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->sort_order, 1);
    EXPECT_EQ(t.scalar("SELECT sort_order FROM categories WHERE name = 'new'"), "1");
}

TEST_F(Taxonomy, CategoriesListBySortOrderThenNameCountingDocumentsOutsideTheTrash) {
    t.exec(R"sql(
INSERT INTO categories (category_id, name, icon, color, sort_order)
VALUES ('cb', 'b', NULL, '#fff', 1), ('ca', 'a', 'box', NULL, 1), ('cz', 'z', NULL, NULL, 0);
UPDATE documents SET category_id = 'cb';
)sql");
    auto cats = list_categories(t.store());
    ASSERT_TRUE(cats);
    ASSERT_EQ(cats->size(), 3u);
    EXPECT_EQ((*cats)[0].category_id, "cz");
    EXPECT_EQ((*cats)[1].category_id, "ca");
    EXPECT_EQ((*cats)[1].icon, "box");
    EXPECT_EQ((*cats)[1].doc_count, 0);
    EXPECT_EQ((*cats)[2].category_id, "cb");
    EXPECT_EQ((*cats)[2].color, "#fff");
    EXPECT_EQ((*cats)[2].doc_count, 2) << "d1 and d3 of the other vault; d2 is in the trash";
}

TEST_F(Taxonomy, UpdateCategoryReplacesOnlyTheGivenFieldsAndKeepsItsPlace) {
    auto c = create_category(db(), "old", "folder", "#f00");
    ASSERT_TRUE(c);
    ASSERT_TRUE(update_category(db(), c->category_id, "new", clear, keep));
    EXPECT_TRUE(update_category(db(), "missing", "x", keep, keep));
    auto cats = list_categories(t.store());
    ASSERT_TRUE(cats);
    ASSERT_EQ(cats->size(), 1u);
    EXPECT_EQ(cats->front().name, "new");
    EXPECT_EQ(cats->front().icon, std::nullopt);
    EXPECT_EQ(cats->front().color, "#f00");
    EXPECT_EQ(cats->front().sort_order, 1);
}

TEST_F(Taxonomy, DeleteCategoryUnsetsItOnEveryDocumentAndKeepsTheDocuments) {
    auto c = create_category(db(), "k", std::nullopt, std::nullopt);
    t.exec("UPDATE documents SET category_id = '" + c->category_id + "'");
    EXPECT_TRUE(delete_category(db(), c->category_id));
    EXPECT_TRUE(delete_category(db(), "missing"));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM categories"), "0");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM documents"), "3");
    EXPECT_EQ(t.scalar("SELECT COUNT(category_id) FROM documents"), "0");
}

}  // namespace
}  // namespace cartulo
