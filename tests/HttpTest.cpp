#include "platform/Http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tints {
namespace {

using namespace std::chrono_literals;

// Every socket here is bound to 127.0.0.1: these tests never leave the machine.
int LoopbackSocket(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ADD_FAILURE() << "cannot bind a loopback socket";
    }
    return fd;
}

int PortOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

struct ServerRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
};

// A tiny HTTP/1.1 server on its own thread (plus one per connection), answering by path.
// Every wait is bounded, and the destructor stops everything.
class TestServer {
public:
    TestServer() {
        listenFd_ = LoopbackSocket(0);
        ::listen(listenFd_, 16);
        port_ = PortOf(listenFd_);
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }
    ~TestServer() {
        stop_ = true;
        acceptThread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& t : connections_) t.join();
        ::close(listenFd_);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void AcceptLoop() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    // Reads with a bound; false when the peer went away or time ran out.
    bool ReadMore(int fd, std::string& data) {
        for (int i = 0; i < 250 && !stop_; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    static std::string Header(const std::string& head, const std::string& name) {
        const size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return {};
        const size_t start = at + name.size() + 4;
        return head.substr(start, head.find("\r\n", start) - start);
    }

    static void Send(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client hung up, as it should for oversized bodies
            done += static_cast<size_t>(n);
        }
    }

    static void Respond(int fd, const std::string& status, const std::string& body, bool withLength = true,
                        const std::string& extra = "") {
        std::string head = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + extra;
        if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        Send(fd, head + "\r\n" + body);
    }

    void Serve(int fd) {
        std::string data;
        while (data.find("\r\n\r\n") == std::string::npos) {
            if (!ReadMore(fd, data)) return;
        }
        const size_t headEnd = data.find("\r\n\r\n");
        const std::string head = data.substr(0, headEnd);
        ServerRequest request;
        request.method = head.substr(0, head.find(' '));
        request.path = head.substr(request.method.size() + 1,
                                   head.find(' ', request.method.size() + 1) - request.method.size() - 1);
        request.contentType = Header(head, "Content-Type");
        const std::string length = Header(head, "Content-Length");
        const size_t bodyBytes = length.empty() ? 0 : std::stoul(length);
        while (data.size() - headEnd - 4 < bodyBytes) {
            if (!ReadMore(fd, data)) return;
        }
        request.body = data.substr(headEnd + 4, bodyBytes);

        const std::string big(5u << 20, 'x');
        if (request.path == "/hello") {
            Respond(fd, "200 OK", "hello tints");
        } else if (request.path == "/missing") {
            Respond(fd, "404 Not Found", "no such page");
        } else if (request.path == "/redirect") {
            Respond(fd, "302 Found", "", true, "Location: /hello\r\n");
        } else if (request.path == "/echo") {
            Respond(fd, "200 OK", request.method + "|" + request.contentType + "|" + request.body);
        } else if (request.path == "/big-declared") {
            Respond(fd, "200 OK", big);
        } else if (request.path == "/big-streamed") {
            Respond(fd, "200 OK", big, false);
        } else if (request.path == "/hang") {
            for (int i = 0; i < 1000 && !stop_; ++i) std::this_thread::sleep_for(10ms);
        } else {
            Respond(fd, "500 Internal Server Error", "unknown path");
        }
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

// Polls like a frame loop would; bounded so a broken build fails instead of hanging.
bool WaitDone(const HttpRequest& request) {
    for (int i = 0; i < 2000 && !request.IsDone(); ++i) std::this_thread::sleep_for(5ms);
    return request.IsDone();
}

// An unused loopback port: bound, then closed, so connecting is refused.
int RefusingPort() {
    const int fd = LoopbackSocket(0);
    const int port = PortOf(fd);
    ::close(fd);
    return port;
}

TEST(Http, GetReportsStatusBodyAndErrorFlags) {
    TestServer server;
    const HttpOptions quick{1000, 300};
    struct Case {
        std::string name;
        std::string url;
        bool networkError;
        bool httpError;
        long code;
        std::string body;
    };
    const Case cases[] = {
        {"ok", server.Url("/hello"), false, false, 200, "hello tints"},
        {"not found keeps the body", server.Url("/missing"), false, true, 404, "no such page"},
        {"redirect is followed", server.Url("/redirect"), false, false, 200, "hello tints"},
        {"refused", "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/", true, false, 0, ""},
        {"no answer times out", server.Url("/hang"), true, false, 0, ""},
        {"declared body too large", server.Url("/big-declared"), true, false, 0, ""},
        {"streamed body too large", server.Url("/big-streamed"), true, false, 0, ""},
        {"malformed url", "http://[not-a-url", true, false, 0, ""},
        {"protocol not allowed", "ftp://127.0.0.1/file", true, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = HttpRequest::Get(c.url, quick);
        ASSERT_TRUE(WaitDone(*request));
        EXPECT_EQ(request->IsNetworkError(), c.networkError) << request->Error();
        EXPECT_EQ(request->IsHttpError(), c.httpError);
        EXPECT_EQ(request->ResponseCode(), c.code);
        EXPECT_EQ(request->Text(), c.body);
        EXPECT_EQ(request->Error().empty(), !c.networkError && !c.httpError) << request->Error();
        EXPECT_EQ(request->Url(), c.url);
    }
}

TEST(Http, NothingIsReportedBeforeTheRequestIsDone) {
    TestServer server;
    const auto request = HttpRequest::Get(server.Url("/hang"), HttpOptions{1000, 300});
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(request->IsNetworkError());
    EXPECT_FALSE(request->IsHttpError());
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_EQ(request->Text(), "");
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_TRUE(request->IsNetworkError());
    EXPECT_NE(request->Error().find("timed out"), std::string::npos) << request->Error();
}

TEST(Http, PostDeliversBodyAndContentType) {
    TestServer server;
    const std::string body = "{\"event\":\"level_start\",\"level\":3}" + std::string(3000, ' ');
    const auto request = HttpRequest::Post(server.Url("/echo"), body, "application/json");
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_FALSE(request->IsNetworkError()) << request->Error();
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Text(), "POST|application/json|" + body);
}

TEST(Http, FileUrls) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tints-http-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "ads.txt";
    std::ofstream(file) << "Ads enabled\n1\n";

    const auto found = HttpRequest::Get("file://" + file.string());
    const auto missing = HttpRequest::Get("file://" + (dir / "nothing.txt").string());
    ASSERT_TRUE(WaitDone(*found));
    ASSERT_TRUE(WaitDone(*missing));
    fs::remove_all(dir);

    EXPECT_FALSE(found->IsNetworkError()) << found->Error();
    EXPECT_FALSE(found->IsHttpError());
    EXPECT_EQ(found->Text(), "Ads enabled\n1\n");
    EXPECT_TRUE(missing->IsNetworkError());
    EXPECT_FALSE(missing->IsHttpError());
    EXPECT_FALSE(missing->Error().empty());
}

TEST(Http, DroppedRequestFinishesUnseenAndOthersGoOn) {
    TestServer server;
    std::weak_ptr<HttpRequest> watch;
    {
        auto dropped = HttpRequest::Get(server.Url("/hang"), HttpOptions{1000, 200});
        watch = dropped;
    }
    const auto next = HttpRequest::Get(server.Url("/hello"));
    ASSERT_TRUE(WaitDone(*next));
    EXPECT_EQ(next->Text(), "hello tints");
    for (int i = 0; i < 2000 && !watch.expired(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(watch.expired()) << "the worker kept a finished request alive";
}

// The process must end normally while a transfer is still in flight: no std::terminate
// from a joinable worker thread, no wait for the transfer's time-out.
TEST(HttpDeathTest, ExitWithARequestInFlightIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Listens but never accepts: the connection opens and no answer ever comes.
            const int fd = LoopbackSocket(0);
            ::listen(fd, 4);
            auto request = HttpRequest::Get("http://127.0.0.1:" + std::to_string(PortOf(fd)) + "/",
                                            HttpOptions{5000, 60000});
            std::this_thread::sleep_for(50ms);
            request.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tints
