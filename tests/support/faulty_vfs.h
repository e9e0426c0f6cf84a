// A SQLite VFS over the default one that counts the file operations of one kind and fails the
// n-th with a chosen code: I/O errors and a full disk at any point of a statement, for tests
// that open a database through it with the URI parameter vfs=faulty.
#pragma once

namespace cartulo::testing {

enum class FileOp { read, write, sync };  // write includes truncation

class FaultyVfs {
public:
    static constexpr const char* name = "faulty";
    // Registers the VFS, not as the default; a second call does nothing.
    static void install();
    // Counts `op` from zero again; its n-th occurrence (from 1) fails with `code`, the others
    // pass. n = 0 only counts.
    static void arm(FileOp op, int n, int code);
    static void disarm() { arm(FileOp::read, 0, 0); }
    // Operations of the armed kind since arm.
    static int count();
    // Whether the armed failure has happened.
    static bool fired();
};

}  // namespace cartulo::testing
