#include "model_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace cartulo::ocr_tool {
namespace {

// The file starts with the number of parts (32 bits) and then, for each part, its offset
// from the start of the file (64 bits, -1 when absent); a part runs to the next present one,
// the last to the end of the file. Both are little-endian, as Tesseract writes them.
constexpr std::uint32_t kMaxParts = 64;

}  // namespace

std::optional<std::vector<char>> read_model_without(const std::string& path, std::span<const int> dropped) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::int64_t size = in.tellg();
    in.seekg(0);
    std::uint32_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count) || count == 0 || count > kMaxParts) return std::nullopt;
    std::vector<std::int64_t> offsets(count);
    if (!in.read(reinterpret_cast<char*>(offsets.data()), static_cast<std::streamsize>(count * sizeof(std::int64_t)))) {
        return std::nullopt;
    }
    const std::int64_t header = sizeof count + count * sizeof(std::int64_t);

    std::vector<char> out(static_cast<std::size_t>(header));
    std::vector<std::int64_t> kept(count, -1);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (offsets[i] < 0) continue;
        std::int64_t end = size;
        for (std::uint32_t j = i + 1; j < count; ++j) {
            if (offsets[j] >= 0) {
                end = offsets[j];
                break;
            }
        }
        if (offsets[i] < header || end < offsets[i] || end > size) return std::nullopt;
        if (std::find(dropped.begin(), dropped.end(), static_cast<int>(i)) != dropped.end()) continue;
        kept[i] = static_cast<std::int64_t>(out.size());
        out.resize(out.size() + static_cast<std::size_t>(end - offsets[i]));
        in.seekg(offsets[i]);
        if (!in.read(out.data() + kept[i], end - offsets[i])) return std::nullopt;
    }
    std::memcpy(out.data(), &count, sizeof count);
    std::memcpy(out.data() + sizeof count, kept.data(), count * sizeof(std::int64_t));
    return out;
}

}  // namespace cartulo::ocr_tool
