// A small HTTP/1.1 server for tests, bound to 127.0.0.1 only: no test ever leaves the machine.
//
//   LoopbackServer server([](const LoopbackRequest& r) {
//       if (r.path == "/hello") return LoopbackReply{200, "hello tints"};
//       return LoopbackReply{.hang = true};
//   });
//   auto request = HttpRequest::Get(server.Url("/hello"));
//   ...once it is done: server.Paths() == {"/hello"}, server.Requests() == 1
//
// Each connection is served on its own thread and closed after one answer. The handler is
// called one request at a time, in the order the requests are recorded, so it may keep
// plain state of its own. Every wait is bounded, and the destructor stops everything.
//
// Requests() agrees with what the client has seen: an answer counts only once the client
// is through with it, and a count taken while one is being read waits for it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tints {

struct LoopbackRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
};

struct LoopbackReply {
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};  // extra header lines, name and value
    bool withLength = true;  // false: no Content-Length, the body ends where the connection does
    bool hangUp = false;     // close without answering: the client sees a network error
    bool hang = false;       // answer nothing, hold the connection until the client gives up
                             // or the server stops
    std::string raw{};       // sent as it is instead of an HTTP answer (garbage, broken headers)
    int trickleMs = 0;       // > 0: the answer goes out one byte every trickleMs milliseconds
};

using LoopbackHandler = std::function<LoopbackReply(const LoopbackRequest&)>;

namespace loopback_detail {

constexpr int kPollMs = 20;
// No single read, write or hang lasts longer, so a broken client fails a test instead of hanging it.
constexpr std::chrono::seconds kLongestWait{10};
constexpr size_t kLargestRequest = 16u << 20;
constexpr int kAfterHangUpMs = 20;

// A TCP socket bound to 127.0.0.1 on a port the system picks; -1 (and a test failure) if none.
inline int BoundSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ADD_FAILURE() << "cannot bind a socket on 127.0.0.1";
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

inline int PortOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

// The value of header `name` (any letter case) in a request head, empty if absent.
inline std::string HeaderValue(const std::string& head, const std::string& name) {
    size_t line = head.find("\r\n");
    while (line != std::string::npos) {
        const size_t start = line + 2;
        const size_t end = head.find("\r\n", start);
        const std::string text = head.substr(start, end == std::string::npos ? end : end - start);
        const size_t colon = text.find(':');
        if (colon == name.size()) {
            bool same = true;
            for (size_t i = 0; i < colon && same; ++i)
                same = std::tolower(static_cast<unsigned char>(text[i])) ==
                       std::tolower(static_cast<unsigned char>(name[i]));
            if (same) {
                size_t from = colon + 1;
                while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
                size_t to = text.size();
                while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
                return text.substr(from, to - from);
            }
        }
        line = end;
    }
    return {};
}

inline const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace loopback_detail

class LoopbackServer {
public:
    explicit LoopbackServer(LoopbackHandler handler) : handler_(std::move(handler)) {
        listenFd_ = loopback_detail::BoundSocket();
        if (listenFd_ >= 0 && ::listen(listenFd_, 16) != 0) ADD_FAILURE() << "cannot listen on 127.0.0.1";
        port_ = loopback_detail::PortOf(listenFd_);
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        acceptThread_.join();
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            for (Connection& c : connections_) c.thread.join();
        }
        if (listenFd_ >= 0) ::close(listenFd_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Requests answered so far: an answer once the client has read it and closed the
    // connection, a hang-up at once, a hang once it is over. Answers still being read are
    // waited for, up to a second.
    int Requests() const {
        std::unique_lock<std::mutex> lock(answerMutex_);
        answerRead_.wait_for(lock, std::chrono::seconds(1), [this] { return reading_ == 0; });
        return answered_;
    }
    // Every request read in full so far, in the order the handler got them.
    std::vector<LoopbackRequest> Received() const {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        return received_;
    }
    std::vector<std::string> Paths() const {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        std::vector<std::string> paths;
        for (const LoopbackRequest& r : received_) paths.push_back(r.path);
        return paths;
    }

private:
    using Clock = std::chrono::steady_clock;

    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, loopback_detail::kPollMs) <= 0) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // Finished connections are joined as new ones come, so a long test holds no
            // pile of ended threads.
            std::erase_if(connections_, [](Connection& c) {
                if (!c.done->load()) return false;
                c.thread.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            connections_.push_back({std::thread([this, fd, done] {
                                        Serve(fd);
                                        ::close(fd);
                                        done->store(true);
                                    }),
                                    done});
        }
    }

    // Waits until `fd` is ready for `events`; false once the server stops or time runs out.
    bool WaitFor(int fd, short events, Clock::time_point deadline) const {
        while (!stop_ && Clock::now() < deadline) {
            pollfd p{fd, events, 0};
            if (::poll(&p, 1, loopback_detail::kPollMs) > 0) return true;
        }
        return false;
    }

