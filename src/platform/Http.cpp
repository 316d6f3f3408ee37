// What both HTTP clients (platform/Http.h) share: the request as the caller asked for it
// and how one ends in failure. Sending it is the target's: curl on a thread of its own
// on the desktop (native/Http.cpp), the browser's fetch on the web (web/Http.cpp).
#include "platform/Http.h"

#include <utility>

namespace tints {

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url, HttpOptions options) {
    return Start(std::move(url), false, {}, {}, options);
}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body, std::string contentType,
                                               HttpOptions options) {
    return Start(std::move(url), true, std::move(body), std::move(contentType), options);
}

std::shared_ptr<HttpRequest> HttpRequest::Start(std::string url, bool post, std::string body,
                                                std::string contentType, HttpOptions options) {
    std::shared_ptr<HttpRequest> request(new HttpRequest());
    request->url_ = std::move(url);
    request->post_ = post;
    request->requestBody_ = std::move(body);
    // A line break would end the header and start another of the caller's making.
    std::erase_if(contentType, [](char c) { return c == '\r' || c == '\n'; });
    request->contentType_ = std::move(contentType);
    const HttpOptions defaults;
    if (options.connectTimeoutMs <= 0) options.connectTimeoutMs = defaults.connectTimeoutMs;
    if (options.totalTimeoutMs <= 0) options.totalTimeoutMs = defaults.totalTimeoutMs;
    request->options_ = options;
    Send(request);
    return request;
}

void HttpRequest::Fail(std::string error) {
    networkError_ = true;
    error_ = std::move(error);
    done_.store(true, std::memory_order_release);
}

std::string HttpRequest::TooLargeError() {
    return "response larger than " + std::to_string(kMaxBodyBytes) + " bytes";
}

}  // namespace tints
