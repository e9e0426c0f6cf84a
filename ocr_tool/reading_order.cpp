#include "reading_order.h"

#include <algorithm>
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

// Rows of a run of rows [first, end) set in columns, and its columns from left to right.
struct Band {
    std::size_t end;
    std::vector<Column> columns;
};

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

// The longest run of rows from `first` that is set in columns, if any. `left` and `right`
// are the edges of all the lines being ordered: once the lines of the run cover that whole
// width without a gap, no later row can open a gutter, and the search ends.
std::optional<Band> band_from(const std::vector<Row>& rows, std::size_t first, double line_height, double left,
                              double right) {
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
        if (set_in_columns(columns, char_width)) band = Band{j + 1, std::move(columns)};
    }
    return band;
}

void put_in_order(Lines lines, Lines& out) {
    if (lines.empty()) return;
    double left = lines[0]->left, right = lines[0]->right;
    for (const Placed* l : lines) left = std::min(left, l->left), right = std::max(right, l->right);
    const double line_height = median_height(lines);
    const std::vector<Row> rows = rows_of(std::move(lines));
    for (std::size_t i = 0; i < rows.size();) {
        const std::optional<Band> band = band_from(rows, i, line_height, left, right);
        if (!band) {
            out.insert(out.end(), rows[i].lines.begin(), rows[i].lines.end());
            ++i;
            continue;
        }
        // Each line lies wholly within one column; columns are read from the left.
        std::vector<Lines> columns(band->columns.size());
        for (; i < band->end; ++i) {
            for (const Placed* l : rows[i].lines) {
                std::size_t c = 0;
                while (c + 1 < columns.size() && band->columns[c].right < l->left) ++c;
                columns[c].push_back(l);
            }
        }
        for (Lines& column : columns) put_in_order(std::move(column), out);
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
    Lines ordered;
    ordered.reserve(lines.size());
    put_in_order(std::move(lines), ordered);

    // Text joined by single line feeds; one TextLine per line, its box copied unchanged.
    page.lines.reserve(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const LineInfo& line = *ordered[i]->line;
        if (i > 0) page.text += '\n';
        page.text += line.text;
        page.lines.push_back({line.text, line.x, line.y, line.width, line.height});
    }

    // Mean confidence: summed in 32 bits in collect order, divided in 64 bits.
    float sum = 0;
    for (const LineInfo& line : collected) sum += line.confidence;
    page.confidence = static_cast<double>(sum) / static_cast<double>(collected.size());
    return page;
}

}  // namespace cartulo::ocr_tool
