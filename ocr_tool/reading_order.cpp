#include "reading_order.h"

#include <algorithm>
#include <cstddef>

namespace cartulo::ocr_tool {
namespace {

// Centres further apart than this (8% of the image width, exclusive) separate two columns.
constexpr double kColumnGap = 0.08;

struct LineInfo {
    std::string text;
    double x;
    double y;
    double width;
    double height;
    float confidence;
};

double centre_of(const LineInfo& line) { return line.x + line.width * 0.5; }

// Highest bottom edge first; stable, so equal y keeps the recogniser's order.
void sort_top_to_bottom(std::vector<const LineInfo*>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LineInfo* a, const LineInfo* b) { return a->y > b->y; });
}

}  // namespace

PageText reorder_by_columns(std::span<const Observation> observations) {
    // 1. Collect, in the recogniser's order; an observation without a candidate is dropped.
    std::vector<LineInfo> collected;
    collected.reserve(observations.size());
    for (const Observation& o : observations) {
        if (!o.text) continue;
        collected.push_back({*o.text, o.box.x, o.box.y, o.box.width, o.box.height, o.confidence});
    }

    // 2. Empty page.
    PageText page;
    if (collected.empty()) return page;

    // 3. Horizontal centres, sorted apart from the lines.
    std::vector<double> centres;
    centres.reserve(collected.size());
    for (const LineInfo& line : collected) centres.push_back(centre_of(line));
    std::sort(centres.begin(), centres.end());

    // 4. At most one split, in the middle of the leftmost gap wider than kColumnGap.
    std::optional<double> split;
    for (std::size_t i = 1; i < centres.size(); ++i) {
        if (centres[i] - centres[i - 1] > kColumnGap) {
            split = (centres[i - 1] + centres[i]) * 0.5;
            break;
        }
    }

    // 5. Order: each group in collect order, then sorted top to bottom; left group first.
    std::vector<const LineInfo*> ordered;
    ordered.reserve(collected.size());
    if (!split) {
        for (const LineInfo& line : collected) ordered.push_back(&line);
        sort_top_to_bottom(ordered);
    } else {
        std::vector<const LineInfo*> right;
        for (const LineInfo& line : collected) {
            (centre_of(line) < *split ? ordered : right).push_back(&line);
        }
        sort_top_to_bottom(ordered);
        sort_top_to_bottom(right);
        ordered.insert(ordered.end(), right.begin(), right.end());
    }

    // 6 and 8. Text joined by single line feeds; one TextLine per ordered line.
    page.lines.reserve(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const LineInfo& line = *ordered[i];
        if (i > 0) page.text += '\n';
        page.text += line.text;
        page.lines.push_back({line.text, line.x, line.y, line.width, line.height});
    }

    // 7. Mean confidence: summed in 32 bits in collect order, divided in 64 bits.
    float sum = 0;
    for (const LineInfo& line : collected) sum += line.confidence;
    page.confidence = static_cast<double>(sum) / static_cast<double>(collected.size());
    return page;
}

}  // namespace cartulo::ocr_tool
