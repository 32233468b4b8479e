/*
 * Drives http_get, http_post_json and http_download against a small HTTPS server that runs inside
 * the test. A test registers the reply for a path with route(), builds options through trusting(),
 * makes the call, then checks both sides: the result the client returned and the requests the
 * server recorded. An empty request list is how the tests show that nothing was sent after a
 * refusal. The download tests add a temporary folder and also compare its contents afterwards,
 * since a failed download has to leave neither a changed target nor a partial file. The three
 * table-driven groups share one test body per group, with the expected error code in each row.
 */
#include "services/http_client.h"

#include "support/https_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

using namespace quenza::services;
using quenza::test::HttpsReply;
using quenza::test::HttpsServer;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace fs = std::filesystem;

namespace quenza::services {
// Names in failure messages instead of bytes.
void PrintTo(HttpError e, std::ostream* os) {
    // Indexed by the numeric value of the enum, so the names must stay in the order of the
    // HttpError values. A new error code needs its name at the same position, otherwise the lookup
    // below reads the wrong entry or runs past the end.
    static const char* const names[] = {"None",  "NotHttps",  "BadRequest", "Connect", "Tls",
                                        "Timeout", "TooLarge", "TooLargeAnnounced", "Status", "Refused",
                                        "File",  "Cancelled", "Transport",  "Client"};
    *os << names[static_cast<int>(e)];
}
}  // namespace quenza::services

namespace {

// Options for a call that should get through to the given server: its own certificate authority is
// accepted, and the 20 second deadline turns a hang into a failed test. Tests that need a refusal
// or a short limit change single fields of the result.
HttpOptions trusting(const HttpsServer& server) {
    HttpOptions o;
    o.ca_pem = server.ca_pem();
    o.deadline = std::chrono::seconds(20);
    return o;
}

// A set, because directory_iterator gives entries in no particular order. Subfolders are not
// entered, and any extra entry, such as a leftover partial file, makes the comparison with the
// expected names fail.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

TEST(HttpClient, BodyFetchedWithTheTestAuthority) {
    HttpsServer server;
    // The route is registered without the query while the call below adds ?t=17: the server
    // matches on the bare path but records the full one.
    server.route("/latest.json", HttpsReply::text(200, R"({"version": "1.2.0"})"));
    const auto r = http_get(server.url("/latest.json?t=17"), {{"Accept", "application/json"}}, trusting(server));
    ASSERT_TRUE(r.success()) << r.message;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"version": "1.2.0"})");
    EXPECT_TRUE(r.message.empty());
    const auto reqs = server.requests();
    // Stops the test here on a wrong count, because reqs[0] on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].path, "/latest.json?t=17");
    // The header went out as Accept and is looked up as accept: the lookup ignores case, as HTTP
    // header names do.
    EXPECT_EQ(reqs[0].header("accept"), "application/json");
}

TEST(HttpClient, ServerRefusedWithoutTheTestAuthority) {
    HttpsServer server;
    server.route("/", HttpsReply::text(200, "secret"));
    // Built by hand and not with trusting(), so that ca_pem stays at its default and the server's
    // certificate has no known issuer.
    HttpOptions o;
    o.deadline = std::chrono::seconds(20);
    const auto r = http_get(server.url("/"), {}, o);
    EXPECT_EQ(r.error, HttpError::Tls) << r.message;
    EXPECT_FALSE(r.answered());
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(server.requests().empty()) << "no request may go over an unverified connection";
}

TEST(HttpClient, AuthorityOfAnotherServerIsNotEnough) {
    HttpsServer server, other;
    server.route("/", HttpsReply::text(200, "secret"));
    // An authority is configured here, just the wrong one. This tells a real check of the
    // certificate chain from one that is satisfied as soon as some PEM text is present.
    HttpOptions o = trusting(other);
    EXPECT_EQ(http_get(server.url("/"), {}, o).error, HttpError::Tls);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, PlainHttpAddressRefusedBeforeAnyConnection) {
    HttpsServer server;
    // Uses the port of a running server, so a NotHttps result comes from the scheme of the address
    // and not from a dead port.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    EXPECT_EQ(http_get(plain, {}, trusting(server)).error, HttpError::NotHttps);
    EXPECT_EQ(http_post_json(plain, {}, "{}", trusting(server)).error, HttpError::NotHttps);
    EXPECT_TRUE(server.requests().empty());
    // The scheme is compared without regard to case, and both slashes after the colon are
    // required.
    EXPECT_TRUE(is_https_url("HTTPS://example.org/x"));
    EXPECT_FALSE(is_https_url("ftp://example.org/x"));
    EXPECT_FALSE(is_https_url("https:/example.org"));
}

