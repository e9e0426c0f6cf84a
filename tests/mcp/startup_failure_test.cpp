// cartulo-mcp refusing databases it cannot serve: read-only, held by another writer while
// the schema needs a migration, or damaged. Each ends with the start-up failure line, a
// failure status and nothing on standard output.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "handshake.h"
#include "process.h"
#include "temp_db.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;
using testing::run_process;
using testing::TempDb;
using testing::TempDir;

const std::string kHandshakeAndCall = testing::handshake +
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_vaults","arguments":{}}})"
    "\n";

bool answered_list_vaults(const std::string& out) { return out.find(R"("id":1,"result")") != std::string::npos; }

testing::ProcessResult serve(std::vector<std::string> argv) {
    return run_process(argv, {}, kHandshakeAndCall, [](const std::string& out) { return !answered_list_vaults(out); });
}

std::string last_line(const std::string& text) {
    auto end = text.ends_with('\n') ? text.size() - 1 : text.size();
    auto start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

void expect_start_up_failure(const testing::ProcessResult& r, const std::string& line, const char* what) {
    EXPECT_NE(r.exit_status, 0) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(last_line(r.err), line) << what << "\n" << r.err;
}

// A migrated vault database as a file of its own, with everything checkpointed into it.
fs::path migrated_copy(const fs::path& to) {
    TempDb t;
    t.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    fs::copy_file(t.path(), to);
    return to;
}

TEST(StartupFailure, DamagedDatabase) {
    TempDir dir;
    auto truncated = migrated_copy(dir.path() / "truncated.db");
    fs::resize_file(truncated, 3 * 4096);
    auto damaged = migrated_copy(dir.path() / "damaged.db");
    {
        // The schema page after the file header: the table list itself is unreadable.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);
        f << std::string(4096 - 100, '\x5a');
    }
    for (const auto& path : {truncated, damaged}) {
        expect_start_up_failure(serve({CARTULO_MCP_BIN, "--db", path.string()}),
                                "failed to initialize database: database disk image is malformed",
                                path.filename().c_str());
    }
}

// Another process holds the write lock. Reading needs no lock in write-ahead-log mode, so an
// up-to-date vault serves; one that needs a migration waits out the busy timeout and fails.
TEST(StartupFailure, DatabaseLockedByAnotherWriter) {
    TempDb t;
    sqlite3* desktop = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().c_str(), &desktop), SQLITE_OK);
    auto desktop_exec = [&](const char* sql) { return sqlite3_exec(desktop, sql, nullptr, nullptr, nullptr); };
    const char* hold = "BEGIN IMMEDIATE; INSERT INTO vaults (vault_id, name, created_at) VALUES ('v', 'V', 't');";

    ASSERT_EQ(desktop_exec(hold), SQLITE_OK);
    auto up_to_date = serve({CARTULO_MCP_BIN, "--db", t.path()});
    EXPECT_EQ(up_to_date.exit_status, 0) << up_to_date.err;
    EXPECT_TRUE(answered_list_vaults(up_to_date.out)) << up_to_date.out;
    desktop_exec("ROLLBACK;");

    t.exec("DELETE FROM _migrations WHERE version = 22;");
    ASSERT_EQ(desktop_exec(hold), SQLITE_OK);
    expect_start_up_failure(serve({CARTULO_MCP_BIN, "--db", t.path()}),
                            "failed to initialize database: database is locked", "a migration pending");
    desktop_exec("ROLLBACK;");
    sqlite3_close(desktop);
}

// Root writes through file modes, so as root the folder is mounted read-only in a mount
// namespace of the server's own; anyone else gets plain read-only modes.
TEST(StartupFailure, ReadOnlyDatabase) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    auto up_to_date = migrated_copy(dir.path() / "vault.db");
    auto never_opened = dir.path() / "empty.db";
    std::ofstream(never_opened).close();

    auto run_read_only = [&](const fs::path& db) {
        if (geteuid() != 0) return serve({CARTULO_MCP_BIN, "--db", db.string()});
        return serve({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" && exec \"$2\" --db \"$3\"",
                      "sh", dir.path().string(), CARTULO_MCP_BIN, db.string()});
    };
    if (geteuid() == 0) {
        auto probe = run_process({"/usr/bin/unshare", "--mount", "/bin/true"}, {}, "");
        if (probe.exit_status != 0) GTEST_SKIP() << "no mount namespaces here: " << probe.err;
    } else {
        fs::permissions(never_opened, fs::perms(0444));
        fs::permissions(up_to_date, fs::perms(0444));
        fs::permissions(dir.path(), fs::perms(0555));
    }

    expect_start_up_failure(run_read_only(up_to_date), "failed to initialize database: unable to open database file",
                            "a migrated vault");
    expect_start_up_failure(run_read_only(never_opened),
                            "failed to initialize database: attempt to write a readonly database", "an empty file");
    fs::permissions(dir.path(), fs::perms(0755));
}

}  // namespace
}  // namespace cartulo
