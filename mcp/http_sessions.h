// The sessions of the handshake era over HTTP. "initialize" opens one, named by an id of 128
// random bits; it ends on DELETE, after 30 minutes without a request, or when a session beyond
// the 64th opens, which ends the one idle longest. The sessions hold no state of their own:
// every request runs on the server's shared store, so a session is only a name to check.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cartulo/mutex.h"

namespace cartulo::mcp {

class HttpSessions {
public:
    using Clock = std::chrono::steady_clock;

    explicit HttpSessions(size_t capacity = 64, Clock::duration idle_limit = std::chrono::minutes(30))
        : capacity_(capacity), idle_limit_(idle_limit) {}

    // A new session's id.
    std::string open(Clock::time_point now = Clock::now());
    // Whether `id` names a live session; a live one counts as used now.
    bool use(const std::string& id, Clock::time_point now = Clock::now());
    // Ends the session; false when `id` named none that was live.
    bool end(const std::string& id, Clock::time_point now = Clock::now());

private:
    void end_idle(Clock::time_point now);  // with the lock held

    const size_t capacity_;
    const Clock::duration idle_limit_;
    Mutex mutex_;
    std::unordered_map<std::string, Clock::time_point> last_used_ CARTULO_GUARDED_BY(mutex_);
};

}  // namespace cartulo::mcp
