// SPDX-License-Identifier: GPL-3.0-or-later
// Requests off the window's thread: the reply comes back as a signal while the event loop keeps
// turning, a request can be abandoned at any moment, each request caps its reply, and a failure
// says whether the service may have seen the request.
#include "service/line_check.h"
#include "service/loopback_server.h"
#include "service/service_request.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace qv::service {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

class ServiceRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto stall = [this](const httplib::Request&, httplib::Response& res) {
            released.wait_for(20s);
            res.set_content("late", "text/plain");
        };
        server.Post("/stall", stall);
        server.Post("/word", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        server.Post("/sized", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
        });
        server.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("trouble", "text/plain");
        });
        server.Post("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100, "text/plain",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write("0123456789", 10);
                                         return false;
                                     });
        });
        ASSERT_TRUE(server.start("127.0.0.1"));
    }
    void TearDown() override
    {
        release.set_value();
        server.stop();
    }

    QString url(const char* path) const { return server.base() + QString::fromLatin1(path); }

    // Runs the event loop until the request reports, counting the timer ticks that came
    // meanwhile; fails after timeoutMs.
    HttpReply wait(ServiceRequest* request, int timeoutMs = 10000)
    {
        QSignalSpy spy(request, &ServiceRequest::finished);
        EXPECT_TRUE(spy.wait(timeoutMs));
        return spy.isEmpty() ? HttpReply{} : spy.front().front().value<HttpReply>();
    }

    LoopbackServer server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

TEST_F(ServiceRequestTest, TheReplyArrivesAsASignalWhileTheEventLoopKeepsTurning)
{
    // The service takes 600 ms; a 20 ms timer ticks on meanwhile.
    server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(600ms);
        res.set_content("ok", "text/plain");
    });
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start();

    QElapsedTimer clock;
    clock.start();
    auto* request =
        ServiceRequest::post(url("/slow"), {{QStringLiteral("UserID"), QStringLiteral("a b")}},
                             kFormReadTimeoutMs, kShortReplyBytes, nullptr);
    EXPECT_LT(clock.elapsed(), 50); // starting a request never waits on the service
    QPointer<ServiceRequest> watched(request);
    const HttpReply reply = wait(request);
    EXPECT_TRUE(reply.ok()) << reply.detail;
    EXPECT_EQ(reply.text, QStringLiteral("ok"));
    EXPECT_GE(ticks, 10);
    // The request went out as a post always did.
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body, "UserID=a%20b");
    EXPECT_EQ(server.seen()[0].userAgent, "Mozilla/3.0 (compatible; Indy Library)");
    // A request that has reported goes away by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ServiceRequestTest, AnAbandonedRequestStopsAtOnceAndNeverReports)
{
    // Through the worker's own control: a transfer waiting for a silent service ends within a
    // moment of the cancel, long before its read time-out.
    TransferControl control;
    HttpCall call;
    call.url = url("/stall");
    call.post = true;
    call.readTimeoutMs = 15000;
    auto done = std::async(std::launch::async, [&] { return performCall(call, &control); });
    std::this_thread::sleep_for(200ms);
    QElapsedTimer clock;
    clock.start();
    control.cancel();
    ASSERT_EQ(done.wait_for(2s), std::future_status::ready);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(done.get().failure, HttpFailure::Cancelled);

    // Cancelled or destroyed requests report nothing, even once the service answers.
    auto* cancelled =
        ServiceRequest::post(url("/word"), {}, kFormReadTimeoutMs, kShortReplyBytes, nullptr);
    QSignalSpy cancelledSpy(cancelled, &ServiceRequest::finished);
    cancelled->cancel();
    EXPECT_FALSE(cancelled->isRunning());
    auto* destroyed = ServiceRequest::post(url("/stall"), {}, 15000, kShortReplyBytes, nullptr);
    delete destroyed;
    EXPECT_FALSE(cancelledSpy.wait(500));
    delete cancelled;
}

