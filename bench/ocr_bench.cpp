// cartulo-ocr against what a user would otherwise run, side by side in one run:
//   scans: cartulo-ocr doc.pdf, against, for each page, pdftoppm -r 300 -png (that page) and
//          tesseract page.png - -l eng+nld+deu+fra; on generated A4 documents: 10 text-dense
//          pages in one column, 4 pages in two columns under a heading and over a footer that
//          span the page, 6 pages fed the wrong way (turned by 90, 180 and 270 degrees
//          without /Rotate, in one column and in two), and paperwork (invoice tables, blocks
//          side by side, letters with accents: tests/ocr_tool/make_paperwork.py);
//   photos: cartulo-ocr photo.jpg against tesseract photo.jpg - -l eng+nld+deu+fra, on
//          generated photos of receipts and letters (tests/ocr_tool/make_photos.py), of the
//          paperwork, and the project's receipt lit from the left where it is found.
// Plain tesseract runs in its default page segmentation and with --psm 6 (one block), with
// OMP_THREAD_LIMIT=1. For each set it prints wall time and CPU time (medians over the rounds),
// peak RSS, the character error rate against the ground truth in reading order and, for the
// receipts, how many amounts came back.
//
//   ocr_bench [work-folder [rounds [previous-cartulo-ocr [set ...]]]]
// (default: a fresh folder under /tmp, 3 rounds, every set); an earlier build of cartulo-ocr,
// when given ("" for none), is measured beside the current one; sets are named dense,
// columns, turned, paperwork, photos and paperwork-photos.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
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

// How a child's OpenMP threads are set: as the benchmark's environment says, or one.
enum class Threads { any, one };

// Runs argv with stdout to `out` (and stderr to /dev/null), adding to m. With Threads::any
// the child runs without OMP_THREAD_LIMIT, whatever the benchmark's own environment holds.
bool run(const std::vector<std::string>& args, const fs::path& out, Measure& m, Threads threads) {
    std::fflush(stdout);  // or the child would write out what is still buffered
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        if (threads == Threads::one) {
            setenv("OMP_THREAD_LIMIT", "1", 1);
        } else {
            unsetenv("OMP_THREAD_LIMIT");
        }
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

// A set of inputs with its ground truth, one text per input in reading order (whitespace
// squeezed), and for photos the amounts that must come back.
struct Workload {
    std::string description;
    std::vector<std::string> truth;
    std::vector<std::vector<std::string>> amounts;  // empty for scans
};

// One way of reading the whole set: it adds to the measure and fills one text per input.
struct Side {
    std::string name;
    std::function<bool(Measure&, std::vector<std::string>&)> read;
};

struct Figures {
    std::vector<Measure> rounds;
    double error_rate = 0;  // characters wrong over characters of the truth
    std::size_t amounts_found = 0;
};

// Every side over `rounds` rounds, each round starting with a different side, so that a change
// in the machine's load falls on all; prints the set's table. Nothing when a side fails.
std::optional<std::vector<Figures>> bench(const Workload& w, const std::vector<Side>& sides, int rounds) {
    std::vector<Figures> figures(sides.size());
    for (Figures& f : figures) f.rounds.resize(rounds);
    std::vector<std::vector<std::string>> texts(sides.size(), std::vector<std::string>(w.truth.size()));
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t i = (k + r) % sides.size();
            if (!sides[i].read(figures[i].rounds[r], texts[i])) {
                std::fprintf(stderr, "%s failed\n", sides[i].name.c_str());
                return std::nullopt;
            }
        }
    }
    std::size_t chars = 0, amounts = 0;
    for (std::size_t p = 0; p < w.truth.size(); ++p) {
        chars += w.truth[p].size();
        if (!w.amounts.empty()) amounts += w.amounts[p].size();
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
        std::size_t errors = 0;
        for (std::size_t p = 0; p < w.truth.size(); ++p) {
            const std::string got = squeeze(texts[i][p]);
            errors += edit_distance(w.truth[p], got);
            if (w.amounts.empty()) continue;
            for (const std::string& a : w.amounts[p]) figures[i].amounts_found += got.find(a) != std::string::npos;
        }
        figures[i].error_rate = static_cast<double>(errors) / std::max<std::size_t>(chars, 1);
    }

    std::printf("\n%s: %zu inputs, %zu characters of ground truth, %d rounds\n", w.description.c_str(), w.truth.size(),
                chars, rounds);
    std::printf("%-52s %9s %9s %12s %8s%s\n", "", "wall s", "CPU s", "peak RSS MB", "CER", amounts ? "   amounts" : "");
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const Figures& f = figures[i];
        std::printf("%-52s %9.2f %9.2f %12.1f %7.2f%%", sides[i].name.c_str(), median(f.rounds, &Measure::wall_s),
                    median(f.rounds, &Measure::cpu_s), peak_rss_mb(f.rounds), 100 * f.error_rate);
        if (amounts) std::printf("   %zu of %zu", f.amounts_found, amounts);
        std::printf("\n");
    }
    return figures;
}

