// What a store handle keeps of its database between calls, and the one check per call that
// says whether it may still serve.
#pragma once

#include "cartulo/sqlite.h"
#include "change_stamp.h"
#include "contact_cache.h"
#include "count_cache.h"
#include "search/search_cache.h"

namespace cartulo {

class Kept {
public:
    // Whether what is kept serves this call, read once per store call inside the call's
    // snapshot (one PRAGMA data_version). When the database has changed since the last call,
    // everything is forgotten first. False inside a write transaction, whose changes may still
    // roll back: the caches then read afresh for this call and keep nothing.
    Result<bool> check(Connection& db);

    CountCache counts;
    ContactCache contacts;
    SearchCache search;

private:
    ChangeStamp stamp_;
};

}  // namespace cartulo
