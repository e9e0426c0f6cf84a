// The platform layer on Debian: Poppler (core API) renders PDF pages, Leptonica and libheif
// decode images, Tesseract 5 recognises. Every library is told to keep quiet: the tool's
// standard error carries the usage line only.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// ---- Page images and recognition ---------------------------------------------------

// A page image as the recogniser is shown it: the bitmap itself, or a Leptonica image. Each
// has its own number, so that the recogniser knows when it is shown the same one again.
class LeptonicaPage final : public PageImage {
public:
    LeptonicaPage(const Bitmap* bitmap, PixPtr pix, int pixels_per_inch)
        : bitmap_(bitmap), pix_(std::move(pix)), pixels_per_inch_(pixels_per_inch), id_(++last_id_) {}

    int width() const override { return pix_ ? pixGetWidth(pix_.get()) : bitmap_->width; }
    int height() const override { return pix_ ? pixGetHeight(pix_.get()) : bitmap_->height; }

    // An 8-bit grey copy, or a new handle of the image.
    PixPtr pix() const { return pix_ ? PixPtr(pixClone(pix_.get())) : grey_of(*bitmap_); }
    int pixels_per_inch() const { return pixels_per_inch_; }
    unsigned long id() const { return id_; }

    void show_to(tesseract::TessBaseAPI& api) const {
        if (pix_) {
            api.SetImage(pix_.get());
        } else {
            api.SetImage(bitmap_->pixels.data(), bitmap_->width, bitmap_->height, bitmap_->channels,
                         bitmap_->width * bitmap_->channels);
        }
        if (pixels_per_inch_ > 0) api.SetSourceResolution(pixels_per_inch_);
    }

private:
    const Bitmap* bitmap_;  // when pix_ is null
    PixPtr pix_;
    int pixels_per_inch_;
    unsigned long id_;
    static inline unsigned long last_id_ = 0;
};

const LeptonicaPage& leptonica(const PageImage& page) { return static_cast<const LeptonicaPage&>(page); }

class TesseractRecogniser {
public:
    ~TesseractRecogniser() {
        if (state_ == State::ready) api_.End();
        if (orientation_ == State::ready) osd_.End();
    }

    std::expected<std::vector<PixelLine>, std::string> read_lines(const PageImage& page, Segmentation how,
                                                                  std::optional<PixelBox> region) {
        if (!show(page)) return std::unexpected(std::string("Could not start the text recogniser"));
        api_.SetPageSegMode(how == Segmentation::page ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
        if (region) {
            api_.SetRectangle(region->left, region->top, region->right - region->left, region->bottom - region->top);
        } else {
            api_.SetRectangle(0, 0, page.width(), page.height());
        }
        if (api_.Recognize(nullptr) != 0) return std::unexpected(std::string("Text recognition failed"));
        std::vector<PixelLine> lines;
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (!it) return lines;
        do {
            if (!tesseract::PTIsTextType(it->BlockType())) continue;
            // The line's words in page order: ResultIterator's own GetUTF8Text would redo
            // the bidirectional ordering of the whole line for every word, and the model
            // writes left to right only.
            std::unique_ptr<char[]> raw(it->tesseract::LTRResultIterator::GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!raw) continue;
            std::string text(raw.get());
            // A line ends with a line feed (the last line of a paragraph with two).
            while (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.empty()) continue;
            PixelBox box;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom)) continue;
            lines.push_back({std::move(text), it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, box, words_of(*it)});
        } while (it->Next(tesseract::RIL_TEXTLINE));
        return lines;
    }

    // Thresholded as the recogniser last saw the page.
    std::vector<PixelBox> unread_ink(const PageImage& page, std::span<const PixelBox> lines) {
        if (!show(page)) return {};
        PixPtr binary(api_.GetThresholdedImage());
        return ocr_tool::unread_ink(binary.get(), lines);
    }

    std::optional<OrientationGuess> orientation(const PageImage& page) {
        if (orientation_ == State::fresh) initialise_orientation();
        if (orientation_ != State::ready) return std::nullopt;
        leptonica(page).show_to(osd_);
        OrientationGuess guess;
        const bool found = osd_.DetectOrientationScript(&guess.degrees, &guess.margin, nullptr, nullptr);
        osd_.Clear();
        if (!found) return std::nullopt;
        return guess;
    }

private:
    enum class State { fresh, ready, failed };

    // Shows the page to the recogniser unless it is already shown; false when the recogniser
    // cannot start. A page shown replaces the last one and its results.
    bool show(const PageImage& page) {
        if (state_ == State::fresh) initialise();
        if (state_ != State::ready) return false;
        const LeptonicaPage& p = leptonica(page);
        if (shown_ != p.id()) {
            api_.Clear();
            p.show_to(api_);
            shown_ = p.id();
        }
        return true;
    }

    // The words of the line at `line`.
    static std::vector<Word> words_of(const tesseract::LTRResultIterator& line) {
        tesseract::LTRResultIterator it(line);
        std::vector<Word> words;
        do {
            std::unique_ptr<char[]> raw(it.GetUTF8Text(tesseract::RIL_WORD));
            Word word{raw ? raw.get() : "", it.Confidence(tesseract::RIL_WORD), {}};
            PixelBox& b = word.box;
            if (!word.text.empty() && it.BoundingBox(tesseract::RIL_WORD, &b.left, &b.top, &b.right, &b.bottom)) {
                words.push_back(std::move(word));
            }
        } while (!it.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) && it.Next(tesseract::RIL_WORD));
        return words;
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
        state_ = rc == 0 ? State::ready : State::failed;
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
    unsigned long shown_ = 0;  // the page image shown, by its number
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

    std::unique_ptr<PageImage> page_of(const Bitmap& bitmap) override {
        return std::make_unique<LeptonicaPage>(&bitmap, nullptr, bitmap.pixels_per_inch);
    }

    std::optional<Paper> paper_of(const Bitmap& bitmap) override {
        std::optional<PreparedPage> prepared = prepare_page(bitmap);
        if (!prepared) return std::nullopt;
        return Paper{std::make_unique<LeptonicaPage>(nullptr, std::move(prepared->pix), bitmap.pixels_per_inch),
                     prepared->to_picture};
    }

    std::unique_ptr<PageImage> turned(const PageImage& page, int quarters) override {
        const LeptonicaPage& given = leptonica(page);
        PixPtr pix = given.pix();
        PixPtr upright(pix ? pixRotateOrth(pix.get(), quarters) : nullptr);
        if (!upright) return nullptr;
        return std::make_unique<LeptonicaPage>(nullptr, std::move(upright), given.pixels_per_inch());
    }

    std::optional<OrientationGuess> orientation(const PageImage& page) override { return recogniser_.orientation(page); }

    std::expected<std::vector<PixelLine>, std::string> read_lines(const PageImage& page, Segmentation how,
                                                                  std::optional<PixelBox> region) override {
        return recogniser_.read_lines(page, how, region);
    }

    std::vector<PixelBox> unread_ink(const PageImage& page, std::span<const PixelBox> lines) override {
        return recogniser_.unread_ink(page, lines);
    }

private:
    TesseractRecogniser recogniser_;
};

}  // namespace

std::unique_ptr<Platform> make_linux_platform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace cartulo::ocr_tool
