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
    std::int64_t pageNumber = 0;  // 1-based within a PDF; 0 for an image
    std::string text;
    double confidence = 0;
    std::vector<TextLine> lines;
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;
};

// The tool's own failures, plus the recogniser's errors carried with their own description.
struct OCRError {
    enum class Kind { processingFailed, fileNotFound, unsupportedFormat, platform };
    Kind kind;
    std::string message;  // for processingFailed and platform

    static OCRError processingFailed(std::string m) { return {Kind::processingFailed, std::move(m)}; }
    static OCRError fileNotFound() { return {Kind::fileNotFound, {}}; }
    static OCRError unsupportedFormat() { return {Kind::unsupportedFormat, {}}; }
    static OCRError platform(std::string m) { return {Kind::platform, std::move(m)}; }

    // The "error" value of the error object.
    std::string description() const;
};

using OCRResults = std::expected<std::vector<OCRResult>, OCRError>;

// The lower-cased extension after the last dot of the last path component ("" when none).
std::string lowercase_extension(const std::string& path);

// Dispatch on the extension alone, before any look at the file.
OCRResults recognise_file(const std::string& path, Platform& platform);

OCRResults extractTextFromPDF(const std::string& path, Platform& platform);
OCRResults extractTextFromImage(const std::string& path, Platform& platform);

// Pixels per PDF point: 144 pixels per inch.
inline constexpr double kRenderScale = 2.0;

}  // namespace cartulo::ocr_tool
