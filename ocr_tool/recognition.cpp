/*
 * Turns one path into page results or an error. The extension picks the PDF or the image route;
 * each route checks that the path exists, gets its bitmaps from the platform, has read_page find
 * the lines and passes these to reorder_by_columns for the text. Failures come back as the
 * unexpected side of OCRResults, while an empty vector means that the file opened but gave no page
 * to report.
 */
#include "recognition.h"

#include "page_reading.h"

#include <array>
#include <string_view>

namespace cartulo::ocr_tool {

std::string OCRError::description() const {
    switch (kind) {
        case Kind::file_not_found: return "File not found";
        case Kind::unsupported_format: return "Unsupported file format";
        // These two kinds fall out of the switch to the message stored with the error; the
        // factories of the other two leave it empty.
        case Kind::processing_failed:
        case Kind::platform: break;
    }
    return message;
}

std::string lowercase_extension(const std::string& path) {
    // The last path component, trailing slashes aside ("scans.pdf/" names scans.pdf).
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    // Directories go before the search for a dot, so that "archive.d/scan" has no extension rather
    // than "d/scan".
    if (auto slash = p.rfind('/'); slash != std::string_view::npos) p.remove_prefix(slash + 1);
    auto dot = p.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(p.substr(dot + 1));
    // ASCII lower case is enough: no other letter lowers to one of the accepted extensions.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

OCRResults recognise_file(const std::string& path, Platform& platform) {
    static constexpr std::array<std::string_view, 9> kImageExtensions = {
        "jpg", "jpeg", "png", "heic", "heif", "tiff", "tif", "bmp", "gif"};
    const std::string ext = lowercase_extension(path);
    if (ext == "pdf") return extract_text_from_pdf(path, platform);
    for (std::string_view image : kImageExtensions) {
        if (ext == image) return extract_text_from_image(path, platform);
    }
    return std::unexpected(OCRError::unsupported_format());
}

OCRResults extract_text_from_pdf(const std::string& path, Platform& platform) {
    if (!platform.exists(path)) return std::unexpected(OCRError::file_not_found());
    std::unique_ptr<PdfDocument> document = platform.open_pdf(path);
    if (!document) return std::unexpected(OCRError::processing_failed("Could not load PDF"));

    std::vector<OCRResult> results;
    const int pages = document->page_count();
    for (int i = 0; i < pages; ++i) {
        // One page bitmap at a time: it is released at the end of each turn.
        std::optional<Bitmap> bitmap = document->render_page(i, kRenderScale);
        // A page that cannot be rendered does not end the document; below, a page whose reading
        // fails is left out in the same way.
        if (!bitmap) continue;
        auto observations = read_page(*bitmap, platform);
        if (!observations || observations->empty()) continue;
        PageText page = reorder_by_columns(*observations);
        if (page.text.empty()) continue;
        // Numbered by position in the document, not among the results: when page 2 is left out,
        // pages 1 and 3 keep their numbers.
        results.push_back({i + 1, std::move(page.text), page.confidence, std::move(page.lines),
                           bitmap->width, bitmap->height});
    }
    return results;
}

OCRResults extract_text_from_image(const std::string& path, Platform& platform) {
    if (!platform.exists(path)) return std::unexpected(OCRError::file_not_found());
    std::optional<Bitmap> bitmap = platform.decode_first_image(path);
    if (!bitmap) return std::unexpected(OCRError::processing_failed("Could not load image"));
    auto observations = read_page(*bitmap, platform);
    // Here a failed reading is the outcome of the whole call, carried in the recogniser's own
    // words.
    if (!observations) return std::unexpected(OCRError::platform(std::move(observations.error())));
    std::vector<OCRResult> results;
    if (observations->empty()) return results;
    // Unlike a PDF page, an image gives its result even when the text is empty.
    PageText page = reorder_by_columns(*observations);
    results.push_back({0, std::move(page.text), page.confidence, std::move(page.lines), bitmap->width,
                       bitmap->height});
    return results;
}

}  // namespace cartulo::ocr_tool
