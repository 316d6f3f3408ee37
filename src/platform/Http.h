#pragma once
// Web requests that never block the game: start one, poll IsDone() once per frame.
//
//   auto request = HttpRequest::Get("https://example.org/ads.txt");
//   ... each frame: if (request->IsDone()) { if (!request->IsNetworkError() && ...) ... }
//
// http, https and file URLs. All transfers run on one background thread that is started by
// the first request and stopped, cancelling what is still running, when the process exits
// normally. A request stays valid however early the caller lets go of it; a dropped one
// simply finishes unseen. Bodies larger than kMaxBodyBytes are refused (a network error).
// A GET follows up to 5 redirects. A POST follows only 307 and 308, which keep the method
// and the body; any other redirect is its answer (ResponseCode() 301, 302, ...), so a
// sender never takes a redirected GET's 200 for a delivery.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace tints {

struct HttpOptions {
    long connectTimeoutMs = 5000;  // resolving + connecting
    long totalTimeoutMs = 15000;   // the whole transfer
};

class HttpRequest {
public:
    static constexpr size_t kMaxBodyBytes = 4u << 20;

    [[nodiscard]] static std::shared_ptr<HttpRequest> Get(std::string url, HttpOptions options = {});
    [[nodiscard]] static std::shared_ptr<HttpRequest> Post(std::string url, std::string body,
                                                           std::string contentType, HttpOptions options = {});

    // True once the request has finished, failed or been cancelled. Safe from any thread.
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Done, and no answer came: bad URL, cannot resolve or connect, time-out, missing file,
    // body too large, cancelled at exit. False while not done.
    bool IsNetworkError() const { return IsDone() && networkError_; }
    // Done with an HTTP status of 400 or more (the body is still kept). False while not done.
    bool IsHttpError() const { return IsDone() && !networkError_ && responseCode_ >= 400; }
    // Done, and refused for a body larger than kMaxBodyBytes (a network error too).
    bool IsTooLarge() const { return IsDone() && tooLarge_; }
    // The HTTP status (0 for file URLs, network errors and while not done).
    long ResponseCode() const { return IsDone() ? responseCode_ : 0; }
    // The body; empty while not done.
    std::string Text() const { return IsDone() ? body_ : std::string(); }
    // What went wrong, for logs: empty on success and while not done.
    std::string Error() const { return IsDone() ? error_ : std::string(); }
    const std::string& Url() const { return url_; }

    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

protected:
    // For a stand-in client (a test's), which fills the fields below as the worker does.
    HttpRequest() = default;
    // Ends the request with a network error.
    void Fail(std::string error);
    static std::string TooLargeError();

private:
    // The part both clients share (Http.cpp): the request as the caller asked for it, its
    // time-outs filled in, handed to the target's client to send (native/Http.cpp with
    // curl, web/Http.cpp with the browser's fetch), which calls back through HttpWorker.
    friend class HttpWorker;
    static std::shared_ptr<HttpRequest> Start(std::string url, bool post, std::string body,
                                              std::string contentType, HttpOptions options);
    static void Send(std::shared_ptr<HttpRequest> request);

protected:
    // Written by the worker before done_ is set, read by anyone after.
    std::string url_;
    bool post_ = false;
    std::string requestBody_;
    std::string contentType_;
    HttpOptions options_;
    std::string body_;
    std::string error_;
    long responseCode_ = 0;
    bool networkError_ = false;
    bool tooLarge_ = false;
    std::atomic<bool> done_{false};
};

}  // namespace tints
