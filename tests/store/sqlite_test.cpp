#include <gtest/gtest.h>
#include <sqlite3.h>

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

}  // namespace
}  // namespace cartulo
