// cartulo-ocr run for real on fixtures that make_fixtures.py generates at test time.
// Recognised text is compared by character error rate, never for equality: a fixture's text
// must come back with at most kMaxCharacterErrorRate of its characters wrong.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cartulo/build_config.h"
#include "edit_distance.h"

extern char** environ;

namespace {

using cartulo::testing::edit_distance;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr double kMaxCharacterErrorRate = 0.05;

const fs::path kFixtures = OCR_FIXTURES_DIR;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs cartulo-ocr in the fixtures folder with the given arguments, capturing both streams.
RunResult run_ocr(const std::vector<std::string>& args) {
    const fs::path tmp = fs::temp_directory_path() / ("cartulo-ocr-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(std::rand()));
    fs::create_directories(tmp);
    const std::string out_path = tmp / "out", err_path = tmp / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, kFixtures.c_str());
    std::vector<char*> argv;
    std::string program = CARTULO_OCR_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = slurp(out_path);
    run.err = slurp(err_path);
    fs::remove_all(tmp);
    return run;
}

const json& expected() {
    static const json e = json::parse(slurp(kFixtures / "expected.json"));
    return e;
}

std::string joined(const json& lines) {
    std::string s;
    for (const auto& l : lines) {
        if (!s.empty()) s += '\n';
        s += l.get<std::string>();
    }
    return s;
}

// Whitespace runs count as one space: the recogniser's spacing is not what is tested.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The edit distance divided by the length of the truth.
double character_error_rate(const std::string& got_raw, const std::string& truth_raw) {
    const std::string got = squeeze(got_raw), truth = squeeze(truth_raw);
    return truth.empty() ? (got.empty() ? 0.0 : 1.0) : static_cast<double>(edit_distance(truth, got)) / truth.size();
}

// Each recognised line is matched to the line of the truth it fits best, as a whole or as a
// part (a receipt's row may come back as two lines); the matched lines must follow the
// truth's order. Lines that fit no line of the truth are left to the error rate.
void expect_truth_order(const json& lines, const json& truth) {
    std::size_t previous = 0;
    for (const auto& line : lines) {
        const std::string got = squeeze(line["text"].get<std::string>());
        if (got.empty()) continue;
        std::size_t best = got.size() / 2 + 1, match = truth.size();
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const std::size_t d = edit_distance(got, squeeze(truth[k].get<std::string>()), true);
            // Of equally good fits, the first one not before the previous match.
            if (d < best || (d == best && match < previous && k >= previous)) best = d, match = k;
        }
        if (match == truth.size()) continue;
        EXPECT_GE(match, previous) << "read \"" << got << "\" after \"" << truth[previous].get<std::string>() << "\"";
        previous = std::max(previous, match);
    }
}

std::vector<std::string> keys_in_order(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Whether JSON text holds white space outside its strings.
bool spaced_outside_strings(const std::string& text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ' ' || c == '\t' || (c == '\n' && i + 1 < text.size())) {
            return true;
        }
    }
    return false;
}

// A successful run: status 0, nothing on standard error, one JSON array and one line feed,
// keys in ascending order, integers as integers. Returns the array.
json expect_results(const RunResult& run) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(!run.out.empty() && run.out.back() == '\n');
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "compact output is one line";
    EXPECT_FALSE(spaced_outside_strings(run.out)) << "compact output has no spaces between tokens";
    const auto ordered = nlohmann::ordered_json::parse(run.out, nullptr, false);
    EXPECT_TRUE(ordered.is_array()) << run.out;
    if (!ordered.is_array()) return json::array();
    for (const auto& r : ordered) {
        EXPECT_EQ(keys_in_order(r),
                  (std::vector<std::string>{"confidence", "imageHeight", "imageWidth", "lines", "pageNumber", "text"}));
        EXPECT_TRUE(r["pageNumber"].is_number_integer());
        EXPECT_TRUE(r["imageWidth"].is_number_integer());
        EXPECT_TRUE(r["imageHeight"].is_number_integer());
        EXPECT_TRUE(r["confidence"].is_number());
        EXPECT_GE(r["confidence"].get<double>(), 0.0);
        EXPECT_LE(r["confidence"].get<double>(), 1.0);
        std::vector<std::string> texts;
        for (const auto& l : r["lines"]) {
            EXPECT_EQ(keys_in_order(l), (std::vector<std::string>{"height", "text", "width", "x", "y"}));
            for (const char* k : {"x", "y", "width", "height"}) {
                EXPECT_GE(l[k].get<double>(), 0.0) << k;
                EXPECT_LE(l[k].get<double>(), 1.0) << k;
            }
            texts.push_back(l["text"].get<std::string>());
        }
        std::string text;
        for (const auto& t : texts) text += (text.empty() && &t == &texts.front() ? "" : "\n") + t;
        EXPECT_EQ(r["text"].get<std::string>(), text) << "text is the lines joined by line feeds";
    }
    return json::parse(run.out);
}

