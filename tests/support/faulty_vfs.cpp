#include "faulty_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace cartulo::testing {

namespace {

std::atomic<FileOp> armed_op = FileOp::read;
std::atomic<int> fail_at = 0, counted = 0, failure_code = 0;
std::atomic<bool> has_fired = false;

sqlite3_vfs* base_vfs = nullptr;
sqlite3_vfs faulty_vfs;

struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real;  // lives right after this struct, in the space SQLite allocates
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

// SQLITE_OK, or the armed code when this is the operation to fail.
int tick(FileOp op) {
    if (op != armed_op.load()) return SQLITE_OK;
    int n = ++counted;
    if (n != fail_at.load()) return SQLITE_OK;
    has_fired = true;
    return failure_code.load();
}

int x_close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int x_read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    if (int rc = tick(FileOp::read)) return rc;
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int x_write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (int rc = tick(FileOp::write)) return rc;
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int rc = tick(FileOp::write)) return rc;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int x_sync(sqlite3_file* f, int flags) {
    if (int rc = tick(FileOp::sync)) return rc;
    return real(f)->pMethods->xSync(real(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int x_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int x_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int x_check_reserved_lock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int x_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int x_device_characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int x_shm_unmap(sqlite3_file* f, int delete_flag) { return real(f)->pMethods->xShmUnmap(real(f), delete_flag); }

// Version 2: the write-ahead log's shared memory, but no memory-mapped reads, which would
// bypass xRead.
const sqlite3_io_methods faulty_methods = {
    2,           x_close,           x_read,     x_write,   x_truncate,       x_sync,
    x_file_size, x_lock,            x_unlock,   x_check_reserved_lock,       x_file_control,
    x_sector_size, x_device_characteristics, x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap,
    nullptr,     nullptr};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* f = reinterpret_cast<FaultyFile*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    int rc = base_vfs->xOpen(base_vfs, name, f->real, flags, out_flags);
    f->base.pMethods = rc == SQLITE_OK && f->real->pMethods ? &faulty_methods : nullptr;
    return rc;
}

}  // namespace

void FaultyVfs::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        base_vfs = sqlite3_vfs_find(nullptr);
        // Everything but opening goes straight to the default VFS, which keeps its own state
        // behind its own pointer.
        faulty_vfs = *base_vfs;
        faulty_vfs.zName = name;
        faulty_vfs.pNext = nullptr;
        faulty_vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + base_vfs->szOsFile;
        faulty_vfs.xOpen = x_open;
        sqlite3_vfs_register(&faulty_vfs, 0);
    });
}

void FaultyVfs::arm(FileOp op, int n, int code) {
    fail_at = 0;  // nothing fails while the rest changes
    armed_op = op;
    counted = 0;
    has_fired = false;
    failure_code = code;
    fail_at = n;
}

int FaultyVfs::count() { return counted; }
bool FaultyVfs::fired() { return has_fired; }

}  // namespace cartulo::testing
