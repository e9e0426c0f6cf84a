// What the recogniser is shown of a picture, and what it is made to read again. A photo
// holds more than the paper: the table around it, light falling off to one side, the page
// seen at an angle. The recogniser's layout analysis drops whole columns of such a picture
// (a receipt's amounts), so the paper is cut out, flattened and evenly lit first, and ink
// that no recognised word covers is read again. Scans and rendered pages, evenly lit and
// without a surround, are recognised as they are.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <leptonica/allheaders.h>

#include "page_geometry.h"
#include "platform.h"

namespace cartulo::ocr_tool {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// The page to recognise in place of a picture: 8-bit grey, the paper alone, upright and
// evenly lit; and the map back to the picture.
struct PreparedPage {
    PixPtr pix;
    ToPicture to_picture;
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