TEST_F(ServiceRequestTest, FailuresSayWhetherTheServiceMayHaveSeenTheRequest)
{
    // A port nobody listens on.
    LoopbackServer closed;
    ASSERT_TRUE(closed.start("127.0.0.1"));
    const QString closedUrl = closed.base() + QStringLiteral("/word");
    closed.stop();

    const struct
    {
        QString url;
        int readTimeoutMs;
        HttpFailure failure;
        bool unknown;
    } cases[] = {
        {url("/word"), kFormReadTimeoutMs, HttpFailure::None, false},
        {closedUrl, kFormReadTimeoutMs, HttpFailure::NotSent, false},
        {url("/stall"), 300, HttpFailure::NoAnswer, true},
        {url("/fail"), kFormReadTimeoutMs, HttpFailure::HttpStatus, false},
        {url("/truncated"), kFormReadTimeoutMs, HttpFailure::Broken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const HttpReply reply =
            wait(ServiceRequest::post(c.url, {}, c.readTimeoutMs, kShortReplyBytes, nullptr));
        EXPECT_EQ(reply.failure, c.failure) << reply.detail;
        EXPECT_EQ(reply.outcomeUnknown(), c.unknown);
    }
}

TEST_F(ServiceRequestTest, EachRequestCapsItsReply)
{
    const struct
    {
        const char* path;
        qsizetype cap;
        HttpFailure failure;
    } cases[] = {
        {"/sized?n=512", kShortReplyBytes, HttpFailure::None},
        {"/sized?n=513", kShortReplyBytes, HttpFailure::TooLarge},
        {"/sized?n=15000000", kShortReplyBytes, HttpFailure::TooLarge},
        {"/sized?n=15000000", kMaxReplyBytes, HttpFailure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply reply = wait(ServiceRequest::post(url(c.path), {}, 10000, c.cap, nullptr));
        EXPECT_EQ(reply.failure, c.failure) << reply.detail;
    }
}

// The pre-dial line check without waiting: the same form as ever, the reply handed to the
// callback, and nothing at all once the check was abandoned.
TEST_F(ServiceRequestTest, TheLineCheckHandsItsReplyToTheCallbackUnlessAbandoned)
{
    server.Post("/sysadmin/useradmin/ipcheckqv85.php",
                [](const httplib::Request&, httplib::Response& res) {
                    res.set_content("issued", "text/plain");
                });
    const QString host = server.base().mid(7); // without "http://"
    QObject context;
    QStringList replies;
    const auto record = [&replies](const QString& reply) { replies << reply; };

    QElapsedTimer clock;
    clock.start();
    ServiceRequest* request =
        startLineCheck(host, QStringLiteral("10.0.0.1"), QStringLiteral("demo"),
                       QStringLiteral("p w"), QStringLiteral("c0de"), &context, record);
    EXPECT_LT(clock.elapsed(), 50);
    ASSERT_TRUE(QTest::qWaitFor([&replies] { return !replies.isEmpty(); }, 10000));
    EXPECT_EQ(replies, QStringList{QStringLiteral("issued")});
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body,
              "serverip=10.0.0.1&username=demo&Upassword=p%20w&checkcode=c0de");
    (void)request; // reported, then gone by itself

    // A service that is not there gives an empty reply.
    replies.clear();
    startLineCheck(QStringLiteral("127.0.0.1:1"), {}, {}, {}, {}, &context, record);
    ASSERT_TRUE(QTest::qWaitFor([&replies] { return !replies.isEmpty(); }, 10000));
    EXPECT_EQ(replies, QStringList{QString()});

    // Abandoned while the service is silent: the callback never runs.
    replies.clear();
    server.Post("/slow/sysadmin/useradmin/ipcheckqv85.php",
                [this](const httplib::Request&, httplib::Response& res) {
                    released.wait_for(20s);
                    res.set_content("late", "text/plain");
                });
    delete startLineCheck(host + QStringLiteral("/slow"), {}, {}, {}, {}, &context, record);
    QTest::qWait(300);
    EXPECT_TRUE(replies.isEmpty());
}

} // namespace
} // namespace qv::service
