#include "reading_order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace cartulo::ocr_tool {
namespace {

// The page is read as a person reads it: row after row from the top, the lines of one row
// from left to right, except where a run of rows is set in columns. Such a run is read column
// after column from the left, each column again by the same rule, so that a column may hold
// rows, columns of its own, or lines spanning only some of its parts.
//
// Lengths across the page are measured in characters of the text in hand (a line's width
// divided by its number of characters), not in fractions of the page: boxes are fractions of
// the image, whose size and proportions the ordering does not know, and a photographed
// receipt fills its image as a newspaper page fills its own.

// Two lines share a row when at least half the height of the lower-starting one lies within
// the row. The lines of a row overlap almost wholly; consecutive lines of one column do not
// overlap at all (the line spacing exceeds the letters' height); a scan a little askew still
// keeps a label on the row of its amount.
constexpr double kRowOverlap = 0.5;

// A column is a block of several lines. Two pairs of lines side by side (a name and a date
// above a title and a place) are two rows; a gutter beside a single line (a date at the
// right, a closing at the left, a page number) is no column at all.
constexpr int kMinColumnLines = 3;

// Text set in columns runs to 20 characters a line or more (a newspaper's narrowest columns
// hold 25 to 35). Amounts, prices, dates, quantities and the cells of a table are narrower:
// a run in which any block is narrower than this is a receipt or a table, read row by row.
constexpr double kMinColumnChars = 15;

// The white space between columns is at least a character wide; a word space is about half
// of one, so a narrower gap lies between two pieces of one line, not between columns.
constexpr double kMinGutterChars = 1;

// Blocks side by side (an address beside a block of invoice details, a sender beside the date)
// are each read whole, left before right. What sets them apart from the columns of a table is
// their line spacing: the cells of a table follow its rows, so that its columns share one
// spacing from row to row, however far apart they stand and however askew the page lies,
// while blocks set side by side keep spacings of their own. Spacings within this fraction of
// each other are one.
constexpr double kSameSpacing = 0.1;

// White space across the whole run taller than three line heights (two blank lines or more,
// where a paragraph break is one) ends a run of columns: what follows is a footer, a line
// below a picture, or another part of the page, read in its own place.
constexpr double kBandBreakLines = 3;

struct LineInfo {
    std::string text;
    double x;
    double y;
    double width;
    double height;
    float confidence;
    Box layout;  // where the line lies for the ordering
};

// A line as the ordering sees it: its edges (y grows upward) and its number of characters.
struct Placed {
    const LineInfo* line;
    double left, right, bottom, top;
    double chars;
};

using Lines = std::vector<const Placed*>;

struct Row {
    Lines lines;  // left to right
    double top, bottom;
};

// A column of a run of rows: a stretch of the page's width that holds lines, and how many.
struct Column {
    double left, right;
    int lines;
};

// Rows of a run of rows [first, end) set in columns or in blocks side by side, and its columns
// or blocks from left to right, each given by the stretches of the width it covers.
struct Band {
    std::size_t end;
    std::vector<Column> columns;
    bool blocks;  // blocks side by side rather than columns
};

// What the ordering emits: one line of the page text, the lines of one row of a column or
// block, left to right.
using Output = std::vector<Lines>;

std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

double median_height(const Lines& lines) {
    std::vector<double> heights;
    heights.reserve(lines.size());
    for (const Placed* l : lines) heights.push_back(l->top - l->bottom);
    auto mid = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), mid, heights.end());
    return *mid;
}

// Rows from the top of the page down, each left to right. Every sort is stable, so lines
// that tie keep the recogniser's order.
std::vector<Row> rows_of(Lines lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const Placed* a, const Placed* b) { return a->top > b->top; });
    std::vector<Row> rows;
    for (const Placed* l : lines) {
        if (!rows.empty()) {
            Row& row = rows.back();
            const double overlap = std::min(row.top, l->top) - std::max(row.bottom, l->bottom);
            if (overlap > 0 && overlap >= kRowOverlap * (l->top - l->bottom)) {
                row.lines.push_back(l);
                row.bottom = std::min(row.bottom, l->bottom);
                continue;
            }
        }
        rows.push_back({{l}, l->top, l->bottom});
    }
    for (Row& row : rows) {
        std::stable_sort(row.lines.begin(), row.lines.end(),
                         [](const Placed* a, const Placed* b) { return a->left < b->left; });
    }
    return rows;
}

