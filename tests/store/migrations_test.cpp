#include <gtest/gtest.h>

#include "cartulo/db.h"
#include "temp_db.h"

namespace cartulo {
namespace {

TEST(Migrations, FreshDatabaseReachesVersion22) {
    testing::TempDb t;
    auto stmt = t.db().prepare("SELECT COUNT(*), MAX(version) FROM _migrations");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(*stmt->row().int64(0), 22);
    EXPECT_EQ(*stmt->row().int64(1), 22);
}

}  // namespace
}  // namespace cartulo
