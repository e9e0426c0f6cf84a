// cartulo-ocr against the pipeline a user would otherwise run, side by side in one run:
//   cartulo-ocr dense.pdf
//   for each page: pdftoppm -r 144 -png (that page), then tesseract page.png - -l eng+nld+deu+fra
// both single-threaded (the pipeline with OMP_THREAD_LIMIT=1). On a generated 10-page,
// text-dense A4 PDF it prints wall time, CPU time, peak RSS and the character error rate of
// both against the ground truth, over the same lines.
//
//   ocr_bench [work-folder]       (default: a fresh folder under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Measure {
    double wall_s = 0;
    double cpu_s = 0;
    long peak_rss_kb = 0;  // the largest of the processes involved
};

// Runs argv with stdout to `out` (and stderr to /dev/null), adding to m.
bool run(const std::vector<std::string>& args, const fs::path& out, Measure& m, bool single_thread_env) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        if (single_thread_env) setenv("OMP_THREAD_LIMIT", "1", 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu_s += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    m.peak_rss_kb = std::max(m.peak_rss_kb, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whitespace runs count as one space.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("cartulo-ocr-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path pdf = work / "dense.pdf", truth_path = work / "dense.json";
    Measure unused;
    if (!run({CARTULO_SYSTEM_PYTHON, MAKE_DENSE_PDF, pdf, truth_path}, work / "gen.out", unused, false)) {
        std::fprintf(stderr, "could not generate the PDF (python3-reportlab)\n");
        return 1;
    }
    const json truth = json::parse(slurp(truth_path));
    const std::size_t pages = truth["pages"].size();

    // Ours: one process for the whole document.
    Measure ours;
    if (!run({CARTULO_OCR_BINARY, pdf}, work / "ours.json", ours, false)) {
        std::fprintf(stderr, "cartulo-ocr failed\n");
        return 1;
    }
    std::vector<std::string> ours_text(pages);
    for (const auto& r : json::parse(slurp(work / "ours.json"))) ours_text[r["pageNumber"].get<int>() - 1] = r["text"];

    // The pipeline, page by page.
    Measure theirs;
    std::vector<std::string> theirs_text(pages);
    for (std::size_t i = 1; i <= pages; ++i) {
        const std::string n = std::to_string(i);
        const fs::path stem = work / ("page" + n), png = work / ("page" + n + ".png");
        if (!run({"pdftoppm", "-r", "144", "-f", n, "-l", n, "-png", "-singlefile", pdf, stem}, work / "pdftoppm.out",
                 theirs, true) ||
            !run({"tesseract", png, "-", "-l", "eng+nld+deu+fra"}, work / ("page" + n + ".txt"), theirs, true)) {
            std::fprintf(stderr, "pdftoppm or tesseract failed on page %s\n", n.c_str());
            return 1;
        }
        theirs_text[i - 1] = slurp(work / ("page" + n + ".txt"));
    }

    std::size_t chars = 0, ours_errors = 0, theirs_errors = 0;
    for (std::size_t i = 0; i < pages; ++i) {
        std::string t;
        for (const auto& line : truth["pages"][i]) t += line.get<std::string>() + "\n";
        t = squeeze(t);
        chars += t.size();
        ours_errors += edit_distance(t, squeeze(ours_text[i]));
        theirs_errors += edit_distance(t, squeeze(theirs_text[i]));
    }

    std::printf("OCR benchmark: %zu-page text-dense A4 PDF, %zu characters of ground truth (%s)\n", pages, chars,
                work.c_str());
    std::printf("%-44s %10s %10s %14s %10s\n", "", "wall s", "CPU s", "peak RSS MB", "CER");
    std::printf("%-44s %10.2f %10.2f %14.1f %9.2f%%\n", "cartulo-ocr", ours.wall_s, ours.cpu_s, ours.peak_rss_kb / 1024.0,
                100.0 * ours_errors / chars);
    std::printf("%-44s %10.2f %10.2f %14.1f %9.2f%%\n", "pdftoppm -r 144 + tesseract (OMP_THREAD_LIMIT=1)",
                theirs.wall_s, theirs.cpu_s, theirs.peak_rss_kb / 1024.0, 100.0 * theirs_errors / chars);
    std::printf("ratio cartulo-ocr / pipeline: wall %.2fx (target <= 0.6x), CPU %.2fx; peak RSS %.1f MB (target < 150 MB)\n",
                ours.wall_s / theirs.wall_s, ours.cpu_s / theirs.cpu_s, ours.peak_rss_kb / 1024.0);
    return 0;
}
