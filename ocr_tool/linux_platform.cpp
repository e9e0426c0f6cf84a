// The platform layer on Debian: Poppler (core API) renders PDF pages, Leptonica and libheif
// decode images, Tesseract 5 recognises. Every library is told to keep quiet: the tool's
// standard error carries the usage line only.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

// Poppler's core library exports global classes (Page, TextLine, ...); ours all live in
// cartulo::ocr_tool so that no name of ours can collide with one of theirs.
#include <poppler/Error.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/goo/GooString.h>
#include <poppler/splash/SplashBitmap.h>

#include <leptonica/allheaders.h>
#include <libheif/heif.h>
#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include "model_file.h"
#include "page_image.h"
#include "platform.h"
#include "rle_bmp.h"

namespace cartulo::ocr_tool {
namespace {

// Recognition settings: Debian's model for the Latin script, LSTM only, without its word list
// (see model_file.h); automatic page segmentation of a page (the library's default of one
// single block would merge the columns of a page into one line); a region read again is one
// block.
constexpr const char* kModel = "Latin";

// Tesseract reads its model files through this: the script model without its word list.
bool read_script_model(const char* filename, std::vector<char>* data) {
    static constexpr std::array<int, 1> kDropped = {kLstmWordList};
    std::optional<std::vector<char>> model = read_model_without(filename, kDropped);
    if (!model) return false;
    *data = std::move(*model);
    return true;
}

void quiet_poppler_error(ErrorCategory, Goffset, const char*) {}

// ---- PDF ---------------------------------------------------------------------------

class PopplerDocument final : public PdfDocument {
public:
    explicit PopplerDocument(std::unique_ptr<PDFDoc> doc) : doc_(std::move(doc)), out_(splashModeMono8, 1, false, white_) {
        out_.setFontAntialias(true);
        out_.setVectorAntialias(true);
        out_.startDoc(doc_.get());
    }

    int page_count() override { return doc_->getNumPages(); }

    std::optional<Bitmap> render_page(int index, double scale) override {
        const int number = index + 1;  // Poppler counts pages from 1
        ::Page* page = doc_->getPage(number);
        if (page == nullptr || !page->isOk()) return std::nullopt;

        // The media box at `scale` pixels per point, each side truncated toward zero. A page
        // that /Rotate turns by 90 or 270 degrees is drawn upright, its sides swapped.
        double w = page->getMediaWidth() * scale;
        double h = page->getMediaHeight() * scale;
        const int rotate = page->getRotate();
        if (rotate == 90 || rotate == 270) std::swap(w, h);
        if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
        const double tw = std::trunc(w), th = std::trunc(h);
        if (tw < 1 || th < 1 || tw > kMaxSide || th > kMaxSide) return std::nullopt;
        const int width = static_cast<int>(tw), height = static_cast<int>(th);
        if (!within_pixel_budget(width, height)) return std::nullopt;

        // The slice from the top-left corner gives a bitmap of exactly width x height.
        const double dpi = 72.0 * scale;
        doc_->displayPageSlice(&out_, number, dpi, dpi, 0, /*useMediaBox=*/true, /*crop=*/false,
                               /*printing=*/false, 0, 0, width, height);
        // Taken from the output device, so that only our copy outlives this call.
        std::unique_ptr<SplashBitmap> rendered(out_.takeBitmap());
        if (rendered == nullptr || rendered->getDataPtr() == nullptr) return std::nullopt;

        Bitmap bitmap{width, height, 1, static_cast<int>(std::lround(dpi)), {}};
        bitmap.pixels.assign(static_cast<std::size_t>(width) * height, 0xff);
        const int rows = std::min(height, rendered->getHeight());
        const std::size_t row_bytes = static_cast<std::size_t>(std::min(width, rendered->getWidth()));
        for (int y = 0; y < rows; ++y) {
            const unsigned char* src = rendered->getDataPtr() + static_cast<std::ptrdiff_t>(y) * rendered->getRowSize();
            std::copy_n(src, row_bytes, bitmap.pixels.data() + static_cast<std::size_t>(y) * width);
        }
        return bitmap;
    }

private:
    std::unique_ptr<PDFDoc> doc_;
    // Pages are drawn in 8-bit grey, which is what the recogniser reads anyway: a third of the
    // memory of RGB, and the same text.
    SplashColor white_ = {0xff, 0xff, 0xff};  // the paper: every page starts opaque white
    SplashOutputDev out_;
};

// ---- Images ------------------------------------------------------------------------

// A Leptonica image as an 8-bit grey or RGB bitmap, transparency laid onto white.
std::optional<Bitmap> bitmap_from_pix(PixPtr pix) {
    if (pixGetColormap(pix.get()) != nullptr) {
        pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
        if (!pix) return std::nullopt;
    }
    int depth = pixGetDepth(pix.get());
    if (depth == 32 && pixGetSpp(pix.get()) == 4) {
        pix.reset(pixAlphaBlendUniform(pix.get(), 0xffffff00));
    } else if (depth != 8 && depth != 32) {
        pix.reset(pixConvertTo8(pix.get(), 0));
    }
    if (!pix) return std::nullopt;
    depth = pixGetDepth(pix.get());
    if (depth != 8 && depth != 32) return std::nullopt;

    const int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
    const int channels = depth == 8 ? 1 : 3;
    Bitmap bitmap{width, height, channels, pixGetXRes(pix.get()), {}};
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    const int wpl = pixGetWpl(pix.get());
    const l_uint32* data = pixGetData(pix.get());
    unsigned char* dst = bitmap.pixels.data();
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = 0; x < width; ++x) {
            if (channels == 1) {
                *dst++ = static_cast<unsigned char>(GET_DATA_BYTE(line, x));
            } else {
                const l_uint32 word = line[x];  // red in the top byte
                *dst++ = static_cast<unsigned char>(word >> 24);
                *dst++ = static_cast<unsigned char>(word >> 16);
                *dst++ = static_cast<unsigned char>(word >> 8);
            }
        }
    }
    return bitmap;
}

