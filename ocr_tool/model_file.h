// Tesseract's model files (traineddata): a table of up to a few dozen numbered parts, each a
// run of bytes, read here so that the recogniser can be given a model without some of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {

// The part of a model file that holds the LSTM recogniser's word list. The model for the
// whole Latin script carries an 89 MB one (every word of every Latin-script language), which
// the recogniser unpacks into some 170 MB; without it the script model reads the four
// languages' letters, accents included, as well as with it (see docs/ocr.md).
inline constexpr int kLstmWordList = 19;

// The model file at `path` with the parts numbered in `dropped` left out (marked absent, the
// parts after them moved up); only the parts kept are read. Nothing when the file cannot be
// read or is no model file.
std::optional<std::vector<char>> read_model_without(const std::string& path, std::span<const int> dropped);

}  // namespace cartulo::ocr_tool