// The stretches of the width that lines sorted by left edge cover, gaps narrower than
// `min_gutter` bridged.
std::vector<Column> stretches_of(const Lines& by_left, double min_gutter) {
    std::vector<Column> out;
    for (const Placed* l : by_left) {
        if (!out.empty() && l->left - out.back().right < min_gutter) {
            out.back().right = std::max(out.back().right, l->right);
            ++out.back().lines;
        } else {
            out.push_back({l->left, l->right, 1});
        }
    }
    return out;
}

bool set_in_columns(const std::vector<Column>& stretches, double char_width) {
    return stretches.size() >= 2 && std::all_of(stretches.begin(), stretches.end(), [&](const Column& c) {
               return c.lines >= kMinColumnLines && c.right - c.left >= kMinColumnChars * char_width;
           });
}

// The stretch of `stretches` (left to right, apart) that holds the line.
std::size_t stretch_of(const std::vector<Column>& stretches, const Placed* l) {
    std::size_t c = 0;
    while (c + 1 < stretches.size() && stretches[c].right < l->left) ++c;
    return c;
}

constexpr double kNoLine = -std::numeric_limits<double>::infinity();

// What the rows of a run hold in one stretch of its width (or in several side by side): the
// top and bottom of its lines on each row from the context on (kNoLine where it has none), and
// of the run's own rows how many it has lines on, their top and bottom, and each line's
// bottom and top.
struct StretchRows {
    std::vector<double> tops, bottoms;
    int rows = 0;
    double top = kNoLine;
    double bottom = std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, double>> heights;
};

// For each of `stretches`, what rows [context, end) hold in it; rows before `first` only
// count for the tops and bottoms.
std::vector<StretchRows> stretch_rows(const std::vector<Row>& rows, std::size_t context, std::size_t first,
                                      std::size_t end, const std::vector<Column>& stretches) {
    StretchRows empty;
    empty.tops.assign(end - context, kNoLine);
    empty.bottoms = empty.tops;
    std::vector<StretchRows> parts(stretches.size(), empty);
    for (std::size_t r = context; r < end; ++r) {
        for (const Placed* l : rows[r].lines) {
            StretchRows& part = parts[stretch_of(stretches, l)];
            double& top = part.tops[r - context];
            if (r >= first) {
                part.rows += top == kNoLine;
                part.top = std::max(part.top, l->top);
                part.bottom = std::min(part.bottom, l->bottom);
                part.heights.emplace_back(l->bottom, l->top);
            }
            if (l->top > top) top = l->top, part.bottoms[r - context] = l->bottom;
        }
    }
    return parts;
}

// The two stretches as one: on each row, the higher line of the two.
void join(StretchRows& a, const StretchRows& b) {
    for (std::size_t r = 0; r < a.tops.size(); ++r) {
        if (b.tops[r] > a.tops[r]) a.tops[r] = b.tops[r], a.bottoms[r] = b.bottoms[r];
    }
    a.rows = std::max(a.rows, b.rows);
    a.top = std::max(a.top, b.top), a.bottom = std::min(a.bottom, b.bottom);
    a.heights.insert(a.heights.end(), b.heights.begin(), b.heights.end());
}

