// Requests of the stateless protocol revision: each one carries its protocol version and the
// client's capabilities in "params._meta" and is answered from that request alone, whatever
// else the connection has carried (a handshake or not).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "server.h"

namespace cartulo::mcp {

// Whether a request belongs to the stateless revision: its "_meta" holds one of that
// revision's per-request protocol fields. Clients of the handshake era never send them.
bool is_stateless_request(const nlohmann::json& params);

class StatelessAnswers {
public:
    explicit StatelessAnswers(CartuloServer& server);

    // The answer line to one request that is_stateless_request claims.
    std::string answer(const nlohmann::json& id, const std::string& method, const nlohmann::json& params) const;

private:
    CartuloServer& server_;
    // The results that never change, serialised once.
    const std::string discover_;
    const std::string tools_list_;
};

}  // namespace cartulo::mcp
