// The tool's logic against a replacement platform: dispatch, page skipping, image failures,
// and the JSON text.
#include "json_output.h"
#include "page_reading.h"
#include "recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {
namespace {

// What a replacement page does when rendered and recognised: its lines, as the layout
// analysis of an upright scan finds them.
struct FakePage {
    // Only render_page looks at this; a fake image is decoded whatever it says.
    bool renders = true;
    // An error here is what read_lines hands back as a recogniser failure; the default is a
    // success that found no lines.
    std::expected<std::vector<PixelLine>, std::string> lines = std::vector<PixelLine>{};
    // The size travels through the Bitmap into the results, so the page test, which expects 1224
    // by 1584, depends on these defaults.
    int width = 1224, height = 1584;
};

// The bitmaps handed out carry no pixels, so the page being read is known only through `current_`:
// render_page or decode_first_image sets it, and read_lines answers with that page's lines. A page
// must therefore be read before the next one is rendered.
class FakePlatform final : public Platform {
public:
    std::map<std::string, std::vector<FakePage>> pdfs;   // path -> pages
    std::map<std::string, FakePage> images;              // path -> the first image
    // A path listed here passes the existence check and then fails to open, which is how the tests
    // reach the "Could not load" errors.
    std::vector<std::string> others;                     // paths that exist but open as nothing
    std::vector<std::string> touched;                    // every path the tool looked at

    bool exists(const std::string& path) override {
        // Only this call records a path; open_pdf and decode_first_image leave `touched` alone.
        touched.push_back(path);
        return pdfs.contains(path) || images.contains(path) ||
               std::find(others.begin(), others.end(), path) != others.end();
    }
    std::unique_ptr<PdfDocument> open_pdf(const std::string& path) override {
        auto it = pdfs.find(path);
        if (it == pdfs.end()) return nullptr;
        return std::make_unique<Doc>(this, it->second);
    }
    std::optional<Bitmap> decode_first_image(const std::string& path) override {
        auto it = images.find(path);
        if (it == images.end()) return std::nullopt;
        // Elements of a std::map stay where they are when others are added, so the pointer holds
        // until this entry is erased.
        current_ = &it->second;
        return Bitmap{it->second.width, it->second.height, 1, 0, {}};
    }
    std::unique_ptr<PageImage> page_of(const Bitmap& bitmap) override {
        return std::make_unique<Image>(bitmap.width, bitmap.height);
    }
    // With no paper size, no turned image and no orientation guess on offer, the results rest on
    // what read_lines returns for the page as it stands.
    std::optional<Paper> paper_of(const Bitmap&) override { return std::nullopt; }
    std::unique_ptr<PageImage> turned(const PageImage&, int) override { return nullptr; }
    std::optional<OrientationGuess> orientation(const PageImage&) override { return std::nullopt; }
    std::expected<std::vector<PixelLine>, std::string> read_lines(const PageImage&, Segmentation how,
                                                                  std::optional<PixelBox>) override {
        // A request for another segmentation fails the running test but still gets its lines.
        EXPECT_EQ(how, Segmentation::page);
        // Needs an earlier successful render or decode, because `current_` starts out null. The
        // lines are copied, so the same page can be read again.
        return current_->lines;
    }
    std::vector<PixelBox> unread_ink(const PageImage&, std::span<const PixelBox>) override { return {}; }

private:
    struct Image final : PageImage {
        Image(int w, int h) : w(w), h(h) {}
        int width() const override { return w; }
        int height() const override { return h; }
        int w, h;
    };
    // Refers to the page list inside `pdfs` instead of copying it, so that entry must outlive the
    // document and keep its pages unchanged while it is open.
    struct Doc final : PdfDocument {
        Doc(FakePlatform* p, const std::vector<FakePage>& pages) : platform(p), pages(pages) {}
        int page_count() override { return static_cast<int>(pages.size()); }
        std::optional<Bitmap> render_page(int i, double scale) override {
            EXPECT_EQ(scale, 2.0);
            // Returns before `current_` moves, so the page rendered before stays current. Reading
            // after a failed render would give that page's lines a second time, and the count of
            // results would show it.
            if (!pages[i].renders) return std::nullopt;
            platform->current_ = &pages[i];
            return Bitmap{pages[i].width, pages[i].height, 3, 144, {}};
        }
        FakePlatform* platform;
        const std::vector<FakePage>& pages;
    };
    const FakePage* current_ = nullptr;
};

// A line 600 pixels wide and 20 high whose top is `top` pixels from the top of the page.
PixelLine line(std::string text, int top, float confidence = 0.9f) {
    // The box is left, top, right, bottom: 664 - 64 gives the 600 pixels of width.
    return {std::move(text), confidence, {64, top, 664, top + 20}, {}};
}
// Width and height are left out and so take their defaults.
FakePage page_with(std::vector<PixelLine> lines) { return {true, std::move(lines)}; }

// A slash at the very end does not start a new component, so "scans.pdf/" gives "pdf", while the
// dot in "dir.pdf/file" belongs to a directory and gives nothing.
TEST(LowercaseExtension, TakesTheLastDotOfTheLastComponent) {
    struct Case { const char* path; const char* ext; };
    for (auto [path, ext] : std::initializer_list<Case>{
             {"a.pdf", "pdf"}, {"A.PDF", "pdf"}, {"x/y.JPEG", "jpeg"}, {"archive.tar.Gz", "gz"},
             {"noext", ""}, {"dir.pdf/file", ""}, {"scans.pdf/", "pdf"}, {"trailing.", ""},
             {"/abs/path/Photo.HeIc", "heic"}, {"", ""}}) {
        EXPECT_EQ(lowercase_extension(path), ext) << path;
    }
}

TEST(RecogniseFile, DispatchesOnTheExtensionBeforeLookingAtTheFile) {
    FakePlatform platform;
    // None of these paths exists either, so the kind of error shows which check comes first.
    for (const char* path : {"missing.txt", "noext", "x.docx", "x.webp", "x.pdf.txt"}) {
        auto r = recognise_file(path, platform);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().kind, OCRError::Kind::unsupported_format) << path;
    }
    // Has to stand before the second loop, whose supported extensions do lead to an existence
    // check.
    EXPECT_TRUE(platform.touched.empty());
    // Being told that the file is missing proves that the extension was accepted, in upper and
    // mixed case too.
    for (const char* path : {"m.pdf", "m.PDF", "m.jpg", "m.JPEG", "m.png", "m.heic", "m.heif", "m.tiff",
                             "m.tif", "m.bmp", "m.Gif"}) {
        auto r = recognise_file(path, platform);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().kind, OCRError::Kind::file_not_found) << path;
        EXPECT_EQ(r.error().description(), "File not found");
    }
}

