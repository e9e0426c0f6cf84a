// Every contact in the order list_contacts gives them, read once and kept while the database
// is unchanged: a listing would otherwise read and order them all on every call, however few
// it shows.
#pragma once

#include <vector>

#include "cartulo/models.h"
#include "cartulo/sqlite.h"

namespace cartulo {

// Part of a store handle's Kept, which says whether what it holds may serve a call (`keep`;
// false: read afresh and keep nothing) and empties it when the database changes.
class ContactCache {
public:
    // By name, then by row, so that contacts sharing a name keep one order from call to call.
    Result<const std::vector<Contact>*> all(Connection& db, bool keep);
    void forget();

private:
    std::vector<Contact> contacts_;
    bool complete_ = false;
};

}  // namespace cartulo
