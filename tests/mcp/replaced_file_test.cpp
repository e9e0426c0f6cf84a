// The database file replaced under a running server, as a restore from backup does: the old
// file renamed away or deleted, and another vault put at its path (or nothing). The server's
// connection still points at the old file, so from then on every tool must refuse to work
// rather than acknowledge writes that land where nobody looks.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault_support.h"
#include "temp_db.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::query_file;
using testing::TempDir;
using testing::ToolSession;
using testing::write_vault;

std::string replaced_text(const fs::path& db) {
    return "Error: the database file " + db.string() +
           " was replaced while the server was running; restart the server to use the new file.";
}

int lines_containing(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(ReplacedDatabaseFile, EveryToolRefusesAndNothingIsWritten) {
    struct Case {
        const char* name;
        bool keep_old;      // renamed away rather than deleted
        bool put_new_file;  // a restored vault at the path
    };
    for (auto [name, keep_old, put_new_file] : std::initializer_list<Case>{
             {"renamed away, another vault copied in", true, true},
             {"deleted, another vault copied in", false, true},
             {"deleted, nothing in its place", false, false}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        auto db = dir.path() / "cartulo.db", old = dir.path() / "cartulo.db.old";
        write_vault(db);
        auto backup = dir.path() / "backup.db";
        write_vault(backup, testing::small_vault_sql() + "INSERT INTO tags (tag_id, name) VALUES ('tag-b', 'backup');");

        ToolSession server(db.string(), (dir.path() / "stderr").string());
        EXPECT_EQ(server.call("update_tag", {{"tag_id", "tag-2"}, {"name", "before"}}), "Tag tag-2 updated.");

        // The file goes together with its write-ahead log and index: a log left beside another
        // file would be read as that file's own.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (keep_old) fs::rename(db.string() + suffix, old.string() + suffix);
            else fs::remove(db.string() + suffix);
        }
        if (put_new_file) fs::copy_file(backup, db);

        // Reads and writes alike, in both protocol eras' tool-call path.
        for (auto [tool, arguments] : std::initializer_list<std::pair<std::string, json>>{
                 {"update_tag", {{"tag_id", "tag-2"}, {"name", "after"}}},
                 {"create_tag", {{"name", "lost"}}},
                 {"delete_category", {{"category_id", "cat-1"}}},
                 {"list_tags", json::object()},
                 {"search_documents", {{"query", "invoice"}}},
                 {"update_tag", {{"tag_id", "tag-2"}, {"name", "after"}}}}) {
            EXPECT_EQ(server.call(tool, arguments), replaced_text(db)) << tool;
        }
        EXPECT_EQ(server.call("no_such_tool"), "rpc error: tool not found");
        EXPECT_EQ(server.finish(), 0);
        EXPECT_EQ(lines_containing(server.standard_error(), replaced_text(db) + "\n"), 1) << server.standard_error();

        // The write before the replacement is in the old file; none after it is anywhere.
        if (keep_old) {
            EXPECT_EQ(query_file(old.string(), "SELECT name FROM tags WHERE tag_id = 'tag-2'"), "before");
            EXPECT_EQ(query_file(old.string(), "SELECT COUNT(*) FROM tags WHERE name = 'lost'"), "0");
            EXPECT_EQ(query_file(old.string(), "SELECT COUNT(*) FROM categories"), "2");
        }
        if (put_new_file) {
            EXPECT_EQ(query_file(db.string(), "SELECT name FROM tags WHERE tag_id = 'tag-2'"), "home");
            EXPECT_EQ(query_file(db.string(), "SELECT COUNT(*) FROM tags"), "3");
            EXPECT_EQ(query_file(db.string(), "SELECT COUNT(*) FROM categories"), "2");
        }
    }
}

// Writing the file in place (the desktop application, a checkpoint) keeps its identity.
TEST(ReplacedDatabaseFile, ChangesInPlaceAreNotAReplacement) {
    TempDir dir;
    auto db = dir.path() / "cartulo.db";
    write_vault(db);
    ToolSession server(db.string(), (dir.path() / "stderr").string());
    EXPECT_EQ(query_file(db.string(), "INSERT INTO tags (tag_id, name) VALUES ('tag-d', 'desktop')"), "no row");
    EXPECT_EQ(query_file(db.string(), "PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    EXPECT_EQ(server.call("update_tag", {{"tag_id", "tag-d"}, {"name", "renamed"}}), "Tag tag-d updated.");
    EXPECT_EQ(server.finish(), 0);
    EXPECT_EQ(query_file(db.string(), "SELECT name FROM tags WHERE tag_id = 'tag-d'"), "renamed");
}

}  // namespace
}  // namespace cartulo