// Median over the rounds of side a's time over side b's.
double ratio(const Figures& a, const Figures& b, double Measure::*field) {
    std::vector<Measure> r(a.rounds.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i].wall_s = a.rounds[i].*field / b.rounds[i].*field;
    return median(r, &Measure::wall_s);
}

// Plain tesseract's page segmentation: its default (automatic) or one block (--psm 6).
enum class Segmentation { automatic, block };

std::vector<std::string> tesseract(const fs::path& image, Segmentation segmentation) {
    std::vector<std::string> args = {"tesseract", image, "-", "-l", "eng+nld+deu+fra"};
    if (segmentation == Segmentation::block) args.insert(args.end(), {"--psm", "6"});
    return args;
}

std::string plain_name(Segmentation segmentation, Threads threads) {
    return std::string(segmentation == Segmentation::block ? "tesseract --psm 6" : "tesseract") +
           (threads == Threads::one ? " (OMP_THREAD_LIMIT=1)" : " (no OMP_THREAD_LIMIT)");
}

// Photos and turned pages: at most 1% of characters wrong, and at most half of the better plain
// mode's rate (the plain sides are the four from `plain` on).
void report_error_target(const Figures& ours, const std::vector<Figures>& all, std::size_t plain) {
    double best = 1;
    for (std::size_t i = plain; i < all.size(); ++i) best = std::min(best, all[i].error_rate);
    std::printf("character error rate, cartulo-ocr %.2f%% (target <= 1%% and <= half of plain tesseract's best %.2f%%: "
                "%s)\n",
                100 * ours.error_rate, 100 * best, ours.error_rate <= 0.01 && 2 * ours.error_rate <= best ? "met" : "missed");
}

// A scanned document of the set: its PDF and the index of its first page among the set's.
struct Scan {
    fs::path pdf;
    std::size_t first = 0;
    std::size_t pages = 0;
};

// Scans: one cartulo-ocr process per document against pdftoppm -r 300 and tesseract page by
// page. Returns the figures, or nothing when a side fails.
std::optional<std::vector<Figures>> bench_scans(const fs::path& work, const std::string& name, const Workload& w,
                                                const std::vector<Scan>& scans, const std::string& previous,
                                                int rounds) {
    const auto tool = [&](const std::string& binary) {
        return [&, binary](Measure& m, std::vector<std::string>& texts) {
            for (const Scan& scan : scans) {
                const fs::path out = work / (name + "-ours.json");
                if (!run({binary, scan.pdf}, out, m, Threads::any)) return false;
                for (const auto& r : json::parse(slurp(out))) {
                    texts[scan.first + r["pageNumber"].get<std::size_t>() - 1] = r["text"];
                }
            }
            return true;
        };
    };
    const auto pipeline = [&](Segmentation segmentation) {
        return [&, segmentation](Measure& m, std::vector<std::string>& texts) {
            for (const Scan& scan : scans) {
                for (std::size_t i = 1; i <= scan.pages; ++i) {
                    const std::string n = std::to_string(i);
                    const fs::path stem = work / (name + "-page" + n), png = stem.string() + ".png";
                    if (!run({"pdftoppm", "-r", "300", "-f", n, "-l", n, "-png", "-singlefile", scan.pdf, stem},
                             work / "pdftoppm.out", m, Threads::one) ||
                        !run(tesseract(png, segmentation), stem.string() + ".txt", m, Threads::one)) {
                        return false;
                    }
                    texts[scan.first + i - 1] = slurp(stem.string() + ".txt");
                }
            }
            return true;
        };
    };
    std::vector<Side> sides = {{"cartulo-ocr", tool(CARTULO_OCR_BINARY)}};
    if (!previous.empty()) sides.push_back({"cartulo-ocr, previous build", tool(previous)});
    for (const Segmentation segmentation : {Segmentation::automatic, Segmentation::block}) {
        sides.push_back({"pdftoppm -r 300 + " + plain_name(segmentation, Threads::one), pipeline(segmentation)});
    }
    return bench(w, sides, rounds);
}

