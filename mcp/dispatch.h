// The answer to one request while serving, for both protocol eras. What differs between the
// eras is data (EraRules in dispatch.cpp): which methods exist, their fixed results, how a
// result is finished, and whether arguments that do not decode are a protocol error or the
// tool's own error.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server.h"

namespace cartulo::mcp {

enum class Era { handshake, stateless };

// Whether a request belongs to the stateless revision: its "_meta" holds one of that
// revision's per-request protocol fields. Clients of the handshake era never send them.
bool is_stateless_request(const nlohmann::json& params);

// The "initialize" result for a protocol version.
std::string initialize_result(std::string_view protocol_version);

// Checks the members an "initialize" request must carry; the decoder's words for the first problem.
std::optional<std::string> check_initialize_params(const nlohmann::json& params);

class Dispatcher {
public:
    explicit Dispatcher(CartuloServer& server);

    // The answer line to one request.
    std::string answer(const nlohmann::json& id, const std::string& method, const nlohmann::json& params,
                       Era era) const;

private:
    struct FixedResult {
        std::string_view method;
        std::string result;  // serialised once
    };
    CartuloServer& server_;
    const std::vector<FixedResult> fixed_[2];  // by Era
};

}  // namespace cartulo::mcp
