#include "pages/support_sender.h"

#include "operations/ui_queue.h"
#include "loopback_server.h"

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>

using namespace quenza;
using namespace quenza::pages;
using quenza::test::http;
using quenza::test::LoopbackServer;

namespace {

// Runs what the workers posted, as the UI pump would, until one result came
// or the bound ran out.
std::optional<SupportResult> attendre(const std::shared_ptr<operations::UiInbox>& inbox,
                                      std::optional<SupportResult>& slot) {
    for (int i = 0; i < 3000 && !slot; ++i) {  // at most about 30 s
        std::deque<operations::UiQueueItem> items;
        inbox->drain_into(items);
        for (auto& it : items) it.operation();
        if (!slot) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return slot;
}

SupportSendOptions local(const std::string& url, long timeout_ms = 10000) {
    return SupportSendOptions{url, timeout_ms, false};
}

const Json kRecord = {{"email", "ana@exemple.fr"}, {"_replyto", "ana@exemple.fr"}, {"_subject", "QUENZA — Q"},
                      {"message", "Bonjour é"},       {"source", "Logiciel QUENZA"},     {"langue", "FR"}};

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
    LoopbackServer server(http(c.status, c.body));
    auto inbox = std::make_shared<operations::UiInbox>();
    std::optional<SupportResult> slot;
    {
        SupportSender sender(operations::UiPoster(inbox), local(server.url()));
        sender.envoyer(kRecord, [&](bool ok, const std::string& detail) { slot = SupportResult{ok, detail}; });
        ASSERT_TRUE(attendre(inbox, slot)) << c.name;
    }
    EXPECT_EQ(slot->ok, c.ok) << c.name;
    EXPECT_EQ(slot->detail, c.detail) << c.name;
    const std::string req = server.request();
    EXPECT_EQ(req.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << c.name;
    EXPECT_NE(req.find("Accept: application/json\r\n"), std::string::npos);
    EXPECT_NE(req.find("Content-Type: application/json\r\n"), std::string::npos);
    const auto body = parse_json(req.substr(req.find("\r\n\r\n") + 4));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, kRecord);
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
    LoopbackServer server("");  // never answers
    auto inbox = std::make_shared<operations::UiInbox>();
    std::optional<SupportResult> slot;
    SupportSender sender(operations::UiPoster(inbox), local(server.url(), 300));
    sender.envoyer(kRecord, [&](bool ok, const std::string& detail) { slot = SupportResult{ok, detail}; });
    ASSERT_TRUE(attendre(inbox, slot));
    EXPECT_FALSE(slot->ok);
    EXPECT_FALSE(slot->detail.empty());
    EXPECT_EQ(slot->detail.rfind("HTTP ", 0), std::string::npos);
}

TEST(SupportSend, NoServerGivesClientError) {
    std::string url;
    { LoopbackServer gone(http(200, "")); url = gone.url(); }
    auto inbox = std::make_shared<operations::UiInbox>();
    std::optional<SupportResult> slot;
    SupportSender sender(operations::UiPoster(inbox), local(url));
    sender.envoyer(kRecord, [&](bool ok, const std::string& detail) { slot = SupportResult{ok, detail}; });
    ASSERT_TRUE(attendre(inbox, slot));
    EXPECT_FALSE(slot->ok);
    EXPECT_FALSE(slot->detail.empty());
}

TEST(SupportSend, ClosingAbortsARunningTransferAndPostsNothing) {
    LoopbackServer server("");  // holds the request until the end
    auto inbox = std::make_shared<operations::UiInbox>();
    bool appele = false;
    {
        SupportSender sender(operations::UiPoster(inbox), local(server.url(), 20000));
        sender.envoyer(kRecord, [&](bool, const std::string&) { appele = true; });
        for (int i = 0; i < 1000 && server.request().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(server.request().empty());
    }  // joins the worker after asking the transfer to stop
    std::deque<operations::UiQueueItem> items;
    inbox->drain_into(items);
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(appele);
}

TEST(SupportSend, PlainHttpRefusedWhenHttpsRequired) {
    LoopbackServer server(http(200, ""));
    const auto r = support_poster(SupportSendOptions{server.url(), 2000, true}, kRecord);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(server.request().empty());
    EXPECT_EQ(support_send_options_defaut().url.rfind("https://", 0), 0u);
    EXPECT_TRUE(support_send_options_defaut().https_seulement);
    EXPECT_EQ(support_send_options_defaut().timeout_ms, 20000);
}

}  // namespace
