// Reading order as a table of synthetic layouts: observations in, reading order, text and
// confidence out.
#include "reading_order.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {
namespace {

// Synthetic pages: rows 0.02 of the page apart from the top, letters 0.012 high and 0.008
// wide, as 11 point text on an A4 page. `at("L1", 0.1, 3, 40)` is a line whose text is "L1"
// padded to 40 characters, its left edge at 0.1, on row 3.
constexpr double kCharWidth = 0.008;
Observation at(std::string label, double left, double row, std::size_t chars = 0, float confidence = 0.5f) {
    if (label.size() < chars) label += " " + std::string(chars - label.size() - 1, 'x');
    const double width = static_cast<double>(label.size()) * kCharWidth;
    return {std::move(label), confidence, {left, 0.95 - 0.02 * row, width, 0.012}};
}
Observation no_candidate(double left, double row) { return {std::nullopt, 0.9f, {left, 0.95 - 0.02 * row, 0.2, 0.012}}; }

// A block of `n` lines labelled prefix1..prefixN from `row` down, `chars` characters wide.
std::vector<Observation> block(const std::string& prefix, double left, double row, int n, std::size_t chars) {
    std::vector<Observation> out;
    for (int i = 0; i < n; ++i) out.push_back(at(prefix + std::to_string(i + 1), left, row + i, chars));
    return out;
}

std::vector<Observation> concat(std::initializer_list<std::vector<Observation>> parts) {
    std::vector<Observation> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The lines' labels in reading order: each line's words but their padding, so that a row read
// as one line of "Total xxx" and "68.50" gives "Total 68.50".
std::vector<std::string> labels_of(const PageText& page) {
    std::vector<std::string> out;
    for (const TextLine& l : page.lines) {
        std::string labels, word;
        std::istringstream words(l.text);
        while (words >> word) {
            if (word.find_first_not_of('x') == std::string::npos) continue;
            labels += (labels.empty() ? "" : " ") + word;
        }
        out.push_back(labels);
    }
    return out;
}

// Each layout holds the few lines that show its rule, listed in an order of the recogniser's
// that differs from the reading order wherever that can be shown.
TEST(ReorderByColumns, ReadsLayoutsAsAPersonWould) {
    struct Case {
        const char* name;
        std::vector<Observation> in;
        std::vector<std::string> order;
    };
    const std::initializer_list<Case> cases = {
        {"empty", {}, {}},
        {"only observations without a candidate", {no_candidate(0.5, 5), no_candidate(0.2, 1)}, {}},
        {"one line", {at("only", 0.5, 5)}, {"only"}},
        {"lines without a candidate are dropped, the rest kept",
         {no_candidate(0.1, 0), at("a", 0.1, 2, 80), no_candidate(0.7, 9), at("b", 0.1, 3, 80)},
         {"a", "b"}},
        {"one column, top to bottom",
         {at("low", 0.1, 9, 90), at("high", 0.1, 1, 90), at("mid", 0.1, 5, 90)},
         {"high", "mid", "low"}},
        {"a line higher on the right, alone, is not a column",
         {at("right", 0.6, 1, 30), at("left", 0.1, 6, 30)},
         {"right", "left"}},
        {"letter: right-aligned date, short address, body, closing at the left, page number",
         concat({{at("Kind", 0.1, 14, 13), at("Claims", 0.1, 16, 11), at("Page", 0.45, 40, 11)},
                 block("Body", 0.1, 8, 4, 90),
                 {at("Dear", 0.1, 6, 16), at("Date", 0.75, 0, 13)},
                 block("Addr", 0.1, 2, 3, 16)}),
         {"Date", "Addr1", "Addr2", "Addr3", "Dear", "Body1", "Body2", "Body3", "Body4", "Kind", "Claims", "Page"}},
        {"receipt: labels at the left, right-aligned amounts on their rows",
         {at("Paid", 0.1, 9, 14), at("45.00", 0.62, 2), at("23.50", 0.62, 3), at("Consultation", 0.1, 2),
          at("X-ray", 0.1, 3), at("Total", 0.1, 4), at("68.50", 0.62, 4), at("Dentist", 0.2, 0, 12)},
         {"Dentist", "Consultation 45.00", "X-ray 23.50", "Total 68.50", "Paid"}},
        {"a table of dates, descriptions and amounts is read row by row",
         concat({block("Date", 0.1, 2, 3, 10), block("Item", 0.25, 2, 3, 40), block("Sum", 0.7, 2, 3, 8)}),
         {"Date1 Item1 Sum1", "Date2 Item2 Sum2", "Date3 Item3 Sum3"}},
        {"a line a little out of its row is still on it",
         {at("amount", 0.7, 1.7, 8), at("label", 0.1, 2, 20), at("next", 0.1, 3, 20)},
         {"label amount", "next"}},
        {"lines broken in two at a word space are rows, not columns",
         concat({block("R", 0.424, 2, 3, 40), block("L", 0.1, 2, 3, 40)}),
         {"L1 R1", "L2 R2", "L3 R3"}},
        {"two pairs side by side are rows, not columns",
         concat({block("L", 0.1, 2, 2, 40), block("R", 0.5, 2, 2, 40)}),
         {"L1 R1", "L2 R2"}},
        {"bulleted list: bullets and items on their rows, short items in place",
         {at("Passport", 0.14, 2), at("-", 0.1, 2), at("Proof", 0.14, 3, 85), at("-", 0.1, 3),
          at("and", 0.14, 4, 70), at("Photo", 0.14, 5), at("-", 0.1, 5)},
         {"- Passport", "- Proof", "and", "- Photo"}},
        {"two columns with a full-width heading and footer",
         concat({block("R", 0.53, 2, 5, 42), block("L", 0.1, 2, 5, 42), {at("Footer", 0.1, 45, 90)},
                 {at("Heading", 0.1, 0, 90)}}),
         {"Heading", "L1", "L2", "L3", "L4", "L5", "R1", "R2", "R3", "R4", "R5", "Footer"}},
        {"a right column starting higher is still read after the left one",
         concat({block("L", 0.1, 4, 4, 40), block("R", 0.55, 2, 6, 40)}),
         {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4", "R5", "R6"}},
        {"a heading across the columns mid-page divides them into bands",
         concat({block("A", 0.1, 0, 3, 40), block("B", 0.55, 0, 3, 40), {at("Middle", 0.3, 4, 40)},
                 block("C", 0.1, 6, 3, 40), block("D", 0.55, 6, 3, 40)}),
         {"A1", "A2", "A3", "B1", "B2", "B3", "Middle", "C1", "C2", "C3", "D1", "D2", "D3"}},
        {"three columns, one after another",
         concat({block("C", 0.68, 1, 4, 28), block("A", 0.06, 1, 4, 28), block("B", 0.37, 1, 4, 28)}),
         {"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4", "C1", "C2", "C3", "C4"}},
        {"a page number at the left far below the columns comes last",
         concat({block("L", 0.1, 2, 4, 40), block("R", 0.55, 2, 4, 40), {at("7", 0.1, 40)}}),
         {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4", "7"}},
        {"a page number in the gutter below the columns comes last",
         concat({block("L", 0.1, 2, 4, 40), block("R", 0.55, 2, 4, 40), {at("7", 0.44, 7)}}),
         {"L1", "L2", "L3", "L4", "R1", "R2", "R3", "R4", "7"}},
        {"a column with a table of its own",
         concat({block("L", 0.1, 1, 6, 40), block("N", 0.55, 1, 3, 10), block("V", 0.7, 1, 3, 8),
                 block("R", 0.55, 4, 3, 40)}),
         {"L1", "L2", "L3", "L4", "L5", "L6", "N1 V1", "N2 V2", "N3 V3", "R1", "R2", "R3"}},
        {"an address beside invoice details with their own line spacing: each block whole, a label with its value",
         concat({block("Addr", 0.1, 2, 4, 24),
                 {at("Number", 0.55, 2.1, 12), at("2026-17", 0.72, 2.1), at("Date", 0.55, 2.85, 12),
                  at("3.3.2026", 0.72, 2.85), at("Customer", 0.55, 3.6, 12), at("40312", 0.72, 3.6),
                  at("Due", 0.55, 4.35, 12), at("1.4.2026", 0.72, 4.35)}}),
         {"Addr1", "Addr2", "Addr3", "Addr4", "Number 2026-17", "Date 3.3.2026", "Customer 40312", "Due 1.4.2026"}},
        {"a sender beside the date: the sender whole, then the date",
         concat({{at("Date", 0.7, 1, 14)}, block("From", 0.1, 1, 3, 20), block("Body", 0.1, 6, 2, 90)}),
         {"From1", "From2", "From3", "Date", "Body1", "Body2"}},
        {"a table of narrow and wide gaps, rows of several cells, a wrapped description and totals below",
         {at("Item", 0.1, 1, 20), at("Qty", 0.5, 1), at("Price", 0.62, 1), at("Sum", 0.8, 1),
          at("Paint", 0.1, 2, 20), at("2", 0.5, 2), at("9.50", 0.62, 2), at("19.00", 0.8, 2),
          at("Brushes", 0.1, 3, 20), at("wide", 0.1, 4, 20), at("3", 0.5, 3), at("4.00", 0.62, 3), at("12.00", 0.8, 3),
          at("Subtotal", 0.62, 5), at("31.00", 0.8, 5), at("Total", 0.62, 6), at("31.00", 0.8, 6)},
         {"Item Qty Price Sum", "Paint 2 9.50 19.00", "Brushes 3 4.00 12.00", "wide", "Subtotal 31.00",
          "Total 31.00"}},
        {"a receipt's heading, its last line wide enough to reach over the labels, beside the first amount",
         {at("Kiosk", 0.35, 0, 14), at("Stationsplein", 0.2, 1, 32), at("Paper", 0.1, 2, 14), at("3.20", 0.8, 2),
          at("Water", 0.1, 3, 14), at("1.95", 0.8, 3), at("Total", 0.1, 4, 14), at("5.15", 0.8, 4)},
         {"Kiosk", "Stationsplein", "Paper 3.20", "Water 1.95", "Total 5.15"}},
        {"a row is read left to right",
         {at("second", 0.52, 5), at("first", 0.1, 5), at("top", 0.1, 4)},
         {"top", "first second"}},
        {"lines that tie keep the recogniser's order",
         {at("b", 0.1, 5, 30), at("a", 0.1, 5, 30), at("top", 0.1, 4, 30)},
         {"top", "b a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels_of(reorder_by_columns(c.in)), c.order) << c.name;
    }
}

TEST(ReorderByColumns, EmptyPageHasEmptyTextAndZeroConfidence) {
    for (const std::vector<Observation>& in : {std::vector<Observation>{}, {no_candidate(0.5, 5)}}) {
        PageText page = reorder_by_columns(in);
        EXPECT_EQ(page.text, "");
        EXPECT_TRUE(page.lines.empty());
        EXPECT_EQ(page.confidence, 0.0);
    }
}

TEST(ReorderByColumns, JoinsTextsWithSingleLineFeedsAndNoColumnMarker) {
    PageText page = reorder_by_columns(concat({block("R", 0.55, 2, 3, 40), block("L", 0.1, 2, 3, 40)}));
    std::string expected;
    for (const char* label : {"L1", "L2", "L3", "R1", "R2", "R3"}) {
        expected += (expected.empty() ? "" : "\n") + at(label, 0, 0, 40).text.value();
    }
    EXPECT_EQ(page.text, expected);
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

// A photographed receipt turned by some degrees: in the photo each amount stands a row higher
// than its label. Rows are found in the page's own frame; the photo's boxes are reported.
TEST(ReorderByColumns, PlacesLinesByTheirPageBoxWhereTheyHaveOne) {
    std::vector<Observation> in;
    for (int row = 0; row < 3; ++row) {
        const double photo_rise = 0.02;  // the right end of a row lies a row higher in the photo
        Observation label = at("label" + std::to_string(row), 0.1, row, 12);
        Observation amount = at("amount" + std::to_string(row), 0.7, row, 6);
        label.page_box = label.box;
        amount.page_box = amount.box;
        amount.box.y += photo_rise;
        in.push_back(amount);
        in.push_back(label);
    }
    const PageText page = reorder_by_columns(in);
    EXPECT_EQ(labels_of(page), (std::vector<std::string>{"label0 amount0", "label1 amount1", "label2 amount2"}));
    // The row's box holds both of its lines as the photo shows them.
    const Box& label = in[1].box;
    const Box& amount = in[0].box;
    ASSERT_EQ(page.lines.size(), 3u);
    EXPECT_EQ(page.lines[0].x, label.x);
    EXPECT_EQ(page.lines[0].y, label.y);
    EXPECT_DOUBLE_EQ(page.lines[0].x + page.lines[0].width, amount.x + amount.width);
    EXPECT_DOUBLE_EQ(page.lines[0].y + page.lines[0].height, amount.y + amount.height);
}

TEST(ReorderByColumns, OneLineConfidenceIsItsOwnWidened) {
    PageText page = reorder_by_columns(std::vector<Observation>{at("only", 0.5, 5, 0, 0.1f)});
    EXPECT_EQ(page.confidence, static_cast<double>(0.1f));
}

TEST(ReorderByColumns, ConfidenceIsSummedIn32BitsInCollectOrder) {
    // 0.1f + 0.2f + 0.7f rounds to exactly 1 in 32 bits; in 64 bits it would be 0.99999999254...
    PageText page = reorder_by_columns(std::vector<Observation>{
        at("a", 0.1, 5, 0, 0.1f), at("b", 0.6, 1, 0, 0.2f), at("c", 0.3, 9, 0, 0.7f)});
    EXPECT_EQ(page.confidence, 1.0 / 3.0);
    EXPECT_EQ(page.confidence, 0.3333333333333333);
    EXPECT_NE(page.confidence, (double{0.1f} + double{0.2f} + double{0.7f}) / 3.0);
}

}  // namespace
}  // namespace cartulo::ocr_tool
