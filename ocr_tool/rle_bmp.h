// The run-length-encoded BMP reader: Leptonica reads no compressed BMP, but RLE8 and RLE4
// palette BMPs are common (ImageMagick writes palette BMPs so by default). Pure: bytes in,
// bitmap out, so that it is fuzzed on its own.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform.h"

namespace cartulo::ocr_tool {

// The image of an RLE8 or RLE4 BMP file's bytes, as RGB; nothing for any other file, or one
// beyond the pixel budget. Pixels that the encoding skips (delta and early line ends) take
// palette entry 0.
std::optional<Bitmap> decode_rle_bmp(std::span<const unsigned char> file);

// The same, read from a regular file of at most 512 MB.
std::optional<Bitmap> decode_rle_bmp_file(const std::string& path);

}  // namespace cartulo::ocr_tool
