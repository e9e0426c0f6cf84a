#include "cartulo/clock.h"

#include <cstdio>
#include <ctime>

namespace cartulo {

std::string format_rfc3339(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    auto secs = ns / 1'000'000'000;
    auto frac = ns % 1'000'000'000;
    if (frac < 0) {
        frac += 1'000'000'000;
        --secs;
    }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out(buf, static_cast<size_t>(n));
    if (frac % 1'000'000 == 0) {
        if (frac != 0) std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac / 1'000'000)), out += buf;
    } else if (frac % 1'000 == 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac / 1'000));
        out += buf;
    } else {
        std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
        out += buf;
    }
    return out + "+00:00";
}

std::string now_rfc3339() { return format_rfc3339(std::chrono::system_clock::now()); }

}  // namespace cartulo
