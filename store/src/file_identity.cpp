#include "cartulo/file_identity.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

namespace cartulo {

FileIdentity::FileIdentity(std::string path, const struct stat* st)
    : path_(std::move(path)), known_(st != nullptr), device_(st ? st->st_dev : 0), inode_(st ? st->st_ino : 0) {}

FileIdentity FileIdentity::of(const Connection& db) {
    // Absolute, with URI parameters stripped; "" for an in-memory or temporary database.
    const char* name = sqlite3_db_filename(db.handle(), "main");
    if (!name || !*name) return FileIdentity("", nullptr);
    struct stat st;
    return FileIdentity(name, stat(name, &st) == 0 ? &st : nullptr);
}

bool FileIdentity::replaced() const {
    if (replaced_.load(std::memory_order_relaxed)) return true;
    if (!known_) return false;
    struct stat st;
    bool gone = stat(path_.c_str(), &st) != 0 ? errno == ENOENT || errno == ENOTDIR
                                               : st.st_dev != device_ || st.st_ino != inode_;
    if (gone) replaced_.store(true, std::memory_order_relaxed);
    return gone;
}

}  // namespace cartulo
