#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "cartulo/sqlite.h"
#include "temp_db.h"

namespace cartulo {
namespace {

// A read through first() must not keep its snapshot: the desktop application writes through
// its own connection between our read and our write.
TEST(Statement, FirstLeavesNoSnapshotBehindForALaterWrite) {
    testing::TempDb t;
    auto other = Connection::open(t.path(), SQLITE_OPEN_READWRITE, 5000);
    ASSERT_TRUE(other);

    auto count = t.db().prepare("SELECT COUNT(*) FROM vaults");
    ASSERT_TRUE(count);
    ASSERT_EQ(*count->first([](const Row& r) { return r.int64(0); }), 0);

    ASSERT_TRUE(other->execute("INSERT INTO vaults (vault_id, name, created_at) VALUES ('a', 'A', 't')"));
    auto write = t.db().execute("INSERT INTO vaults (vault_id, name, created_at) VALUES ('b', 'B', 't')");
    EXPECT_TRUE(write) << write.error().message;
    // The statement still runs again with its bindings.
    EXPECT_EQ(*count->first([](const Row& r) { return r.int64(0); }), 2);
}

// each() stops where its visitor says, passes a visitor's failure on, and like first() leaves
// no snapshot behind, however the run ended.
TEST(Statement, EachStopsWhereToldAndLeavesNoSnapshotBehind) {
    testing::TempDb t;
    auto other = Connection::open(t.path(), SQLITE_OPEN_READWRITE, 5000);
    ASSERT_TRUE(other);
    auto insert = t.db().prepare("INSERT INTO vaults (vault_id, name, created_at) VALUES (?1, 'V', 't')");
    ASSERT_TRUE(insert);
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(insert->bind(1, id).execute());
    // Another connection commits, then ours writes: a statement of ours still holding its
    // snapshot would make that write fail at once.
    auto write_after_a_commit = [&](const std::string& id) {
        EXPECT_TRUE(other->execute("INSERT INTO vaults (vault_id, name, created_at) VALUES ('" + id + "2', 'O', 't')"));
        return insert->bind(1, id).execute().has_value();
    };
    auto ids = t.db().prepare("SELECT vault_id FROM vaults ORDER BY vault_id");
    ASSERT_TRUE(ids);

    std::vector<std::string> seen;
    ASSERT_TRUE(ids->each([&](const Row& r) {
        seen.push_back(*r.text(0));
        return seen.size() < 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(write_after_a_commit("d"));

    auto failed = ids->each([](const Row&) -> Status { return std::unexpected(Error::no_rows()); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, Error::no_rows().message);
    EXPECT_TRUE(write_after_a_commit("e"));

    seen.clear();
    ASSERT_TRUE(ids->each([&](const Row& r) { seen.push_back(*r.text(0)); }));
    EXPECT_EQ(seen.size(), 7u);
}

// Rows and the counts that go with them are read in one snapshot: a commit by another
// connection in between shows in neither, and shows once the snapshot ends.
// A second statement in the text would never run: it fails the whole text instead.
TEST(Connection, PrepareTakesOneStatementAndNoSecond) {
    testing::TempDb t;
    struct Case { const char* sql; bool prepared; };
    for (auto [sql, prepared] : std::initializer_list<Case>{
             {"SELECT 1", true},
             {"SELECT 1;", true},
             {"SELECT 1; ;\n", true},
             {"SELECT 1; -- the end\n/* and a comment */", true},
             {"SELECT 1; SELECT 2", false},
             {"DELETE FROM vaults; DROP TABLE vaults", false},
         }) {
        EXPECT_EQ(t.db().prepare(sql).has_value(), prepared) << sql;
    }
    EXPECT_TRUE(t.db().execute("SELECT COUNT(*) FROM vaults")) << "the table was not dropped";
}

TEST(Connection, OneSnapshotHidesACommitMadeWhileItReads) {
    testing::TempDb t;
    auto other = Connection::open(t.path(), SQLITE_OPEN_READWRITE, 5000);
    ASSERT_TRUE(other);
    auto count = [&] {
        auto stmt = t.db().prepare("SELECT COUNT(*) FROM vaults");
        return stmt ? stmt->first([](const Row& r) { return r.int64(0); }) : std::unexpected(stmt.error());
    };
    auto seen = in_one_snapshot(t.db(), [&]() -> Result<std::pair<int64_t, int64_t>> {
        auto before = count();
        EXPECT_TRUE(other->execute("INSERT INTO vaults (vault_id, name, created_at) VALUES ('a', 'A', 't')"));
        auto after = count();
        if (!before || !after) return std::unexpected(Error::no_rows());
        return std::pair(*before, *after);
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->first, 0);
    EXPECT_EQ(seen->second, 0);
    EXPECT_FALSE(t.db().in_transaction());
    EXPECT_EQ(*count(), 1);
}

// A bind that fails must not leave its parameter NULL unnoticed: the statement would then
// write or match NULL where the caller gave a value.
TEST(InList, NumbersItsParametersFromTheFirstGiven) {
    struct Case { int first; size_t count; std::string_view out; };
    for (auto [first, count, out] : std::initializer_list<Case>{{1, 0, ""}, {1, 1, "?1"}, {2, 3, "?2, ?3, ?4"}}) {
        EXPECT_EQ(in_list(first, count), out) << first << ", " << count;
    }
}

TEST(Statement, AFailedBindIsTheErrorOfTheNextStep) {
    auto db = Connection::open(":memory:", SQLITE_OPEN_READWRITE, 0);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE t (a TEXT)"));
    auto insert = db->prepare("INSERT INTO t (a) VALUES (?1)");
    ASSERT_TRUE(insert);
    insert->bind(1, "kept").bind(2, "no such parameter");
    auto done = insert->execute();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, SQLITE_RANGE);
    EXPECT_EQ(done.error().message, "column index out of range");
    auto rows = db->prepare("SELECT COUNT(*) FROM t");
    EXPECT_EQ(*rows->first([](const Row& r) { return r.int64(0); }), 0);
}

TEST(Row, ReadFillsConsecutiveColumnsAndStopsAtTheFirstBadOne) {
    auto db = Connection::open(":memory:", SQLITE_OPEN_READWRITE, 0);
    ASSERT_TRUE(db);
    auto stmt = db->prepare("SELECT 'a', NULL, 7, 2.5, 3, NULL, 'not a number', 9");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    std::string text;
    std::optional<std::string> none = "x";
    int32_t small = 0;
    double real = 0, integer_as_real = 0;
    std::optional<double> no_confidence = 1.0;
    ASSERT_TRUE(stmt->row().read(0, text, none, small, real, integer_as_real, no_confidence));
    EXPECT_EQ(text, "a");
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(small, 7);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(integer_as_real, 3.0);
    EXPECT_EQ(no_confidence, std::nullopt);

    int64_t number = 0, after = 0;
    auto bad = stmt->row().read(6, number, after);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Invalid column type Text at index: 6, name: 'not a number'");
    EXPECT_EQ(after, 0);  // not read once a column has failed
}

}  // namespace
}  // namespace cartulo
