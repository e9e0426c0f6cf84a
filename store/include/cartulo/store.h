// A store handle: one connection and what the store keeps of its database between calls.
#pragma once

#include <memory>

#include "cartulo/sqlite.h"

namespace cartulo {

// What is kept beside one connection; the store's own business (store/src/kept.h).
class Kept;

// The store operations that keep counts or search data between calls take a handle; the rest
// take its connection. What a handle keeps was read through its own connection and is checked
// against the database once per call, so a handle is used by one thread at a time, and a
// program with several connections (a pool of readers beside a writer) makes one handle for
// each.
class Store {
public:
    // Wraps an open connection, keeping nothing yet.
    explicit Store(Connection db);
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    Connection& db() { return db_; }
    Kept& kept() { return *kept_; }

private:
    Connection db_;
    std::unique_ptr<Kept> kept_;
};

}  // namespace cartulo
