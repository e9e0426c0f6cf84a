// The HTTP transport where the HTTP library cannot be linked (a build against libc++, whose
// standard library Debian's build of the library does not share): --http says so.
#include <cstdio>

#include "http_transport.h"

namespace cartulo::mcp {

int serve_http(CartuloServer&, const ListenAddress&, AccessRules) {
    std::fputs("Error: this build of cartulo-mcp has no HTTP transport\n", stderr);
    return 2;
}

}  // namespace cartulo::mcp
