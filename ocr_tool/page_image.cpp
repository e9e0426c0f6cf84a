#include "page_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cartulo::ocr_tool {
namespace {

// The paper is looked for in a copy of the picture about this many pixels on its longer side:
// enough to place its edges within a few pixels of the full picture, and quick.
constexpr int kSearchSide = 480;

// An edge of the paper is a step of at least about 12 grey levels from one pixel of the copy
// to the next (the Sobel response of a step is half its height). The light falling off across
// a page, or the grain of a table, changes far more slowly.
constexpr int kEdgeStrength = 6;

// The paper covers at least a tenth of the picture, is as large as the quadrilateral of its
// corners within this fraction (a torn or folded outline, two papers side by side or a round
// plate are not), and is brighter than its surround by this many grey levels (medians of
// both). A dark picture on a white page is no paper: its surround is the brighter.
constexpr double kMinPaperArea = 0.10;
constexpr double kMinFill = 0.92;
constexpr float kMinContrast = 16;

// The outline found runs a pixel or two of the copy outside the paper's edge: the corners
// are moved this many pixels of the copy inward, so that no strip of the surround is left
// for the recogniser to read as a stroke.
constexpr double kInset = 3;

// A page lies square when every corner is this close to the corner of its bounding box
// (a fraction of the picture's longer side): it is cut out, not resampled.
constexpr double kSquareTolerance = 0.004;

// The light is uneven when the paper of the tiles of a 4 x 4 grid (each tile's grey at its
// 90th percentile, ink being far less than a tenth of a page) differs by more than this many
// grey levels from tile to tile, or the dimmest is darker than kDimPaper.
constexpr int kGrid = 4;
constexpr l_uint32 kUnevenLight = 40;
constexpr l_uint32 kDimPaper = 150;

// After the light is evened, grey at or above kPaperGrey is paper (Leptonica sets the paper to
// 200) and at or below kInkGrey the core of a stroke; the greys between are stretched over the
// whole range. A harder stretch (to 80) thickens small print until its lines' boxes run into
// each other.
constexpr int kInkGrey = 40;
constexpr int kPaperGrey = 200;

// Text-like marks: as tall as a letter or a digit of the recognised lines (a box's height is
// about 1.3 times that of a capital), not a dot, a rule or a picture.
constexpr double kMinMarkHeight = 0.4;
constexpr double kMaxMarkHeight = 1.3;
constexpr double kMaxMarkWidth = 2.0;
// Marks of one region lie at most a line height apart, and a region holds a few of them:
// a word or an amount, not a speck.
constexpr int kMinRegionMarks = 3;

using Point = std::array<double, 2>;

}  // namespace

PixPtr grey_of(const Bitmap& bitmap) {
    PixPtr pix(pixCreate(bitmap.width, bitmap.height, 8));
    if (!pix) return nullptr;
    const int wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    const unsigned char* src = bitmap.pixels.data();
    for (int y = 0; y < bitmap.height; ++y) {
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = 0; x < bitmap.width; ++x) {
            int v = src[0];
            if (bitmap.channels == 3) v = (299 * src[0] + 587 * src[1] + 114 * src[2] + 500) / 1000;
            SET_DATA_BYTE(line, x, v);
            src += bitmap.channels;
        }
    }
    return pix;
}

