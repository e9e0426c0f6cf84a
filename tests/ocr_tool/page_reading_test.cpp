// How a page is read, against a stand-in platform whose recogniser reads what each case
// scripts: which way up, which reading is kept, the ink read again, boxes mapped back.
#include "page_reading.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace cartulo::ocr_tool {
namespace {

// A stand-in page image: its size and how it came to be ("given", "paper", "given+1" for the
// given page turned by one quarter, ...).
struct StandIn final : PageImage {
    StandIn(int w, int h, std::string name) : w(w), h(h), name(std::move(name)) {}
    int width() const override { return w; }
    int height() const override { return h; }
    int w, h;
    std::string name;
};
const std::string& name_of(const PageImage& page) { return static_cast<const StandIn&>(page).name; }

// A line of one word, `well_read` of whose characters lie in well-recognised words (words
// scored 95, the rest in a word scored 10).
PixelLine line(std::string text, PixelBox box, int well_read = 0) {
    const std::string rest(text.size() - std::min<std::size_t>(well_read, text.size()), 'x');
    return {std::move(text), 0.9f, box, {{std::string(well_read, 'w'), 95, box}, {rest, 10, box}}};
}
std::vector<PixelLine> lines_of(std::string text, int well_read) { return {line(std::move(text), {10, 10, 90, 30}, well_read)}; }

class ScriptedPlatform final : public Platform {
public:
    std::optional<OrientationGuess> guess;
    bool photo = false;
    // What each page image reads as, by its name and the way it is segmented; a name read in
    // no way scripted fails.
    std::map<std::tuple<std::string, Segmentation>, std::vector<PixelLine>> reads;
    std::vector<PixelBox> unread;                    // of any page
    std::vector<std::string> read_log;               // name:page or name:block, in order

    bool exists(const std::string&) override { return true; }
    std::unique_ptr<PdfDocument> open_pdf(const std::string&) override { return nullptr; }
    std::optional<Bitmap> decode_first_image(const std::string&) override { return std::nullopt; }
    std::unique_ptr<PageImage> page_of(const Bitmap& b) override { return std::make_unique<StandIn>(b.width, b.height, "given"); }
    std::optional<Paper> paper_of(const Bitmap& b) override {
        if (!photo) return std::nullopt;
        ToPicture shift;  // the paper lies 100 pixels right of and 50 below the photo's corner
        shift.c[2] = 100, shift.c[5] = 50;
        return Paper{std::make_unique<StandIn>(b.width - 200, b.height - 100, "paper"), shift};
    }
    std::unique_ptr<PageImage> turned(const PageImage& page, int quarters) override {
        const auto& p = static_cast<const StandIn&>(page);
        return std::make_unique<StandIn>(quarters % 2 ? p.h : p.w, quarters % 2 ? p.w : p.h,
                                         p.name + "+" + std::to_string(quarters));
    }
    std::optional<OrientationGuess> orientation(const PageImage&) override { return guess; }
    std::expected<std::vector<PixelLine>, std::string> read_lines(const PageImage& page, Segmentation how,
                                                                  std::optional<PixelBox> region) override {
        read_log.push_back(name_of(page) + (how == Segmentation::page ? ":page" : region ? ":region" : ":block"));
        if (region) return std::vector<PixelLine>{line("region", *region, 6)};
        auto it = reads.find({name_of(page), how});
        if (it == reads.end()) return std::unexpected(std::string("cannot read ") + name_of(page));
        return it->second;
    }
    std::vector<PixelBox> unread_ink(const PageImage&, std::span<const PixelBox>) override { return unread; }
};

const Bitmap kBitmap{400, 200, 1, 0, {}};

std::vector<std::string> texts(const std::vector<Observation>& observations) {
    std::vector<std::string> out;
    for (const Observation& o : observations) out.push_back(o.text.value_or("?"));
    return out;
}

// The page reads as `kept`, the platform having read what `reads` names, in that order.
void expect_kept(ScriptedPlatform& platform, const std::string& kept, const std::vector<std::string>& reads) {
    auto read = read_page(kBitmap, platform);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(*read), std::vector<std::string>{kept});
    EXPECT_EQ(platform.read_log, reads);
}

TEST(ReadPage, TheCheckOfOrientationDecidesWhichWayUpThePageIsRead) {
    struct Case {
        const char* name;
        std::optional<OrientationGuess> guess;
        int turned_well_read, as_lies_well_read;
        const char* kept;
        std::vector<std::string> reads;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"no guess: read as it lies", std::nullopt, 40, 30, "as lies", {"given:page"}},
             {"a margin below 1: read as it lies", OrientationGuess{90, 0.5f}, 40, 30, "as lies", {"given:page"}},
             {"a sure margin: turned only", OrientationGuess{90, 9}, 40, 30, "turned", {"given+3:page"}},
             {"a sure turn that reads too little: as it lies", OrientationGuess{180, 9}, 12, 5, "as lies",
              {"given+2:page", "given:page"}},
             {"unsure: the turned reading kept on a tie", OrientationGuess{270, 3}, 30, 30, "turned",
              {"given+1:page", "given:page"}},
             {"unsure: as it lies kept when it reads more", OrientationGuess{270, 3}, 30, 31, "as lies",
              {"given+1:page", "given:page"}},
         }) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.guess = c.guess;
        for (const char* turned : {"given+1", "given+2", "given+3"}) {
            platform.reads[{turned, Segmentation::page}] = lines_of("turned", c.turned_well_read);
        }
        platform.reads[{"given", Segmentation::page}] = lines_of("as lies", c.as_lies_well_read);
        expect_kept(platform, c.kept, c.reads);
    }
}

