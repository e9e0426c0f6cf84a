// The one interface between cartulo-ocr and the libraries that render, decode and recognise.
// It offers exactly what the tool needs (render, decode, prepare, turn, check orientation,
// recognise) and nothing more, so that the tool's logic, including how a page is read,
// runs, and is tested, against a replacement as well.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "page_geometry.h"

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

// A page image that the platform holds: a bitmap as given, or a photo's prepared paper, or
// either turned. Pixels with a top-left origin.
class PageImage {
public:
    virtual ~PageImage() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// A photo's paper, cut out, flattened and evenly lit, and the map from its pixels to the
// photo's.
struct Paper {
    std::unique_ptr<PageImage> page;
    ToPicture to_picture;
};

// The recogniser's check of script and orientation: how far the text stands turned
// clockwise (0, 90, 180 or 270 degrees), and the margin by which that guess leads the next.
struct OrientationGuess {
    int degrees = 0;
    float margin = 0;
};

// How the recogniser finds the lines of what it is shown: by its layout analysis of a page
// (blocks, columns, pictures), or as one block of text, every line running across it.
enum class Segmentation { page, single_block };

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

    // The bitmap as a page image, as it is (it must outlive the page image).
    virtual std::unique_ptr<PageImage> page_of(const Bitmap& bitmap) = 0;
    // A photo's paper; nothing when the bitmap is an evenly lit page that fills it (a scan, a
    // rendered PDF page).
    virtual std::optional<Paper> paper_of(const Bitmap& bitmap) = 0;
    // The page turned by `quarters` quarter turns clockwise; nothing when that fails.
    virtual std::unique_ptr<PageImage> turned(const PageImage& page, int quarters) = 0;
    // Nothing when the check finds too few letters or its data is not installed.
    virtual std::optional<OrientationGuess> orientation(const PageImage& page) = 0;
    // The text lines of `region` of the page (all of it when nothing), in the recogniser's
    // order, boxes in pixels of the page; or the recogniser's own description of its failure.
    virtual std::expected<std::vector<PixelLine>, std::string> read_lines(const PageImage& page, Segmentation how,
                                                                          std::optional<PixelBox> region) = 0;
    // Regions of the page, as the recogniser separates ink from paper, holding letter-sized
    // ink that none of the boxes (of the words read) covers.
    virtual std::vector<PixelBox> unread_ink(const PageImage& page, std::span<const PixelBox> read) = 0;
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
