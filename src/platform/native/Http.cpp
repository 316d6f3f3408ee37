// The desktop's HTTP client (platform/Http.h) on curl, one thread driving every transfer;
// the request itself is set up in platform/Http.cpp.
#include "platform/Http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AppInfo.h"

namespace tints {

namespace {

// Set once the worker is gone, so requests made during process exit fail instead of
// touching a destroyed worker.
std::atomic<bool> g_workerGone{false};

// Loopback never goes through a proxy (whatever the environment says), so local test
// servers are reached directly; the user's own no_proxy list is kept.
std::string NoProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && value[0] != '\0') {
            list += ',';
            list += value;
            break;
        }
    }
    return list;
}

}  // namespace

// One thread drives every transfer through a curl multi handle. It lives in a function
// static: started by the first request, joined by the static's destructor at exit after
// cancelling what is still running, so a pending request never keeps the process alive
// and no joinable thread is left behind.
class HttpWorker {
public:
    static constexpr int kMaxRedirects = 5;

    static HttpWorker& Instance() {
        static HttpWorker worker;
        return worker;
    }

    void Submit(std::shared_ptr<HttpRequest> request) {
        if (!multi_) {
            request->Fail("HTTP is not available (libcurl failed to start)");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(std::move(request));
        }
        curl_multi_wakeup(multi_);
    }

    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

private:
    struct Transfer {
        std::shared_ptr<HttpRequest> request;  // keeps it alive even if the caller let go
        std::string url;                       // where this hop goes
        int hops = 0;                          // redirects followed so far
        curl_slist* headers = nullptr;
        char errorText[CURL_ERROR_SIZE] = {};
    };

    HttpWorker() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
        globalInit_ = true;
        multi_ = curl_multi_init();
        if (!multi_) return;
        userAgent_ = std::string(ProductName()) + "/" + std::string(Version()) + " (" +
                     std::string(PlatformName()) + ")";
        noProxy_ = NoProxyList();
        thread_ = std::thread([this] { Run(); });
    }

    ~HttpWorker() {
        g_workerGone.store(true);
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            curl_multi_wakeup(multi_);
            thread_.join();
        }
        if (multi_) curl_multi_cleanup(multi_);
        if (globalInit_) curl_global_cleanup();
    }

    void Run() {
        std::vector<std::shared_ptr<HttpRequest>> incoming;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) break;
                incoming.swap(pending_);
            }
            for (auto& request : incoming) {
                std::string url = request->url_;
                Add(std::move(request), std::move(url), 0);
            }
            incoming.clear();

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
            }
            // Wakes early for socket activity, curl's own timers and Submit/shutdown.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }

        for (auto& [easy, transfer] : active_) {
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(transfer.headers);
            transfer.request->Fail("cancelled: the program is exiting");
        }
        active_.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& request : pending_) request->Fail("cancelled: the program is exiting");
        pending_.clear();
    }

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<HttpRequest*>(user);
        const size_t bytes = size * count;
        if (request->body_.size() + bytes > HttpRequest::kMaxBodyBytes) {
            request->tooLarge_ = true;
            return 0;  // anything but `bytes` aborts the transfer
        }
        request->body_.append(data, bytes);
        return bytes;
    }

    void Add(std::shared_ptr<HttpRequest> request, std::string url, int hops) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            request->Fail("cannot start a transfer (out of memory)");
            return;
        }
        HttpRequest& r = *request;
        Transfer& transfer = active_[easy];
        transfer.request = std::move(request);
        transfer.url = std::move(url);
        transfer.hops = hops;
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, r.options_.connectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, r.options_.totalTimeoutMs);
        // curl turns a POST into a GET behind a 301, 302 or 303, and the body is lost while
        // the GET's 200 reads as delivered. A POST follows 307 and 308 only, which keep the
        // method and body (Finish does that); any other redirect is its answer.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.post_ ? 0L : 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long{kMaxRedirects});
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FILE});
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
#endif
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy_.c_str());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(HttpRequest::kMaxBodyBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpWorker::OnData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
        if (r.post_) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.requestBody_.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r.requestBody_.size()));
            const std::string type = "Content-Type: " + r.contentType_;
            transfer.headers = curl_slist_append(transfer.headers, type.c_str());
            // No "100-continue" round trip: it stalls small posts for up to a second.
            transfer.headers = curl_slist_append(transfer.headers, "Expect:");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
        }
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            curl_slist_free_all(transfer.headers);
            r.Fail("cannot start a transfer");
            active_.erase(easy);
        }
    }

    void Finish(CURL* easy, CURLcode result) {
        auto it = active_.find(easy);
        if (it == active_.end()) return;
        Transfer& transfer = it->second;
        HttpRequest& r = *transfer.request;
        if (result == CURLE_OK) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            char* location = nullptr;
            if (r.post_ && (code == 307 || code == 308) && transfer.hops < kMaxRedirects &&
                curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location &&
                (std::string_view(location).rfind("http://", 0) == 0 ||
                 std::string_view(location).rfind("https://", 0) == 0)) {
                std::string next = location;
                const int hops = transfer.hops + 1;
                std::shared_ptr<HttpRequest> keep = std::move(transfer.request);
                curl_multi_remove_handle(multi_, easy);
                curl_easy_cleanup(easy);
                curl_slist_free_all(transfer.headers);
                active_.erase(it);
                keep->body_.clear();
                Add(std::move(keep), std::move(next), hops);
                return;
            }
            r.responseCode_ = code;
            if (code >= 400) r.error_ = "HTTP status " + std::to_string(code);
            else if (code >= 300) r.error_ = "HTTP status " + std::to_string(code) + " (a redirect not followed)";
        } else {
            r.networkError_ = true;
            r.body_.clear();
            if (r.tooLarge_ || result == CURLE_FILESIZE_EXCEEDED) {
                r.tooLarge_ = true;
                r.error_ = HttpRequest::TooLargeError();
            } else if (transfer.errorText[0] != '\0') {
                r.error_ = transfer.errorText;
            } else {
                r.error_ = curl_easy_strerror(result);
            }
        }
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer.headers);
        std::shared_ptr<HttpRequest> keep = std::move(transfer.request);
        active_.erase(it);
        keep->done_.store(true, std::memory_order_release);
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpRequest>> pending_;  // guarded by mutex_
    bool stopping_ = false;                              // guarded by mutex_
    bool globalInit_ = false;
    CURLM* multi_ = nullptr;
    std::string userAgent_;
    std::string noProxy_;
    std::map<CURL*, Transfer> active_;  // worker thread only
    std::thread thread_;
};

void HttpRequest::Send(std::shared_ptr<HttpRequest> request) {
    if (g_workerGone.load()) {
        request->Fail("cancelled: the program is exiting");
    } else {
        HttpWorker::Instance().Submit(std::move(request));
    }
}

}  // namespace tints