void expect_error(const RunResult& run, const std::string& message) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, json({{"error", message}}).dump() + "\n");
    EXPECT_EQ(run.err, "");
}

// One image result, 720 x 120 pixels, reading the fixture's text.
void expect_image_text(const std::string& name, const std::string& truth) {
    SCOPED_TRACE(name);
    const json results = expect_results(run_ocr({name}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["pageNumber"], 0);
    EXPECT_EQ(results[0]["imageWidth"], 720);
    EXPECT_EQ(results[0]["imageHeight"], 120);
    EXPECT_LE(character_error_rate(results[0]["text"], truth), kMaxCharacterErrorRate) << results[0]["text"];
}

TEST(CartuloOcr, NoArgumentWritesTheUsageLine) {
    const RunResult run = run_ocr({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Usage: cartulo-ocr <file-path>\n");
}

// Only as the first argument, and nothing is read: the fixtures folder holds no such file.
TEST(CartuloOcr, HelpAndVersionAreAnsweredOnStandardOutput) {
    const RunResult version = run_ocr({"--version", "missing.pdf"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "cartulo-ocr " + std::string(cartulo::version) + "\n");
    EXPECT_EQ(version.err, "");
    const RunResult help = run_ocr({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: cartulo-ocr <file-path>\n")) << help.out;
    EXPECT_NE(help.out.find("share/doc/cartulo-tools/"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    expect_error(run_ocr({"missing.pdf", "--version"}), "File not found");
    expect_error(run_ocr({"-h"}), "Unsupported file format");
}

TEST(CartuloOcr, ExtensionIsTestedBeforeTheFile) {
    expect_error(run_ocr({"nothing-here.txt"}), "Unsupported file format");
    expect_error(run_ocr({"no_extension"}), "Unsupported file format");
    expect_error(run_ocr({"expected.json"}), "Unsupported file format");
    expect_error(run_ocr({"missing.pdf"}), "File not found");
    expect_error(run_ocr({"missing.HEIC"}), "File not found");
}

TEST(CartuloOcr, FilesThatDoNotOpenGiveTheirErrors) {
    for (const char* name : {"folder.pdf", "garbage.pdf"}) expect_error(run_ocr({name}), "Could not load PDF");
    for (const char* name : {"folder.png", "garbage.png", "truncated.png", "garbage.heic", "garbage.gif"}) {
        SCOPED_TRACE(name);
        expect_error(run_ocr({name}), "Could not load image");
    }
}

// Hostile files end with the error object or a result array, quietly, in bounded memory.
TEST(CartuloOcr, HostileFilesNeverCrashOrGrow) {
    expect_error(run_ocr({"huge_header.png"}), "Could not load image");
    expect_error(run_ocr({"encrypted.pdf"}), "Could not load PDF");
    for (const char* name : {"damaged.png", "truncated.pdf"}) {
        SCOPED_TRACE(name);
        const RunResult run = run_ocr({name});
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
        EXPECT_EQ(run.err, "");
        const json out = json::parse(run.out, nullptr, false);
        EXPECT_TRUE(out.is_array() || (out.is_object() && out.size() == 1 && out.contains("error"))) << run.out;
    }
    // The largest of this test's children: none came near the size the header claims.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "peak RSS in KiB";
}

TEST(CartuloOcr, EmptyResultsAreAnEmptyArray) {
    for (const char* name : {"no_pages.pdf", "blank.pdf", "blank_upper.PDF", "blank.png"}) {
        SCOPED_TRACE(name);
        const RunResult run = run_ocr({name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "[]\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(CartuloOcr, ABlankPageKeepsThePageNumbersOfTheOthers) {
    const json results = expect_results(run_ocr({"three_pages.pdf"}));
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [i, page] : {std::pair{0, "1"}, std::pair{1, "3"}}) {
        EXPECT_EQ(results[i]["pageNumber"], std::stoi(page));
        // A4, 595.28 x 841.89 points, at 2 pixels per point with the fractions cut.
        EXPECT_EQ(results[i]["imageWidth"], 1190);
        EXPECT_EQ(results[i]["imageHeight"], 1683);
        EXPECT_LE(character_error_rate(results[i]["text"], joined(expected()["three_pages.pdf"][page])),
                  kMaxCharacterErrorRate)
            << results[i]["text"];
    }
}

TEST(CartuloOcr, TwoColumnsAreReadLeftColumnFirst) {
    const json results = expect_results(run_ocr({"two_columns.pdf"}));
    ASSERT_EQ(results.size(), 1u);
    const json& page = results[0];
    EXPECT_EQ(page["pageNumber"], 1);
    EXPECT_EQ(page["imageWidth"], 1224);  // US Letter, 612 x 792 points
    EXPECT_EQ(page["imageHeight"], 1584);
    const json& e = expected()["two_columns.pdf"];
    const std::string truth = joined(e["left"]) + "\n" + joined(e["right"]);
    EXPECT_LE(character_error_rate(page["text"], truth), kMaxCharacterErrorRate) << page["text"];

    // Every left line (left of the page's middle) comes before every right line.
    const json& lines = page["lines"];
    ASSERT_EQ(lines.size(), e["left"].size() + e["right"].size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["x"].get<double>() < 0.5, i < e["left"].size()) << lines[i]["text"];
    }
    // The box of the first left line: normalised, origin at the lower-left corner, y the
    // bottom edge (the line has no descender, so its bottom is its baseline).
    const json& first = lines[0];
    const double x = e["first_left"]["x"].get<double>() / 612, baseline = e["first_left"]["baseline"].get<double>() / 792;
    EXPECT_NEAR(first["x"].get<double>(), x, 0.005);
    EXPECT_NEAR(first["y"].get<double>(), baseline, 0.005);
    EXPECT_NEAR(first["height"].get<double>(), 14.0 * 0.75 / 792, 0.005);  // cap height of 14 pt Helvetica
    EXPECT_GT(first["width"].get<double>(), 0.2);
    EXPECT_LT(first["x"].get<double>() + first["width"].get<double>(), 0.5);
}

// Pages a person reads without a thought: one column whatever its short lines do, rows of a
// receipt, columns with a heading and a footer across them, three columns, a list.
TEST(CartuloOcr, OrdinaryPagesAreReadInTheirOrder) {
    for (const char* name : {"letter.pdf", "receipt.pdf", "headed_columns.pdf", "three_columns.pdf", "bullets.pdf"}) {
        SCOPED_TRACE(name);
        const json results = expect_results(run_ocr({name}));
        ASSERT_EQ(results.size(), 1u);
        const json& truth = expected()[name];
        EXPECT_LE(character_error_rate(results[0]["text"], joined(truth)), kMaxCharacterErrorRate) << results[0]["text"];
        expect_truth_order(results[0]["lines"], truth);
    }
}

// Photos of receipts and a letter on tables of several shades, turned and seen at an angle,
// lit unevenly, as JPEG; and a close-up without any paper edge. Every amount and the total
// come back, each on its row, and each amount's box covers it in the whole photo.
//
// And photos unlike those: light falling off toward each side, monospace and serif print, wide
// and narrow gaps, little paper in a large picture, a letter upside down. Each of their amounts
// shares its line with its label (an l read as a 1 aside).
TEST(CartuloOcr, PhotographedPagesKeepEveryAmountInItsRow) {
    const std::vector<std::string> whole_rows = {"photo_mono_dark_amounts.jpg", "photo_serif_narrow_gap.jpg",
                                                 "photo_mono_small_paper.jpg", "photo_serif_west.jpg",
                                                 "photo_letter_upside_down.jpg"};
    std::vector<std::string> names = {"photo_receipt_grey.jpg", "photo_receipt_light.jpg", "photo_receipt_dark.jpg",
                                      "photo_receipt_wide.jpg", "photo_receipt_tilted.jpg", "photo_letter.jpg",
                                      "photo_closeup.jpg"};
    names.insert(names.end(), whole_rows.begin(), whole_rows.end());
    for (const std::string& name : names) {
        const bool with_label = std::find(whole_rows.begin(), whole_rows.end(), name) != whole_rows.end();
        SCOPED_TRACE(name);
        const json results = expect_results(run_ocr({name}));
        ASSERT_EQ(results.size(), 1u);
        const json& truth = expected()[name];
        EXPECT_EQ(results[0]["imageWidth"], truth["size"][0]);
        EXPECT_EQ(results[0]["imageHeight"], truth["size"][1]);
        const json& lines = results[0]["lines"];
        EXPECT_LE(character_error_rate(results[0]["text"], joined(truth["lines"])), kMaxCharacterErrorRate)
            << results[0]["text"];
        expect_truth_order(lines, truth["lines"]);

        // Each amount in a line after the previous amount's, its point inside that line's box.
        std::size_t next = 0;
        for (std::size_t k = 0; k < truth["amounts"].size(); ++k) {
            const std::string amount = truth["amounts"][k];
            std::size_t i = next;
            while (i < lines.size() && lines[i]["text"].get<std::string>().find(amount) == std::string::npos) ++i;
            if (i == lines.size()) {
                ADD_FAILURE() << amount << " missing after line " << next << ": " << results[0]["text"];
                continue;
            }
            const json& box = lines[i];
            if (with_label) {
                const std::string label = truth["labels"][k];
                EXPECT_LE(edit_distance(squeeze(label), squeeze(box["text"]), true), 1u)
                    << amount << " without its label " << label << ": " << box["text"];
            }
            const double x = truth["points"][k][0], y = truth["points"][k][1], slack = 0.005;
            EXPECT_TRUE(x >= box["x"].get<double>() - slack && x <= box["x"].get<double>() + box["width"].get<double>() + slack &&
                        y >= box["y"].get<double>() - slack && y <= box["y"].get<double>() + box["height"].get<double>() + slack)
                << amount << " at " << x << ", " << y << " outside its line's box " << box.dump();
            next = i + 1;
        }
    }
}

// Each line of the truth (a table row with its cells in order, a label with its value, a line
// of a block) comes back as one line, give or take a character in ten; and every letter or
// sign beyond ASCII of the truth comes back as often.
void expect_lines_whole(const json& lines, const json& truth) {
    for (const auto& t : truth) {
        const std::string want = squeeze(t.get<std::string>());
        std::size_t best = want.size();
        for (const auto& l : lines) best = std::min(best, edit_distance(want, squeeze(l["text"].get<std::string>())));
        EXPECT_LE(best, std::max<std::size_t>(1, want.size() / 10)) << "no line reads \"" << want << "\"";
    }
}

// The characters beyond ASCII of a text (UTF-8 sequences), each with its count.
std::map<std::string, int> non_ascii(const std::string& s) {
    std::map<std::string, int> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        if ((static_cast<unsigned char>(s[i]) & 0x80) != 0) {
            while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
            ++out[s.substr(i, n)];
        }
        i += n;
    }
    return out;
}

void expect_signs_kept(const std::string& got, const std::string& truth) {
    const std::map<std::string, int> have = non_ascii(got);
    for (const auto& [sign, count] : non_ascii(truth)) {
        const auto it = have.find(sign);
        EXPECT_EQ(it == have.end() ? 0 : it->second, count) << sign << " in " << got;
    }
}

// Paperwork as a person reads it, scanned and photographed upright and on its side: invoice
// tables of three to six columns with narrow and wide gaps in proportional and monospace type,
// each row one line; an address beside the invoice details and a sender beside the date, each
// block whole; letters in French, German and Dutch with every accent, capitals included.
class Paperwork : public ::testing::TestWithParam<const char*> {};

TEST_P(Paperwork, IsReadWithRowsWholeBlocksApartAndAccentsKept) {
    const json results = expect_results(run_ocr({GetParam()}));
    const json& pages = expected()[GetParam()]["pages"];
    ASSERT_EQ(results.size(), pages.size());
    for (const json& page : results) {
        const json& truth = pages[std::to_string(page["pageNumber"].get<int>())];
        SCOPED_TRACE(page["pageNumber"].get<int>());
        EXPECT_LE(character_error_rate(page["text"], joined(truth)), 0.01) << page["text"];
        expect_truth_order(page["lines"], truth);
        expect_lines_whole(page["lines"], truth);
        expect_signs_kept(page["text"], joined(truth));
    }
}

INSTANTIATE_TEST_SUITE_P(CartuloOcr, Paperwork,
                         ::testing::Values("paperwork_invoice.pdf", "paperwork_mono.pdf", "paperwork_letters.pdf",
                                           "photo_invoice.jpg", "photo_invoice_sideways.jpg", "photo_letter_fr.jpg"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// A till receipt in monospace type photographed with the light falling from the left, with
// what a person reads on it: each item beside its amount, the total whole.
TEST(CartuloOcr, AReceiptLitFromTheLeftReadsAsAPersonReadsIt) {
    const fs::path photo = fs::path(CARTULO_SHARED_OCR_FIXTURES) / "receipt_lit_from_left.jpg";
    if (!fs::exists(photo)) GTEST_SKIP() << photo << " is not there";
    const json results = expect_results(run_ocr({photo}));
    ASSERT_EQ(results.size(), 1u);
    json truth = json::array();
    std::istringstream lines(slurp(fs::path(CARTULO_SHARED_OCR_FIXTURES) / "receipt_lit_from_left.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (!squeeze(line).empty()) truth.push_back(line);
    }
    EXPECT_LE(character_error_rate(results[0]["text"], joined(truth)), 0.01) << results[0]["text"];
    expect_truth_order(results[0]["lines"], truth);
    expect_lines_whole(results[0]["lines"], truth);
}

TEST(CartuloOcr, APageTurnedByRotateIsReadUprightWithItsSidesSwapped) {
    const json results = expect_results(run_ocr({"rotated.pdf"}));
    ASSERT_EQ(results.size(), 1u);
    // Media box 400 x 600 points, /Rotate 90: drawn upright as 1200 x 800 pixels.
    EXPECT_EQ(results[0]["imageWidth"], 1200);
    EXPECT_EQ(results[0]["imageHeight"], 800);
    EXPECT_LE(character_error_rate(results[0]["text"], joined(expected()["rotated.pdf"])), kMaxCharacterErrorRate);
}

// Pages fed the wrong way (no /Rotate): read upright, reported as given (size, boxes). The
// letter's date stands at the top right of the upright page, so at the bottom left of page 1,
// which is upside down, and at the bottom right of page 2, turned a quarter clockwise.
TEST(CartuloOcr, TurnedPagesAreReadUprightAndBoxedOnThePageAsGiven) {
    const json letter = expect_results(run_ocr({"turned_letter.pdf"}));
    ASSERT_EQ(letter.size(), 2u);
    struct Case {
        int width, height;
        double date_x, date_y;  // the middle of the date's box, as a fraction of the page as given
    };
    const Case cases[] = {{1190, 1683, 0.20, 0.07}, {1683, 1190, 0.93, 0.20}};
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p + 1);
        const json& page = letter[p];
        EXPECT_EQ(page["pageNumber"], p + 1);
        EXPECT_EQ(page["imageWidth"], cases[p].width);
        EXPECT_EQ(page["imageHeight"], cases[p].height);
        const json& truth = expected()["turned_letter.pdf"][std::to_string(p + 1)];
        EXPECT_LE(character_error_rate(page["text"], joined(truth)), kMaxCharacterErrorRate) << page["text"];
        expect_truth_order(page["lines"], truth);
        const json& date = page["lines"][0];
        EXPECT_NEAR(date["x"].get<double>() + date["width"].get<double>() / 2, cases[p].date_x, 0.02) << date.dump();
        EXPECT_NEAR(date["y"].get<double>() + date["height"].get<double>() / 2, cases[p].date_y, 0.02) << date.dump();
    }
    const json columns = expect_results(run_ocr({"turned_columns.pdf"}));
    ASSERT_EQ(columns.size(), 1u);
    const json& truth = expected()["turned_columns.pdf"];
    EXPECT_LE(character_error_rate(columns[0]["text"], joined(truth)), kMaxCharacterErrorRate) << columns[0]["text"];
    expect_truth_order(columns[0]["lines"], truth);

    // A receipt photographed on its side reads from its top down.
    const json photo = expect_results(run_ocr({"photo_receipt_sideways.jpg"}));
    ASSERT_EQ(photo.size(), 1u);
    const json& receipt = expected()["photo_receipt_sideways.jpg"];
    EXPECT_LE(character_error_rate(photo[0]["text"], joined(receipt["lines"])), kMaxCharacterErrorRate) << photo[0]["text"];
    expect_truth_order(photo[0]["lines"], receipt["lines"]);
}

// Too bare to tell which way up: one word on its side, a blank page, a page of shapes. Each is
// read as it lies: the word as the recogniser finds it on its side, nothing on the others.
TEST(CartuloOcr, PagesTooBareToTellAreReadAsTheyLie) {
    const json results = expect_results(run_ocr({"bare.pdf"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["pageNumber"], 1);
    const json& line = results[0]["lines"][0];
    EXPECT_GT(line["height"].get<double>(), line["width"].get<double>()) << "a box standing on the page as given";
}

TEST(CartuloOcr, APageBeyondThePixelBudgetIsLeftOut) {
    const json results = expect_results(run_ocr({"over_budget.pdf"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["pageNumber"], 2);
    EXPECT_EQ(results[0]["imageWidth"], 1224);
    EXPECT_LE(character_error_rate(results[0]["text"], joined(expected()["over_budget.pdf"])), kMaxCharacterErrorRate);
}

TEST(CartuloOcr, QuotesBackslashesAndLineFeedsAreEscaped) {
    const RunResult run = run_ocr({"escaping.pdf"});
    const json results = expect_results(run);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_LE(character_error_rate(results[0]["text"], joined(expected()["escaping.pdf"])), kMaxCharacterErrorRate)
        << results[0]["text"];
    EXPECT_NE(run.out.find(R"(\")"), std::string::npos);
    EXPECT_NE(run.out.find(R"(\\)"), std::string::npos);
    EXPECT_NE(run.out.find(R"(\n)"), std::string::npos);
}

TEST(CartuloOcr, EveryAcceptedImageTypeIsRead) {
    for (const char* name : {"image.png", "image.jpg", "image.bmp", "image_uncompressed.bmp", "image.tif", "image.gif", "image.heic", "image.heif"}) {
        expect_image_text(name, joined(expected()[name]));
    }
}

TEST(CartuloOcr, ExtensionsAreComparedInLowerCaseAndExtraArgumentsIgnored) {
    const json results = expect_results(run_ocr({"image_upper.JPEG", "image.png", "--more"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_LE(character_error_rate(results[0]["text"], joined(expected()["image_upper.JPEG"])), kMaxCharacterErrorRate);
}

TEST(CartuloOcr, OnlyTheFirstFrameOrPageOfAnImageIsRead) {
    for (const char* name : {"two_pages.tiff", "animated.gif"}) {
        expect_image_text(name, joined(expected()[name]));
    }
}

TEST(CartuloOcr, ATransparentBackgroundIsReadOnWhite) {
    expect_image_text("transparent.png", joined(expected()["transparent.png"]));
}

TEST(CartuloOcr, AnOrientationTagIsNotApplied) {
    // Stored upright with a tag saying "turn 90 degrees": read as stored, 720 x 120.
    expect_image_text("oriented.jpg", joined(expected()["oriented.jpg"]));
}

}  // namespace
