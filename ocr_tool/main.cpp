// cartulo-ocr <file-path>: recognises the text of one PDF or image and prints one JSON array
// with a result per page, or {"error": ...}; exit status 0 or 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "cartulo/build_config.h"
#include "json_output.h"
#include "platform.h"
#include "recognition.h"

namespace cartulo::ocr_tool {
namespace {

void write_to_stderr(std::string_view message) {
    std::string line(message);
    line += '\n';
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

// The libraries are told to keep quiet, but some of them (libpng, libtiff and libjpeg under
// Leptonica) write warnings and errors about odd files straight to standard error, where no
// setting reaches them ("libpng error: Read Error" for a truncated PNG). Once the usage line
// is out of the question, standard error goes nowhere. Sanitizer builds keep their reports
// on the original standard error.
void close_standard_error() {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
#if defined(__SANITIZE_ADDRESS__)
    const int report_fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (report_fd >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report_fd)));
#endif
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
}

// "--help" and "--version" as the first argument are answered before any file is looked at; a
// file of that name is still reachable as ./--help.
bool answer_info_request(std::string_view arg) {
    if (arg == "--help") {
        std::printf(
            "Usage: cartulo-ocr <file-path>\n"
            "\n"
            "Recognises the text of one PDF (.pdf) or image (.jpg, .jpeg, .png, .heic, .heif, .tiff, .tif,\n"
            ".bmp, .gif) and prints one line of JSON on standard output: an array with one result per\n"
            "page, or {\"error\": ...} and exit status 1. Arguments after the path are ignored.\n"
            "\n"
            "Options (only in place of the path):\n"
            "  --help     print this text and exit\n"
            "  --version  print the version and exit\n"
            "\n"
            "Recognition uses Tesseract's model for the Latin script (English, Dutch, German, French).\n"
            "Environment: TESSDATA_PREFIX, when set, is the folder where Tesseract looks for it.\n"
            "\n"
            "Documentation: README.md in %.*s/ of the installation (/usr/%.*s/ for the Debian\n"
            "package), or at the top of the source tree.\n",
            static_cast<int>(cartulo::doc_dir.size()), cartulo::doc_dir.data(),
            static_cast<int>(cartulo::doc_dir.size()), cartulo::doc_dir.data());
        return true;
    }
    if (arg == "--version") {
        std::printf("cartulo-ocr %.*s\n", static_cast<int>(cartulo::version.size()), cartulo::version.data());
        return true;
    }
    return false;
}

bool write_stdout(std::string text) {
    text += '\n';
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int run(const std::string& file_path) {
    auto platform = make_linux_platform();
    OCRResults results = recognise_file(file_path, *platform);
    if (!results) return write_stdout(error_json(results.error().description())), 1;
    return write_stdout(results_json(*results)) ? 0 : 1;
}

}  // namespace
}  // namespace cartulo::ocr_tool

int main(int argc, char** argv) {
    using namespace cartulo::ocr_tool;
    if (argc < 2) {
        write_to_stderr("Usage: cartulo-ocr <file-path>");
        return 1;
    }
    if (answer_info_request(argv[1])) return std::fflush(stdout) == 0 ? 0 : 1;
    close_standard_error();
    return run(argv[1]);
}
