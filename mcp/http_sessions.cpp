#include "http_sessions.h"

#include <algorithm>

#include "http_access.h"

namespace cartulo::mcp {

std::string HttpSessions::open(Clock::time_point now) {
    std::string id = random_hex(16);
    MutexLock lock(mutex_);
    end_idle(now);
    if (last_used_.size() >= capacity_)
        last_used_.erase(std::ranges::min_element(last_used_, {}, [](const auto& entry) { return entry.second; }));
    last_used_.emplace(id, now);
    return id;
}

bool HttpSessions::use(const std::string& id, Clock::time_point now) {
    MutexLock lock(mutex_);
    auto it = last_used_.find(id);
    if (it == last_used_.end()) return false;
    if (now - it->second > idle_limit_) {
        last_used_.erase(it);
        return false;
    }
    it->second = std::max(it->second, now);
    return true;
}

bool HttpSessions::end(const std::string& id, Clock::time_point now) {
    if (!use(id, now)) return false;
    MutexLock lock(mutex_);
    return last_used_.erase(id) == 1;
}

void HttpSessions::end_idle(Clock::time_point now) {
    std::erase_if(last_used_, [&](const auto& entry) { return now - entry.second > idle_limit_; });
}

}  // namespace cartulo::mcp
