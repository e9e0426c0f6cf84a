// Start-up cost of cartulo-mcp: time from exec to its "Default vault:" line on an already
// migrated database, beside the floor of `sqlite3 <db> 'SELECT 1'`; and the time to migrate
// a new database.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cartulo/vault.h"


namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Runs argv; returns once `marker` appears on the child's standard error (or, with an empty
// marker, once the child exits). The child's standard output goes to /dev/null.
double time_until(const std::vector<std::string>& argv, const std::string& marker) {
    int err[2];
    if (pipe(err)) std::abort();
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(err[1], 2);
        close(err[0]), close(err[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(err[1]);
    std::string seen;
    char buf[4096];
    double elapsed = -1;
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) {
        seen.append(buf, static_cast<size_t>(n));
        if (!marker.empty() && seen.find(marker) != std::string::npos) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
    }
    close(err[0]);
    int status;
    waitpid(pid, &status, 0);
    if (marker.empty()) elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (elapsed < 0) {
        std::fprintf(stderr, "%s did not print %s:\n%s\n", argv[0].c_str(), marker.c_str(), seen.c_str());
        std::exit(1);
    }
    return elapsed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string server = argc > 1 ? argv[1] : "build/cartulo-mcp";
    int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    fs::path dir = fs::temp_directory_path() / ("cartulo-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string db_path = (dir / "cartulo.db").string();

    // Migration progress lines are not part of the figures.
    int saved_stderr = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<double> migrate;
    for (int i = 0; i < runs; ++i) {
        fs::remove(db_path), fs::remove(db_path + "-wal"), fs::remove(db_path + "-shm");
        auto t0 = Clock::now();
        if (!cartulo::open_vault(db_path)) std::abort();
        migrate.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    dup2(saved_stderr, 2);

    std::vector<double> ours, floor;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(time_until({server, "--db", db_path}, "Default vault: "));
        floor.push_back(time_until({"sqlite3", db_path, "SELECT 1"}, ""));
    }
    double m_ours = median(ours), m_floor = median(floor);
    std::printf("runs: %d\n", runs);
    std::printf("%-46s %9s\n", "", "median ms");
    std::printf("%-46s %9.2f\n", "cartulo-mcp start to \"Default vault:\"", m_ours);
    std::printf("%-46s %9.2f\n", "floor: sqlite3 <db> 'SELECT 1'", m_floor);
    std::printf("%-46s %9.2f\n", "ratio", m_ours / m_floor);
    std::printf("%-46s %9.2f\n", "migrate a new database (22 + vector table)", median(migrate));
    fs::remove_all(dir);
}