// Leptonica reads the first page of a TIFF and the first frame of a GIF, and applies no
// orientation tag.
std::optional<Bitmap> decode_with_leptonica(const std::string& path) {
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) return std::nullopt;
    if (!within_pixel_budget(w, h)) return std::nullopt;
    PixPtr pix(pixRead(path.c_str()));
    if (!pix) return std::nullopt;
    if (!within_pixel_budget(pixGetWidth(pix.get()), pixGetHeight(pix.get()))) return std::nullopt;
    return bitmap_from_pix(std::move(pix));
}

bool looks_like_heif(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::uint8_t head[12];
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && heif_check_filetype(head, static_cast<int>(n)) == heif_filetype_yes_supported;
}

// The primary image of a HEIF file, as stored: its rotation and mirroring are not applied,
// as with the orientation tag of any other image.
std::optional<Bitmap> decode_with_libheif(const std::string& path) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
    if (!ctx || heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code != heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* raw_handle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &raw_handle).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw_handle,
                                                                                    heif_image_handle_release);
    if (!within_pixel_budget(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))) {
        return std::nullopt;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options) return std::nullopt;
    options->ignore_transformations = 1;
    heif_image* raw_image = nullptr;
    if (heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(raw_image, heif_image_release);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (data == nullptr || !within_pixel_budget(width, height)) return std::nullopt;

    Bitmap bitmap{width, height, 3, 0, {}};
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    unsigned char* dst = bitmap.pixels.data();
    const int step = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, src += step) {
            const unsigned a = alpha ? src[3] : 255;  // straight alpha, laid onto white
            for (int c = 0; c < 3; ++c) *dst++ = static_cast<unsigned char>((src[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return bitmap;
}

// ---- Recognition -------------------------------------------------------------------

// A word is well recognised at this confidence (0..100) or above: print the recogniser reads
// cleanly scores 90 or more, the halves of a cut amount or marks read as letters far less.
constexpr float kWellReadWord = 80;

// The recogniser's check of script and orientation names the quarter turn that stands the
// page upright, with the margin by which that turn leads the next best. From
// kSureOrientationMargin (the library's own threshold for turning a page upside down) the page
// is turned; from kMinOrientationMargin it is read both turned and as it lies, and the turned
// reading is kept unless the other holds more well-recognised text (a receipt's short lines
// give small margins); below that, or when the check finds too few letters (a word or two, a
// blank page, a picture), the page is read as it lies.
constexpr float kSureOrientationMargin = 7;
constexpr float kMinOrientationMargin = 1;

// A turned reading whose well-recognised text is shorter than a line (a picture, a stray mark
// or two) decides nothing, however sure the check was: the page is read as it lies.
constexpr int kMinTurnedText = 20;

struct Orientation {
    int quarters = 0;  // clockwise, to stand the page upright
    bool sure = false;
};

// What was read of a bitmap: its lines, in pixels of the page that was read. That page is
// `page`, the bitmap or its prepared page turned by `turn`; or the bitmap itself when null.
struct Reading {
    std::vector<PixelLine> lines;
    PixPtr page;
    Turn turn;
};

class TesseractRecogniser {
public:
    ~TesseractRecogniser() {
        if (state_ == State::ready) api_.End();
        if (orientation_ == State::ready) osd_.End();
    }

    std::expected<std::vector<Observation>, std::string> recognise(const Bitmap& bitmap) {
        if (state_ == State::fresh) initialise();
        if (state_ != State::ready) return std::unexpected(std::string("Could not start the text recogniser"));

        // A photo is recognised as its paper, flattened and evenly lit; anything else as it is.
        // Either is turned upright first when its text stands on its side or on its head.
        std::optional<PreparedPage> prepared = prepare_page(bitmap);
        PIX* lying = prepared ? prepared->pix.get() : nullptr;
        const Orientation orientation = orientation_of(bitmap, lying);
        const bool photo = prepared.has_value();
        std::optional<Reading> reading;
        if (orientation.quarters != 0) {
            PixPtr given = lying ? PixPtr(pixClone(lying)) : grey_of(bitmap);
            PixPtr upright(given ? pixRotateOrth(given.get(), orientation.quarters) : nullptr);
            if (upright) {
                const Turn turn{orientation.quarters, double(pixGetWidth(given.get())), double(pixGetHeight(given.get()))};
                reading = read(bitmap, std::move(upright), turn, photo, true);
            }
        }
        const int turned = reading ? well_read_characters(reading->lines) : 0;
        if (!reading || !orientation.sure || turned < kMinTurnedText) {
            // Read as it lies, and kept unless the turned reading holds at least as much
            // well-recognised text, and some: the layout analysis reads a page on its side
            // as well as it reads it upright, but in rows that run down the page.
            const bool compare = reading.has_value();
            std::optional<Reading> as_lies =
                read(bitmap, lying ? PixPtr(pixClone(lying)) : nullptr, {}, photo, photo || compare);
            if (as_lies && (!reading || turned < kMinTurnedText || well_read_characters(as_lies->lines) > turned)) {
                reading = std::move(as_lies);
            }
        }
        if (!reading) return std::unexpected(std::string("Text recognition failed"));

        // Pixels of the page read, top-left origin, to a normalised box of the whole bitmap
        // with a lower-left one: back through the turn and, for a photo, the cut and the
        // flattening. Rows and columns are found in the page read, where it is not the bitmap.
        PIX* page = reading->page.get();
        const double w = bitmap.width, h = bitmap.height;
        const double pw = page ? pixGetWidth(page) : w, ph = page ? pixGetHeight(page) : h;
        std::vector<Observation> observations;
        observations.reserve(reading->lines.size());
        for (PixelLine& l : reading->lines) {
            double left = l.box.left, top = l.box.top, right = l.box.right, bottom = l.box.bottom;
            std::optional<Box> page_box;
            if (page) {
                page_box = Box{left / pw, (ph - bottom) / ph, (right - left) / pw, (bottom - top) / ph};
                left = top = std::numeric_limits<double>::infinity();
                right = bottom = -left;
                for (const double x : {l.box.left, l.box.right}) {
                    for (const double y : {l.box.top, l.box.bottom}) {
                        std::array<double, 2> p = reading->turn.to_given(x, y);
                        if (prepared) p = prepared->to_picture(p[0], p[1]);
                        left = std::min(left, p[0]), right = std::max(right, p[0]);
                        top = std::min(top, p[1]), bottom = std::max(bottom, p[1]);
                    }
                }
                left = std::clamp(left, 0.0, w), right = std::clamp(right, 0.0, w);
                top = std::clamp(top, 0.0, h), bottom = std::clamp(bottom, 0.0, h);
            }
            Box box{left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h};
            observations.push_back({std::move(l.text), l.confidence, box, page_box});
        }
        return observations;
    }

private:
    enum class State { fresh, ready, failed };

    // Reads `page` (the bitmap when null): the page's layout analysis, then the ink it left
    // out, and for a photo also the page as one block. Nothing when recognition fails.
    std::optional<Reading> read(const Bitmap& bitmap, PixPtr page, Turn turn, bool photo, bool count_well_read) {
        if (page) {
            api_.SetImage(page.get());
        } else {
            api_.SetImage(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.channels,
                          bitmap.width * bitmap.channels);
        }
        if (bitmap.pixels_per_inch > 0) api_.SetSourceResolution(bitmap.pixels_per_inch);
        api_.SetPageSegMode(tesseract::PSM_AUTO);
        Reading reading{{}, std::move(page), turn};
        std::vector<PixelLine>& lines = reading.lines;
        if (!read_lines(lines, count_well_read)) {
            api_.Clear();
            return std::nullopt;
        }

        // Ink that the layout analysis left out (a column of amounts beside a column of
        // labels) is read again, each region as one block of text.
        std::vector<PixelBox> boxes;
        for (const PixelLine& l : lines) boxes.push_back(l.box);
        PixPtr binary(api_.GetThresholdedImage());
        const std::vector<PixelBox> unread = unread_ink(binary.get(), boxes);
        binary.reset();
        api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        for (const PixelBox& region : unread) {
            api_.SetRectangle(region.left, region.top, region.right - region.left, region.bottom - region.top);
            read_lines(lines, count_well_read);  // a region that cannot be read adds nothing
        }

        // The layout analysis of a photo splits rows at wide gaps and cuts the pieces it then
        // reads again: the paper is also read as one block, whose lines run whole across it,
        // and that reading is kept unless the other holds more well-recognised text (or it
        // holds none: a picture read as one block is noise).
        if (photo) {
            api_.SetRectangle(0, 0, pixGetWidth(reading.page.get()), pixGetHeight(reading.page.get()));
            std::vector<PixelLine> block;
            const int block_read = read_lines(block, true) ? well_read_characters(block) : 0;
            if (block_read > 0 && block_read >= well_read_characters(lines)) {
                lines = std::move(block);
            }
        }
        api_.Clear();  // the page's results go before the next bitmap comes
        return reading;
    }

    // Which way up the page stands (the prepared page of a photo, else the bitmap); upright
    // when the check is unsure or its data is not installed.
    Orientation orientation_of(const Bitmap& bitmap, PIX* prepared) {
        if (orientation_ == State::fresh) initialise_orientation();
        if (orientation_ != State::ready) return {};
        if (prepared != nullptr) {
            osd_.SetImage(prepared);
        } else {
            osd_.SetImage(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.channels,
                          bitmap.width * bitmap.channels);
        }
        if (bitmap.pixels_per_inch > 0) osd_.SetSourceResolution(bitmap.pixels_per_inch);
        int degrees = 0;  // how far the page is turned clockwise
        float margin = 0;
        const bool found = osd_.DetectOrientationScript(&degrees, &margin, nullptr, nullptr);
        osd_.Clear();
        if (!found || margin < kMinOrientationMargin) return {};
        return {((360 - degrees) / 90) % 4, margin >= kSureOrientationMargin};
    }

    // Recognises the image or rectangle set, adding its text lines, with their well-recognised
    // characters counted when `count_well_read`; false when recognition fails.
    bool read_lines(std::vector<PixelLine>& lines, bool count_well_read) {
        if (api_.Recognize(nullptr) != 0) return false;
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (!it) return true;
        do {
            if (!tesseract::PTIsTextType(it->BlockType())) continue;
            // The line's words in page order: ResultIterator's own GetUTF8Text would redo
            // the bidirectional ordering of the whole line for every word, and the four
            // models write left to right only.
            std::unique_ptr<char[]> raw(it->tesseract::LTRResultIterator::GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!raw) continue;
            std::string text(raw.get());
            // A line ends with a line feed (the last line of a paragraph with two).
            while (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.empty()) continue;
            PixelBox box;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom)) continue;
            lines.push_back({std::move(text), it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, box,
                             count_well_read ? well_read_in_line(*it) : 0});
        } while (it->Next(tesseract::RIL_TEXTLINE));
        return true;
    }

    // Characters of the well-recognised words of the line at `line`.
    static int well_read_in_line(const tesseract::LTRResultIterator& line) {
        tesseract::LTRResultIterator word(line);
        int n = 0;
        do {
            if (word.Confidence(tesseract::RIL_WORD) < kWellReadWord) continue;
            std::unique_ptr<char[]> raw(word.GetUTF8Text(tesseract::RIL_WORD));
            if (raw) n += static_cast<int>(std::strlen(raw.get()));
        } while (!word.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) && word.Next(tesseract::RIL_WORD));
        return n;
    }

    void initialise() {
        // Set during Init: debug_file, so that even start-up messages go nowhere; and paragraph
        // detection from the layout alone, before recognition, rather than again over the
        // recognised text afterwards. Paragraphs change no line's text, box or confidence, and
        // the text-based pass costs about 4% of the time per page.
        const std::vector<std::string> names = {"debug_file", "paragraph_text_based"};
        const std::vector<std::string> values = {"/dev/null", "false"};
        const int rc = api_.Init(nullptr, 0, kModel, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false,
                                 read_script_model);
        if (rc != 0) {
            state_ = State::failed;
            return;
        }
        state_ = State::ready;
    }

    void initialise_orientation() {
        const std::vector<std::string> names = {"debug_file"};
        const std::vector<std::string> values = {"/dev/null"};
        if (osd_.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY, nullptr, 0, &names, &values, false) != 0) {
            orientation_ = State::failed;
            return;
        }
        osd_.SetPageSegMode(tesseract::PSM_OSD_ONLY);
        orientation_ = State::ready;
    }

    tesseract::TessBaseAPI api_;
    State state_ = State::fresh;
    // The check of script and orientation, with its own data; started on the first page.
    tesseract::TessBaseAPI osd_;
    State orientation_ = State::fresh;
};

// ---- The platform ------------------------------------------------------------------

class LinuxPlatform final : public Platform {
public:
    LinuxPlatform() {
        // Library-wide settings; setting them again for a second platform changes nothing.
        setErrorCallback(quiet_poppler_error);
        setMsgSeverity(L_SEVERITY_NONE);
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
        globalParams->setErrQuiet(true);
    }

    bool exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    std::unique_ptr<PdfDocument> open_pdf(const std::string& path) override {
        auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        if (!doc->isOk()) return nullptr;
        return std::make_unique<PopplerDocument>(std::move(doc));
    }

    std::optional<Bitmap> decode_first_image(const std::string& path) override {
        // Decoded by content, not by name, as an image file may carry any of the extensions.
        if (looks_like_heif(path)) return decode_with_libheif(path);
        if (auto bitmap = decode_with_leptonica(path)) return bitmap;
        return decode_rle_bmp_file(path);
    }

    std::expected<std::vector<Observation>, std::string> recognise(const Bitmap& bitmap) override {
        return recogniser_.recognise(bitmap);
    }

private:
    TesseractRecogniser recogniser_;
};

}  // namespace

std::unique_ptr<Platform> make_linux_platform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace cartulo::ocr_tool