TEST(ExtractTextFromPDF, FailsWhenTheFileDoesNotOpenAsAPdf) {
    FakePlatform platform;
    // The path exists but is not in `pdfs`, so open_pdf returns null.
    platform.others = {"folder.pdf"};
    auto r = extract_text_from_pdf("folder.pdf", platform);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description(), "Could not load PDF");
}

TEST(ExtractTextFromPDF, LeavesOutPagesThatFailOrYieldNoText) {
    FakePlatform platform;
    platform.pdfs["doc.pdf"] = {
        page_with({line("one", 700)}),
        FakePage{false, std::vector<PixelLine>{line("unrendered", 700)}},
        FakePage{true, std::unexpected(std::string("recogniser broke"))},
        page_with({}),                                       // no lines
        page_with({line("", 700)}),                          // one empty line: empty text
        page_with({line("seven b", 1200), line("seven a", 300)}),
    };
    auto r = extract_text_from_pdf("doc.pdf", platform);
    ASSERT_TRUE(r);
    // Of six pages only the first and the last have text. An error on one page drops that page and
    // not the whole document.
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].page_number, 1);
    EXPECT_EQ((*r)[0].text, "one");
    // Pages keep their place in the document, counted from 1; the four left out do not shift the
    // number.
    EXPECT_EQ((*r)[1].page_number, 6);
    // The line at 1200 was given before the one at 300, so the text must have been put in order
    // from the top down.
    EXPECT_EQ((*r)[1].text, "seven a\nseven b");
    EXPECT_EQ((*r)[1].image_width, 1224);
    EXPECT_EQ((*r)[1].image_height, 1584);
}

TEST(ExtractTextFromPDF, NoPagesGiveAnEmptyList) {
    FakePlatform platform;
    // An entry without pages still opens, unlike a path that is not in the map.
    platform.pdfs["empty.pdf"] = {};
    auto r = extract_text_from_pdf("empty.pdf", platform);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
}

// Three stages fail in turn: decoding, recognition and the existence check. Unlike a PDF page, an
// image whose recognition fails makes the whole call fail, with the recogniser's own message.
TEST(ExtractTextFromImage, ReportsFailuresAsErrors) {
    FakePlatform platform;
    platform.others = {"broken.png"};
    platform.images["fails.png"] = FakePage{true, std::unexpected(std::string("recogniser broke"))};
    auto broken = extract_text_from_image("broken.png", platform);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().description(), "Could not load image");
    auto fails = extract_text_from_image("fails.png", platform);
    ASSERT_FALSE(fails);
    EXPECT_EQ(fails.error().description(), "recogniser broke");
    auto missing = extract_text_from_image("missing.png", platform);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, OCRError::Kind::file_not_found);
}

