// A deterministic synthetic vault for benchmarks: the same count always gives the same
// database, so figures from different runs and programs compare.
#pragma once

#include <cstdint>
#include <string>

#include "cartulo/error.h"

namespace cartulo::bench {

struct VaultShape {
    int64_t documents = 100000;
    int tags = 200;
    int contacts = 500;
    int categories = 12;
    int pages_per_scan = 3;  // recognised pages of each PDF and image
};

// Creates a new, migrated database at `path` (which must not exist) holding one default
// vault "default" with `shape.documents` documents: about 60% PDFs and images with pages of
// prose, the rest other types; tags, contacts and categories linked at random; a few
// documents in the inbox, in the trash, still processing or favourite.
Status generate_vault(const std::string& path, const VaultShape& shape);

}  // namespace cartulo::bench