// Photos: cartulo-ocr against plain tesseract on each picture.
std::optional<std::vector<Figures>> bench_photos(const fs::path& work, const Workload& w,
                                                 const std::vector<fs::path>& files, const std::string& previous,
                                                 int rounds) {
    const auto tool = [&](const std::string& binary) {
        return [&, binary](Measure& m, std::vector<std::string>& texts) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                const fs::path out = work / "photo-ours.json";
                if (!run({binary, files[i]}, out, m, Threads::any)) return false;
                const json r = json::parse(slurp(out));
                texts[i] = r.empty() ? "" : r[0]["text"].get<std::string>();
            }
            return true;
        };
    };
    const auto plain = [&](Segmentation segmentation) {
        return [&, segmentation](Measure& m, std::vector<std::string>& texts) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                const fs::path out = work / "photo-tesseract.txt";
                if (!run(tesseract(files[i], segmentation), out, m, Threads::one)) return false;
                texts[i] = slurp(out);
            }
            return true;
        };
    };
    std::vector<Side> sides = {{"cartulo-ocr", tool(CARTULO_OCR_BINARY)}};
    if (!previous.empty()) sides.push_back({"cartulo-ocr, previous build", tool(previous)});
    for (const Segmentation segmentation : {Segmentation::automatic, Segmentation::block}) {
        sides.push_back({plain_name(segmentation, Threads::one), plain(segmentation)});
    }
    return bench(w, sides, rounds);
}

// The lines of a truth, one text.
std::string lines_text(const json& lines) {
    std::string t;
    for (const auto& line : lines) t += line.get<std::string>() + "\n";
    return squeeze(t);
}

