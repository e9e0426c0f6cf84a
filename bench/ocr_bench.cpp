// cartulo-ocr against the pipeline a user would otherwise run, side by side in one run:
//   cartulo-ocr doc.pdf
//   for each page: pdftoppm -r 144 -png (that page), then tesseract page.png - -l eng+nld+deu+fra
// both single-threaded (the pipeline with OMP_THREAD_LIMIT=1), on two generated A4 documents:
// 10 text-dense pages in one column, and 4 pages in two columns under a heading and over a
// footer that span the page. For each it prints wall time and CPU time (medians over the
// rounds), peak RSS, and the character error rate of both against the ground truth in
// reading order.
//
//   ocr_bench [work-folder [rounds]]   (default: a fresh folder under /tmp, 3 rounds)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "edit_distance.h"

namespace fs = std::filesystem;
using cartulo::testing::edit_distance;
using nlohmann::json;

namespace {

struct Measure {
    double wall_s = 0;
    double cpu_s = 0;
    long peak_rss_kb = 0;  // the largest of the processes involved
};

// Runs argv with stdout to `out` (and stderr to /dev/null), adding to m.
bool run(const std::vector<std::string>& args, const fs::path& out, Measure& m, bool single_thread_env) {
    std::fflush(stdout);  // or the child would write out what is still buffered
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

double median(const std::vector<Measure>& ms, double Measure::*field) {
    std::vector<double> v;
    for (const Measure& m : ms) v.push_back(m.*field);
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double peak_rss_mb(const std::vector<Measure>& ms) {
    long kb = 0;
    for (const Measure& m : ms) kb = std::max(kb, m.peak_rss_kb);
    return kb / 1024.0;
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

// One generated document and its ground truth, page by page in reading order.
struct Document {
    const char* description;
    fs::path pdf;
    std::vector<std::string> truth;  // per page, whitespace squeezed
};

// Both sides over `rounds` rounds, alternating which goes first, so that a change in the
// machine's load falls on both; prints the document's figures. False when a side fails.
bool bench_document(const Document& doc, const fs::path& work, int rounds) {
    const std::size_t pages = doc.truth.size();
    const std::string stem_name = doc.pdf.stem().string();

    // Ours: one process for the whole document.
    std::vector<std::string> ours_text(pages);
    const auto run_ours = [&](Measure& m) {
        const fs::path out = work / (stem_name + "-ours.json");
        if (!run({CARTULO_OCR_BINARY, doc.pdf}, out, m, false)) {
            std::fprintf(stderr, "cartulo-ocr failed on %s\n", doc.pdf.c_str());
            return false;
        }
        for (const auto& r : json::parse(slurp(out))) ours_text[r["pageNumber"].get<int>() - 1] = r["text"];
        return true;
    };

    // The pipeline, page by page.
    std::vector<std::string> theirs_text(pages);
    const auto run_pipeline = [&](Measure& m) {
        for (std::size_t i = 1; i <= pages; ++i) {
            const std::string n = std::to_string(i);
            const fs::path stem = work / (stem_name + "-page" + n), png = stem.string() + ".png";
            if (!run({"pdftoppm", "-r", "144", "-f", n, "-l", n, "-png", "-singlefile", doc.pdf, stem},
                     work / "pdftoppm.out", m, true) ||
                !run({"tesseract", png, "-", "-l", "eng+nld+deu+fra"}, stem.string() + ".txt", m, true)) {
                std::fprintf(stderr, "pdftoppm or tesseract failed on page %s of %s\n", n.c_str(), doc.pdf.c_str());
                return false;
            }
            theirs_text[i - 1] = slurp(stem.string() + ".txt");
        }
        return true;
    };

    std::vector<Measure> ours(rounds), theirs(rounds);
    for (int r = 0; r < rounds; ++r) {
        const bool ok = r % 2 == 0 ? run_ours(ours[r]) && run_pipeline(theirs[r])
                                   : run_pipeline(theirs[r]) && run_ours(ours[r]);
        if (!ok) return false;
    }

    std::size_t chars = 0, ours_errors = 0, theirs_errors = 0;
    for (std::size_t i = 0; i < pages; ++i) {
        chars += doc.truth[i].size();
        ours_errors += edit_distance(doc.truth[i], squeeze(ours_text[i]));
        theirs_errors += edit_distance(doc.truth[i], squeeze(theirs_text[i]));
    }

    std::printf("\n%s: %zu pages, %zu characters of ground truth, %d rounds\n", doc.description, pages, chars, rounds);
    std::printf("%-50s %10s %10s %14s %10s\n", "", "wall s", "CPU s", "peak RSS MB", "CER");
    const auto row = [&](const char* name, const std::vector<Measure>& m, std::size_t errors) {
        std::printf("%-50s %10.2f %10.2f %14.1f %9.2f%%\n", name, median(m, &Measure::wall_s), median(m, &Measure::cpu_s),
                    peak_rss_mb(m), 100.0 * errors / chars);
    };
    row("cartulo-ocr", ours, ours_errors);
    row("pdftoppm -r 144 + tesseract (OMP_THREAD_LIMIT=1)", theirs, theirs_errors);
    std::vector<Measure> ratios(rounds);
    std::printf("ratio per round (wall):");
    for (int r = 0; r < rounds; ++r) {
        ratios[r].wall_s = ours[r].wall_s / theirs[r].wall_s;
        ratios[r].cpu_s = ours[r].cpu_s / theirs[r].cpu_s;
        std::printf(" %.2fx", ratios[r].wall_s);
    }
    std::printf("\nratio cartulo-ocr / pipeline, median: wall %.2fx (target <= 0.6x), CPU %.2fx; "
                "peak RSS %.1f MB (target < 150 MB)\n",
                median(ratios, &Measure::wall_s), median(ratios, &Measure::cpu_s), peak_rss_mb(ours));
    std::printf("character error rate, cartulo-ocr %.2f%% %s tesseract %.2f%% (target: at most tesseract's)\n",
                100.0 * ours_errors / chars, ours_errors <= theirs_errors ? "<=" : ">", 100.0 * theirs_errors / chars);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("cartulo-ocr-bench-" + std::to_string(getpid()));
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    fs::create_directories(work);
    std::printf("OCR benchmark (%s)\n", work.c_str());

    struct Layout {
        const char* description;
        const char* name;
        const char* option;  // for the generator
    };
    for (const Layout& layout : {Layout{"Text-dense A4 PDF, one column", "dense", ""},
                                 Layout{"A4 PDF in two columns, heading and footer across the page", "columns", "columns"}}) {
        Document doc{layout.description, work / (std::string(layout.name) + ".pdf"), {}};
        const fs::path truth_path = work / (std::string(layout.name) + ".json");
        Measure unused;
        std::vector<std::string> generate = {CARTULO_SYSTEM_PYTHON, MAKE_DENSE_PDF, doc.pdf, truth_path};
        if (*layout.option) generate.push_back(layout.option);
        if (!run(generate, work / "gen.out", unused, false)) {
            std::fprintf(stderr, "could not generate the PDF (python3-reportlab)\n");
            return 1;
        }
        const json truth = json::parse(slurp(truth_path));
        for (const auto& page : truth["pages"]) {
            std::string t;
            for (const auto& line : page) t += line.get<std::string>() + "\n";
            doc.truth.push_back(squeeze(t));
        }
        if (!bench_document(doc, work, rounds)) return 1;
    }
    return 0;
}
