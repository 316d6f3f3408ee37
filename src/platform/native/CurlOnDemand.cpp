// libcurl, loaded when the first web request is made, not when the game starts.
//
// Linked the ordinary way, curl brings its TLS, Kerberos and LDAP libraries into every
// process, and a headless run (tests, the solver's many children, verify) that never
// fetches anything spent a good part of its life loading them. The curl functions
// Http.cpp calls are defined here instead: the first call opens the shared library
// and every call goes through to it. Without the library the calls fail the way curl
// fails (an init error, null handles), and Http reports a network error.
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rename the functions below
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <type_traits>

namespace {

struct CurlLibrary {
    void* handle = nullptr;
#define TINTS_CURL_FN(name) decltype(&::name) name = nullptr;
    TINTS_CURL_FN(curl_global_init)
    TINTS_CURL_FN(curl_global_cleanup)
    TINTS_CURL_FN(curl_easy_init)
    TINTS_CURL_FN(curl_easy_cleanup)
    TINTS_CURL_FN(curl_easy_reset)
    TINTS_CURL_FN(curl_easy_setopt)
    TINTS_CURL_FN(curl_easy_getinfo)
    TINTS_CURL_FN(curl_easy_perform)
    TINTS_CURL_FN(curl_easy_strerror)
    TINTS_CURL_FN(curl_multi_init)
    TINTS_CURL_FN(curl_multi_cleanup)
    TINTS_CURL_FN(curl_multi_setopt)
    TINTS_CURL_FN(curl_multi_add_handle)
    TINTS_CURL_FN(curl_multi_remove_handle)
    TINTS_CURL_FN(curl_multi_perform)
    TINTS_CURL_FN(curl_multi_poll)
    TINTS_CURL_FN(curl_multi_wakeup)
    TINTS_CURL_FN(curl_multi_info_read)
    TINTS_CURL_FN(curl_multi_strerror)
    TINTS_CURL_FN(curl_slist_append)
    TINTS_CURL_FN(curl_slist_free_all)
#undef TINTS_CURL_FN

    bool Open() {
        // The soname of Debian's libcurl4 (OpenSSL), then its GnuTLS twin.
        for (const char* so : {"libcurl.so.4", "libcurl-gnutls.so.4"}) {
            handle = dlopen(so, RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
        }
        if (!handle) {
            std::fprintf(stderr, "tints: libcurl (libcurl.so.4) could not be loaded: web requests fail\n");
            return false;
        }
        bool all = true;
        auto load = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            all = all && fn;
        };
#define TINTS_CURL_LOAD(name) load(name, #name);
        TINTS_CURL_LOAD(curl_global_init)
        TINTS_CURL_LOAD(curl_global_cleanup)
        TINTS_CURL_LOAD(curl_easy_init)
        TINTS_CURL_LOAD(curl_easy_cleanup)
        TINTS_CURL_LOAD(curl_easy_reset)
        TINTS_CURL_LOAD(curl_easy_setopt)
        TINTS_CURL_LOAD(curl_easy_getinfo)
        TINTS_CURL_LOAD(curl_easy_perform)
        TINTS_CURL_LOAD(curl_easy_strerror)
        TINTS_CURL_LOAD(curl_multi_init)
        TINTS_CURL_LOAD(curl_multi_cleanup)
        TINTS_CURL_LOAD(curl_multi_setopt)
        TINTS_CURL_LOAD(curl_multi_add_handle)
        TINTS_CURL_LOAD(curl_multi_remove_handle)
        TINTS_CURL_LOAD(curl_multi_perform)
        TINTS_CURL_LOAD(curl_multi_poll)
        TINTS_CURL_LOAD(curl_multi_wakeup)
        TINTS_CURL_LOAD(curl_multi_info_read)
        TINTS_CURL_LOAD(curl_multi_strerror)
        TINTS_CURL_LOAD(curl_slist_append)
        TINTS_CURL_LOAD(curl_slist_free_all)
#undef TINTS_CURL_LOAD
        if (!all) {
            std::fprintf(stderr,
                         "tints: the loaded libcurl lacks a function the game needs: web requests fail\n");
            dlclose(handle);
            handle = nullptr;
        }
        return handle != nullptr;
    }
};

// Null when the library is missing. Opened once, kept to the end of the process.
const CurlLibrary* Curl() {
    static CurlLibrary lib;
    static std::once_flag once;
    std::call_once(once, [] { lib.Open(); });
    return lib.handle ? &lib : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_global_init(flags) : CURLE_FAILED_INIT;
}
void curl_global_cleanup(void) {
    if (const CurlLibrary* c = Curl()) c->curl_global_cleanup();
}

CURL* curl_easy_init(void) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_easy_init() : nullptr;
}
void curl_easy_cleanup(CURL* h) {
    if (const CurlLibrary* c = Curl()) c->curl_easy_cleanup(h);
}
void curl_easy_reset(CURL* h) {
    if (const CurlLibrary* c = Curl()) c->curl_easy_reset(h);
}
CURLcode curl_easy_perform(CURL* h) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_easy_perform(h) : CURLE_FAILED_INIT;
}

// The one variadic argument has the type the option's number range names, as curl
// itself reads it.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    const CurlLibrary* c = Curl();
    if (!c) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode r;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        r = c->curl_easy_setopt(h, option, va_arg(ap, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        r = c->curl_easy_setopt(h, option, va_arg(ap, curl_off_t));
    } else {
        r = c->curl_easy_setopt(h, option, va_arg(ap, void*));  // data, callbacks, blobs
    }
    va_end(ap);
    return r;
}

CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    const CurlLibrary* c = Curl();
    if (!c) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);  // every kind of info is written through a pointer
    va_end(ap);
    return c->curl_easy_getinfo(h, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_easy_strerror(code) : "libcurl is not available";
}

CURLM* curl_multi_init(void) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_init() : nullptr;
}
CURLMcode curl_multi_cleanup(CURLM* m) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_cleanup(m) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_setopt(CURLM* m, CURLMoption option, ...) {
    const CurlLibrary* c = Curl();
    if (!c) return CURLM_BAD_HANDLE;
    va_list ap;
    va_start(ap, option);
    CURLMcode r;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        r = c->curl_multi_setopt(m, option, va_arg(ap, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        r = c->curl_multi_setopt(m, option, va_arg(ap, curl_off_t));
    else
        r = c->curl_multi_setopt(m, option, va_arg(ap, void*));
    va_end(ap);
    return r;
}
CURLMcode curl_multi_add_handle(CURLM* m, CURL* h) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_add_handle(m, h) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_remove_handle(CURLM* m, CURL* h) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_remove_handle(m, h) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_perform(CURLM* m, int* running) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_perform(m, running) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_poll(CURLM* m, struct curl_waitfd extra[], unsigned int n, int timeoutMs, int* numfds) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_poll(m, extra, n, timeoutMs, numfds) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_wakeup(CURLM* m) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_wakeup(m) : CURLM_BAD_HANDLE;
}
CURLMsg* curl_multi_info_read(CURLM* m, int* left) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_info_read(m, left) : nullptr;
}
const char* curl_multi_strerror(CURLMcode code) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_multi_strerror(code) : "libcurl is not available";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    const CurlLibrary* c = Curl();
    return c ? c->curl_slist_append(list, text) : nullptr;
}
void curl_slist_free_all(struct curl_slist* list) {
    if (const CurlLibrary* c = Curl()) c->curl_slist_free_all(list);
}

}  // extern "C"
