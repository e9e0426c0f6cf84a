/*
 * Decodes run-length coded BMP images of 8 or 4 bits per pixel into RGB bitmaps. The header is
 * checked first, then the runs fill a buffer of palette indices, top row first, and last the
 * palette turns each index into a colour. An unacceptable header gives nothing, but run data that
 * ends early still gives an image from what was decoded.
 */
#include "rle_bmp.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace cartulo::ocr_tool {

namespace {

// The whole of a regular file (a directory or a device gives false), at most 512 MB.
bool read_regular_file(const std::string& path, std::vector<unsigned char>& out) {
    struct stat st;
    // Checked before opening, since opening a named pipe could block until something writes to it.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (512 << 20)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.resize(static_cast<std::size_t>(st.st_size));
    const std::size_t n = std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    // Keeps only the bytes really read, should the file have shrunk since its size was taken.
    out.resize(n);
    return true;
}

}  // namespace

std::optional<Bitmap> decode_rle_bmp(std::span<const unsigned char> f) {
    // Both readers are little-endian and give 0 for a field beyond the end of the data.
    const auto u16 = [&](std::size_t o) { return o + 2 <= f.size() ? unsigned(f[o] | f[o + 1] << 8) : 0u; };
    const auto u32 = [&](std::size_t o) { return o + 4 <= f.size() ? std::uint32_t(u16(o) | u16(o + 2) << 16) : 0u; };
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return std::nullopt;
    const std::uint32_t data_offset = u32(10), header_size = u32(14);
    const std::int32_t width = static_cast<std::int32_t>(u32(18)), height = static_cast<std::int32_t>(u32(22));
    const unsigned bits = u16(28), compression = u32(30);
    if (header_size < 40 || width <= 0 || height <= 0 || !within_pixel_budget(width, height)) return std::nullopt;
    if (!((compression == 1 && bits == 8) || (compression == 2 && bits == 4))) return std::nullopt;
    std::uint32_t colours = u32(46);
    // A count of 0 stands for the full palette, 256 or 16 entries; a larger count is cut to that.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    const std::size_t palette_at = 14 + static_cast<std::size_t>(header_size);
    if (palette_at + colours * 4 > f.size() || data_offset >= f.size()) return std::nullopt;

    // Pixels that the runs skip or never reach keep index 0, the first palette entry.
    std::vector<unsigned char> index(static_cast<std::size_t>(width) * height, 0);
    std::size_t p = data_offset;
    long x = 0, y = 0;  // y counts rows from the bottom
    const auto put = [&](unsigned v) {
        // Pixels past the right edge are dropped, not wrapped to the next row. In an image 3 rows
        // high, y = 0 lands in row 2.
        if (x < width && y < height) index[static_cast<std::size_t>(height - 1 - y) * width + x] = static_cast<unsigned char>(v);
        ++x;
    };
    while (p + 1 < f.size() && y < height) {
        const unsigned count = f[p], value = f[p + 1];
        p += 2;
        if (count > 0) {
            // In 4 bits the two halves of the byte alternate, high half first: count 5 with value
            // 0x12 gives 1, 2, 1, 2, 1.
            for (unsigned i = 0; i < count; ++i) put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0xF));
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 1 >= f.size()) break;
            x += f[p], y += f[p + 1];
            p += 2;
        } else {
            // For 5 pixels of 4 bits this is 3 bytes, and the padding below moves on by 4.
            const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (p + bytes > f.size()) break;
            for (unsigned i = 0; i < value; ++i) {
                put(bits == 8 ? f[p + i] : (i % 2 == 0 ? f[p + i / 2] >> 4 : f[p + i / 2] & 0xF));
            }
            p += bytes + (bytes % 2);  // absolute runs are padded to 16 bits
        }
    }

    Bitmap bitmap{width, height, 3, 0, {}};
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < index.size(); ++i) {
        // An index beyond the palette takes entry 0, which keeps the read within the range checked
        // above.
        const std::size_t entry = palette_at + (index[i] < colours ? index[i] : 0) * 4;  // blue, green, red, unused
        bitmap.pixels[i * 3] = f[entry + 2];
        bitmap.pixels[i * 3 + 1] = f[entry + 1];
        bitmap.pixels[i * 3 + 2] = f[entry];
    }
    return bitmap;
}

std::optional<Bitmap> decode_rle_bmp_file(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!read_regular_file(path, bytes)) return std::nullopt;
    return decode_rle_bmp(bytes);
}

}  // namespace cartulo::ocr_tool
