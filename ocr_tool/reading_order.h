// Column-aware reading order: the recognised lines of one page image put into
// reading order, a two-column page read column by column. Pure: no platform header, no state.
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

// Reading order for the observations of one page. Lines whose horizontal centres fall on
// both sides of the leftmost gap wider than 8% of the page are read left group first, each
// group top to bottom; otherwise all lines top to bottom. Observations without a candidate
// are dropped; an empty page gives empty text, no lines and confidence 0.
PageText reorder_by_columns(std::span<const Observation> observations);

}  // namespace cartulo::ocr_tool
