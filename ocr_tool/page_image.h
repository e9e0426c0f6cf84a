// What the recogniser is shown of a picture, and what it is made to read again. A photo
// holds more than the paper: the table around it, light falling off to one side, the page
// seen at an angle. The recogniser's layout analysis drops whole columns of such a picture
// (a receipt's amounts), so the paper is cut out, flattened and evenly lit first, and ink
// that no recognised line covers is read again. Scans and rendered pages, evenly lit and
// without a surround, are recognised as they are.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include "platform.h"

namespace cartulo::ocr_tool {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// A box in pixels, top-left origin, right and bottom exclusive.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// One recognised line, its box in pixels of the image recognised, and how many of its
// characters lie in well-recognised words.
struct PixelLine {
    std::string text;
    float confidence = 0;
    PixelBox box;
    int well_read = 0;
};

int well_read_characters(std::span<const PixelLine> lines);

// A projective map from the prepared page's pixels to the picture's:
// x' = (c0 x + c1 y + c2) / (c6 x + c7 y + 1), y' = (c3 x + c4 y + c5) / (c6 x + c7 y + 1).
struct ToPicture {
    std::array<double, 8> c = {1, 0, 0, 0, 1, 0, 0, 0};

    std::array<double, 2> operator()(double x, double y) const {
        const double d = c[6] * x + c[7] * y + 1;
        return {(c[0] * x + c[1] * y + c[2]) / d, (c[3] * x + c[4] * y + c[5]) / d};
    }
};

// The page to recognise in place of a picture: 8-bit grey, the paper alone, upright and
// evenly lit; and the map back to the picture.
struct PreparedPage {
    PixPtr pix;
    ToPicture to_picture;
};

// A page turned by a number of quarter turns clockwise so that its text stands upright, and
// the way back: a point of the upright page to the same point of the page as given, whose
// size is `width` x `height` pixels. Coordinates are continuous (pixel edges), top-left origin.
struct Turn {
    int quarters = 0;  // 0 to 3
    double width = 0, height = 0;

    std::array<double, 2> to_given(double x, double y) const {
        switch (quarters) {
            case 1: return {y, height - x};
            case 2: return {width - x, height - y};
            case 3: return {width - y, x};
            default: return {x, y};
        }
    }
};

// The bitmap as an 8-bit grey image (luma of RGB).
PixPtr grey_of(const Bitmap& bitmap);

// Nothing when the picture is an evenly lit page that fills it (a scan, a rendered PDF page):
// that is recognised as it is. Otherwise, when the picture shows a large bright quadrilateral
// on a distinctly darker surround, the page is that quadrilateral flattened to a rectangle
// (or simply cut out when it lies square); and the light is evened.
std::optional<PreparedPage> prepare_page(const Bitmap& bitmap);

// Regions of `binary` (1 bit, ink on) holding text-like ink that no box of `lines` covers:
// at least a few marks of about the lines' letter height, close enough to one another to be
// words. Empty when every mark of that size lies within a line.
std::vector<PixelBox> unread_ink(PIX* binary, std::span<const PixelBox> lines);

}  // namespace cartulo::ocr_tool
