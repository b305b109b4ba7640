// SPDX-License-Identifier: GPL-3.0-or-later
// The refresh over HTTP against a small service on the loopback address that serves a catalogue,
// then an empty body.
#include "catalogue/line_fixtures.h"
#include "catalogue_fixture.h"

#include <QUrl>
#include <httplib.h>
#include <thread>

using namespace qv;

namespace {

// GET of an http:// address through the loopback service; empty on any failure.
QString httpGet(const QString& address)
{
    const QUrl url(address, QUrl::TolerantMode);
    httplib::Client client(url.host().toStdString(), url.port(80));
    client.set_read_timeout(5, 0);
    const std::string target = url.path(QUrl::FullyEncoded).toStdString() + '?' +
                               url.query(QUrl::FullyEncoded).toStdString();
    const auto result = client.Get(target.c_str());
    if (!result || result->status != 200) {
        return {};
    }
    return QString::fromStdString(result->body);
}

class RefreshOverHttp : public test::CatalogueFixture
{
protected:
    RefreshOverHttp()
    {
        server.Get(R"(/sysadmin/useradmin/flushvpnlistqv85(_en|_tw)?\.php)",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(mutex);
                       requests.push_back(request.path + '?' + request.get_param_value("viewstr") +
                                          '|' + request.get_param_value("viewuser"));
                       response.set_content(body, "text/html");
                   });
        port = server.bind_to_any_port("127.0.0.1");
        // Connections wait in the listening socket's queue until the loop accepts them.
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~RefreshOverHttp() override
    {
        server.stop();
        thread.join();
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::string body;
    std::vector<std::string> requests;
};

} // namespace

TEST_F(RefreshOverHttp, LoadsTheServedCatalogueAndKeepsItOnAnEmptyBody)
{
    fetch = [](const QString& url) { return httpGet(url); };
    state.ServiceHost = QStringLiteral("127.0.0.1:%1").arg(port);
    state.ListKey = QStringLiteral("0123abcd");
    state.AccountName = QStringLiteral("demo");
    state.LanguageCode = 2;

    body =
      QStringLiteral("[Hong Kong]\nHK-1=%1,99%,0,3\nHK-2=%1,98%,0,1\n[Tokyo]\nJP-1=%1,90%,0,5\n")
        .arg(test::scrambleAddress(QStringLiteral("198.51.100.20")))
        .toStdString();
    catalogue->N14Click();
    ASSERT_TRUE(prompt.boxes.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "/sysadmin/useradmin/flushvpnlistqv85_en.php?0123abcd|demo");
    EXPECT_EQ(items(w.AreaTxt2), (QStringList{ "Hong Kong", "Tokyo" }));
    EXPECT_EQ(rowNames(), (QStringList{ "HK-1", "HK-2" }));
    EXPECT_EQ(catalogue->model()->record(0).ip, QStringLiteral("198.51.100.20"));

    body.clear();
    catalogue->N14Click();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text,
              QStringLiteral("Unable to update the server list, please try again later"));
    EXPECT_EQ(items(w.AreaTxt2), (QStringList{ "Hong Kong", "Tokyo" }));
    EXPECT_EQ(rowNames(), (QStringList{ "HK-1", "HK-2" }));
}
