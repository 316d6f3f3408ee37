/*
 * Runs HttpRequest against a loopback server whose answer Page picks from the path, and against
 * file URLs and a port that refuses connections. A request works in the background from the moment
 * it is created, so the tests poll it with WaitDone before they read its final status, body and
 * error text. Time-outs are short where a test has to run into one. The last two tests cover
 * lifetime: a request whose owner lets go early, and a process that exits during a transfer.
 */
#include "platform/Http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/LoopbackServer.h"

namespace tints {
namespace {

using namespace std::chrono_literals;

// The test server's pages, by path.
LoopbackReply Page(const LoopbackRequest& request) {
    if (request.path == "/hello") return {200, "hello tints"};
    if (request.path == "/missing") return {404, "no such page"};
    if (request.path == "/redirect") return {.status = 302, .headers = {{"Location", "/hello"}}};
    if (request.path == "/echo")
        return {200, request.method + "|" + request.contentType + "|" + request.body};
    // Both big pages carry 5 MiB (5u << 20 = 5,242,880 bytes). This one announces its length and
    // the next leaves it out, so the size limit has to hold for a declared length and for bytes
    // counted on arrival.
    if (request.path == "/big-declared") return {200, std::string(5u << 20, 'x')};
    if (request.path == "/big-streamed") return {.body = std::string(5u << 20, 'x'), .withLength = false};
    if (request.path == "/hang") return {.hang = true};
    return {500, "unknown path"};
}

// Polls like a frame loop would; bounded so a broken build fails instead of hanging.
bool WaitDone(const HttpRequest& request) {
    // 2000 polls of 5 ms allow at least ten seconds, far above the 200 and 300 ms limits given to
    // the hanging requests.
    for (int i = 0; i < 2000 && !request.IsDone(); ++i) std::this_thread::sleep_for(5ms);
    return request.IsDone();
}

TEST(Http, GetReportsStatusBodyAndErrorFlags) {
    LoopbackServer server(Page);
    const HttpOptions quick{1000, 300};
    struct Case {
        std::string name;
        std::string url;
        bool networkError;
        bool httpError;
        long code;
        std::string body;
    };
    // A failure without a usable answer gives code 0 and an empty body, even when the server did
    // send a 200 with too many bytes. A 404 is an answer: it sets the HTTP flag and keeps its code
    // and body.
    const Case cases[] = {
        {"ok", server.Url("/hello"), false, false, 200, "hello tints"},
        {"not found keeps the body", server.Url("/missing"), false, true, 404, "no such page"},
        {"redirect is followed", server.Url("/redirect"), false, false, 200, "hello tints"},
        {"refused", "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/", true, false, 0, ""},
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
        // After the redirect, Url still gives the address that was asked for, not "/hello".
        EXPECT_EQ(request->Url(), c.url);
    }
}

TEST(Http, NothingIsReportedBeforeTheRequestIsDone) {
    LoopbackServer server(Page);
    // A page that never answers keeps the request in flight while the checks before WaitDone run;
    // a quick page could finish between them.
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
    LoopbackServer server(Page);
    // The 3000 trailing spaces make the body longer than a trivial one and must come back
    // untrimmed.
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
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // request reads it.
    std::ofstream(file) << "Ads enabled\n1\n";

    const auto found = HttpRequest::Get("file://" + file.string());
    const auto missing = HttpRequest::Get("file://" + (dir / "nothing.txt").string());
    ASSERT_TRUE(WaitDone(*found));
    ASSERT_TRUE(WaitDone(*missing));
    // Removed only after both requests are done, since they read the directory in the background;
    // the checks below use stored results.
    fs::remove_all(dir);

    EXPECT_FALSE(found->IsNetworkError()) << found->Error();
    EXPECT_FALSE(found->IsHttpError());
    EXPECT_EQ(found->Text(), "Ads enabled\n1\n");
    // A file has no HTTP status, so a missing one counts as a network error.
    EXPECT_TRUE(missing->IsNetworkError());
    EXPECT_FALSE(missing->IsHttpError());
    EXPECT_FALSE(missing->Error().empty());
}

TEST(Http, DroppedRequestFinishesUnseenAndOthersGoOn) {
    LoopbackServer server(Page);
    // A weak pointer sees the request's end without prolonging its life.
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
    // This style starts the child by running the test binary anew instead of going on from a plain
    // fork, which would copy the process without its other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The connection opens and no answer ever comes. A static server: exit runs its
            // destructor after the worker's (made later), so its threads are joined too.
            static LoopbackServer server(Page);
            auto request = HttpRequest::Get(server.Url("/hang"), HttpOptions{5000, 60000});
            std::this_thread::sleep_for(50ms);
            request.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tints