// Boxes come back to the bitmap as given, lower-left origin: through the turn and, for a
// photo, from the paper to the photo; the page box stays in the page read.
TEST(ReadPage, BoxesAreMappedBackToTheBitmapAsGiven) {
    ScriptedPlatform platform;
    platform.guess = OrientationGuess{90, 9};  // stands upright after three quarter turns
    // On the upright page (200 x 400) a line near its top-left corner.
    platform.reads[{"given+3", Segmentation::page}] = {line("upright", {10, 20, 110, 40}, 30)};
    auto read = read_page(kBitmap, platform);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    // Turned back, it runs down the right edge of the 400 x 200 bitmap: x 360..380, y 10..110
    // from the top.
    const Box& box = (*read)[0].box;
    EXPECT_DOUBLE_EQ(box.x, 360.0 / 400);
    EXPECT_DOUBLE_EQ(box.width, 20.0 / 400);
    EXPECT_DOUBLE_EQ(box.y, (200.0 - 110) / 200);
    EXPECT_DOUBLE_EQ(box.height, 100.0 / 200);
    ASSERT_TRUE((*read)[0].page_box);
    EXPECT_DOUBLE_EQ((*read)[0].page_box->x, 10.0 / 200);
    EXPECT_DOUBLE_EQ((*read)[0].page_box->y, (400.0 - 40) / 400);

    ScriptedPlatform photo;
    photo.photo = true;
    photo.reads[{"paper", Segmentation::single_block}] = {line("row", {0, 0, 100, 20}, 3)};
    auto on_paper = read_page(kBitmap, photo);
    ASSERT_TRUE(on_paper);
    ASSERT_EQ(on_paper->size(), 1u);
    EXPECT_DOUBLE_EQ((*on_paper)[0].box.x, 100.0 / 400);
    EXPECT_DOUBLE_EQ((*on_paper)[0].box.y, (200.0 - 70) / 200);

    ScriptedPlatform scan;  // a scan read as it lies: no page box
    scan.reads[{"given", Segmentation::page}] = lines_of("scan", 4);
    auto as_given = read_page(kBitmap, scan);
    ASSERT_TRUE(as_given);
    EXPECT_FALSE((*as_given)[0].page_box);
}

TEST(ReadPage, APhotoIsReadAsOneBlockUnlessThatReadsNothingWell) {
    struct Case {
        const char* name;
        int page_well_read, block_well_read;
        const char* kept;
        std::vector<std::string> reads;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"the block when it reads anything well", 40, 1, "block", {"paper:block"}},
             {"the layout analysis when the block reads nothing well", 21, 0, "page", {"paper:block", "paper:page"}}}) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.photo = true;
        platform.reads[{"paper", Segmentation::page}] = lines_of("page", c.page_well_read);
        platform.reads[{"paper", Segmentation::single_block}] = lines_of("block", c.block_well_read);
        expect_kept(platform, c.kept, c.reads);
    }
}

TEST(ReadPage, InkTheLayoutAnalysisLeftOutIsReadAgainAsOneBlockEach) {
    ScriptedPlatform platform;
    platform.reads[{"given", Segmentation::page}] = lines_of("labels", 10);
    platform.unread = {{300, 10, 390, 30}, {300, 40, 390, 60}};
    auto read = read_page(kBitmap, platform);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(*read), (std::vector<std::string>{"labels", "region", "region"}));
    EXPECT_EQ(platform.read_log, (std::vector<std::string>{"given:page", "given:region", "given:region"}));
}

// The recogniser joins words across a table's gutter or the space between blocks into one
// line; such a line comes back in pieces, each boxed round its words.
TEST(ReadPage, ALineIsSplitWhereItsWordsLieFarApart) {
    ScriptedPlatform platform;
    const auto word = [](const char* text, int left, int right) { return Word{text, 95, {left, 100, right, 120}}; };
    PixelLine joined{"Dhr. Jansen Number 2026-17", 0.8f, {10, 100, 390, 120},
                     {word("Dhr.", 10, 50), word("Jansen", 58, 120), word("Number", 200, 280), word("2026-17", 288, 390)}};
    PixelLine spaced{"a b", 0.7f, {10, 150, 70, 170}, {word("a", 10, 20), word("b", 49, 70)}};  // 29 < 1.5 x 20
    platform.reads[{"given", Segmentation::page}] = {joined, spaced};
    auto read = read_page(kBitmap, platform);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(*read), (std::vector<std::string>{"Dhr. Jansen", "Number 2026-17", "a b"}));
    EXPECT_DOUBLE_EQ((*read)[1].box.x, 200.0 / 400);
    EXPECT_DOUBLE_EQ((*read)[1].box.width, 190.0 / 400);
    EXPECT_FLOAT_EQ((*read)[1].confidence, 0.8f);
}

TEST(ReadPage, ARecogniserFailureIsReported) {
    ScriptedPlatform platform;  // nothing scripted: every reading fails
    auto read = read_page(kBitmap, platform);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "cannot read given");
    platform.guess = OrientationGuess{90, 3};  // unsure, and the turned page reads
    platform.reads[{"given+3", Segmentation::page}] = lines_of("turned", 2);
    auto turned = read_page(kBitmap, platform);
    ASSERT_TRUE(turned);
    EXPECT_EQ(texts(*turned), std::vector<std::string>{"turned"});
}

}  // namespace
}  // namespace cartulo::ocr_tool
