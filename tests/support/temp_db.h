// Test fixtures: a fresh database file in its own temporary folder, removed afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "cartulo/sqlite.h"
#include "cartulo/store.h"

namespace cartulo::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs `fn` with standard error (the file descriptor) captured; returns what it wrote.
std::string capture_stderr(const std::function<void()>& fn);

// A second connection to a vault file, opened as the server opens it at start-up (migrations,
// vector table, helper indexes), its progress lines kept off standard error; aborts on failure.
Connection open_vault_quietly(const std::string& path);

// A database migrated to the current version with the vector table, in a TempDir, behind a
// store handle.
class TempDb {
public:
    TempDb();
    Connection& db() { return store_.db(); }
    Store& store() { return store_; }
    std::string path() const { return (dir_.path() / "cartulo.db").string(); }
    // Runs SQL text that may hold several statements; fails the test on error.
    void exec(std::string_view sql);
    // The first column of the first row of `sql` as text: "NULL" for NULL, the error message
    // when the query fails, "no row" when it yields none.
    std::string scalar(const std::string& sql);

private:
    TempDir dir_;
    Store store_;
};

}  // namespace cartulo::testing