// One row of the redirect table. The requests field counts what the server received: 2 when /go
// and then /final were fetched, 1 when the client stopped at /go. The status is that of the answer
// handed back, or 0 when the call ended in an error.
struct RedirectCase {
    const char* name;
    bool follow;
    bool to_http;
    HttpError error;
    long status;
    std::size_t requests;
};

class HttpRedirects : public testing::TestWithParam<RedirectCase> {};

TEST_P(HttpRedirects, FollowedOnlyWhenAskedAndNeverOffHttps) {
    const auto& c = GetParam();
    HttpsServer server;
    server.route("/final", HttpsReply::text(200, "arrived"));
    // The plain address names the same host, port and path as the secure one, so the scheme is the
    // one difference the client can react to.
    const std::string target = c.to_http ? "http://127.0.0.1:" + std::to_string(server.port()) + "/final"
                                         : server.url("/final");
    server.route("/go", HttpsReply::redirect(target));
    HttpOptions o = trusting(server);
    o.follow_redirects = c.follow;
    const auto r = http_get(server.url("/go"), {}, o);
    EXPECT_EQ(r.error, c.error) << r.message;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(server.requests().size(), c.requests);
    // The body is known just for the row that reaches /final; the other rows end with an error or
    // with the redirect itself.
    if (c.status == 200) {
        EXPECT_EQ(r.body, "arrived");
    }
}

