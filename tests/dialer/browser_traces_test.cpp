// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning of the embedded browser's traces on a real browser profile: a page of the bundled
// service sets a cookie, the cleaning removes it through the running engine, and the cookie
// folder that the shell names is the profile's own folder.
#include "app/browser_profile.h"
#include "dialer/browser_traces.h"
#include "platform/linux/shell.h"
#include "support/service_process.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

namespace qv::dialer {
namespace {

// Runs a script in the page and waits for its result.
QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << script.toStdString();
    return result;
}

bool load(QWebEngineView& view, const QUrl& url)
{
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.load(url);
    if (!finished.wait(20000)) {
        ADD_FAILURE() << "no end of loading " << url.toString().toStdString();
        return false;
    }
    return finished.front().front().toBool();
}

// The cookies the profile's store holds, as its change notices tell them.
class CookieWatch
{
public:
    explicit CookieWatch(QWebEngineProfile* profile)
    {
        QObject::connect(
            profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, &m_context,
            [this](const QNetworkCookie& c) { m_names << QString::fromUtf8(c.name()); });
        QObject::connect(
            profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, &m_context,
            [this](const QNetworkCookie& c) { m_names.removeOne(QString::fromUtf8(c.name())); });
    }
    QStringList names() const { return m_names; }

private:
    QObject m_context;
    QStringList m_names;
};

TEST(BrowserTraces, CleaningRemovesThePagesCookieFromTheRunningProfile)
{
    test::TempEnv env; // the user's data folder lies in the test's folder
    test::ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorText();
    platform::LinuxShell shell;
    const QString folder = QString::fromStdString(shell.cookiesFolder());
    ASSERT_TRUE(folder.startsWith(QString::fromStdString(env.path())));

    std::unique_ptr<QWebEngineProfile> profile(app::makeBrowserProfile(folder, nullptr));
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    EXPECT_EQ(QDir(profile->persistentStoragePath()).canonicalPath(), QDir(folder).canonicalPath());
    CookieWatch cookies(profile.get());
    {
        QWebEngineView view;
        app::useBrowserProfile(&view, profile.get());
        const QUrl page(QString::fromStdString(service.url("/qvclient/news.htm")));
        ASSERT_TRUE(load(view, page));
        evaluate(view.page(), QStringLiteral("document.cookie = 'trace=1; max-age=86400; path=/'; "
                                             "document.cookie = 'visit=2; path=/'; 0"));
        ASSERT_EQ(evaluate(view.page(), QStringLiteral("document.cookie")).toString(),
                  QStringLiteral("trace=1; visit=2"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return cookies.names().contains(QStringLiteral("trace")); }, 10000));

        // Text files in the cookie folder go too; the engine's own files stay.
        QFile leftover(folder + QStringLiteral("/old-cookie.txt"));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        BrowserTraces traces(profile.get(), shell);
        EXPECT_TRUE(traces.ClearCookies());
        EXPECT_TRUE(traces.ClearUrlCache());
        EXPECT_FALSE(QFile::exists(leftover.fileName()));

        // Another page of the site has no cookie, and the store holds none.
        ASSERT_TRUE(load(view, QUrl(QString::fromStdString(service.url("/qvclient/top.htm")))));
        EXPECT_EQ(evaluate(view.page(), QStringLiteral("document.cookie")).toString(), QString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return cookies.names().isEmpty(); }, 10000))
            << cookies.names().join(QLatin1Char(' ')).toStdString();
    }
}

// Without a cookie folder no file is deleted (a folder made of nothing would be the root); the
// profile is still cleaned.
TEST(BrowserTraces, WithoutACookieFolderNoFilesAreDeleted)
{
    struct NoFolderShell final : platform::Shell
    {
        bool openUrl(std::string_view) override { return true; }
        bool deleteFiles(std::string_view folder, std::string_view) override
        {
            deleted.emplace_back(folder);
            return true;
        }
        std::string cookiesFolder() override { return {}; }
        std::string currentUserSid() override { return {}; }
        std::vector<std::string> deleted;
    } shell;
    BrowserTraces traces(nullptr, shell);
    EXPECT_TRUE(traces.ClearCookies());
    EXPECT_TRUE(shell.deleted.empty());
}

} // namespace
} // namespace qv::dialer
