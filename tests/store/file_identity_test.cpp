#include "cartulo/file_identity.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "temp_db.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, ReplacedOnceThePathNamesAnotherFileOrNothing) {
    struct Case {
        const char* name;
        void (*change)(const fs::path& db);
        bool replaced;
    };
    for (auto [name, change, replaced] : std::initializer_list<Case>{
             {"untouched", [](const fs::path&) {}, false},
             {"written in place", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) + 4096); }, false},
             {"renamed away", [](const fs::path& db) { fs::rename(db, db.string() + ".old"); }, true},
             {"deleted", [](const fs::path& db) { fs::remove(db); }, true},
             {"replaced by a copy",
              [](const fs::path& db) {
                  fs::copy_file(db, db.string() + ".copy");
                  fs::rename(db.string() + ".copy", db);
              },
              true},
             {"its folder renamed", [](const fs::path& db) { fs::rename(db.parent_path(), db.parent_path().string() + "-moved"); }, true}}) {
        testing::TempDir dir;
        fs::create_directory(dir.path() / "vault");
        auto path = dir.path() / "vault" / "cartulo.db";
        auto db = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
        ASSERT_TRUE(db) << db.error().message;
        ASSERT_TRUE(db->execute("CREATE TABLE t (x)"));
        const FileIdentity identity = FileIdentity::of(*db);
        EXPECT_EQ(identity.path(), path.string()) << name;
        EXPECT_FALSE(identity.replaced()) << name;
        change(path);
        EXPECT_EQ(identity.replaced(), replaced) << name;
        if (fs::exists(dir.path() / "vault-moved")) fs::rename(dir.path() / "vault-moved", dir.path() / "vault");
        if (fs::exists(path.string() + ".old")) fs::rename(path.string() + ".old", path);
        EXPECT_EQ(identity.replaced(), replaced) << name << ": once replaced, for good";
    }
}

TEST(FileIdentity, ADatabaseWithoutAFileIsNeverReplaced) {
    for (const char* path : {":memory:", ""}) {
        auto db = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
        ASSERT_TRUE(db) << db.error().message;
        const FileIdentity identity = FileIdentity::of(*db);
        EXPECT_EQ(identity.path(), "") << path;
        EXPECT_FALSE(identity.replaced()) << path;
    }
}

}  // namespace
}  // namespace cartulo