TEST(ExtractTextFromImage, NothingFoundGivesNoResultButAnEmptyLineGivesAnEmptyOne) {
    FakePlatform platform;
    platform.images["nothing.png"] = page_with({});
    // 0.25 is exact in both float and double, so the confidence can be compared for equality
    // below.
    platform.images["empty.png"] = page_with({line("", 700, 0.25f)});
    // In fractions of 640 by 480 the box gives x 64/640 = 0.1, width 320/640 = 0.5 and height
    // 12/480 = 0.025. The y of 0.5 belongs to its lower edge, at 240; the upper edge, at 228,
    // would give 0.475.
    platform.images["text.png"] = FakePage{true, std::vector<PixelLine>{{"hello", 0.5f, {64, 228, 384, 240}, {}}}, 640, 480};

    auto nothing = extract_text_from_image("nothing.png", platform);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());

    auto empty = extract_text_from_image("empty.png", platform);
    ASSERT_TRUE(empty);
    ASSERT_EQ(empty->size(), 1u);
    EXPECT_EQ((*empty)[0].text, "");
    EXPECT_EQ((*empty)[0].confidence, 0.25);

    auto text = extract_text_from_image("text.png", platform);
    ASSERT_TRUE(text);
    // The comparison is of the whole text, so the order of the keys counts as well. An image has
    // page number 0.
    EXPECT_EQ(results_json(*text),
              R"([{"confidence":0.5,"imageHeight":480,"imageWidth":640,"lines":[{"height":0.025,"text":"hello",)"
              R"("width":0.5,"x":0.1,"y":0.5}],"pageNumber":0,"text":"hello"}])");
}

// Bytes that are not valid UTF-8 become U+FFFD, one for each byte: the two bytes of the cut
// character give two. The string with a zero byte needs its length of 5 spelled out, or it would
// end at "nul".
TEST(Json, EscapesWhatJsonRequiresAndKeepsUtf8) {
    struct Case { std::string in, out; };
    for (const auto& [in, out] : std::initializer_list<Case>{
             {"plain", R"("plain")"},
             {"say \"hi\"", R"("say \"hi\"")"},
             {"C:\\Temp", R"("C:\\Temp")"},
             {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
             {std::string("nul\0x", 5), R"("nul\u0000x")"},
             {"\x01\x1f\b\f", R"("\u0001\u001f\b\f")"},
             {"/ stays", R"("/ stays")"},
             {"Grüße, élan, 日本, 😀", "\"Grüße, élan, 日本, 😀\""},
             {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
             {"cut \xE6\x97", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
         }) {
        std::string got;
        append_json_string(got, in);
        EXPECT_EQ(got, out) << in;
    }
}

// The float 0.1f widened to double is a different number from 0.1, hence its longer text.
TEST(Json, WritesDoublesInTheShortestFormThatReadsBack) {
    struct Case { double in; const char* out; };
    for (auto [in, out] : std::initializer_list<Case>{
             {0.0, "0"}, {1.0, "1"}, {0.5, "0.5"}, {0.1, "0.1"}, {0.93, "0.93"},
             {1.0 / 3.0, "0.3333333333333333"}, {0.3333333308498065, "0.3333333308498065"},
             {double{0.1f}, "0.10000000149011612"}, {1e-7, "1e-07"}, {5e-324, "5e-324"}}) {
        std::string got;
        append_json_double(got, in);
        EXPECT_EQ(got, out);
        // strtod reads the decimal point of the current locale, so this relies on the "C" locale
        // being in force.
        EXPECT_EQ(std::strtod(got.c_str(), nullptr), in) << got;
    }
}

TEST(Json, DoublesIgnoreTheLocale) {
    // A comma-decimal locale, where one is installed; to_chars never consults it anyway.
    const char* names[] = {"de_DE.UTF-8", "nl_NL.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
    for (const char* name : names) {
        // setlocale returns null for a locale that is not installed, and the next name is tried.
        if (std::setlocale(LC_ALL, name)) break;
    }
    std::string got;
    append_json_double(got, 0.93);
    // Restored before the check, so that later tests run in the "C" locale whatever the outcome.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(got, "0.93");
}

TEST(Json, ErrorObjectHasOneKey) {
    EXPECT_EQ(error_json("Could not load PDF"), R"({"error":"Could not load PDF"})");
    EXPECT_EQ(error_json("say \"no\""), R"({"error":"say \"no\""})");
    // No results still make a valid JSON array.
    EXPECT_EQ(results_json({}), "[]");
}

}  // namespace
}  // namespace cartulo::ocr_tool