namespace {

bool uneven_light(PIX* small) {
    const int w = pixGetWidth(small), h = pixGetHeight(small);
    l_uint32 lowest = 255, highest = 0;
    for (int ty = 0; ty < kGrid; ++ty) {
        for (int tx = 0; tx < kGrid; ++tx) {
            const int x0 = w * tx / kGrid, y0 = h * ty / kGrid;
            BOX* box = boxCreate(x0, y0, w * (tx + 1) / kGrid - x0, h * (ty + 1) / kGrid - y0);
            PixPtr tile(pixClipRectangle(small, box, nullptr));
            boxDestroy(&box);
            l_uint32 value = 255;
            if (!tile || pixGetRankValue(tile.get(), 1, 0.9f, &value) != 0) continue;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    return highest - std::min(lowest, highest) > kUnevenLight || lowest < kDimPaper;
}

double polygon_area(const std::array<Point, 4>& q) {
    double twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& a = q[i];
        const Point& b = q[(i + 1) % 4];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::abs(twice) / 2;
}

// Pixels of the copy that lie on no edge, every edge widened by a pixel so that no gap lets
// the surround run on into the paper.
PixPtr edge_free(PIX* small) {
    PixPtr smooth(pixBlockconv(small, 1, 1));
    PixPtr sobel(smooth ? pixSobelEdgeFilter(smooth.get(), L_ALL_EDGES) : nullptr);
    PixPtr edges(sobel ? pixDilateGray(sobel.get(), 3, 3) : nullptr);
    return PixPtr(edges ? pixThresholdToBinary(edges.get(), kEdgeStrength) : nullptr);
}

// The surround: what is reached from the picture's border without crossing an edge.
PixPtr surround_of(PIX* edge_free) {
    PixPtr seed(pixCreateTemplate(edge_free));
    if (!seed) return nullptr;
    pixSetOrClearBorder(seed.get(), 1, 1, 1, 1, PIX_SET);
    pixAnd(seed.get(), seed.get(), edge_free);
    return PixPtr(pixSeedfillBinary(nullptr, seed.get(), edge_free, 4));
}

// A piece of the copy: its pixels within its bounding box, how many, and where the box lies.
struct Piece {
    PixPtr pix;
    int area = 0, x = 0, y = 0;
};

// The largest piece of the copy that the surround does not reach.
Piece largest_piece_outside(PIX* surround) {
    PixPtr rest(pixInvert(nullptr, surround));
    if (!rest) return {};
    PIXA* pixa = nullptr;
    BOXA* boxa = pixConnComp(rest.get(), &pixa, 4);
    Piece largest;
    for (int i = 0; i < pixaGetCount(pixa); ++i) {
        PixPtr piece(pixaGetPix(pixa, i, L_CLONE));
        int count = 0;
        pixCountPixels(piece.get(), &count, nullptr);
        if (count > largest.area) {
            largest.area = count;
            largest.pix = std::move(piece);
            boxaGetBoxGeometry(boxa, i, &largest.x, &largest.y, nullptr, nullptr);
        }
    }
    boxaDestroy(&boxa);
    pixaDestroy(&pixa);
    return largest;
}

// The piece's corners, clockwise from the top left: its points furthest toward each corner
// of the picture.
std::array<Point, 4> corners_of(const Piece& piece) {
    std::array<Point, 4> q{};
    double tl = 1e9, tr = -1e9, br = -1e9, bl = 1e9;
    const int pw = pixGetWidth(piece.pix.get()), ph = pixGetHeight(piece.pix.get()), wpl = pixGetWpl(piece.pix.get());
    const l_uint32* data = pixGetData(piece.pix.get());
    for (int y = 0; y < ph; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = 0; x < pw; ++x) {
            if (!GET_DATA_BIT(line, x)) continue;
            const double px = piece.x + x + 0.5, py = piece.y + y + 0.5;
            if (px + py < tl) tl = px + py, q[0] = {px, py};
            if (px - py > tr) tr = px - py, q[1] = {px, py};
            if (px + py > br) br = px + py, q[2] = {px, py};
            if (px - py < bl) bl = px - py, q[3] = {px, py};
        }
    }
    return q;
}

// A sheet of paper fills the quadrilateral of its corners, within kMinFill either way.
bool fills_its_outline(const Piece& piece, const std::array<Point, 4>& q) {
    const double outline = polygon_area(q);
    return piece.area >= kMinFill * outline && kMinFill * piece.area <= outline;
}

// The paper is brighter than its surround by kMinContrast grey levels, median against median.
bool brighter_than_surround(PIX* small, const Piece& piece, PIX* surround) {
    float inside = 0, outside = 0;
    return pixGetRankValueMasked(small, piece.pix.get(), piece.x, piece.y, 1, 0.5f, &inside, nullptr) == 0 &&
           pixGetRankValueMasked(small, surround, 0, 0, 1, 0.5f, &outside, nullptr) == 0 &&
           inside - outside >= kMinContrast;
}

// The corners of the paper in the copy, clockwise from the top left; nothing when the copy
// shows no paper on a darker surround.
std::optional<std::array<Point, 4>> find_paper(PIX* small) {
    const PixPtr open = edge_free(small);
    const PixPtr surround = open ? surround_of(open.get()) : nullptr;
    if (!surround) return std::nullopt;
    const Piece paper = largest_piece_outside(surround.get());
    const double picture = static_cast<double>(pixGetWidth(small)) * pixGetHeight(small);
    if (!paper.pix || paper.area < kMinPaperArea * picture) return std::nullopt;
    const std::array<Point, 4> q = corners_of(paper);
    if (!fills_its_outline(paper, q) || !brighter_than_surround(small, paper, surround.get())) return std::nullopt;
    return q;
}

double distance(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The quadrilateral `q` of the picture (clockwise from the top left) as an upright rectangle.
std::optional<PreparedPage> flatten(PIX* grey, const std::array<Point, 4>& q) {
    const int width = static_cast<int>(std::lround(std::max(distance(q[0], q[1]), distance(q[3], q[2]))));
    const int height = static_cast<int>(std::lround(std::max(distance(q[0], q[3]), distance(q[1], q[2]))));
    if (!within_pixel_budget(width, height)) return std::nullopt;

    PTA* rect = ptaCreate(4);
    PTA* quad = ptaCreate(4);
    const Point corners[4] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (std::size_t i = 0; i < 4; ++i) {
        ptaAddPt(rect, static_cast<float>(corners[i][0]), static_cast<float>(corners[i][1]));
        ptaAddPt(quad, static_cast<float>(q[i][0]), static_cast<float>(q[i][1]));
    }
    l_float32* coefficients = nullptr;
    const bool solved = getProjectiveXformCoeffs(rect, quad, &coefficients) == 0;
    ptaDestroy(&rect);
    ptaDestroy(&quad);
    if (!solved) return std::nullopt;
    ToPicture map;
    std::copy_n(coefficients, 8, map.c.begin());
    LEPT_FREE(coefficients);

    PixPtr page(pixCreate(width, height, 8));
    if (!page) return std::nullopt;
    l_uint32* src = pixGetData(grey);
    const int src_wpl = pixGetWpl(grey), src_w = pixGetWidth(grey), src_h = pixGetHeight(grey);
    l_uint32* dst = pixGetData(page.get());
    const int dst_wpl = pixGetWpl(page.get());
    for (int y = 0; y < height; ++y) {
        l_uint32* line = dst + static_cast<std::ptrdiff_t>(y) * dst_wpl;
        for (int x = 0; x < width; ++x) {
            // Pixel centres map to pixel centres.
            const Point p = map(x + 0.5, y + 0.5);
            l_int32 value = 255;
            linearInterpolatePixelGray(src, src_wpl, src_w, src_h, static_cast<float>(p[0] - 0.5),
                                       static_cast<float>(p[1] - 0.5), 255, &value);
            SET_DATA_BYTE(line, x, value);
        }
    }
    return PreparedPage{std::move(page), map};
}

// The quadrilateral's bounding box cut out of the picture.
std::optional<PreparedPage> cut_out(PIX* grey, const std::array<Point, 4>& q) {
    const int left = static_cast<int>(std::ceil(std::max(q[0][0], q[3][0])));
    const int top = static_cast<int>(std::ceil(std::max(q[0][1], q[1][1])));
    const int right = static_cast<int>(std::floor(std::min(q[1][0], q[2][0])));
    const int bottom = static_cast<int>(std::floor(std::min(q[2][1], q[3][1])));
    if (right <= left || bottom <= top) return std::nullopt;
    BOX* box = boxCreate(left, top, right - left, bottom - top);
    PixPtr page(pixClipRectangle(grey, box, nullptr));
    boxDestroy(&box);
    if (!page) return std::nullopt;
    ToPicture map;
    map.c[2] = left;
    map.c[5] = top;
    return PreparedPage{std::move(page), map};
}

}  // namespace

std::optional<PreparedPage> prepare_page(const Bitmap& bitmap) {
    PixPtr grey = grey_of(bitmap);
    if (!grey) return std::nullopt;
    const double scale = std::min(1.0, static_cast<double>(kSearchSide) / std::max(bitmap.width, bitmap.height));
    PixPtr small(scale < 1 ? pixScaleAreaMap(grey.get(), static_cast<float>(scale), static_cast<float>(scale))
                           : pixCopy(nullptr, grey.get()));
    if (!small) return std::nullopt;

    std::optional<PreparedPage> page;
    if (auto corners = find_paper(small.get())) {
        // To the picture's pixels, each corner moved inward toward the middle.
        const double to_full_x = static_cast<double>(bitmap.width) / pixGetWidth(small.get());
        const double to_full_y = static_cast<double>(bitmap.height) / pixGetHeight(small.get());
        Point middle{0, 0};
        for (const Point& p : *corners) middle = {middle[0] + p[0] / 4, middle[1] + p[1] / 4};
        std::array<Point, 4> q{};
        for (std::size_t i = 0; i < 4; ++i) {
            const Point& p = (*corners)[i];
            const double d = distance(p, middle);
            const double f = d > 0 ? std::min(1.0, kInset * std::sqrt(2.0) / d) : 0;
            q[i] = {(p[0] + (middle[0] - p[0]) * f) * to_full_x, (p[1] + (middle[1] - p[1]) * f) * to_full_y};
        }
        const double tolerance = kSquareTolerance * std::max(bitmap.width, bitmap.height);
        const bool square = std::abs(q[0][0] - q[3][0]) <= tolerance && std::abs(q[1][0] - q[2][0]) <= tolerance &&
                            std::abs(q[0][1] - q[1][1]) <= tolerance && std::abs(q[3][1] - q[2][1]) <= tolerance;
        page = square ? cut_out(grey.get(), q) : flatten(grey.get(), q);
    } else if (uneven_light(small.get())) {
        page = PreparedPage{std::move(grey), {}};
    }
    if (!page) return std::nullopt;

    // Evenly lit, and the grain of the camera smoothed over 3 x 3 pixels: evening the light
    // raises the grain with the page, and a grain speck over a decimal point reads as a colon.
    PixPtr even(pixBackgroundNormSimple(page->pix.get(), nullptr, nullptr));
    if (even) page->pix = std::move(even);
    PixPtr smooth(pixBlockconv(page->pix.get(), 1, 1));
    if (smooth) page->pix = std::move(smooth);
    // Evening the light sets the paper to grey 200 and leaves the ink a dark grey; the
    // recogniser reads that grey image as it is, and in its low contrast takes the full stop of
    // an amount for a colon or loses the amount beyond a wide gap. Stretched so that the paper
    // is white and the ink black, the print reads as from a scan.
    PixPtr stretched(pixGammaTRC(nullptr, page->pix.get(), 1.0f, kInkGrey, kPaperGrey));
    if (stretched) page->pix = std::move(stretched);
    return page;
}

std::vector<PixelBox> unread_ink(PIX* binary, std::span<const PixelBox> lines) {
    std::vector<PixelBox> regions;
    if (binary == nullptr || pixGetDepth(binary) != 1 || lines.empty()) return regions;
    const int w = pixGetWidth(binary), h = pixGetHeight(binary);

    std::vector<int> heights;
    for (const PixelBox& l : lines) heights.push_back(l.bottom - l.top);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const double line_height = heights[heights.size() / 2];
    if (line_height < 4) return regions;

    // Marks of letter size that lie in no line (their middle outside every line's box).
    BOXA* marks = pixConnCompBB(binary, 8);
    std::vector<PixelBox> unread;
    for (int i = 0; i < boxaGetCount(marks); ++i) {
        int x = 0, y = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(marks, i, &x, &y, &bw, &bh);
        if (bh < kMinMarkHeight * line_height || bh > kMaxMarkHeight * line_height ||
            bw > kMaxMarkWidth * line_height || x == 0 || y == 0 || x + bw == w || y + bh == h) {
            continue;
        }
        const int cx = x + bw / 2, cy = y + bh / 2;
        const bool covered = std::any_of(lines.begin(), lines.end(), [&](const PixelBox& l) {
            return cx >= l.left && cx < l.right && cy >= l.top && cy < l.bottom;
        });
        if (!covered) unread.push_back({x, y, x + bw, y + bh});
    }
    boxaDestroy(&marks);
    if (unread.size() < static_cast<std::size_t>(kMinRegionMarks)) return regions;

    // Marks a line height apart or closer make one region.
    PixPtr mask(pixCreate(w, h, 1));
    if (!mask) return regions;
    for (const PixelBox& m : unread) pixRasterop(mask.get(), m.left, m.top, m.right - m.left, m.bottom - m.top, PIX_SET, nullptr, 0, 0);
    const int reach = static_cast<int>(std::lround(line_height)) | 1;
    pixDilateBrick(mask.get(), mask.get(), reach, reach);
    BOXA* blocks = pixConnCompBB(mask.get(), 8);
    for (int i = 0; i < boxaGetCount(blocks); ++i) {
        int x = 0, y = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(blocks, i, &x, &y, &bw, &bh);
        const PixelBox block{x, y, x + bw, y + bh};
        const auto inside = std::count_if(unread.begin(), unread.end(), [&](const PixelBox& m) {
            return m.left >= block.left && m.right <= block.right && m.top >= block.top && m.bottom <= block.bottom;
        });
        if (inside >= kMinRegionMarks) regions.push_back(block);
    }
    boxaDestroy(&blocks);
    return regions;
}

}  // namespace cartulo::ocr_tool
