// What the recogniser is shown of a picture, against the real libraries: a photo's paper cut
// out and flattened, a scan or a rendered page left as it is; and the ink left unread.
#include "page_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace cartulo::ocr_tool {
namespace {

const std::filesystem::path kFixtures = OCR_FIXTURES_DIR;

TEST(PreparePage, ScansAndRenderedPagesAreLeftAsTheyAre) {
    auto platform = make_linux_platform();
    auto pdf = platform->open_pdf(kFixtures / "headed_columns.pdf");
    ASSERT_TRUE(pdf);
    auto page = pdf->render_page(0, 2.0);
    ASSERT_TRUE(page);
    EXPECT_FALSE(prepare_page(*page));
    auto image = platform->decode_first_image(kFixtures / "image.jpg");
    ASSERT_TRUE(image);
    EXPECT_FALSE(prepare_page(*image));
}

// Each photo's paper becomes a page of the paper's own size, give or take its edge; the
// close-up, which shows no edge, keeps its size.
TEST(PreparePage, APhotoIsCutDownToItsPaper) {
    auto platform = make_linux_platform();
    std::ifstream in(kFixtures / "expected.json");
    const nlohmann::json expected = nlohmann::json::parse(in);
    for (const char* name : {"photo_receipt_grey.jpg", "photo_receipt_light.jpg", "photo_receipt_dark.jpg",
                             "photo_receipt_wide.jpg", "photo_receipt_tilted.jpg", "photo_letter.jpg",
                             "photo_closeup.jpg"}) {
        SCOPED_TRACE(name);
        const nlohmann::json& truth = expected[name];
        const nlohmann::json& paper = truth.contains("paper") ? truth["paper"] : truth["size"];
        auto photo = platform->decode_first_image(kFixtures / name);
        ASSERT_TRUE(photo);
        auto page = prepare_page(*photo);
        ASSERT_TRUE(page);
        EXPECT_NEAR(pixGetWidth(page->pix.get()), paper[0].get<double>(), 0.02 * paper[0].get<double>());
        EXPECT_NEAR(pixGetHeight(page->pix.get()), paper[1].get<double>(), 0.02 * paper[1].get<double>());
    }
}

// A mark on a 60 x 40 page turned upright by Leptonica comes back to where it was on the page
// as given, for every number of quarter turns.
TEST(Turn, MapsTheUprightPageBackToThePageAsGiven) {
    for (int quarters = 0; quarters < 4; ++quarters) {
        SCOPED_TRACE(quarters);
        PixPtr given(pixCreate(60, 40, 1));
        pixSetPixel(given.get(), 7, 3, 1);
        PixPtr upright(pixRotateOrth(given.get(), quarters));
        ASSERT_TRUE(upright);
        EXPECT_EQ(pixGetWidth(upright.get()), quarters % 2 ? 40 : 60);
        BOXA* marks = pixConnCompBB(upright.get(), 8);
        ASSERT_EQ(boxaGetCount(marks), 1);
        int x = 0, y = 0;
        boxaGetBoxGeometry(marks, 0, &x, &y, nullptr, nullptr);
        boxaDestroy(&marks);
        // The mark's pixel, edges included: its centre lands on the given pixel's centre.
        const auto [gx, gy] = Turn{quarters, 60, 40}.to_given(x + 0.5, y + 0.5);
        EXPECT_DOUBLE_EQ(gx, 7.5);
        EXPECT_DOUBLE_EQ(gy, 3.5);
    }
}

// A 600 x 200 binary page whose recognised line holds the marks at the left; marks 20 pixels
// tall, as the letters of a 30 pixel line.
TEST(UnreadInk, FindsLetterSizedMarksThatNoLineCovers) {
    struct Case {
        const char* name;
        std::vector<PixelBox> marks;
        std::size_t regions;
    };
    const PixelBox line{10, 20, 200, 50};
    const std::vector<PixelBox> word = {{20, 25, 32, 45}, {36, 25, 48, 45}, {52, 25, 64, 45}};
    const std::vector<PixelBox> amount = {{500, 25, 512, 45}, {516, 25, 528, 45}, {532, 25, 544, 45}};
    const std::vector<PixelBox> lower_amount = {{500, 125, 512, 145}, {516, 125, 528, 145}, {532, 125, 544, 145}};
    auto all = [](std::initializer_list<std::vector<PixelBox>> parts) {
        std::vector<PixelBox> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"every mark within the line", word, 0},
             {"an amount beside the line", all({word, amount}), 1},
             {"two amounts far apart", all({word, amount, lower_amount}), 2},
             {"two marks are no word", all({word, {{500, 25, 512, 45}, {516, 25, 528, 45}}}), 0},
             {"specks are no letters", all({word, {{500, 25, 503, 28}, {510, 25, 513, 28}, {520, 25, 523, 28}}}), 0},
             {"a rule is no letter", all({word, {{300, 100, 590, 103}, {300, 110, 590, 113}, {300, 120, 590, 123}}}), 0},
             {"marks on the border are the paper's edge", all({word, {{0, 100, 12, 120}, {0, 130, 12, 150}, {0, 160, 12, 180}}}), 0},
         }) {
        SCOPED_TRACE(c.name);
        PixPtr pix(pixCreate(600, 200, 1));
        for (const PixelBox& m : c.marks) {
            pixRasterop(pix.get(), m.left, m.top, m.right - m.left, m.bottom - m.top, PIX_SET, nullptr, 0, 0);
        }
        const std::vector<PixelBox> regions = unread_ink(pix.get(), std::vector<PixelBox>{line});
        EXPECT_EQ(regions.size(), c.regions);
        for (const PixelBox& r : regions) {
            EXPECT_LE(r.left, 500);
            EXPECT_GE(r.right, 544);
        }
    }
    // Nothing read at all: no line height to measure marks by, and nothing read again.
    PixPtr pix(pixCreate(600, 200, 1));
    pixRasterop(pix.get(), 500, 25, 12, 20, PIX_SET, nullptr, 0, 0);
    EXPECT_TRUE(unread_ink(pix.get(), {}).empty());
}

}  // namespace
}  // namespace cartulo::ocr_tool
