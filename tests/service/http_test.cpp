// SPDX-License-Identifier: GPL-3.0-or-later
// The request layer against a local HTTP server: request lines and headers, redirects, error
// statuses, the inactivity time-out, and replies that are broken, huge or binary.
#include "chinese/chinese.h"
#include "service/http.h"
#include "service/loopback_server.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace qv::service {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

// Turns text into the bytes of the Chinese code page through chinese::encodeAnsi, so a handler can
// send what the client must decode back into the same literal.
std::string gbk(const char16_t* text)
{
    return chinese::encodeAnsi(text);
}

// Collects what the service client writes to its log while it lives.
class ServiceLog
{
public:
    // Installs collect as the Qt message handler and keeps the handler it replaces. The shared
    // list is cleared, so a ServiceLog sees only messages logged during its own lifetime; two
    // living at once would share and clear the same list.
    ServiceLog()
      : m_previous(qInstallMessageHandler(&ServiceLog::collect))
    {
        s_lines.clear();
    }
    // Puts the replaced handler back, so messages after this scope are handled as before.
    ~ServiceLog() { qInstallMessageHandler(m_previous); }
    // Copying is deleted because each copy's destructor would reinstall the saved handler again.
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    QString text() const { return s_lines.join(QLatin1Char('\n')); }

private:
    // Keeps a message only when its category is exactly "qv.service"; messages with no category or
    // another category are dropped, whatever their type.
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category != nullptr &&
            QLatin1String(context.category) == QLatin1String("qv.service")) {
            s_lines << message;
        }
    }

    QtMessageHandler m_previous;
    // Static because a Qt message handler is a plain function and cannot reach an instance.
    static inline QStringList s_lines;
};

class HttpTest : public ::testing::Test
{
protected:
    void start() { ASSERT_TRUE(server.start("127.0.0.1")); }
    // Valid only after start(), since the port in base() is set there.
    QString url(const char* path) const { return server.base() + QString::fromLatin1(path); }

    LoopbackServer server;
};

TEST_F(HttpTest, GetSendsItsHeadersAndDecodesTheChineseCodePage)
{
    server.Get("/doc.htm", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(gbk(u"线路列表|香港"), "text/plain");
    });
    start();
    // The doubled "&&" must reach the server untouched, so the client neither normalises nor
    // re-encodes an address that is already valid.
    EXPECT_EQ(HttpGetText(url("/doc.htm?viewstr=ab12&&viewuser=bob")),
              QStringLiteral("线路列表|香港"));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/doc.htm?viewstr=ab12&&viewuser=bob");
    // The GET user agent differs from the one the POST test expects, while both requests send the
    // same Accept.
    EXPECT_EQ(seen[0].userAgent, "iisuser_class");
    EXPECT_EQ(seen[0].accept, "text/html, */*");
}

