// Recognition stays in the calling thread, whatever the environment says: the tool runs
// Tesseract's OpenMP regions itself. Should Tesseract reach its OpenMP runtime after all, the
// runtime's worker threads would stay behind in this process.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "page_reading.h"
#include "platform.h"

namespace {

int thread_count() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

TEST(Recognition, RunsInTheCallingThreadOnly) {
    ::unsetenv("OMP_THREAD_LIMIT");
    ::unsetenv("OMP_NUM_THREADS");
    auto platform = cartulo::ocr_tool::make_linux_platform();
    auto bitmap = platform->decode_first_image(std::filesystem::path(OCR_FIXTURES_DIR) / "image.png");
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(thread_count(), 1);
    auto lines = cartulo::ocr_tool::read_page(*bitmap, *platform);
    ASSERT_TRUE(lines);
    EXPECT_FALSE(lines->empty());
    EXPECT_EQ(thread_count(), 1);
}

}  // namespace
