// cartulo-mcp with its database on a file system that fills up while it serves. The test
// mounts a small tmpfs in a mount namespace of its own (the server, its child, shares it);
// where that is not allowed it skips, and the in-process fault injection still covers a
// full disk met in the middle of a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// A tmpfs of `size` at `at`, visible to this process and its children only; the reason when
// it cannot be made.
std::string mount_small_file_system(const fs::path& at, const char* size) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making mounts private: ") + std::strerror(errno);
    if (mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) != 0)
        return std::string("mount: ") + std::strerror(errno);
    return "";
}

// Writes zeros into `path` until the file system refuses another byte.
void fill(const fs::path& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    static const char zeros[65536] = {};
    for (size_t chunk = sizeof zeros; chunk > 0; chunk /= 2)
        while (write(fd, zeros, chunk) == static_cast<ssize_t>(chunk)) {}
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

TEST(FullDisk, WritesFailWithSqlitesMessageReadsGoOnAndFreedSpaceServesWithoutRestart) {
    TempDir dir;
    auto mount_point = dir.path() / "small";
    fs::create_directory(mount_point);
    if (auto why = mount_small_file_system(mount_point, "16m"); !why.empty())
        GTEST_SKIP() << "cannot mount a small file system here: " << why;
    auto db = mount_point / "cartulo.db";
    testing::write_vault(db);

    // Writes of every kind: a new row, an update, a link, a move, a delete in one transaction.
    const std::vector<std::pair<std::string, json>> writes = {
        {"create_tag", {{"name", "urgent"}}},
        {"update_document", {{"doc_id", "doc-1"}, {"title", "Energy bill"}}},
        {"add_tag_to_document", {{"doc_id", "doc-2"}, {"tag_id", "tag-2"}}},
        {"move_document_to_vault", {{"doc_id", "doc-3"}, {"target_vault_id", "archive"}}},
        {"delete_category", {{"category_id", "cat-2"}}},
        {"update_contact", {{"contact_id", "contact-1"}, {"name", "Energy Company"}}},
    };
    const std::vector<std::pair<std::string, json>> reads = {
        {"list_documents", json::object()},
        {"get_document", {{"doc_id", "doc-4"}}},
        {"search_documents", {{"query", "electricity"}}},
        {"list_tags", json::object()},
        {"list_categories", json::object()},
    };

    ToolSession server(db.string(), (dir.path() / "stderr").string());
    std::vector<std::string> read_answers;
    for (const auto& [tool, arguments] : reads) read_answers.push_back(server.call(tool, arguments));

    fill(mount_point / "filler");
    for (const auto& [tool, arguments] : writes)
        EXPECT_EQ(server.call(tool, arguments), "Error: database or disk is full") << tool;
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(server.call(reads[i].first, reads[i].second), read_answers[i]) << reads[i].first;

    fs::remove(mount_point / "filler");
    const std::vector<std::string> succeeded = {"Tag 'urgent' created (ID: ", "Document doc-1 updated.",
                                                "Tag tag-2 added to document doc-2.",
                                                "Document doc-3 moved to vault archive.", "Category cat-2 deleted.",
                                                "Contact contact-1 updated."};
    for (size_t i = 0; i < writes.size(); ++i)
        EXPECT_TRUE(server.call(writes[i].first, writes[i].second).starts_with(succeeded[i])) << writes[i].first;
    EXPECT_EQ(server.finish(), 0);

    testing::expect_intact(db.string(), "after the disk was full");
    // Each write took effect exactly once: the failed attempts left nothing behind.
    for (auto [sql, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"SELECT COUNT(*) FROM tags WHERE name = 'urgent'", "1"},
             {"SELECT title FROM documents WHERE doc_id = 'doc-1'", "Energy bill"},
             {"SELECT COUNT(*) FROM document_tags WHERE doc_id = 'doc-2'", "2"},
             {"SELECT vault_id FROM documents WHERE doc_id = 'doc-3'", "archive"},
             {"SELECT COUNT(*) FROM categories", "1"},
             {"SELECT name FROM contacts WHERE contact_id = 'contact-1'", "Energy Company"}}) {
        EXPECT_EQ(query_file(db.string(), sql), expected) << sql;
    }
    umount2(mount_point.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace cartulo
