// Whether the database path still names the file a connection opened. A restore from backup
// renames or deletes the file and puts another one at its path; the open connection keeps
// writing to the old file, which nobody opens again.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <string>

#include "cartulo/sqlite.h"

namespace cartulo {

class FileIdentity {
public:
    // The device and inode behind the connection's main database path, taken now (right after
    // opening). A connection with no file of its own (in memory, temporary), or whose path
    // cannot be examined, has no identity and is never found replaced.
    static FileIdentity of(const Connection& db);

    // One stat of the path: true once the path names another file or nothing at all, and from
    // then on for good, so that a file put back later cannot pass unnoticed half-way. A stat
    // that fails for another reason than a missing entry cannot tell and counts as unchanged.
    bool replaced() const;

    // The absolute path SQLite resolved; empty when there is no file.
    const std::string& path() const { return path_; }

private:
    FileIdentity(std::string path, const struct stat* st);
    std::string path_;
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    mutable std::atomic<bool> replaced_ = false;
};

}  // namespace cartulo
