// Column-aware reading order: the recognised lines of one page image put into the order a
// person reads them, a page set in columns read column by column. Pure: no platform header,
// no state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {

// A box normalised to the recognised bitmap: 0..1 on both axes, origin at the lower-left
// corner and y growing upward, so x is the left edge and y the bottom edge.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// One line as the recogniser reports it, in the recogniser's own order. This record is all
// that the ordering needs of a recogniser.
struct Observation {
    std::optional<std::string> text;  // the best candidate; absent when the recogniser gives none
    float confidence = 0;             // the observation's own confidence, 0..1
    Box box;
    // The same line in the page's own frame, where that is not the image's: a photographed
    // page turned or seen at an angle, flattened. Rows and columns are found there, so that
    // a label and its amount share a row however the page lay; `box` is what is reported.
    std::optional<Box> page_box = std::nullopt;
};

// One recognised line of the result (main writes it to JSON); the box copied unchanged.
struct TextLine {
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The page text (lines joined by line feeds), the lines in reading order, and the mean
// line confidence.
struct PageText {
    std::string text;
    std::vector<TextLine> lines;
    double confidence = 0;
};

// Reading order for the observations of one page: rows from the top down, each row one line
// of the result (its lines left to right, joined by a space, boxed together), so that the
// cells of a table row or a label and its amount stay together whatever the gap between
// them. A run of rows set in columns (blocks of several lines of running text, side by side,
// with a white gutter running down between them), or in blocks side by side that keep line
// spacings of their own (an address beside invoice details), is read column by column or
// block by block from the left, in its place among the lines above and below it. Lines are
// placed by their page box where they have one, else by their box. Observations without a
// candidate are dropped; an empty page gives empty text, no lines and confidence 0. The
// confidence is the mean over the recognised lines (however rows join them), summed in 32
// bits in the recogniser's order.
PageText reorder_by_columns(std::span<const Observation> observations);

}  // namespace cartulo::ocr_tool
