// Document listing and lookup: the desktop application's views of a vault, and one
// document with its links.
#pragma once

#include <string>
#include <string_view>

#include "cartulo/models.h"
#include "cartulo/sqlite.h"

namespace cartulo {

// Backslash-escapes \, % and _ so that a LIKE pattern declaring ESCAPE '\' matches `text`
// literally.
std::string escape_like(std::string_view text);

}  // namespace cartulo
