// libFuzzer target over the OCR tool's own reading of file bytes: the run-length-encoded BMP
// decoder. A decoded image must be exactly as large as its header says and within the pixel
// budget; anything else about the bytes may only make it decline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rle_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cartulo::ocr_tool;
    auto bitmap = decode_rle_bmp(std::span<const unsigned char>(data, size));
    if (!bitmap) return 0;
    if (!within_pixel_budget(bitmap->width, bitmap->height) || bitmap->channels != 3 ||
        bitmap->pixels.size() != static_cast<size_t>(bitmap->width) * bitmap->height * 3)
        std::abort();
    return 0;
}
