// A stand-in for the platform's HTTP client, for code that takes its sender as a
// parameter: it records every request and answers each by a script, at once or when the
// test lets it. No socket, no thread: it runs wherever the tests run, the web included.
//
//   FakeHttp http({503, 0});          // busy, then no answer at all, then 200 for good
//   options.post = http.Sender();
//   ... http.Sent()[0].body
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Http.h"

namespace tints::testing {

class FakeHttp {
public:
    struct Request {
        std::string url, body, contentType;
    };

    // The answers to the first requests, in order: an HTTP status, or 0 for no answer (a
    // network error). Every later request is answered 200.
    explicit FakeHttp(std::vector<long> script = {}) : script_(std::move(script)) {}

    // While held, requests wait unanswered until Release().
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void Release() {
        std::vector<std::pair<std::shared_ptr<Reply>, long>> answers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
            answers.swap(waiting_);
        }
        for (auto& [reply, status] : answers) reply->Answer(status);
    }

    std::vector<Request> Sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    // For an options struct's sender field; the FakeHttp must outlive what it is given to.
    auto Sender() {
        return [this](std::string url, std::string body, std::string contentType, HttpOptions) {
            return Send(std::move(url), std::move(body), std::move(contentType));
        };
    }

private:
    class Reply final : public HttpRequest {
    public:
        explicit Reply(std::string url) { url_ = std::move(url); }
        void Answer(long status) {
            if (status == 0) {
                Fail("no answer (the test's network is down)");
                return;
            }
            responseCode_ = status;
            if (status >= 400) error_ = "HTTP status " + std::to_string(status);
            done_.store(true, std::memory_order_release);
        }
    };

    std::shared_ptr<HttpRequest> Send(std::string url, std::string body, std::string contentType) {
        auto reply = std::make_shared<Reply>(url);
        long status = 200;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sent_.size() < script_.size()) status = script_[sent_.size()];
            sent_.push_back({std::move(url), std::move(body), std::move(contentType)});
            if (held_) {
                waiting_.emplace_back(reply, status);
                return reply;
            }
        }
        reply->Answer(status);
        return reply;
    }

    const std::vector<long> script_;
    mutable std::mutex mutex_;
    std::vector<Request> sent_;
    bool held_ = false;
    std::vector<std::pair<std::shared_ptr<Reply>, long>> waiting_;
};

}  // namespace tints::testing
