#include "http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace cartulo::mcp {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `sock` is ready for `events` or `until` passes; `stop` is asked every tenth of a
// second, so that a server shutting down need not wait out a whole timeout.
bool wait_for(int sock, short events, Clock::time_point until, const std::function<bool()>& stop = {}) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || (stop && stop())) return false;
        pollfd p{sock, events, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, stop ? 100 : left)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                   : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A socket as the library reads and writes it. Reading fails once the request under way has
// passed its bounds, which the library then answers as a request it could not read.
class BoundedStream final : public httplib::Stream {
public:
    BoundedStream(int sock, RequestBounds bounds, std::chrono::seconds read_timeout, std::chrono::seconds write_timeout)
        : sock_(sock), bounds_(bounds), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

    // Waits, at most `idle`, for the next request to begin.
    bool await_request(std::chrono::seconds idle, const std::function<bool()>& stop) {
        return begin_ < end_ || wait_for(sock_, POLLIN, Clock::now() + idle, stop);
    }
    void start_request() {
        deadline_ = Clock::now() + bounds_.deadline;
        read_ = 0;
        head_done_ = false;
        line_length_ = 0;
    }

    // Whether the request under way ran past the bound of head and body together once its head
    // was read: a body too long, however it was framed.
    bool body_too_long() const { return head_done_ && read_ > bounds_.total_bytes; }

    bool is_readable() const override {
        return begin_ < end_ || wait_for(sock_, POLLIN, std::min(Clock::now() + read_timeout_, deadline_));
    }
    bool is_writable() const override { return wait_for(sock_, POLLOUT, Clock::now() + write_timeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            if (!is_readable()) return -1;
            ssize_t n;
            do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n == 0 ? 0 : -1;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        size_t n = std::min(size, end_ - begin_);
        if (!within_bounds(buffer_ + begin_, n)) return -1;
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    // The head ends at its first empty line; the library asks for it a byte at a time.
    bool within_bounds(const char* bytes, size_t n) {
        for (size_t i = 0; i < n && !head_done_; ++i) {
            if (read_ + i >= bounds_.head_bytes) return false;
            if (bytes[i] == '\n') {
                head_done_ = line_length_ == 0;
                line_length_ = 0;
            } else if (bytes[i] != '\r') {
                ++line_length_;
            }
        }
        read_ += n;
        return read_ <= bounds_.total_bytes;
    }

    const int sock_;
    const RequestBounds bounds_;
    const std::chrono::seconds read_timeout_, write_timeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    size_t read_ = 0;  // of the request under way
    bool head_done_ = false;
    size_t line_length_ = 0;
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0;  // what is buffered and not yet read
};

// What the handlers of one answer learn of the connection it goes out on. The library hands
// them the request and the answer but not the connection; a connection is served on one thread
// from its first request to its last.
struct Exchange {
    const BoundedStream& stream;
    bool last = false;       // the connection closes once this answer is written
    bool read_whole = true;  // false: the library refused a request it could not read to its end
};
thread_local Exchange* under_way = nullptr;

// After the answer to a request that was not read to its end, writing ends and what the client
// still sends (the rest of a refused body, a next request sent at once) is read and dropped for
// a while before the socket closes: closed with input unread, it would be reset, and the reset
// can reach the client before the answer it has yet to read.
void close_after_refusal(int sock, size_t at_most, const std::function<bool()>& stop) {
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::seconds(2);
    char dropped[4096];
    for (size_t read = 0; read < at_most && wait_for(sock, POLLIN, until, stop);) {
        ssize_t n = ::recv(sock, dropped, sizeof dropped, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read += static_cast<size_t>(n);
    }
    ::close(sock);
}

}  // namespace

BoundedServer::BoundedServer(RequestBounds bounds) : bounds_(bounds) {
    // Every answer of 400 or more that a handler makes has a body; one without is the library's
    // own, for a request it could not read whole (a head or body malformed, cut short or past
    // its bounds). Nothing after such a request on the connection can be told to begin one.
    set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (under_way && response.body.empty()) {
            under_way->last = true;
            under_way->read_whole = false;
            // The library knows a body too long only by its Content-Length; a chunked one is
            // stopped by the stream's bound.
            if (under_way->stream.body_too_long()) response.status = 413;
        }
        return HandlerResponse::Unhandled;
    }));
    // Each answer says whether the connection stays open after it, so that a client that keeps
    // connections alive never sends its next request into one that closes.
    set_post_routing_handler([this](const httplib::Request&, httplib::Response& response) {
        if (!under_way) return;
        if (svr_sock_ == INVALID_SOCKET) under_way->last = true;  // the server is stopping
        if (!under_way->last) return;
        response.headers.erase("Keep-Alive");
        response.headers.erase("Connection");
        response.set_header("Connection", "close");
    });
}

bool BoundedServer::deepen_queue(int depth) { return ::listen(svr_sock_, depth) == 0; }

// Requests one after another until the client closes, goes quiet, reaches the library's count
// per connection, or sends what cannot be read whole; or the server stops.
bool BoundedServer::process_and_close_socket(socket_t sock) {
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    BoundedStream stream(sock, bounds_, std::chrono::seconds(read_timeout_sec_),
                         std::chrono::seconds(write_timeout_sec_));
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    Exchange exchange{stream};
    under_way = &exchange;
    bool ok = true;
    for (size_t left = keep_alive_max_count_; left > 0 && !stopping(); --left) {
        if (!stream.await_request(std::chrono::seconds(keep_alive_timeout_sec_), stopping)) break;
        stream.start_request();
        exchange.last = left == 1;
        bool closed = false;
        ok = process_request(stream, exchange.last, closed, nullptr);
        if (!ok || closed || exchange.last) break;
    }
    under_way = nullptr;
    if (!exchange.read_whole) {
        close_after_refusal(sock, bounds_.total_bytes, stopping);
    } else {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
    return ok;
}

}  // namespace cartulo::mcp
