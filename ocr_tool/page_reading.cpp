#include "page_reading.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>

namespace cartulo::ocr_tool {
namespace {

// The check of script and orientation names the quarter turn that stands the page upright,
// with the margin by which that turn leads the next best. From kSureOrientationMargin
// (Tesseract's own threshold for turning a page upside down) the page is turned; from
// kMinOrientationMargin it is read both turned and as it lies, and the turned reading is kept
// unless the other holds more well-recognised text (a receipt's short lines give small
// margins); below that, or when the check finds too few letters (a word or two, a blank page,
// a picture), the page is read as it lies.
constexpr float kSureOrientationMargin = 7;
constexpr float kMinOrientationMargin = 1;

// A turned reading whose well-recognised text is shorter than a line (a picture, a stray mark
// or two) decides nothing, however sure the check was: the page is read as it lies.
constexpr int kMinTurnedText = 20;

struct Orientation {
    int quarters = 0;  // clockwise, to stand the page upright
    bool sure = false;
};

Orientation orientation_of(Platform& platform, const PageImage& page) {
    const std::optional<OrientationGuess> guess = platform.orientation(page);
    if (!guess || guess->margin < kMinOrientationMargin) return {};
    return {((360 - guess->degrees) / 90) % 4, guess->margin >= kSureOrientationMargin};
}

// A gap between two words of a line wider than this many line heights (a tab stop, a table's
// gutter, the space between blocks side by side) is no word space, however the recogniser
// joined them: the line is split there, and the reading order puts the pieces back together
// where they share a row of a table, or reads each block whole.
constexpr double kWideGap = 1.5;

// The lines, split at wide gaps, each line or piece boxed round its words: a line read as one
// block can run on over ink of which it holds no word.
std::vector<PixelLine> split_at_wide_gaps(std::vector<PixelLine> lines) {
    std::vector<PixelLine> out;
    out.reserve(lines.size());
    for (PixelLine& l : lines) {
        if (l.words.empty()) {
            out.push_back(std::move(l));
            continue;
        }
        const double wide = kWideGap * (l.box.bottom - l.box.top);
        std::size_t first = 0;
        for (std::size_t k = 1; k <= l.words.size(); ++k) {
            if (k < l.words.size() && l.words[k].box.left - l.words[k - 1].box.right <= wide) continue;
            PixelLine piece{{}, l.confidence, l.words[first].box, {}};
            for (std::size_t i = first; i < k; ++i) {
                const PixelBox& b = l.words[i].box;
                piece.text += (i > first ? " " : "") + l.words[i].text;
                piece.box = {std::min(piece.box.left, b.left), std::min(piece.box.top, b.top),
                             std::max(piece.box.right, b.right), std::max(piece.box.bottom, b.bottom)};
                piece.words.push_back(std::move(l.words[i]));
            }
            if (first == 0 && k == l.words.size()) piece.text = std::move(l.text);  // whole: the recogniser's text
            out.push_back(std::move(piece));
            first = k;
        }
    }
    return out;
}

// What was read of a page image, in its pixels, and how it lies in the image it came from.
struct Reading {
    std::vector<PixelLine> lines;
    std::unique_ptr<PageImage> turned;  // the page read, when it is turned
    Turn turn;
};

// Adds to `lines` of `page` the ink that none of their words covers (a column of amounts the
// layout analysis left out, an amount a line read as one block dropped after a wide gap),
// each region read as one block.
void read_unread_ink(Platform& platform, const PageImage& page, std::vector<PixelLine>& lines) {
    std::vector<PixelBox> boxes;
    for (const PixelLine& l : lines) {
        if (l.words.empty()) boxes.push_back(l.box);
        for (const Word& w : l.words) boxes.push_back(w.box);
    }
    for (const PixelBox& region : platform.unread_ink(page, boxes)) {
        // A region that cannot be read adds nothing.
        if (auto more = platform.read_lines(page, Segmentation::single_block, region)) {
            lines.insert(lines.end(), more->begin(), more->end());
        }
    }
}

// Reads `page`: a photo as one block, whose lines run whole across it (the layout analysis
// of a photo splits rows at wide gaps and cuts the pieces it then reads again), unless that
// holds no well-recognised text (a picture read as one block is noise); anything else, and
// such a photo, by the layout analysis. Then the ink that reading left out.
std::expected<std::vector<PixelLine>, std::string> read(Platform& platform, const PageImage& page, bool photo) {
    std::expected<std::vector<PixelLine>, std::string> lines = std::unexpected(std::string());
    if (photo) lines = platform.read_lines(page, Segmentation::single_block, std::nullopt);
    if (!lines || well_read_characters(*lines) == 0) lines = platform.read_lines(page, Segmentation::page, std::nullopt);
    if (!lines) return lines;
    read_unread_ink(platform, page, *lines);
    return lines;
}

// The page read as it stands upright: turned when the check is sure; read both ways when it
// is not, the turned reading kept when it holds at least as much well-recognised text, and
// some (the layout analysis reads a page on its side as well as upright, but in rows that run
// down the page).
std::expected<Reading, std::string> read_upright(Platform& platform, const PageImage& page, bool photo) {
    const Orientation orientation = orientation_of(platform, page);
    std::optional<Reading> turned;
    if (orientation.quarters != 0) {
        if (auto upright = platform.turned(page, orientation.quarters)) {
            const Turn turn{orientation.quarters, double(page.width()), double(page.height())};
            if (auto lines = read(platform, *upright, photo)) turned = Reading{std::move(*lines), std::move(upright), turn};
        }
    }
    const int turned_read = turned ? well_read_characters(turned->lines) : 0;
    if (turned && orientation.sure && turned_read >= kMinTurnedText) return std::move(*turned);
    auto as_lies = read(platform, page, photo);
    if (!as_lies) {
        if (turned) return std::move(*turned);
        return std::unexpected(std::move(as_lies.error()));
    }
    if (turned && turned_read >= kMinTurnedText && well_read_characters(*as_lies) <= turned_read) {
        return std::move(*turned);
    }
    return Reading{std::move(*as_lies), nullptr, {}};
}

}  // namespace

int well_read_characters(std::span<const PixelLine> lines) {
    int n = 0;
    for (const PixelLine& l : lines) {
        for (const Word& w : l.words) n += w.confidence >= kWellReadWord ? static_cast<int>(w.text.size()) : 0;
    }
    return n;
}

std::expected<std::vector<Observation>, std::string> read_page(const Bitmap& bitmap, Platform& platform) {
    // A photo is read as its paper, flattened and evenly lit; anything else as it is.
    std::optional<Paper> paper = platform.paper_of(bitmap);
    std::unique_ptr<PageImage> given = paper ? std::move(paper->page) : platform.page_of(bitmap);
    if (!given) return std::unexpected(std::string("Text recognition failed"));
    auto reading = read_upright(platform, *given, paper.has_value());
    if (!reading) return std::unexpected(std::move(reading.error()));
    reading->lines = split_at_wide_gaps(std::move(reading->lines));

    // Pixels of the page read, top-left origin, to a normalised box of the whole bitmap with a
    // lower-left one: back through the turn and, for a photo, the cut and the flattening. Rows
    // and columns are found in the page read, where it is not the bitmap.
    const PageImage& read_page = reading->turned ? *reading->turned : *given;
    const bool moved = paper || reading->turned;
    const double w = bitmap.width, h = bitmap.height;
    const double pw = read_page.width(), ph = read_page.height();
    std::vector<Observation> observations;
    observations.reserve(reading->lines.size());
    for (PixelLine& l : reading->lines) {
        double left = l.box.left, top = l.box.top, right = l.box.right, bottom = l.box.bottom;
        std::optional<Box> page_box;
        if (moved) {
            page_box = Box{left / pw, (ph - bottom) / ph, (right - left) / pw, (bottom - top) / ph};
            left = top = std::numeric_limits<double>::infinity();
            right = bottom = -left;
            for (const double x : {double(l.box.left), double(l.box.right)}) {
                for (const double y : {double(l.box.top), double(l.box.bottom)}) {
                    std::array<double, 2> p = reading->turn.to_given(x, y);
                    if (paper) p = paper->to_picture(p[0], p[1]);
                    left = std::min(left, p[0]), right = std::max(right, p[0]);
                    top = std::min(top, p[1]), bottom = std::max(bottom, p[1]);
                }
            }
            left = std::clamp(left, 0.0, w), right = std::clamp(right, 0.0, w);
            top = std::clamp(top, 0.0, h), bottom = std::clamp(bottom, 0.0, h);
        }
        const Box box{left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h};
        observations.push_back({std::move(l.text), l.confidence, box, page_box});
    }
    return observations;
}

}  // namespace cartulo::ocr_tool
