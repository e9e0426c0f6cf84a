// A mutex that clang's thread-safety analysis (-Wthread-safety) can follow: members marked
// CARTULO_GUARDED_BY(m) may only be touched while m is held. The clang build treats a
// violation as an error. The store and the server share it.
#pragma once

#include <mutex>

#if defined(__clang__)
#define CARTULO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CARTULO_THREAD_ANNOTATION(x)
#endif

#define CARTULO_CAPABILITY(x) CARTULO_THREAD_ANNOTATION(capability(x))
#define CARTULO_SCOPED_CAPABILITY CARTULO_THREAD_ANNOTATION(scoped_lockable)
#define CARTULO_GUARDED_BY(x) CARTULO_THREAD_ANNOTATION(guarded_by(x))
#define CARTULO_ACQUIRE(...) CARTULO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define CARTULO_RELEASE(...) CARTULO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define CARTULO_TRY_ACQUIRE(...) CARTULO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))

namespace cartulo {

class CARTULO_CAPABILITY("mutex") Mutex {
public:
    void lock() CARTULO_ACQUIRE() { m_.lock(); }
    void unlock() CARTULO_RELEASE() { m_.unlock(); }
    bool try_lock() CARTULO_TRY_ACQUIRE(true) { return m_.try_lock(); }

private:
    std::mutex m_;
};

class CARTULO_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) CARTULO_ACQUIRE(m) : m_(m) { m_.lock(); }
    ~MutexLock() CARTULO_RELEASE() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

}  // namespace cartulo
