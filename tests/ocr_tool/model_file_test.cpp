// Model files read with some of their parts left out.
#include "model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {
namespace {

namespace fs = std::filesystem;

// A model file of `parts` (an empty part is absent), laid out as Tesseract writes one.
std::vector<char> model_of(const std::vector<std::string>& parts) {
    const std::uint32_t count = static_cast<std::uint32_t>(parts.size());
    std::vector<char> out(sizeof count + count * sizeof(std::int64_t));
    std::vector<std::int64_t> offsets;
    for (const std::string& p : parts) {
        offsets.push_back(p.empty() ? -1 : static_cast<std::int64_t>(out.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    std::memcpy(out.data(), &count, sizeof count);
    std::memcpy(out.data() + sizeof count, offsets.data(), count * sizeof(std::int64_t));
    return out;
}

fs::path written(const std::vector<char>& bytes, const std::string& name) {
    const fs::path path = fs::temp_directory_path() / ("cartulo-model-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(ReadModelWithout, LeavesOutTheNamedPartsAndMovesTheRestUp) {
    const std::vector<std::string> parts = {"", "first", "", "word list", "last part"};
    const fs::path path = written(model_of(parts), "model");
    const std::array<int, 2> dropped = {3, 7};  // a part that is not there changes nothing
    const auto model = read_model_without(path, dropped);
    fs::remove(path);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(*model, model_of({"", "first", "", "", "last part"}));
}

TEST(ReadModelWithout, RefusesWhatIsNoModelFile) {
    const std::array<int, 1> dropped = {1};
    EXPECT_FALSE(read_model_without("/nonexistent/model.traineddata", dropped));
    std::vector<char> bad = model_of({"a", "b"});
    bad[sizeof(std::uint32_t)] = 100;  // the first part starts past the end
    const fs::path beyond = written(bad, "beyond");
    EXPECT_FALSE(read_model_without(beyond, dropped));
    fs::remove(beyond);
    const fs::path text = written({'h', 'e', 'l', 'l', 'o'}, "text");
    EXPECT_FALSE(read_model_without(text, dropped));
    fs::remove(text);
}

}  // namespace
}  // namespace cartulo::ocr_tool
