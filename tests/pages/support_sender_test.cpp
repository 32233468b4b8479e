/*
 * Sends support records to a loopback HTTPS server and checks both the verdict and what the server
 * received. SupportSender runs the transfer on a worker and posts the outcome to an inbox; the
 * callback runs only when the test thread drains that inbox, which attendre does in a loop. The
 * plain-HTTP and untrusted-certificate tests call support_poster instead and read its return value
 * directly. Destroying a sender stops and joins its worker, so tests that look at the state
 * afterwards put it in an inner scope.
 */
#include "pages/support_sender.h"

#include "operations/ui_queue.h"
#include "support/https_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>

using namespace quenza;
using namespace quenza::pages;
using quenza::test::HttpsReply;
using quenza::test::HttpsServer;

namespace {

// Runs what the workers posted, as the UI pump would, until one result came
// or the bound ran out.
std::optional<SupportResult> attendre(const std::shared_ptr<operations::UiInbox>& inbox,
                                      std::optional<SupportResult>& slot) {
    // The bound is longer than the 10,000 ms default of local(), so a stalled transfer can report
    // its own timeout before this wait gives up.
    for (int i = 0; i < 3000 && !slot; ++i) {  // at most about 30 s
        std::deque<operations::UiQueueItem> items;
        inbox->drain_into(items);
        // The callback runs here, on the test thread, so slot needs no lock.
        for (auto& it : items) it.operation();
        if (!slot) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return slot;
}

// The form endpoint on a loopback server, trusted through its own
// certificate: verification stays on.
SupportSendOptions local(const HttpsServer& server, long timeout_ms = 10000) {
    return SupportSendOptions{server.url("/form"), timeout_ms, server.ca_pem()};
}

const Json kRecord = {{"email", "ana@exemple.fr"}, {"_replyto", "ana@exemple.fr"}, {"_subject", "QUENZA — Q"},
                      {"message", "Bonjour é"},       {"source", "Logiciel QUENZA"},     {"langue", "FR"}};

// One server reply and the verdict it must give. A status outside the 2xx rows fails even with an
// ok member of true. Within 2xx, an object whose ok is false or null fails, while an empty body,
// an array, HTML or a text value passes. The detail is empty on success and "HTTP " plus the
// status on refusal.
struct ReplyCase {
    const char* name;
    int status;
    const char* body;
    bool ok;
    const char* detail;
};

class SupportReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(SupportReplies, VerdictFromLoopbackServer) {
    const auto& c = GetParam();
    HttpsServer server;
    // The redirect target answers with a success, so following the 302 would flip the expected
    // verdict and add a second request.
    server.route("/form", c.status == 302 ? HttpsReply::redirect(server.url("/elsewhere"))
                                          : HttpsReply::text(c.status, c.body));
    server.route("/elsewhere", HttpsReply::text(200, R"({"ok": true})"));
    auto inbox = std::make_shared<operations::UiInbox>();
    std::optional<SupportResult> slot;
    {
        SupportSender sender(operations::UiPoster(inbox), local(server));
        sender.envoyer(kRecord, [&](bool ok, const std::string& detail) { slot = SupportResult{ok, detail}; });
        ASSERT_TRUE(attendre(inbox, slot)) << c.name;
    }
    EXPECT_EQ(slot->ok, c.ok) << c.name;
    EXPECT_EQ(slot->detail, c.detail) << c.name;
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name << ": one POST, never resent after a redirect";
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/form");
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    const auto body = parse_json(reqs[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, kRecord);
    // Members travel in insertion order: sorted keys would put "_replyto" first, since '_' comes
    // before 'e'.
    EXPECT_EQ(body->begin().key(), "email");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SupportReplies,
    testing::Values(ReplyCase{"created_empty_body", 201, "", true, ""},
                    ReplyCase{"ok_member_true", 200, R"({"ok": true})", true, ""},
                    ReplyCase{"ok_member_false", 200, R"({"ok": false})", false, "HTTP 200"},
                    ReplyCase{"ok_member_null", 200, R"({"ok": null})", false, "HTTP 200"},
                    ReplyCase{"ok_member_text", 200, R"({"ok": "yes"})", true, ""},
                    ReplyCase{"json_array", 200, "[false]", true, ""},
                    ReplyCase{"html_page", 200, "<html>merci</html>", true, ""},
                    ReplyCase{"server_error", 500, R"({"ok": true})", false, "HTTP 500"},
                    ReplyCase{"redirect_not_followed", 302, "", false, "HTTP 302"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SupportSend, TimeoutGivesClientError) {
    HttpsServer server;
    server.route("/form", HttpsReply::no_answer());
    auto inbox = std::make_shared<operations::UiInbox>();
    std::optional<SupportResult> slot;
    SupportSender sender(operations::UiPoster(inbox), local(server, 300));
    sender.envoyer(kRecord, [&](bool ok, const std::string& detail) { slot = SupportResult{ok, detail}; });
    ASSERT_TRUE(attendre(inbox, slot));
    EXPECT_FALSE(slot->ok);
    EXPECT_FALSE(slot->detail.empty());
    // The detail does not start with "HTTP ", which marks a failure where no status came back.
    EXPECT_EQ(slot->detail.rfind("HTTP ", 0), std::string::npos);
}

TEST(SupportSend, NoServerGivesClientError) {
    // Declared outside the block below, so the URL outlives the server and points to a port where
    // it no longer listens.
    SupportSendOptions options;
    { HttpsServer gone; options = local(gone); }
    auto inbox = std::make_shared<operations::UiInbox>();
    std::optional<SupportResult> slot;
    SupportSender sender(operations::UiPoster(inbox), options);
    sender.envoyer(kRecord, [&](bool ok, const std::string& detail) { slot = SupportResult{ok, detail}; });
    ASSERT_TRUE(attendre(inbox, slot));
    EXPECT_FALSE(slot->ok);
    EXPECT_FALSE(slot->detail.empty());
}

TEST(SupportSend, ClosingAbortsARunningTransferAndPostsNothing) {
    HttpsServer server;
    server.route("/form", HttpsReply::no_answer());  // holds the request until the end
    auto inbox = std::make_shared<operations::UiInbox>();
    bool appele = false;
    {
        SupportSender sender(operations::UiPoster(inbox), local(server, 20000));
        sender.envoyer(kRecord, [&](bool, const std::string&) { appele = true; });
        // Waits until the request has arrived, so the destructor meets a transfer under way and
        // not one still to start.
        ASSERT_TRUE(server.wait_for_requests(1));
    }  // joins the worker after asking the transfer to stop
    std::deque<operations::UiQueueItem> items;
    inbox->drain_into(items);
    // The drained items are not run, so this check covers a posted result and the next one a
    // callback called directly.
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(appele);
}

TEST(SupportSend, PlainHttpRefused) {
    HttpsServer server;
    server.route("/form", HttpsReply::text(200, ""));
    SupportSendOptions options = local(server);
    // Same port and path as the working URL; only the scheme differs, so the refusal comes from
    // that alone.
    options.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/form";
    const auto r = support_poster(options, kRecord);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.detail.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(support_send_options_defaut().url.rfind("https://", 0), 0u);
    EXPECT_TRUE(support_send_options_defaut().ca_pem.empty());
    EXPECT_EQ(support_send_options_defaut().timeout_ms, 20000);
}

TEST(SupportSend, ServerWithAnUntrustedCertificateGetsNothing) {
    HttpsServer server;
    server.route("/form", HttpsReply::text(200, R"({"ok": true})"));
    SupportSendOptions options = local(server);
    // Without the server's own certificate the TLS handshake fails, so no request is sent and the
    // detail carries no HTTP status.
    options.ca_pem.clear();
    const auto r = support_poster(options, kRecord);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail.rfind("HTTP ", 0), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
