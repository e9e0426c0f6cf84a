// A deterministic synthetic vault for benchmarks: the same count always gives the same
// database, so figures from different runs and programs compare.
#pragma once

#include <cstdint>
#include <string>

#include "cartulo/error.h"

namespace cartulo::testing {

struct VaultShape {
    int64_t documents = 100000;
    int tags = 200;
    int contacts = 500;
    int categories = 12;
    int pages_per_scan = 3;  // recognised pages of each PDF and image
    // As real vaults are: tags and contacts drawn from a Zipf-like law (the most used tag on
    // about a quarter of the documents, the most used contact on about a tenth), a few words
    // on a third of the pages, some documents with 50 or more tags, long and empty titles.
    bool skewed = false;
};

// Creates a new, migrated database at `path` (which must not exist) holding one default
// vault "default" with `shape.documents` documents: about 60% PDFs and images with pages of
// prose, the rest other types; tags, contacts and categories linked at random; a few
// documents in the inbox, in the trash, still processing or favourite. Tags and contacts are
// spread evenly unless `shape.skewed`.
Status generate_vault(const std::string& path, const VaultShape& shape);

}  // namespace cartulo::testing
