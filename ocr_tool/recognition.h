// What cartulo-ocr does with one file, against the platform interface.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform.h"
#include "reading_order.h"

namespace cartulo::ocr_tool {

// The result for one page.
struct OCRResult {
    std::int64_t page_number = 0;  // 1-based within a PDF; 0 for an image
    std::string text;
    double confidence = 0;
    std::vector<TextLine> lines;
    std::int64_t image_width = 0;
    std::int64_t image_height = 0;
};

// The tool's own failures, plus the recogniser's errors carried with their own description.
struct OCRError {
    enum class Kind { processing_failed, file_not_found, unsupported_format, platform };
    Kind kind;
    std::string message;  // for processing_failed and platform

    static OCRError processing_failed(std::string m) { return {Kind::processing_failed, std::move(m)}; }
    static OCRError file_not_found() { return {Kind::file_not_found, {}}; }
    static OCRError unsupported_format() { return {Kind::unsupported_format, {}}; }
    static OCRError platform(std::string m) { return {Kind::platform, std::move(m)}; }

    // The "error" value of the error object.
    std::string description() const;
};

using OCRResults = std::expected<std::vector<OCRResult>, OCRError>;

// The lower-cased extension after the last dot of the last path component ("" when none).
std::string lowercase_extension(const std::string& path);

// Dispatch on the extension alone, before any look at the file.
OCRResults recognise_file(const std::string& path, Platform& platform);

OCRResults extract_text_from_pdf(const std::string& path, Platform& platform);
OCRResults extract_text_from_image(const std::string& path, Platform& platform);

// Pixels per PDF point: 144 pixels per inch.
inline constexpr double kRenderScale = 2.0;

}  // namespace cartulo::ocr_tool
