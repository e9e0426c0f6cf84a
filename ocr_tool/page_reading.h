// How one page image is read: which way up, the paper of a photo, which of its readings is
// kept, the ink read again, and every line's box mapped back to the image as given. Runs on
// the platform's primitives only.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "page_geometry.h"
#include "platform.h"
#include "reading_order.h"

namespace cartulo::ocr_tool {

// A word is well recognised at this confidence (0..100) or above: print the recogniser reads
// cleanly scores 90 or more, the halves of a cut amount or marks read as letters far less.
inline constexpr float kWellReadWord = 80;

// The characters of the well-recognised words of the lines.
int well_read_characters(std::span<const PixelLine> lines);

// The page's lines, boxes normalised to the bitmap with a lower-left origin (and, where the
// page read is not the bitmap, also to the page read); or the recogniser's description of its
// failure.
std::expected<std::vector<Observation>, std::string> read_page(const Bitmap& bitmap, Platform& platform);

}  // namespace cartulo::ocr_tool
