// The life of one accepted HTTP connection: requests read one after another (keep-alive)
// through a stream that bounds what a single request may take, in bytes and in time, before
// the HTTP library parses it. The library bounds each header line but neither their number
// nor the time a client may take to trickle them in.
#pragma once

#include <chrono>
#include <cstddef>

#include <httplib.h>

namespace cartulo::mcp {

struct RequestBounds {
    size_t head_bytes;   // the request line and every header together
    size_t total_bytes;  // head and body
    std::chrono::seconds deadline;  // from the first byte of a request until its last is read
};

// httplib's server, with its connections served as above. Timeouts and the number of
// requests per connection are the library's own settings. A request the library cannot read
// whole (413 for a body too long, however it is framed; 400 for any other) is the last on its
// connection, and every answer after which the connection closes says "Connection: close".
// The error and post-routing handlers are this class's own; every answer of 400 or more that
// a route makes must have a body.
class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(RequestBounds bounds);
    // The library listens with a queue of 5 connections, fixed when it was built; a burst of
    // clients beyond the connections being served would have their handshakes dropped and
    // retried with growing back-off. A deeper queue lets them wait in the kernel until served.
    bool deepen_queue(int depth);

private:
    bool process_and_close_socket(socket_t sock) override;

    const RequestBounds bounds_;
};

}  // namespace cartulo::mcp
