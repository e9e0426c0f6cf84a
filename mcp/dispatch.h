// The answer to one request, for both protocol eras. Every method an era knows stands in one
// table per era (dispatch.cpp), with how it is served; what else differs between the eras is
// data too (EraRules): the request's own checks, how a result is finished, and whether
// arguments that do not decode are a protocol error or the tool's own error. A tool call goes
// one way: find the tool, decode its arguments, run it under the connection lock, finish.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server.h"

namespace cartulo::mcp {

enum class Era { handshake, stateless };

// Whether a request belongs to the stateless revision: its "_meta" holds one of that
// revision's per-request protocol fields. Clients of the handshake era never send them.
bool is_stateless_request(const nlohmann::json& params);

// The era a request is served in, by both transports. An "initialize" belongs to the
// handshake unless its "_meta" names the stateless revision, which has no "initialize" and
// refuses it as an unknown method; any other request belongs to the stateless revision when
// is_stateless_request says so.
Era era_of(std::string_view method, const nlohmann::json& params);

// An answer line, and the HTTP status it goes out with: 200, or the client error the era makes
// of the request's fault (the stateless revision's: 400 for a request its checks of "_meta"
// refuse, 404 for a method it does not have). Standard input and output send the line alone.
struct Answer {
    std::string line;
    int http_status = 200;
};

// Why a "tools/call" request did not run its tool.
struct CallFailure {
    // The request itself is at fault (no name, no such tool, arguments that are not an
    // object), rather than the arguments' contents.
    bool malformed_request;
    std::string message;
};

// Decodes the arguments and runs the tool under the connection lock: its answer, or the
// decoder's description of the first problem with the arguments.
std::expected<ToolAnswer, std::string> run_tool(CartuloServer& server, const Tool& tool,
                                                const nlohmann::json& arguments);

// Runs the tool that "tools/call" params name: its answer, or why it did not run. Absent or
// null arguments stand for an empty object.
std::expected<ToolAnswer, CallFailure> call_tool(CartuloServer& server, const nlohmann::json& params);

class Dispatcher {
public:
    explicit Dispatcher(CartuloServer& server);

    // The answer to one request. An "initialize" once the handshake is over changes nothing
    // and gets our own version.
    Answer answer(const nlohmann::json& id, const std::string& method, const nlohmann::json& params, Era era) const;

    // The answer line to the "initialize" that opens a session of the handshake era, which
    // settles on the client's version when it sorts below ours byte by byte; or the decoder's
    // words for what its params lack, which ends the session unopened.
    std::expected<std::string, std::string> open(const nlohmann::json& id, const nlohmann::json& params) const;

    // Whether `answer` serves a request of the handshake era while the handshake still waits
    // for "initialize": "ping", and a method outside the protocol, refused so that dual-era
    // clients can probe with one of a later protocol. Any other request breaks the handshake.
    bool answers_before_handshake(std::string_view method) const;

private:
    enum class Serve { fixed, initialize, tool_call, resources_list, resources_read, unserved };
    struct Method {
        std::string_view name;
        Serve serve;
        std::string result = {};  // serialised once, for Serve::fixed
        bool before_handshake = false;
    };
    const Method* find(Era era, std::string_view method) const;

    CartuloServer& server_;
    const std::vector<Method> methods_[2];  // by Era
};

}  // namespace cartulo::mcp