// Time and memory against the budgets, and the previous build's figures beside.
void report(const std::vector<Figures>& f, bool previous, std::size_t inputs, const char* unit, double wall_budget) {
    const std::size_t plain = previous ? 2 : 1;
    const Figures& ours = f[0];
    const Figures& single = f[plain];
    std::printf("cartulo-ocr / plain (OMP_THREAD_LIMIT=1), median of rounds: wall %.2fx (target <= %.2fx), CPU %.2fx; "
                "peak RSS %.1f MB (target <= 150 MB)\n",
                ratio(ours, single, &Measure::wall_s), wall_budget, ratio(ours, single, &Measure::cpu_s),
                peak_rss_mb(ours.rounds));
    report_error_target(ours, f, plain);
    if (previous) {
        const Figures& before = f[1];
        std::printf("cartulo-ocr / previous build: wall %.2fx, CPU %.2fx; CER %.2f%% against %.2f%%; peak RSS %.1f "
                    "against %.1f MB; CPU per %s %.3f s against %.3f s\n",
                    ratio(ours, before, &Measure::wall_s), ratio(ours, before, &Measure::cpu_s), 100 * ours.error_rate,
                    100 * before.error_rate, peak_rss_mb(ours.rounds), peak_rss_mb(before.rounds), unit,
                    median(ours.rounds, &Measure::cpu_s) / inputs, median(before.rounds, &Measure::cpu_s) / inputs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("cartulo-ocr-bench-" + std::to_string(getpid()));
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string previous = argc > 3 ? argv[3] : "";  // an earlier build of cartulo-ocr, for its figures beside
    const std::vector<std::string> sets(argv + std::min(argc, 4), argv + argc);
    const auto wanted = [&](const std::string& set) {
        return sets.empty() || std::find(sets.begin(), sets.end(), set) != sets.end();
    };
    fs::create_directories(work);
    std::printf("OCR benchmark (%s)\n", work.c_str());
    Measure unused;

    // ---- Scanned documents: generated PDFs.
    struct Layout {
        const char* description;
        const char* name;
        const char* option;  // for the generator
    };
    for (const Layout& layout : {Layout{"Text-dense A4 PDF, one column", "dense", ""},
                                 Layout{"A4 PDF in two columns, heading and footer across the page", "columns", "columns"},
                                 Layout{"A4 PDF fed the wrong way: turned 90, 180, 270 degrees, one and two columns",
                                        "turned", "turned"}}) {
        if (!wanted(layout.name)) continue;
        const fs::path pdf = work / (std::string(layout.name) + ".pdf");
        const fs::path truth_path = work / (std::string(layout.name) + ".json");
        std::vector<std::string> generate = {CARTULO_SYSTEM_PYTHON, MAKE_DENSE_PDF, pdf, truth_path};
        if (*layout.option) generate.push_back(layout.option);
        if (!run(generate, work / "gen.out", unused, Threads::any)) {
            std::fprintf(stderr, "could not generate the PDF (python3-reportlab)\n");
            return 1;
        }
        Workload w{layout.description, {}, {}};
        const json truth = json::parse(slurp(truth_path));
        for (const auto& page : truth["pages"]) w.truth.push_back(lines_text(page));
        const auto f = bench_scans(work, layout.name, w, {{pdf, 0, w.truth.size()}}, previous, rounds);
        if (!f) return 1;
        report(*f, !previous.empty(), w.truth.size(), "page", 0.3);
    }

    // ---- Paperwork: its scans, and photos of it.
    const fs::path paperwork = work / "paperwork";
    if ((wanted("paperwork") || wanted("paperwork-photos")) &&
        !run({CARTULO_SYSTEM_PYTHON, MAKE_PAPERWORK, paperwork}, work / "gen.out", unused, Threads::any)) {
        std::fprintf(stderr, "could not generate the paperwork (python3-reportlab, ImageMagick, pdftoppm)\n");
        return 1;
    }
    const json paper_truth = wanted("paperwork") || wanted("paperwork-photos")
                                 ? json::parse(slurp(paperwork / "paperwork.json")) : json::object();
    if (wanted("paperwork")) {
        Workload w{"Paperwork, scanned: invoice tables, blocks side by side, letters in French, German and Dutch", {}, {}};
        std::vector<Scan> scans;
        for (const auto& [name, t] : paper_truth.items()) {
            if (fs::path(name).extension() != ".pdf") continue;
            scans.push_back({paperwork / name, w.truth.size(), t["pages"].size()});
            for (std::size_t p = 1; p <= t["pages"].size(); ++p) w.truth.push_back(lines_text(t["pages"][std::to_string(p)]));
        }
        const auto f = bench_scans(work, "paperwork", w, scans, previous, rounds);
        if (!f) return 1;
        report(*f, !previous.empty(), w.truth.size(), "page", 0.3);
    }
    if (wanted("paperwork-photos")) {
        Workload w{"Paperwork, photographed: an invoice upright and on its side, a French letter", {}, {}};
        std::vector<fs::path> files;
        for (const auto& [name, t] : paper_truth.items()) {
            if (fs::path(name).extension() != ".jpg") continue;
            files.push_back(paperwork / name);
            w.truth.push_back(lines_text(t["pages"]["0"]));
        }
        const auto f = bench_photos(work, w, files, previous, rounds);
        if (!f) return 1;
        report(*f, !previous.empty(), files.size(), "photo", 1.5);
    }

    // ---- Photos: receipts and a letter on tables, turned, lit unevenly, as JPEG; and the
    // project's receipt lit from the left.
    if (!wanted("photos")) return 0;
    const fs::path photos = work / "photos";
    if (!run({CARTULO_SYSTEM_PYTHON, MAKE_PHOTOS, photos}, work / "gen.out", unused, Threads::any)) {
        std::fprintf(stderr, "could not generate the photos (ImageMagick, python3-numpy)\n");
        return 1;
    }
    Workload w{"Photographed receipts and letters (JPEG)", {}, {}};
    std::vector<fs::path> files;
    const json truth = json::parse(slurp(photos / "photos.json"));
    for (const auto& [name, t] : truth.items()) {
        files.push_back(photos / name);
        w.truth.push_back(lines_text(t["lines"]));
        w.amounts.push_back(t["amounts"].get<std::vector<std::string>>());
    }
    const fs::path shared = fs::path(SHARED_OCR_FIXTURES) / "receipt_lit_from_left.jpg";
    if (fs::exists(shared)) {
        files.push_back(shared);
        w.truth.push_back(squeeze(slurp(fs::path(SHARED_OCR_FIXTURES) / "receipt_lit_from_left.txt")));
        w.amounts.emplace_back();
    }
    const auto f = bench_photos(work, w, files, previous, rounds);
    if (!f) return 1;
    std::size_t amounts = 0;
    for (const auto& a : w.amounts) amounts += a.size();
    report(*f, !previous.empty(), files.size(), "photo", 1.5);
    std::printf("amounts %zu of %zu (target: all)\n", (*f)[0].amounts_found, amounts);
    return 0;
}