TEST_F(HttpTest, PostSendsTheFieldsInOrderPercentEncodedAsUtf8)
{
    server.Post("/form.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(gbk(u"剩余天数:2"), "text/plain");
    });
    start();
    const FormFields fields{{QStringLiteral("UserID"), QStringLiteral("张三 a+b")},
                            {QStringLiteral("Upassword"), QStringLiteral("p&w=1%")}};
    const Result<QString> reply = PostForm(url("/form.php"), fields, kFormReadTimeoutMs);
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    EXPECT_EQ(reply.value(), QStringLiteral("剩余天数:2"));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // Worked example: "张三" as UTF-8 bytes E5 BC A0 E4 B8 89 becomes %E5%BC%A0%E4%B8%89, and the
    // space becomes %20, not "+". The "+", "&", "=" and "%" are escaped so a value cannot open a
    // new field. Fields keep the order they were given.
    EXPECT_EQ(seen[0].body, "UserID=%E5%BC%A0%E4%B8%89%20a%2Bb&Upassword=p%26w%3D1%25");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].userAgent, "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(seen[0].accept, "text/html, */*");
}

TEST_F(HttpTest, GetFollowsRedirectsButPostDoesNot)
{
    server.Get("/old",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    // This redirect also carries a body, so a client that took any reply would return "moved"; the
    // test demands a failure instead.
    server.Post("/old", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/new");
        res.set_content("moved", "text/plain");
    });
    server.Get("/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("here", "text/plain");
    });
    start();
    EXPECT_EQ(HttpGetText(url("/old")), QStringLiteral("here"));
    // The redirect's own body is no answer of the service.
    EXPECT_FALSE(PostForm(url("/old"), {}, kFormReadTimeoutMs).ok());
}

TEST_F(HttpTest, ErrorStatusesAndUnreachableHostsAreEmptyForGetAndErrorsForPost)
{
    server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("internal trouble", "text/plain");
    });
    server.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("missing", "text/plain");
    });
    start();
    // A 500 and a path with no route both give empty text; HttpGetText reports a failure only
    // through emptiness.
    EXPECT_TRUE(HttpGetText(url("/fail")).isEmpty());
    EXPECT_TRUE(HttpGetText(url("/nowhere")).isEmpty());

    const FormFields secret{{QStringLiteral("Upassword"), QStringLiteral("hunter2secret")}};
    const Result<QString> status = PostForm(url("/fail"), secret, kFormReadTimeoutMs);
    ASSERT_FALSE(status.ok());
    // The error handed to the caller must not echo the posted password.
    EXPECT_EQ(status.error().message.find("hunter2secret"), std::string::npos);

    // With the server stopped, the same address refuses connections, covering the unreachable-host
    // path for both calls.
    server.stop();
    EXPECT_TRUE(HttpGetText(url("/fail")).isEmpty());
    const Result<QString> refused = PostForm(url("/fail"), secret, kFormReadTimeoutMs);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.find("hunter2secret"), std::string::npos);
}

// A failed request leaves its detail in the log: the method, where it went and why it failed;
// never the posted values or the query of the address (a list key and an account name).
TEST_F(HttpTest, FailuresReachTheLogWithoutPasswordsOrQueries)
{
    server.Get("/list.htm",
               [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    server.Post("/check.php",
                [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    start();
    const FormFields secret{{QStringLiteral("UserID"), QStringLiteral("alice")},
                            {QStringLiteral("Upassword"), QStringLiteral("hunter2secret")}};
    // Each case pairs a request with the fragments its log must show.
    struct Case
    {
        const char* what;
        std::function<void()> request;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"GET with an error status",
         [&] { (void)HttpGetText(url("/list.htm?viewstr=key42&&viewuser=alice")); },
         {QStringLiteral("GET"), url("/list.htm"), QStringLiteral("503")}},
        {"POST with an error status",
         [&] { (void)PostForm(url("/check.php"), secret, kFormReadTimeoutMs); },
         {QStringLiteral("POST"), url("/check.php"), QStringLiteral("404")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new ServiceLog for each case clears the shared lines, so each case checks only its own
        // messages.
        const ServiceLog log;
        c.request();
        for (const QString& part : c.expected) {
            EXPECT_TRUE(log.text().contains(part)) << log.text().toStdString();
        }
        // "alice" comes from the posted UserID and the GET query, and "key42" from the GET query;
        // neither may be logged.
        for (const char* hidden : {"hunter2secret", "alice", "key42"}) {
            EXPECT_FALSE(log.text().contains(QLatin1String(hidden))) << log.text().toStdString();
        }
    }

    SCOPED_TRACE("no server: the transport's reason is logged as the caller gets it");
    server.stop();
    const ServiceLog log;
    const Result<QString> refused = PostForm(url("/check.php"), secret, kFormReadTimeoutMs);
    ASSERT_FALSE(refused.ok());
    // The exact transport message the caller receives must also appear in the log.
    EXPECT_TRUE(log.text().contains(QString::fromStdString(refused.error().message)))
        << log.text().toStdString();
    EXPECT_FALSE(log.text().contains(QLatin1String("hunter2secret")));
}

TEST_F(HttpTest, TheReadTimeOutLimitsSilenceNotTheWholeTransfer)
{
    // A reply that stalls until the client has given up (or half a minute) fails at the read
    // time-out: were the limit not kept, the late reply would arrive and the request succeed...
    std::promise<void> giveUp;
    // Shared so the stall lambda can be copied into both routes, and both waiting handlers are
    // released by one set_value.
    const std::shared_future<void> givenUp = giveUp.get_future().share();
    const auto stall = [givenUp](const httplib::Request&, httplib::Response& res) {
        // Bounded at 30 s so a handler cannot hold the server thread forever if giveUp is never
        // set.
        givenUp.wait_for(30s);
        res.set_content("late", "text/plain");
    };
    server.Post("/stall", stall);
    server.Get("/stall", stall);
    // ...while one that trickles a byte every 100 ms for two seconds arrives whole.
    server.Post("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // offset counts the bytes already sent. Twenty one-byte writes, 100 ms apart, take
            // about two seconds in all, longer than the 1000 ms read time-out, but no gap exceeds
            // it.
            if (offset >= 20) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            sink.write("x", 1);
            return true;
        });
    });
    start();

    // With a 300 ms read time-out, the stalled reply sends nothing in time, so both calls fail.
    EXPECT_FALSE(PostForm(url("/stall"), {}, 300).ok());
    EXPECT_TRUE(fetchText(url("/stall"), 300).isEmpty());
    // Releases the stalled handlers so the fixture's server can stop and join its thread without
    // waiting out the 30 s.
    giveUp.set_value();

    // Succeeds with a 1000 ms read time-out even though the whole transfer takes about two
    // seconds.
    const Result<QString> slow = PostForm(url("/trickle"), {}, 1000);
    ASSERT_TRUE(slow.ok()) << slow.error().message;
    EXPECT_EQ(slow.value(), QString(20, QLatin1Char('x')));
}

TEST_F(HttpTest, AReplyThatNeverEndsFailsAtTheOverallDeadline)
{
    // One byte every 100 ms, never silent for the one-second read time-out, for up to a minute
    // (until the client goes).
    const auto endless = [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 600) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            // Returning the write's result lets the provider stop once a write fails, for example
            // after the client has gone.
            return sink.write("x", 1);
        });
    };
    server.Post("/endless", endless);
    server.Get("/endless", endless);
    start();

    // Ends at the two-second deadline, with its own error, not when the reply does (a minute)
    // and not at the read time-out.
    const Result<QString> posted = postFormWithin(url("/endless"), {}, 1000, 2000);
    ASSERT_FALSE(posted.ok());
    // The "arrive whole" text tells the deadline's error apart from a read time-out.
    EXPECT_TRUE(
        QString::fromStdString(posted.error().message).contains(QLatin1String("arrive whole")))
        << posted.error().message;
    // fetchText takes the same read time-out and deadline; for GET the failure shows as empty
    // text.
    EXPECT_TRUE(fetchText(url("/endless"), 1000, 2000).isEmpty());
}

TEST_F(HttpTest, BrokenAndOversizedRepliesFailWhileBinaryGarbageIsDecodedSafely)
{
    // Announces 1000 bytes, sends 10 and closes.
    const auto truncated = [](const httplib::Request&, httplib::Response& res) {
        // Announces 1000 bytes but writes 10, then returns false to abort, so the connection ends
        // short of the declared length.
        res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("0123456789", 10);
            return false;
        });
    };
    // Streams more than the largest accepted reply.
    const auto huge = [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // Stops only after kMaxReplyBytes plus 1 MiB, so the stream always passes the limit,
            // in 64 KiB blocks.
            if (offset > static_cast<size_t>(kMaxReplyBytes) + (1 << 20)) {
                sink.done();
                return true;
            }
            // Static, so the block is built only once, however many chunks are written.
            static const std::string block(1 << 16, 'a');
            sink.write(block.data(), block.size());
            return true;
        });
    };
    const auto garbage = [](const httplib::Request&, httplib::Response& res) {
        std::string bytes;
        for (int i = 0; i < 4096; ++i) {
            // Fills 4096 bytes with a fixed, repeatable pattern that includes byte values above
            // 0x7F, which need not form valid text.
            bytes += static_cast<char>((i * 7919) & 0xFF);
        }
        res.set_content(bytes, "application/octet-stream");
    };
    server.Get("/truncated", truncated);
    server.Post("/truncated", truncated);
    server.Get("/huge", huge);
    server.Post("/huge", huge);
    server.Get("/garbage", garbage);
    start();

    EXPECT_TRUE(HttpGetText(url("/truncated")).isEmpty());
    EXPECT_FALSE(PostForm(url("/truncated"), {}, kFormReadTimeoutMs).ok());
    EXPECT_TRUE(HttpGetText(url("/huge")).isEmpty());
    EXPECT_FALSE(PostForm(url("/huge"), {}, kFormReadTimeoutMs).ok());

    const QString text = HttpGetText(url("/garbage"));
    EXPECT_FALSE(text.isEmpty());
    // U+FFFD, the replacement character, must appear: bytes that cannot be decoded are replaced,
    // and the reply is still returned instead of failing.
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
}

TEST(IsWebAddress, AcceptsOnlyHttpAndHttpsWithAHost)
{
    const struct
    {
        const char* url;
        bool web;
    } cases[] = {
        {"http://dl.example/qv-setup.exe", true},
        {"HTTPS://dl.example:8443/a?b=c", true},
        {"file:///bin/sh", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isWebAddress(QString::fromLatin1(c.url)), c.web);
    }
}

TEST(EncodeAddress, EscapesOnlyWhatCannotStandInAnAddress)
{
    // Existing %20 escapes and ampersands pass through, so nothing is escaped twice.
    EXPECT_EQ(encodeAddress(QStringLiteral("http://h:8006/p.php?a=1&&b=x%20y")),
              QByteArray("http://h:8006/p.php?a=1&&b=x%20y"));
    // The Chinese character becomes its UTF-8 escapes, and the space, the double quote and "|" are
    // escaped.
    EXPECT_EQ(encodeAddress(QStringLiteral("http://h/p.php?viewuser=张 \"|")),
              QByteArray("http://h/p.php?viewuser=%E5%BC%A0%20%22%7C"));
}

} // namespace
} // namespace qv::service
