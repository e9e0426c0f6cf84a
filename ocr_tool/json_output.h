// The JSON text cartulo-ocr prints: compact, keys in ascending order, integers as integers,
// doubles in the shortest form that reads back as the same 64-bit value (locale-independent),
// strings escaped as JSON requires with UTF-8 kept.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "recognition.h"

namespace cartulo::ocr_tool {

// The result array, e.g. [{"confidence":0.93,"imageHeight":1584,...}].
std::string results_json(std::span<const OCRResult> results);

// {"error":"<description>"}
std::string error_json(std::string_view description);

// Pieces, exposed for tests.
void append_json_string(std::string& out, std::string_view text);
void append_json_double(std::string& out, double value);

}  // namespace cartulo::ocr_tool
