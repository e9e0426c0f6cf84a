// The one interface between cartulo-ocr and the libraries that render, decode and recognise.
// It offers exactly what the tool needs (render, decode, recognise) and nothing more, so
// that the tool's logic runs, and is tested, against a replacement as well.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reading_order.h"

namespace cartulo::ocr_tool {

// An opaque bitmap: rows top to bottom, packed, `channels` bytes per pixel (1 grey, 3 RGB).
// Transparency is already resolved onto white.
struct Bitmap {
    int width = 0;
    int height = 0;
    int channels = 3;
    int pixels_per_inch = 0;  // 0 when the source does not say
    std::vector<unsigned char> pixels;
};

// Pages counted from 0.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    virtual int page_count() = 0;
    // Page `index` drawn onto opaque white at `scale` pixels per point, into a bitmap of exactly
    // trunc(width * scale) x trunc(height * scale) pixels of its media box (width and height
    // swapped for a page turned by 90 or 270 degrees). Nothing when the page cannot be fetched
    // or rendered, or its bitmap would exceed the pixel budget.
    virtual std::optional<Bitmap> render_page(int index, double scale) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Whether anything (a directory included) exists at the path.
    virtual bool exists(const std::string& path) = 0;
    // Nothing when the file is not a PDF that can be read.
    virtual std::unique_ptr<PdfDocument> open_pdf(const std::string& path) = 0;
    // The first image of an image file (first TIFF page, first GIF frame) as stored, with no
    // orientation tag applied; nothing when it cannot be decoded.
    virtual std::optional<Bitmap> decode_first_image(const std::string& path) = 0;
    // The recognised lines of the bitmap in the recogniser's order, boxes normalised with a
    // lower-left origin; or the recogniser's own description of its failure.
    virtual std::expected<std::vector<Observation>, std::string> recognise(const Bitmap& bitmap) = 0;
};

// The largest bitmap, in pixels, that the tool makes or recognises: 40 megapixels (an A0
// page at 2 pixels per point is 32.1), and at most 32767 pixels on either side (the
// recogniser's own limit). A page beyond it counts as one that cannot be rendered.
inline constexpr long long kPixelBudget = 40'000'000;
inline constexpr int kMaxSide = 32767;

inline bool within_pixel_budget(long long width, long long height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kPixelBudget;
}

// Poppler, Leptonica, libheif and Tesseract, silenced.
std::unique_ptr<Platform> make_linux_platform();

}  // namespace cartulo::ocr_tool