// The last row also points at a plain http address yet expects no error: an address that is not
// followed is not judged, and the 302 is returned as an ordinary answer. The lambda turns the row
// name into the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpRedirects,
    testing::Values(RedirectCase{"HttpsFollowed", true, false, HttpError::None, 200, 2},
                    RedirectCase{"ToHttpRefused", true, true, HttpError::NotHttps, 0, 1},
                    RedirectCase{"NotFollowedIsTheAnswer", false, true, HttpError::None, 302, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, SlowDripCutByTheDeadline) {
    HttpsServer server;
    server.route("/drip", HttpsReply::slow_drip(std::chrono::milliseconds(20)));
    HttpOptions o = trusting(server);
    // The reply keeps trickling in, so the connection is never idle for long and the limit on the
    // total time has to end the call. At a step of 20 ms, 400 ms leaves room for about twenty
    // steps, enough for part of a body to have arrived before the cut.
    o.deadline = std::chrono::milliseconds(400);
    const auto r = http_get(server.url("/drip"), {}, o);
    EXPECT_EQ(r.error, HttpError::Timeout) << r.message;
    EXPECT_TRUE(r.body.empty()) << "a cut transfer hands back no partial body";
}

TEST(HttpClient, SilentServerCutByTheStallLimit) {
    HttpsServer server;
    server.route("/silent", HttpsReply::no_answer());
    HttpOptions o = trusting(server);
    // A stall and a passed deadline both come back as Timeout, so the error code cannot tell which
    // limit fired. That is why the 20 seconds set by trusting() are replaced here.
    o.deadline = std::chrono::milliseconds(0);
    o.stall_timeout = std::chrono::milliseconds(1);
    EXPECT_EQ(http_get(server.url("/silent"), {}, o).error, HttpError::Timeout);
}

TEST(HttpClient, CancelFlagStopsARunningCall) {
    HttpsServer server;
    server.route("/silent", HttpsReply::no_answer());
    std::atomic<bool> cancel{false};
    HttpOptions o = trusting(server);
    o.cancel = &cancel;
    // http_get blocks the test thread, so another thread has to raise the flag. It first waits
    // until the server has seen the request, which makes this a cancellation of a running call and
    // not of one that has yet to start.
    std::thread raiser([&] {
        server.wait_for_requests(1);
        cancel = true;
    });
    const auto r = http_get(server.url("/silent"), {}, o);
    // Joined before any check and before the locals go away: the lambda holds references to server
    // and cancel, and destroying a joinable std::thread ends the program.
    raiser.join();
    EXPECT_EQ(r.error, HttpError::Cancelled) << r.message;
}

// One row of the size table. With announce set the server states the length up front, so the
// client can refuse before reading the body; without it the excess shows up while bytes arrive.
// The two situations have separate error codes.
struct CapCase {
    const char* name;
    std::size_t body_size;
    bool announce;
    HttpError error;
};

class HttpBodyCap : public testing::TestWithParam<CapCase> {};

TEST_P(HttpBodyCap, BodyOverTheCapRefused) {
    const auto& c = GetParam();
    HttpsServer server;
    HttpsReply reply = HttpsReply::text(200, std::string(c.body_size, 'b'), "text/plain");
    // Suppresses the length header for the unannounced rows, which leaves the client to count the
    // bytes itself.
    reply.no_length = !c.announce;
    server.route("/big", reply);
    HttpOptions o = trusting(server);
    o.max_body_bytes = 100'000;
    const auto r = http_get(server.url("/big"), {}, o);
    EXPECT_EQ(r.error, c.error) << r.message;
    if (c.error == HttpError::None) {
        EXPECT_EQ(r.body.size(), c.body_size);
    } else {
        // Up to 100,000 bytes may already have arrived in the unannounced case; they are dropped
        // and not handed back as a shortened body.
        EXPECT_TRUE(r.body.empty());
    }
}

// The cap is inclusive: 100,000 bytes pass with or without an announced length, while 100,001
// announced bytes are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpBodyCap,
    testing::Values(CapCase{"ExactlyTheCapAnnounced", 100'000, true, HttpError::None},
                    CapCase{"ExactlyTheCapUnannounced", 100'000, false, HttpError::None},
                    CapCase{"OneOverAnnounced", 100'001, true, HttpError::TooLargeAnnounced},
                    CapCase{"FarOverUnannounced", 400'000, false, HttpError::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, PostSendsTheBodyAndHeadersAsGiven) {
    HttpsServer server;
    server.route("/v1/rapport", HttpsReply::text(201, R"({"ok": true})"));
    // In a raw string the \n stays a backslash and a letter, as JSON requires, and é is a
    // multi-byte character. The comparison with the recorded body below shows that neither is
    // converted on the way.
    const std::string json = R"({"id": "a1", "texte": "é\n"})";
    const auto r = http_post_json(server.url("/v1/rapport"), {{"Accept", "application/json"}}, json, trusting(server));
    ASSERT_TRUE(r.success()) << r.message;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"ok": true})");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/v1/rapport");
    EXPECT_EQ(reqs[0].body, json);
    // The caller passed just Accept, so this header was added by http_post_json itself.
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
}

TEST(HttpClient, LargePostGoesWithoutWaitingForContinue) {
    HttpsServer server;
    server.route("/form", HttpsReply::text(200, ""));
    // The two quotes make the body a valid JSON string of 200,002 bytes. HTTP clients may announce
    // a body of such a size with Expect: 100-continue and pause for the server's go-ahead; the
    // last check of this test rules that header out.
    const std::string json = "\"" + std::string(200'000, 'm') + "\"";
    const auto r = http_post_json(server.url("/form"), {}, json, trusting(server));
    ASSERT_TRUE(r.success()) << r.message;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, json);
    EXPECT_FALSE(server.requests()[0].header("Expect"));
}

TEST(HttpClient, OtherStatusIsAnAnswerWithItsBody) {
    HttpsServer server;
    server.route("/oops", HttpsReply::text(500, R"({"error": "down"})"));
    const auto r = http_post_json(server.url("/oops"), {}, "{}", trusting(server));
    // answered() and success() part ways here: a 500 is a complete exchange, so status and body
    // are delivered, yet it does not count as success.
    EXPECT_TRUE(r.answered());
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, R"({"error": "down"})");
    // No route was registered for this path, and the test server answers such a path with 404.
    EXPECT_EQ(http_get(server.url("/nowhere"), {}, trusting(server)).status, 404);
}

TEST(HttpClient, HeaderWithALineBreakIsNotSent) {
    HttpsServer server;
    // Sent as written, the CR LF would end the X-Note line and make the rest a header of its own.
    // The whole call is refused with BadRequest; the value is not trimmed and then sent.
    const auto r = http_get(server.url("/"), {{"X-Note", "a\r\nInjected: yes"}}, trusting(server));
    EXPECT_EQ(r.error, HttpError::BadRequest);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ConnectionRefusedIsAConnectFailure) {
    // Both values are copied out because the server is destroyed at the end of the block below.
    // That frees a port which was listening a moment ago, so a connection to it is refused.
    int port = 0;
    std::string ca;
    {
        HttpsServer gone;
        port = gone.port();
        ca = gone.ca_pem();
    }
    HttpOptions o;
    // The authority is still set, so a missing certificate setting cannot be the cause of the
    // failure.
    o.ca_pem = ca;
    EXPECT_EQ(http_get("https://127.0.0.1:" + std::to_string(port) + "/", {}, o).error, HttpError::Connect);
}

TEST(HttpClient, CallsFromSeveralThreadsAtOnce) {
    HttpsServer server;
    server.route("/n", HttpsReply::text(200, "n"));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The threads count matches in an atomic and leave the assertion to the main thread after
        // the joins. Each one builds its own options, so the server and the counter are what they
        // share.
        threads.emplace_back([&] {
            if (http_get(server.url("/n"), {}, trusting(server)).body == "n") ++good;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 4);
}

// Downloads.

TEST(HttpDownload, BodyStreamedToTheTargetAndSeenBlockByBlock) {
    TempDir dir;
    HttpsServer server;
    std::string payload;
    // The letters repeat every 26 bytes, so a lost, doubled or misplaced block changes the text
    // unless it is shifted by an exact multiple of 26. The last byte, at index 299,999, is an l
    // because 299,999 % 26 is 11.
    for (int i = 0; i < 300'000; ++i) payload.push_back(static_cast<char>('a' + i % 26));
    server.route("/setup.exe", HttpsReply::text(200, payload, "application/octet-stream"));
    std::string seen;
    bool accepted_with_complete_partial = false;
    DownloadHooks hooks;
    // Collects the blocks as they pass. Returning true lets the transfer go on; false stops it
    // with Refused, as the failure table further down shows.
    hooks.on_block = [&](std::string_view b) {
        seen.append(b);
        return true;
    };
    // Runs after the last block and before the move to the target. The partial file is opened a
    // second time by name here, so all bytes must already have been written out and not sit in a
    // buffer.
    hooks.accept = [&] {
        accepted_with_complete_partial = read_file(download_partial_path(dir / "setup.exe")) == payload;
        return true;
    };
    HttpOptions o = trusting(server);
    // Set to the exact size of the payload: for downloads too, a body that just reaches the cap is
    // accepted.
    o.max_body_bytes = payload.size();
    const auto r = http_download(server.url("/setup.exe"), {}, {dir / "setup.exe"}, o, hooks);
    ASSERT_TRUE(r.success()) << r.message;
    // The bytes went to the file, so the result carries no second copy of them.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(seen, payload);
    EXPECT_TRUE(accepted_with_complete_partial);
    EXPECT_EQ(read_file(dir / "setup.exe"), payload);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"setup.exe"});
}

TEST(HttpDownload, EmptyBodyGivesAnEmptyFile) {
    TempDir dir;
    HttpsServer server;
    server.route("/empty", HttpsReply::text(200, "", ""));
    const auto r = http_download(server.url("/empty"), {}, {dir / "empty.bin"}, trusting(server));
    ASSERT_TRUE(r.success()) << r.message;
    // No bytes arrive, so a target created on the first block would never appear. The file has to
    // exist even for an empty body.
    EXPECT_TRUE(fs::is_regular_file(dir / "empty.bin"));
    EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);
}