// Of the steps from each row both stretches have lines on to the next such row, how many go
// down alike and how many do not. A line's top steps with its capitals, its bottom with its
// descenders, and a box a pixel or two too large moves both: the steps agree when those of
// the tops, the bottoms or the middles do.
std::pair<int, int> spacing_agreement(const StretchRows& a, const StretchRows& b) {
    int agree = 0, differ = 0;
    std::optional<std::size_t> last;
    for (std::size_t r = 0; r < a.tops.size(); ++r) {
        if (a.tops[r] == kNoLine || b.tops[r] == kNoLine) continue;
        if (last) {
            const std::size_t q = *last;
            const double step = std::max(a.tops[q] - a.tops[r], b.tops[q] - b.tops[r]);
            const double tops = (a.tops[q] - a.tops[r]) - (b.tops[q] - b.tops[r]);
            const double bottoms = (a.bottoms[q] - a.bottoms[r]) - (b.bottoms[q] - b.bottoms[r]);
            const double closest = std::min({std::abs(tops), std::abs(bottoms), std::abs(tops + bottoms) / 2});
            (closest <= kSameSpacing * step ? agree : differ) += 1;
        }
        last = r;
    }
    return {agree, differ};
}

// Whether some line of `a` is level with some part of `b`. Two stretches side by side each
// are; one above the other, or round the other (a centred heading and footer round a
// receipt's rows), not both.
bool level_with_part_of(const StretchRows& a, const StretchRows& b) {
    return std::any_of(a.heights.begin(), a.heights.end(),
                       [&](const auto& h) { return h.first < b.top && h.second > b.bottom; });
}

// The stretches of rows [first, end) grouped into blocks: neighbouring stretches that share a
// line spacing are columns of one table, as are stretches that never share two rows unless a
// block of kMinColumnLines rows stands beside the other (a sender beside the date). The
// blocks are read whole when there are two or more, each beside the next. The rows from
// `context` on, read as rows just before, count for the spacing too: a table's last rows, a
// wrapped description and the totals under the amounts, are no blocks.
std::optional<std::vector<Column>> blocks_of(const std::vector<Row>& rows, std::size_t context, std::size_t first,
                                             std::size_t end, const std::vector<Column>& stretches) {
    if (stretches.size() < 2) return std::nullopt;
    const std::vector<StretchRows> parts = stretch_rows(rows, context, first, end, stretches);
    std::vector<Column> blocks = {stretches[0]};
    StretchRows block = parts[0];
    for (std::size_t c = 1; c < stretches.size(); ++c) {
        const StretchRows& next = parts[c];
        const auto [agree, differ] = spacing_agreement(block, next);
        if (agree + differ > 0 ? agree > differ : std::max(block.rows, next.rows) < kMinColumnLines) {
            blocks.back().right = stretches[c].right;
            blocks.back().lines += stretches[c].lines;
            join(block, next);
            continue;
        }
        if (!level_with_part_of(block, next) || !level_with_part_of(next, block)) return std::nullopt;
        blocks.push_back(stretches[c]);
        block = next;
    }
    if (blocks.size() < 2) return std::nullopt;
    return blocks;
}

// The longest run of rows from `first` that is set in columns or in blocks side by side, if
// any; rows from `context` were read as rows just before it. `left` and `right` are the edges of all the lines being ordered: once the lines of the
// run cover that whole width without a gap, no later row can open a gutter, and the search
// ends.
std::optional<Band> band_from(const std::vector<Row>& rows, std::size_t context, std::size_t first,
                              double line_height, double left, double right) {
    std::optional<Band> band;
    Lines by_left;
    double widths = 0, chars = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t j = first; j < rows.size(); ++j) {
        if (j > first && lowest - rows[j].top > kBandBreakLines * line_height) break;
        lowest = std::min(lowest, rows[j].bottom);
        for (const Placed* l : rows[j].lines) {
            by_left.insert(std::upper_bound(by_left.begin(), by_left.end(), l,
                                            [](const Placed* a, const Placed* b) { return a->left < b->left; }),
                           l);
            if (l->chars > 0) widths += l->right - l->left, chars += l->chars;
        }
        const std::vector<Column> covered = stretches_of(by_left, 0);
        if (covered.size() == 1 && covered[0].left <= left && covered[0].right >= right) break;
        const double char_width = chars > 0 ? widths / chars : 0;
        if (!(char_width > 0)) continue;
        std::vector<Column> columns = stretches_of(by_left, kMinGutterChars * char_width);
        if (set_in_columns(columns, char_width)) {
            band = Band{j + 1, std::move(columns), false};
        } else if (auto blocks = blocks_of(rows, context, first, j + 1, columns)) {
            band = Band{j + 1, std::move(*blocks), true};
        } else if (band && band->blocks && columns.size() >= 2) {
            // The next row shows the stretches to be one table after all (a receipt's first
            // amount beside its last heading line): no blocks end here.
            band.reset();
        }
    }
    return band;
}

