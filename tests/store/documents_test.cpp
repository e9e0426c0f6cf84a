/*
 * Runs the document queries against a temporary SQLite database and compares the rows, errors and
 * statement counts that come back. The Documents fixture fills two vaults before each of its
 * tests, and most tests check results against that small set of rows, so a change to one row can
 * alter the expected ids in several tests. Filters start from in_vault or in_v1 and pass through
 * list_documents, while the lookups by id call their query functions directly. The last two tests
 * stand apart: one fills its own database to check which content types count as processing, the
 * other checks the escaping of LIKE patterns without a database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "cartulo/queries.h"
#include "document_row.h"
#include "temp_db.h"

namespace cartulo {
namespace {

using Ids = std::vector<std::string>;

// Vault v1 holds d1..d5 (d5 in the trash), imported in that order; v2 holds d6.
//   d1 invoice.pdf      pdf, processed+reviewed, favourite, category Bills, contacts b-1 then a-1, tags urgent+home
//   d2 scan.png         image, processed, unreviewed, contact b-1, tag urgent
//   d3 notes.txt        text, status 0, empty title
//   d4 report_2024.pdf  pdf, reviewed but still processing, category that no longer exists
//   d5 500 kg.txt       text, reviewed, in the trash
//   d6 other.pdf        in v2, tag urgent
class Documents : public ::testing::Test {
protected:
    // Runs before each TEST_F. The documents go in before the link rows that name them.
    void SetUp() override {
        // Alice has no email and the tag home has neither color nor created_at, so the tests read
        // NULL as well as filled columns. Bob comes first both in created_at and in the link rows
        // below, so neither of those orders can make Alice the primary contact of d1.
        t.exec(R"sql(
            INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't'), ('v2', 'Two', 't');
            INSERT INTO categories (category_id, name) VALUES ('cat1', 'Bills');
            INSERT INTO contacts (contact_id, name, email, created_at) VALUES
                ('b-1', 'Bob', 'bob@example.org', '2024-01-01T00:00:00Z'), ('a-1', 'Alice', NULL, '2024-01-02T00:00:00Z');
            INSERT INTO tags (tag_id, name, color, created_at) VALUES ('t1', 'urgent', '#f00', 'c1'), ('t2', 'home', NULL, NULL);
        )sql");
        // Fields left out keep the defaults of the row type, and designated initializers have to
        // follow its declaration order. The status is a set of bits: 4 means processed and 16
        // reviewed, so 20 = 16 + 4 is both and d4 with 16 alone is reviewed but still processing.
        // Import time rises from d1 to d6 while size and file name follow other orders, which lets
        // the sort cases tell the columns apart.
        t.exec(testing::insert_sql({
            {.doc_id = "d1", .filename = "invoice.pdf", .ext = "pdf", .relative_path = "a/invoice.pdf", .size = 300,
             .content_type = "application/pdf", .created_at = "c1", .modified_at = "m1", .imported_at = "2024-01-01",
             .status = 20, .is_favorite = true, .category_id = "cat1", .title = "Power bill",
             .summary = "electricity 50% off"},
            {.doc_id = "d2", .filename = "scan.png", .ext = "png", .size = 100, .content_type = "image/png",
             .created_at = "c2", .modified_at = "m2", .imported_at = "2024-01-02", .status = 4},
            {.doc_id = "d3", .filename = "notes.txt", .ext = "txt", .size = 200, .content_type = "text/plain",
             .created_at = "c3", .modified_at = "m3", .imported_at = "2024-01-03", .title = ""},
            {.doc_id = "d4", .filename = "report_2024.pdf", .ext = "pdf", .relative_path = "r.pdf", .size = 400,
             .content_type = "application/pdf", .created_at = "c4", .modified_at = "m4", .imported_at = "2024-01-04",
             .status = 16, .category_id = "deleted-cat"},
            {.doc_id = "d5", .filename = "500 kg.txt", .ext = "txt", .relative_path = "500.txt", .size = 50,
             .content_type = "text/plain", .created_at = "c5", .modified_at = "m5", .imported_at = "2024-01-05",
             .status = 16, .deleted_at = "2024-02-01"},
            {.doc_id = "d6", .vault_id = "v2", .filename = "other.pdf", .ext = "pdf", .relative_path = "o.pdf",
             .size = 10, .content_type = "application/pdf", .created_at = "c6", .modified_at = "m6",
             .imported_at = "2024-01-06", .status = 20}}));
        // The tag t1 is linked in both vaults, which is what separates a count over all links from
        // a count within one vault.
        t.exec(R"sql(
            INSERT INTO document_contacts (doc_id, contact_id) VALUES ('d1', 'b-1'), ('d1', 'a-1'), ('d2', 'b-1');
            INSERT INTO document_tags (doc_id, tag_id) VALUES ('d1', 't1'), ('d1', 't2'), ('d2', 't1'), ('d6', 't1');
        )sql");
    }

    // Reduces a listing to its ids in result order, so a comparison checks both selection and
    // sorting. A failed query is reported here and returns an empty list; the EXPECT matters
    // because a case that expects no documents would otherwise pass on an error.
    Ids list(DocumentFilter f) {
        auto docs = list_documents(t.db(), f);
        EXPECT_TRUE(docs) << docs.error().message;
        Ids out;
        if (docs)
            for (auto& d : *docs) out.push_back(d.doc_id);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so this is constructed again each time
    // and a test may change rows without disturbing the next.
    testing::TempDb t;
};

// Sets the vault alone. The other fields keep their defaults, under which a listing leaves out the
// trash and puts the newest import first.
DocumentFilter in_vault(std::string vault_id) {
    DocumentFilter f;
    f.vault_id = std::move(vault_id);
    return f;
}

DocumentFilter in_v1() { return in_vault("v1"); }

// Each case changes a few fields of the v1 filter and names the ids expected, in order. The order
// counts even where the case is about selection: unless a sort is asked for, later imports come
// first.
TEST_F(Documents, FilterSelectsTheViewsDocuments) {
    struct Case { const char* name; DocumentFilter f; Ids expected; };
    // Hands a fresh v1 filter to the setter and returns the changed copy, so no case sees the
    // settings of another.
    auto f = [](auto set) { auto x = in_v1(); set(x); return x; };
    using F = DocumentFilter&;
    // Several rows exist to catch a near miss. The search for 50% includes the trash because an
    // unescaped percent sign would also match 500 kg.txt (d5), while only the summary of d1 holds
    // the literal text. An unescaped underscore would match any character, yet only
    // report_2024.pdf contains one. Bob is linked to d1 and d2, but searching his name finds d2
    // alone, since the primary contact of d1 is Alice; the contact filter accepts any link and
    // finds both.
    const Case cases[] = {
        {"vault only: not in trash, newest first", in_v1(), {"d4", "d3", "d2", "d1"}},
        {"another vault", in_vault("v2"), {"d6"}},
        {"unknown vault", in_vault("nope"), {}},
        {"include_deleted", f([](F x) { x.include_deleted = true; }), {"d5", "d4", "d3", "d2", "d1"}},
        {"deleted_only", f([](F x) { x.deleted_only = true; }), {"d5"}},
        {"deleted_only wins", f([](F x) { x.deleted_only = x.include_deleted = true; }), {"d5"}},
        {"favorites_only", f([](F x) { x.favorites_only = true; }), {"d1"}},
        {"inbox", f([](F x) { x.unreviewed_only = true; }), {"d3", "d2"}},
        {"reviewed_only", f([](F x) { x.reviewed_only = true; }), {"d4", "d1"}},
        {"reviewed and unreviewed", f([](F x) { x.reviewed_only = x.unreviewed_only = true; }), {}},
        {"hide_processing drops the reviewed pdf without bit 4", f([](F x) { x.hide_processing = true; }), {"d3", "d2", "d1"}},
        {"all documents view", f([](F x) { x.reviewed_only = x.hide_processing = true; }), {"d1"}},
        {"search title, any case", f([](F x) { x.search = "BILL"; }), {"d1"}},
        {"search file name", f([](F x) { x.search = "scan"; }), {"d2"}},
        {"search summary", f([](F x) { x.search = "electric"; }), {"d1"}},
        {"search primary contact", f([](F x) { x.search = "alice"; }), {"d1"}},
        {"search misses a contact that is not primary", f([](F x) { x.search = "bob"; }), {"d2"}},
        {"search percent is literal", f([](F x) { x.search = "50%"; x.include_deleted = true; }), {"d1"}},
        {"search underscore is literal", f([](F x) { x.search = "_"; }), {"d4"}},
        {"search backslash is literal", f([](F x) { x.search = "\\"; }), {}},
        {"empty search is no filter", f([](F x) { x.search = ""; }), {"d4", "d3", "d2", "d1"}},
        {"content type prefix", f([](F x) { x.content_type = "image/"; }), {"d2"}},
        {"content type prefix 2", f([](F x) { x.content_type = "application"; }), {"d4", "d1"}},
        {"empty content type is no filter", f([](F x) { x.content_type = ""; }), {"d4", "d3", "d2", "d1"}},
        {"category", f([](F x) { x.category_id = "cat1"; }), {"d1"}},
        {"category that no longer exists", f([](F x) { x.category_id = "deleted-cat"; }), {"d4"}},
        {"empty category matches nothing", f([](F x) { x.category_id = ""; }), {}},
        {"tag", f([](F x) { x.tag_id = "t1"; }), {"d2", "d1"}},
        {"contact, any link", f([](F x) { x.contact_id = "b-1"; }), {"d2", "d1"}},
        {"search, tag and contact numbered in order",
         f([](F x) { x.search = "invoice"; x.tag_id = "t2"; x.contact_id = "a-1"; }), {"d1"}},
        {"every parameter at once",
         f([](F x) { x.search = "i"; x.content_type = "application/"; x.category_id = "cat1";
                     // All the optional text filters are set together, so a value bound to the
                     // wrong placeholder would most likely lose d1.
                     x.tag_id = "t1"; x.contact_id = "b-1"; }), {"d1"}},
        {"sort by size ascending", f([](F x) { x.sort_by = "size"; x.sort_dir = "asc"; }), {"d2", "d3", "d1", "d4"}},
        {"sort by file name, default descending", f([](F x) { x.sort_by = "filename"; }), {"d2", "d4", "d3", "d1"}},
        {"sort direction ASC", f([](F x) { x.sort_dir = "ASC"; }), {"d1", "d2", "d3", "d4"}},
        {"sort direction Asc descends", f([](F x) { x.sort_dir = "Asc"; }), {"d4", "d3", "d2", "d1"}},
        {"sort column Size falls back to import time",
         f([](F x) { x.sort_by = "Size"; x.sort_dir = "asc"; }), {"d1", "d2", "d3", "d4"}},
        {"sort column text never reaches SQL",
         f([](F x) { x.sort_by = "size; DROP TABLE documents"; x.sort_dir = "asc; --"; }), {"d4", "d3", "d2", "d1"}},
        {"limit", f([](F x) { x.limit = 2; }), {"d4", "d3"}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(list(c.f), c.expected) << c.name;
}

// A listing attaches tags to its documents, unlike get_document_by_id, which leaves them empty.
TEST_F(Documents, ListedDocumentsCarryTheirTags) {
    auto docs = list_documents(t.db(), in_v1());
    ASSERT_TRUE(docs) << docs.error().message;
    ASSERT_EQ(docs->size(), 4u);
    // Newest first gives d4, d3, d2, d1, so d1 is at index 3. The size check above has to be an
    // ASSERT, because the indexing that follows relies on four elements.
    const auto& d1 = (*docs)[3];
    ASSERT_EQ(d1.doc_id, "d1");
    Ids names;
    for (auto& tag : d1.tags) names.push_back(tag.name);
    // The order of tags within a listed document is not part of what is checked, so the names are
    // sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Ids{"home", "urgent"}));
    // Listed tags carry no usage count: the field stays 0 even though urgent has three links. The
    // counts come from query_document_tags.
    for (auto& tag : d1.tags) EXPECT_EQ(tag.doc_count, 0);
    EXPECT_EQ((*docs)[2].doc_id, "d2");
    ASSERT_EQ((*docs)[2].tags.size(), 1u);
    EXPECT_EQ((*docs)[2].tags[0].color, "#f00");
    EXPECT_EQ((*docs)[2].tags[0].created_at, "c1");
    EXPECT_TRUE((*docs)[1].tags.empty());  // d3
}

// Counts the statements the connection starts.
int statements_run(testing::TempDb& t, auto&& body) {
    int count = 0;
    // The callback has to be a plain function pointer, so the lambda captures nothing and reaches
    // the counter through the context argument. Only statements run on this connection are seen.
    sqlite3_trace_v2(t.db().handle(), SQLITE_TRACE_STMT,
                     [](unsigned, void* ctx, void*, void*) { ++*static_cast<int*>(ctx); return 0; }, &count);
    body();
    // Tracing has to end before returning, because the connection would otherwise keep a pointer
    // to the local counter. An ASSERT that fails inside the body leaves only that lambda, so this
    // line is still reached.
    sqlite3_trace_v2(t.db().handle(), 0, nullptr, nullptr);
    return count;
}

// One statement reads the documents and one more reads the tags of all of them, so the cost does
// not grow per document: four documents take 2 statements, not 5. An empty listing has no ids to
// look up and stops after 1, and an empty id list given to batch_load_tags runs none.
TEST_F(Documents, ListingCostsTwoStatementsAndTagsOfNothingNone) {
    EXPECT_EQ(statements_run(t, [&] { ASSERT_TRUE(list_documents(t.db(), in_v1())); }), 2);
    EXPECT_EQ(statements_run(t, [&] { ASSERT_TRUE(list_documents(t.db(), in_vault("nope"))); }), 1);
    EXPECT_EQ(statements_run(t, [&] {
                  auto tags = batch_load_tags(t.db(), {});
                  ASSERT_TRUE(tags);
                  EXPECT_TRUE(tags->empty());
              }),
              0);
}

// An id without tags, whether the document exists (d3) or not (missing), gets no entry instead of
// an empty one. Callers have to check for the key before reading it.
TEST_F(Documents, BatchLoadMapsOnlyDocumentsWithTags) {
    Ids ids{"d1", "d2", "d3", "missing"};
    auto tags = batch_load_tags(t.db(), ids);
    ASSERT_TRUE(tags) << tags.error().message;
    EXPECT_EQ(tags->size(), 2u);
    EXPECT_EQ(tags->at("d1").size(), 2u);
    EXPECT_EQ(tags->at("d2").size(), 1u);
    EXPECT_FALSE(tags->contains("d3"));
}

// Beyond one IN list's worth of identifiers, every batch is looked up.
TEST_F(Documents, BatchLoadReadsPastOneListOfIdentifiers) {
    // Two full lists plus one id: with a limit of 100 this would be 201 ids. The two real
    // documents sit at the far ends, so dropping the short last batch would lose d2. The repeated
    // unknown id adds nothing to the map.
    Ids ids(2 * in_list_most + 1, "missing");
    ids.front() = "d1";
    ids.back() = "d2";
    auto tags = batch_load_tags(t.db(), ids);
    ASSERT_TRUE(tags) << tags.error().message;
    EXPECT_EQ(tags->size(), 2u);
    EXPECT_EQ(tags->at("d2").size(), 1u);
}

TEST_F(Documents, LookupReadsEveryFieldAndTheJoins) {
    auto d = get_document_by_id(t.db(), "d1");
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->vault_id, "v1");
    EXPECT_EQ(d->filename, "invoice.pdf");
    EXPECT_EQ(d->ext, "pdf");
    EXPECT_EQ(d->relative_path, "a/invoice.pdf");
    EXPECT_EQ(d->size, 300);
    EXPECT_EQ(d->content_type, "application/pdf");
    EXPECT_EQ(d->created_at, "c1");
    EXPECT_EQ(d->modified_at, "m1");
    EXPECT_EQ(d->imported_at, "2024-01-01");
    EXPECT_EQ(d->status, 20);
    EXPECT_TRUE(d->is_favorite);
    EXPECT_EQ(d->category_id, "cat1");
    EXPECT_EQ(d->category_name, "Bills");
    EXPECT_EQ(d->title, "Power bill");
    EXPECT_EQ(d->summary, "electricity 50% off");
    EXPECT_EQ(d->contact_name, "Alice");  // smallest contact_id, though Bob was linked first
    EXPECT_EQ(d->sync_status, "local_only");  // the column's default
    EXPECT_EQ(d->chunk_count, 0);
    EXPECT_FALSE(d->deleted_at);
    EXPECT_FALSE(d->recipient);
    // The lookup does not load tags, although d1 has two.
    EXPECT_TRUE(d->tags.empty());

    // The category id is kept as stored while its name is empty. A join that required a matching
    // category or contact would lose d4 entirely.
    auto orphan = get_document_by_id(t.db(), "d4");
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->category_id, "deleted-cat");
    EXPECT_FALSE(orphan->category_name);
    EXPECT_FALSE(orphan->contact_name);

    auto trashed = get_document_by_id(t.db(), "d5");
    ASSERT_TRUE(trashed) << "documents in the trash are found";
    EXPECT_EQ(trashed->deleted_at, "2024-02-01");
}

// A missing document is an error of its own kind, not an empty success, so callers can tell it
// from other failures by the kind.
TEST_F(Documents, LookupOfMissingDocumentIsNoRows) {
    auto d = get_document_by_id(t.db(), "nope");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().kind, Error::Kind::no_rows);
    EXPECT_EQ(d.error().message, "Query returned no rows");
}

TEST_F(Documents, RealSizeFailsTheWholeQueryNamingTheColumn) {
    // SQLite keeps 1.5 as a real number even in an integer column, since it cannot be converted
    // without loss.
    t.exec("UPDATE documents SET size = 1.5 WHERE doc_id = 'd3'");
    // One unreadable row fails the listing as a whole; it is neither skipped nor rounded. Lookups
    // convert just the row they ask for, so d2 can still be read. The message includes the column
    // index, so moving size within the selected columns changes the expected text.
    auto listed = list_documents(t.db(), in_v1());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, Error::Kind::column_type);
    EXPECT_EQ(listed.error().message, "Invalid column type Real at index: 5, name: size");
    EXPECT_FALSE(get_document_by_id(t.db(), "d3"));
    EXPECT_TRUE(get_document_by_id(t.db(), "d2"));
}

// Tags come back sorted by name, each with the number of documents linked to it, not just the link
// of the document asked about: home has 1 and urgent 3.
TEST_F(Documents, DocumentTagsCountLinksInEveryVault) {
    auto tags = query_document_tags(t.store(), "d1");
    ASSERT_TRUE(tags) << tags.error().message;
    ASSERT_EQ(tags->size(), 2u);
    EXPECT_EQ((*tags)[0].name, "home");
    EXPECT_EQ((*tags)[0].doc_count, 1);
    EXPECT_FALSE((*tags)[0].color);
    EXPECT_EQ((*tags)[1].name, "urgent");
    EXPECT_EQ((*tags)[1].doc_count, 3);  // d1, d2 and d6 of the other vault
    EXPECT_EQ((*tags)[1].color, "#f00");

    auto none = query_document_tags(t.store(), "d3");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// Alice comes first although her link was inserted after Bob's. Her NULL email is read as an empty
// optional, not as an empty string.
TEST_F(Documents, DocumentContactsByName) {
    auto contacts = query_document_contacts(t.db(), "d1");
    ASSERT_TRUE(contacts) << contacts.error().message;
    ASSERT_EQ(contacts->size(), 2u);
    EXPECT_EQ((*contacts)[0].name, "Alice");
    EXPECT_EQ((*contacts)[0].contact_id, "a-1");
    EXPECT_FALSE((*contacts)[0].email);
    EXPECT_EQ((*contacts)[0].logo_status, "pending");  // the column's default
    EXPECT_EQ((*contacts)[1].name, "Bob");
    EXPECT_EQ((*contacts)[1].email, "bob@example.org");
    EXPECT_EQ((*contacts)[1].created_at, "2024-01-01T00:00:00Z");
}

// A document is held back when its type is exactly application/pdf or starts with image/ and bit 4
// is clear. Status 16 has no bit 4, so that pdf is hidden; 20 contains it, so the png is listed.
// The type application/pdfx shows that pdf is not matched as a prefix, and text is listed whatever
// its status.
TEST(DocumentStatus, HideProcessingDropsOnlyPdfsAndImagesWithoutBit4) {
    struct Case { const char* content_type; int64_t status; bool processing; };
    const std::initializer_list<Case> cases{{"application/pdf", 16, true}, {"application/pdf", 4, false},
                                            {"image/jpeg", 0, true},        {"image/png", 20, false},
                                            {"text/plain", 0, false},       {"application/pdfx", 0, false}};
    testing::TempDb t;
    t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't')");
    int n = 0;
    for (auto [type, status, processing] : cases)
        t.exec(testing::insert_sql({{.doc_id = "d" + std::to_string(n++), .filename = "f", .ext = "x", .size = 1,
                                     .content_type = type, .created_at = "c", .modified_at = "m", .imported_at = "i",
                                     .status = status}}));
    DocumentFilter f;
    f.vault_id = "v1";
    f.hide_processing = true;
    auto docs = list_documents(t.db(), f);
    ASSERT_TRUE(docs) << docs.error().message;
    // Numbering restarts so that each case meets the id it was inserted under, d0 to d5.
    n = 0;
    for (auto [type, status, processing] : cases) {
        std::string id = "d" + std::to_string(n++);
        bool listed = std::ranges::any_of(*docs, [&](const Document& d) { return d.doc_id == id; });
        EXPECT_EQ(listed, !processing) << type << " " << status;
    }
}

// Backslash is the escape character and so has to be escaped too. For a backslash followed by a
// percent sign, the result is three backslashes and the percent: two stand for the backslash and
// one escapes the percent. Escaping the percent first and doubling backslashes afterwards would
// double the new escape as well and leave the percent a wildcard.
TEST(EscapeLike, EscapesTheThreeSpecialCharacters) {
    struct Case { std::string_view in, out; };
    for (auto [in, out] : std::initializer_list<Case>{
             {"plain", "plain"}, {"50%", "50\\%"}, {"a_b", "a\\_b"}, {"c:\\x", "c:\\\\x"}, {"\\%", "\\\\\\%"}}) {
        EXPECT_EQ(escape_like(in), out) << in;
    }
}

}  // namespace
}  // namespace cartulo
