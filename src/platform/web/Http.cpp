// The browser's HTTP client (platform/Http.h) on emscripten_fetch. The browser runs the
// transfer; its callbacks come on the frame thread between frames and only fill the
// fields IsDone() and the rest read, so the game polls exactly as it does with curl.
//
// Differences the browser imposes: no proxy or user-agent settings (the browser's own),
// one overall time-out, cross-origin requests only where the server allows them. file:
// URLs name files of the page's own file system (the bundled assets), read at once.
#include "platform/Http.h"

#include <emscripten/fetch.h>

#include <cstdio>
#include <utility>

namespace tints {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "file:///assets/a%20b.txt" -> "/assets/a b.txt"; false when the URL is not a local
// file URL or its escapes are broken.
bool FilePath(const std::string& url, std::string& path) {
    std::string rest;
    if (url.rfind("file://", 0) == 0) {
        rest = url.substr(7);
        if (!rest.empty() && rest[0] != '/') {
            if (rest.rfind("localhost/", 0) != 0) return false;  // another host's file
            rest = rest.substr(9);
        }
    } else if (url.rfind("file:", 0) == 0) {
        rest = url.substr(5);
    } else {
        return false;
    }
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return false;
        const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return false;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return !path.empty();
}

bool IsHttpUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

// Named as the desktop's worker so the header's friendship covers the browser's too.
class HttpWorker {
public:
    static void ReadFile(HttpRequest& request, const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            request.Fail("cannot open " + path);
            return;
        }
        char buf[16384];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            if (request.body_.size() + n > HttpRequest::kMaxBodyBytes) {
                std::fclose(f);
                request.body_.clear();
                request.Fail(HttpRequest::TooLargeError());
                return;
            }
            request.body_.append(buf, n);
        }
        std::fclose(f);
        request.done_.store(true, std::memory_order_release);
    }

    static void Fetch(std::shared_ptr<HttpRequest> request) {
        HttpRequest& r = *request;
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", r.post_ ? "POST" : "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
        attr.timeoutMSecs = static_cast<unsigned long>(r.options_.totalTimeoutMs);
        const char* headers[] = {"Content-Type", r.contentType_.c_str(), nullptr};
        if (r.post_) {
            attr.requestData = r.requestBody_.data();
            attr.requestDataSize = r.requestBody_.size();
            attr.requestHeaders = headers;  // copied by emscripten_fetch
        }
        // The callbacks own the request until they have run, however early the game lets go.
        attr.userData = new std::shared_ptr<HttpRequest>(std::move(request));
        attr.onsuccess = &HttpWorker::Finished;
        attr.onerror = &HttpWorker::Finished;
        if (!emscripten_fetch(&attr, r.url_.c_str())) {
            auto* owner = static_cast<std::shared_ptr<HttpRequest>*>(attr.userData);
            (*owner)->Fail("cannot start a transfer");
            delete owner;
        }
    }

private:
    static void Finished(emscripten_fetch_t* fetch) {
        auto* owner = static_cast<std::shared_ptr<HttpRequest>*>(fetch->userData);
        HttpRequest& r = **owner;
        const long status = fetch->status;
        if (status == 0) {
            r.networkError_ = true;
            r.error_ = "no answer from " + r.url_ + " (network error, time-out or refused by the browser)";
        } else if (fetch->numBytes > HttpRequest::kMaxBodyBytes) {
            r.tooLarge_ = true;
            r.networkError_ = true;
            r.error_ = HttpRequest::TooLargeError();
        } else {
            r.responseCode_ = status;
            if (fetch->data && fetch->numBytes > 0) r.body_.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
            if (status >= 400) r.error_ = "HTTP status " + std::to_string(status);
        }
        emscripten_fetch_close(fetch);
        r.done_.store(true, std::memory_order_release);
        delete owner;
    }
};

void HttpRequest::Send(std::shared_ptr<HttpRequest> request) {
    std::string path;
    if (FilePath(request->url_, path)) {
        if (request->post_)
            request->Fail("cannot post to a file URL");
        else
            HttpWorker::ReadFile(*request, path);
    } else if (IsHttpUrl(request->url_)) {
        HttpWorker::Fetch(std::move(request));
    } else {
        request->Fail("not an http, https or file URL: " + request->url_);
    }
}

}  // namespace tints