void put_in_order(Lines lines, Output& out) {
    if (lines.empty()) return;
    double left = lines[0]->left, right = lines[0]->right;
    for (const Placed* l : lines) left = std::min(left, l->left), right = std::max(right, l->right);
    const double line_height = median_height(lines);
    const std::vector<Row> rows = rows_of(std::move(lines));
    std::size_t plain = 0;  // the first of the rows read as rows just before row i
    for (std::size_t i = 0; i < rows.size();) {
        if (i > 0 && rows[i - 1].bottom - rows[i].top > kBandBreakLines * line_height) plain = i;
        const std::optional<Band> band = band_from(rows, plain, i, line_height, left, right);
        if (!band) {
            out.push_back(rows[i].lines);
            ++i;
            continue;
        }
        plain = band->end;
        // Each line lies wholly within one column or block; they are read from the left.
        std::vector<Lines> parts(band->columns.size());
        for (; i < band->end; ++i) {
            for (const Placed* l : rows[i].lines) parts[stretch_of(band->columns, l)].push_back(l);
        }
        for (Lines& part : parts) put_in_order(std::move(part), out);
    }
}

}  // namespace

PageText reorder_by_columns(std::span<const Observation> observations) {
    // Collect, in the recogniser's order; an observation without a candidate is dropped.
    std::vector<LineInfo> collected;
    collected.reserve(observations.size());
    for (const Observation& o : observations) {
        if (!o.text) continue;
        collected.push_back(
            {*o.text, o.box.x, o.box.y, o.box.width, o.box.height, o.confidence, o.page_box.value_or(o.box)});
    }

    PageText page;
    if (collected.empty()) return page;

    std::vector<Placed> placed;
    placed.reserve(collected.size());
    for (const LineInfo& l : collected) {
        const Box& b = l.layout;
        placed.push_back({&l, b.x, b.x + b.width, b.y, b.y + b.height, static_cast<double>(code_points(l.text))});
    }
    Lines lines;
    for (const Placed& p : placed) lines.push_back(&p);
    Output ordered;
    put_in_order(std::move(lines), ordered);

    // Text joined by single line feeds. A row is one TextLine: its lines' texts joined by a
    // space, its box the smallest that holds theirs (a single line's copied unchanged).
    page.lines.reserve(ordered.size());
    for (const Lines& row : ordered) {
        const LineInfo& first = *row.front()->line;
        TextLine out{first.text, first.x, first.y, first.width, first.height};
        double right = first.x + first.width, top = first.y + first.height;
        for (std::size_t k = 1; k < row.size(); ++k) {
            const LineInfo& l = *row[k]->line;
            out.text += ' ';
            out.text += l.text;
            out.x = std::min(out.x, l.x), out.y = std::min(out.y, l.y);
            right = std::max(right, l.x + l.width), top = std::max(top, l.y + l.height);
        }
        if (row.size() > 1) out.width = right - out.x, out.height = top - out.y;
        if (!page.lines.empty()) page.text += '\n';
        page.text += out.text;
        page.lines.push_back(std::move(out));
    }

    // Mean confidence: summed in 32 bits in collect order, divided in 64 bits.
    float sum = 0;
    for (const LineInfo& line : collected) sum += line.confidence;
    page.confidence = static_cast<double>(sum) / static_cast<double>(collected.size());
    return page;
}

}  // namespace cartulo::ocr_tool