    // Appends what the peer sent next; false when it went away, the server stops or time runs out.
    bool ReadMore(int fd, std::string& data, Clock::time_point deadline) const {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<size_t>(n));
        return data.size() <= loopback_detail::kLargestRequest;
    }

    // False for anything that is not a whole, well-formed request.
    bool ReadRequest(int fd, LoopbackRequest& request) const {
        const auto deadline = Clock::now() + loopback_detail::kLongestWait;
        std::string data;
        while (data.find("\r\n\r\n") == std::string::npos)
            if (!ReadMore(fd, data, deadline)) return false;
        const size_t headEnd = data.find("\r\n\r\n");
        const std::string head = data.substr(0, headEnd);
        const size_t methodEnd = head.find(' ');
        const size_t pathEnd = methodEnd == std::string::npos ? methodEnd : head.find(' ', methodEnd + 1);
        if (pathEnd == std::string::npos || pathEnd > head.find("\r\n")) return false;
        request.method = head.substr(0, methodEnd);
        request.path = head.substr(methodEnd + 1, pathEnd - methodEnd - 1);
        request.contentType = loopback_detail::HeaderValue(head, "Content-Type");

        const std::string length = loopback_detail::HeaderValue(head, "Content-Length");
        size_t bodyBytes = 0;
        if (!length.empty()) {
            const auto [end, error] =
                std::from_chars(length.data(), length.data() + length.size(), bodyBytes);
            if (error != std::errc() || end != length.data() + length.size() ||
                bodyBytes > loopback_detail::kLargestRequest)
                return false;
        }
        while (data.size() - headEnd - 4 < bodyBytes)
            if (!ReadMore(fd, data, deadline)) return false;
        request.body = data.substr(headEnd + 4, bodyBytes);
        return true;
    }

    void Send(int fd, const std::string& data, int trickleMs = 0) const {
        const auto deadline = Clock::now() + loopback_detail::kLongestWait;
        size_t done = 0;
        while (done < data.size() && WaitFor(fd, POLLOUT, deadline)) {
            if (trickleMs > 0) {
                for (int i = 0; i < trickleMs && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (stop_) return;
            }
            const size_t chunk = trickleMs > 0 ? 1 : data.size() - done;
            const ssize_t n = ::send(fd, data.data() + done, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) return;  // the client hung up, as it should on an oversized body
            done += static_cast<size_t>(n);
        }
    }

    // Holds the connection until the client closes its end or the server stops.
    void AwaitHangUp(int fd) const {
        const auto deadline = Clock::now() + loopback_detail::kLongestWait;
        while (WaitFor(fd, POLLIN, deadline)) {
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
        }
    }

    static std::string Response(const LoopbackReply& reply) {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                          loopback_detail::ReasonPhrase(reply.status) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        if (reply.withLength) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        return out + "\r\n" + reply.body;
    }

    void Serve(int fd) {
        LoopbackRequest request;
        if (!ReadRequest(fd, request)) return;
        LoopbackReply reply;
        {
            std::lock_guard<std::mutex> order(handlerMutex_);
            {
                std::lock_guard<std::mutex> lock(receivedMutex_);
                received_.push_back(request);
            }
            reply = handler_(request);
        }
        if (reply.hang) AwaitHangUp(fd);
        if (reply.hang || reply.hangUp) {
            std::lock_guard<std::mutex> lock(answerMutex_);
            ++answered_;  // before the close, which is all the client gets to see
            return;
        }
        {
            std::lock_guard<std::mutex> lock(answerMutex_);
            ++reading_;
        }
        Send(fd, reply.raw.empty() ? Response(reply) : reply.raw, reply.trickleMs);
        ::shutdown(fd, SHUT_WR);  // the end of a body without a length
        // The client closes once it has read the answer, just before it marks the request
        // done: give it that moment too.
        AwaitHangUp(fd);
        for (int i = 0; i < loopback_detail::kAfterHangUpMs && !stop_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(answerMutex_);
        --reading_;
        ++answered_;
        answerRead_.notify_all();
    }

    LoopbackHandler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex connectionsMutex_;
    std::vector<Connection> connections_;
    std::mutex handlerMutex_;
    mutable std::mutex receivedMutex_;
    std::vector<LoopbackRequest> received_;
    mutable std::mutex answerMutex_;
    mutable std::condition_variable answerRead_;
    int reading_ = 0;  // answers sent that the client has not yet closed on
    int answered_ = 0;
};

// A loopback port nobody listens on: bound, then closed, so connecting is refused.
inline int RefusingLoopbackPort() {
    const int fd = loopback_detail::BoundSocket();
    const int port = loopback_detail::PortOf(fd);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace tints