// The name does double duty: it labels the test and selects the branch in the test body. A name
// without a branch would leave /file unrouted, and the 404 would then come back as Status.
struct FailedDownload {
    const char* name;
    HttpError error;
};

class HttpDownloadFailures : public testing::TestWithParam<FailedDownload> {};

// Each failure leaves the folder exactly as it was: the earlier file at the
// target unchanged, no partial file.
TEST_P(HttpDownloadFailures, NothingLeftBehindAndTheOldFileKept) {
    const auto& c = GetParam();
    const std::string name = c.name;
    TempDir dir;
    const fs::path target = dir.write("QUENZA-Setup-1.2.0.exe", "old installer");
    // Held by pointer so that the NoServer case can destroy the server in the middle of the test.
    auto server = std::make_unique<HttpsServer>();
    HttpOptions o = trusting(*server);
    o.max_body_bytes = 100'000;
    DownloadHooks hooks;
    // Replacing is allowed by default, so the old file stays because the download failed and not
    // because it was in the way. One case below turns this off to test that very refusal.
    DownloadTarget where{target, true};
    std::string path = "/file";
    const std::string good(50'000, 'g');

    if (name == "NotFound") {
        server->route("/file", HttpsReply::text(404, "not here", "text/html"));
    } else if (name == "ServerError") {
        server->route("/file", HttpsReply::text(503, "", ""));
    } else if (name == "AnnouncedTooLarge") {
        server->route("/file", HttpsReply::text(200, std::string(100'001, 'x'), "application/octet-stream"));
    } else if (name == "TooLargeWhileArriving") {
        HttpsReply r = HttpsReply::text(200, std::string(400'000, 'x'), "application/octet-stream");
        r.no_length = true;
        server->route("/file", r);
    } else if (name == "CutByTheDeadline") {
        server->route("/file", HttpsReply::slow_drip(std::chrono::milliseconds(10)));
        o.deadline = std::chrono::milliseconds(400);
    } else if (name == "RefusedWhileArriving") {
        server->route("/file", HttpsReply::text(200, good, ""));
        hooks.on_block = [](std::string_view) { return false; };
    } else if (name == "RefusedAtTheEnd") {
        server->route("/file", HttpsReply::text(200, good, ""));
        hooks.accept = [] { return false; };
    } else if (name == "HookThrows") {
        server->route("/file", HttpsReply::text(200, good, ""));
        // The exception does not leave http_download: it ends the transfer and is reported as
        // Client, with the same clean-up as the other failures.
        hooks.on_block = [](std::string_view) -> bool { throw std::runtime_error("disk full"); };
    } else if (name == "TargetExistsAndMayNotBeReplaced") {
        server->route("/file", HttpsReply::text(200, good, ""));
        where.replace_existing = false;
    } else if (name == "UntrustedServer") {
        server->route("/file", HttpsReply::text(200, good, ""));
        o.ca_pem.clear();
    } else if (name == "RedirectToHttp") {
        server->route("/file",
                      HttpsReply::redirect("http://127.0.0.1:" + std::to_string(server->port()) + "/plain"));
        // Needed to reach the refusal: without it the redirect would not be followed and its plain
        // address would not be looked at.
        o.follow_redirects = true;
    } else if (name == "NoServer") {
        // The address must be taken before reset(), after which server is null. Clearing path
        // skips the common call below, which would dereference that null pointer.
        const std::string url = server->url("/file");
        server.reset();
        path.clear();
        const auto r = http_download(url, {}, where, o, hooks);
        EXPECT_EQ(r.error, c.error) << r.message;
    }
    if (!path.empty()) {
        const auto r = http_download(server->url(path), {}, where, o, hooks);
        EXPECT_EQ(r.error, c.error) << r.message;
        EXPECT_FALSE(r.success());
    }
    // Reached by all cases, including the one that made its own call above. The old text shows the
    // target was not touched, and the folder listing shows no partial file remains.
    EXPECT_EQ(read_file(target), "old installer");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"QUENZA-Setup-1.2.0.exe"});
}

INSTANTIATE_TEST_SUITE_P(Table, HttpDownloadFailures,
                         testing::Values(FailedDownload{"NotFound", HttpError::Status},
                                         FailedDownload{"ServerError", HttpError::Status},
                                         FailedDownload{"AnnouncedTooLarge", HttpError::TooLargeAnnounced},
                                         FailedDownload{"TooLargeWhileArriving", HttpError::TooLarge},
                                         FailedDownload{"CutByTheDeadline", HttpError::Timeout},
                                         FailedDownload{"RefusedWhileArriving", HttpError::Refused},
                                         FailedDownload{"RefusedAtTheEnd", HttpError::Refused},
                                         FailedDownload{"HookThrows", HttpError::Client},
                                         FailedDownload{"TargetExistsAndMayNotBeReplaced", HttpError::File},
                                         FailedDownload{"UntrustedServer", HttpError::Tls},
                                         FailedDownload{"RedirectToHttp", HttpError::NotHttps},
                                         FailedDownload{"NoServer", HttpError::Connect}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program that may write in the folder puts its own file at the
// partial name while the download runs, or between the check of the body
// and its move: the target never receives that file.
TEST(HttpDownload, PartialFileSwappedForAnotherIsNeverMovedOntoTheTarget) {
    for (const char* when : {"while_arriving", "after_the_check"}) {
        SCOPED_TRACE(when);
        TempDir dir;
        const fs::path target = dir.write("setup.exe", "old installer");
        HttpsServer server;
        server.route("/file", HttpsReply::text(200, std::string(50'000, 'g'), ""));
        // The rename puts the forged file under the partial name in one step and replaces the
        // entry the download created. A download that kept its file open still writes to its own
        // file, while the name now leads to another one, so going by the name alone would install
        // the forgery.
        const auto swap = [&] {
            const fs::path forged = dir.write("forged", "forged installer");
            fs::rename(forged, download_partial_path(target));
        };
        bool swapped = false;
        DownloadHooks hooks;
        hooks.on_block = [&](std::string_view) {
            // The body may come in several blocks, so the flag limits the swap to the first one.
            if (std::string_view(when) == "while_arriving" && !swapped) {
                swap();
                swapped = true;
            }
            return true;
        };
        hooks.accept = [&] {
            if (std::string_view(when) == "after_the_check") swap();
            return true;
        };
        const auto r = http_download(server.url("/file"), {}, {target, true}, trusting(server), hooks);
        // Both hooks returned true, so the refusal comes from the download itself noticing that
        // the file at the partial name is not its own.
        EXPECT_EQ(r.error, HttpError::File) << r.message;
        EXPECT_EQ(read_file(target), "old installer");
        // The planted file is expected to be gone as well, not just the download's own one.
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"setup.exe"});
    }
}

TEST(HttpDownload, LeftoverPartialReplacedAndAPlantedLinkNeverFollowed) {
    TempDir dir;
    const fs::path victim = dir.write("elsewhere/victim.txt", "precious");
    const fs::path target = dir / "dl" / "setup.exe";
    fs::create_directories(target.parent_path());
    HttpsServer server;
    server.route("/file", HttpsReply::text(200, "new body", ""));

    // A link planted at the partial name: the download goes through its own
    // file, and what the link pointed at stays as it was.
    fs::create_symlink(victim, download_partial_path(target));
    auto r = http_download(server.url("/file"), {}, {target, true}, trusting(server));
    ASSERT_TRUE(r.success()) << r.message;
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(read_file(target), "new body");
    EXPECT_FALSE(fs::is_symlink(target));
    // exists() on a path follows links and would report a dangling link as absent. symlink_status
    // looks at the name itself, so a link left behind would be seen.
    EXPECT_FALSE(fs::exists(fs::symlink_status(download_partial_path(target))));

    // A partial file of an interrupted attempt is started afresh, not resumed.
    std::ofstream(download_partial_path(target)) << "stale partial bytes that are longer";
    // The target goes first because the next call forbids replacing an existing file and would
    // otherwise end with File. The leftover text is longer than the 8 bytes of the new body, so a
    // partial file that was reopened without being emptied would show its old tail.
    fs::remove(target);
    r = http_download(server.url("/file"), {}, {target, false}, trusting(server));
    ASSERT_TRUE(r.success()) << r.message;
    EXPECT_EQ(read_file(target), "new body");
    EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"setup.exe"});
}

}  // namespace
