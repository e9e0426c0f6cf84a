// Reading order as a table: synthetic observations in, reading order, text and confidence out.
#include "reading_order.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {
namespace {

// A line of the given text whose centre is cx (width w) with its bottom edge at y.
Observation line(std::string text, double cx, double y, float confidence = 0.5f, double w = 0.2) {
    return {std::move(text), confidence, {cx - w * 0.5, y, w, 0.02}};
}
Observation no_candidate(double cx, double y) { return {std::nullopt, 0.9f, {cx - 0.1, y, 0.2, 0.02}}; }
// A zero-width line: its centre is exactly x, so gaps between centres are exact differences.
Observation point(std::string text, double x, double y) { return {std::move(text), 0.5f, {x, y, 0.0, 0.02}}; }

std::vector<std::string> texts_of(const PageText& page) {
    std::vector<std::string> out;
    for (const TextLine& l : page.lines) out.push_back(l.text);
    return out;
}

TEST(ReorderByColumns, OrdersLinesAsThePartSays) {
    struct Case {
        const char* name;
        std::vector<Observation> in;
        std::vector<std::string> order;
    };
    const std::initializer_list<Case> cases = {
        {"empty", {}, {}},
        {"only observations without a candidate", {no_candidate(0.5, 0.5), no_candidate(0.2, 0.9)}, {}},
        {"one line", {line("only", 0.5, 0.5)}, {"only"}},
        {"one column sorted by y descending",
         {line("low", 0.5, 0.1), line("high", 0.5, 0.9), line("mid", 0.5, 0.5)},
         {"high", "mid", "low"}},
        {"centres exactly 0.08 apart do not split",
         {point("low left", 0.0, 0.1), point("high right", 0.08, 0.9)},
         {"high right", "low left"}},
        {"centres 0.25 and 0.33 split (their 64-bit gap is just above 0.08)",
         {point("low left", 0.25, 0.1), point("high right", 0.33, 0.9)},
         {"low left", "high right"}},
        {"the left line comes first even when the right one is higher",
         {line("right", 0.75, 0.9), line("left", 0.25, 0.2)},
         {"left", "right"}},
        {"two columns, each top to bottom",
         {line("R2", 0.75, 0.7), line("L2", 0.25, 0.7), line("R1", 0.75, 0.8), line("L1", 0.25, 0.8)},
         {"L1", "L2", "R1", "R2"}},
        {"a full-width heading joins the right group and leads it",
         {line("L1", 0.25, 0.8), line("L2", 0.25, 0.7), line("Heading", 0.5, 0.95, 0.5f, 0.8),
          line("R1", 0.75, 0.8), line("R2", 0.75, 0.7)},
         {"L1", "L2", "Heading", "R1", "R2"}},
        {"a short margin line alone forms the left group",
         {line("top", 0.5, 0.9, 0.5f, 0.8), line("body", 0.5, 0.5, 0.5f, 0.8), line("7", 0.05, 0.02, 0.5f, 0.02)},
         {"7", "top", "body"}},
        {"three columns: split after the first, the other two interleave",
         {line("A1", 1.0 / 6, 0.8), line("A2", 1.0 / 6, 0.7), line("B1", 0.5, 0.8), line("B2", 0.5, 0.7),
          line("C1", 5.0 / 6, 0.8), line("C2", 5.0 / 6, 0.7)},
         {"A1", "A2", "B1", "C1", "B2", "C2"}},
        {"equal y keeps the recogniser's order",
         {line("second", 0.5, 0.5), line("first", 0.52, 0.5), line("top", 0.5, 0.6)},
         {"top", "second", "first"}},
        {"lines without a candidate are dropped, the rest kept",
         {no_candidate(0.1, 0.9), line("a", 0.5, 0.6), no_candidate(0.9, 0.1), line("b", 0.5, 0.4)},
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts_of(reorder_by_columns(c.in)), c.order) << c.name;
    }
}

TEST(ReorderByColumns, EmptyPageHasEmptyTextAndZeroConfidence) {
    for (const std::vector<Observation>& in : {std::vector<Observation>{}, {no_candidate(0.5, 0.5)}}) {
        PageText page = reorder_by_columns(in);
        EXPECT_EQ(page.text, "");
        EXPECT_TRUE(page.lines.empty());
        EXPECT_EQ(page.confidence, 0.0);
    }
}

TEST(ReorderByColumns, JoinsTextsWithSingleLineFeedsAndNoColumnMarker) {
    PageText page = reorder_by_columns(std::vector<Observation>{
        line("R1", 0.75, 0.8), line("L1", 0.25, 0.8), line("L2", 0.25, 0.7), line("R2", 0.75, 0.7)});
    EXPECT_EQ(page.text, "L1\nL2\nR1\nR2");
}

TEST(ReorderByColumns, KeepsLinesWithEmptyText) {
    PageText page = reorder_by_columns(std::vector<Observation>{
        {"top", 0.5f, {0.1, 0.9, 0.8, 0.02}}, {"", 0.25f, {0.1, 0.5, 0.8, 0.02}}, {"end", 0.75f, {0.1, 0.1, 0.8, 0.02}}});
    EXPECT_EQ(page.text, "top\n\nend");
    ASSERT_EQ(page.lines.size(), 3u);
    EXPECT_EQ(page.lines[1].text, "");
    EXPECT_EQ(page.confidence, 0.5);
}

TEST(ReorderByColumns, CopiesBoxesUnchanged) {
    const Box box{0.123456789, 0.987654321, 0.3333333333333333, 0.0123};
    PageText page = reorder_by_columns(std::vector<Observation>{{"x", 0.5f, box}});
    ASSERT_EQ(page.lines.size(), 1u);
    EXPECT_EQ(page.lines[0].x, box.x);
    EXPECT_EQ(page.lines[0].y, box.y);
    EXPECT_EQ(page.lines[0].width, box.width);
    EXPECT_EQ(page.lines[0].height, box.height);
}

TEST(ReorderByColumns, OneLineConfidenceIsItsOwnWidened) {
    PageText page = reorder_by_columns(std::vector<Observation>{line("only", 0.5, 0.5, 0.1f)});
    EXPECT_EQ(page.confidence, static_cast<double>(0.1f));
}

TEST(ReorderByColumns, ConfidenceIsSummedIn32BitsInCollectOrder) {
    // 0.1f + 0.2f + 0.7f rounds to exactly 1 in 32 bits; in 64 bits it would be 0.99999999254...
    PageText page = reorder_by_columns(std::vector<Observation>{
        line("a", 0.25, 0.5, 0.1f), line("b", 0.75, 0.9, 0.2f), line("c", 0.5, 0.1, 0.7f)});
    EXPECT_EQ(page.confidence, 1.0 / 3.0);
    EXPECT_EQ(page.confidence, 0.3333333333333333);
    EXPECT_NE(page.confidence, (double{0.1f} + double{0.2f} + double{0.7f}) / 3.0);
}

}  // namespace
}  // namespace cartulo::ocr_tool
