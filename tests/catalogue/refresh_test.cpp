// SPDX-License-Identifier: GPL-3.0-or-later
// The refresh through the request layer against the bundled account service: a fresh catalogue
// for the signed-in account, then a refused list (empty body) that keeps it.
#include "catalogue/line_document.h"
#include "catalogue_fixture.h"
#include "service/digests.h"
#include "service/http.h"
#include "support/service_process.h"

using namespace qv;

using RefreshFromService = test::CatalogueFixture;

TEST_F(RefreshFromService, LoadsTheAccountsCatalogueAndKeepsItWhenTheListIsRefused)
{
    test::ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorText();
    fetch = [](const QString& url) { return service::HttpGetText(url); };
    state.service.host = QString::fromStdString(service.checkHost());
    state.account.name = QStringLiteral("demo");
    state.account.listKey =
        service::deriveDigests(QStringLiteral("demo"), QStringLiteral("demo123")).ListKey;
    state.languageCode = 2;
    load(QStringLiteral("[Old]\nO1=x,1%,0,1\n"));

    catalogue->refresh();
    ASSERT_TRUE(prompt.boxes.empty()) << prompt.boxes.front().text.toStdString();
    const QStringList areas = items(w.areaBox);
    ASSERT_GE(areas.size(), 4);
    EXPECT_EQ(areas.mid(0, 3), (QStringList{"East China", "South China", "North China"}));
    EXPECT_EQ(rowNames().mid(0, 2), (QStringList{"Shanghai Telecom 01", "Shanghai Unicom 02"}));
    EXPECT_EQ(catalogue->model()->record(0).ip, QStringLiteral("10.86.1.11"));
    EXPECT_EQ(catalogue->model()->record(0).onlineRate, QStringLiteral("98%"));
    const auto requests = service.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(
        requests.back().value(QStringLiteral("path")).toString(),
        QStringLiteral("/sysadmin/useradmin/flushvpnlistqv85_en.php?viewstr=%1&&viewuser=demo")
            .arg(state.account.listKey));

    // A key the service does not accept gives an empty list: the catalogue stays.
    state.account.listKey = QStringLiteral("00000000");
    catalogue->refresh();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text,
              QStringLiteral("Unable to update the server list, please try again later"));
    EXPECT_EQ(items(w.areaBox), areas);
    EXPECT_EQ(catalogue->model()->record(0).ip, QStringLiteral("10.86.1.11"));

    // Chinese names come through the code page of the replies.
    state.account.listKey =
        service::deriveDigests(QStringLiteral("demo"), QStringLiteral("demo123")).ListKey;
    state.languageCode = 1;
    catalogue->refresh();
    EXPECT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(items(w.areaBox).mid(0, 2), (QStringList{"华东", "华南"}));
    EXPECT_EQ(rowNames().front(), QStringLiteral("上海电信01"));
}

// The refresh asks for the signed-in account even when its name holds characters that mean
// something in an address.
TEST_F(RefreshFromService, EncodesTheAccountNameAsTheFirstListDoes)
{
    state.service.host = QStringLiteral("svc:8006");
    state.account.listKey = QStringLiteral("0a1b2c3d");
    state.account.name = QStringLiteral("a&b=c#d");
    reply = QStringLiteral("[East]\nE1=x,1%,0,1\n");
    catalogue->refresh();
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched[0], QStringLiteral("http://svc:8006/sysadmin/useradmin/flushvpnlistqv85.php"
                                         "?viewstr=0a1b2c3d&&viewuser=a%26b%3Dc%23d"));
}

// The refresh does not wait for the service: the catalogue changes when the text arrives, and a
// second refresh while the first is on its way asks nothing more.
TEST_F(RefreshFromService, ShowsTheCatalogueWhenItArrivesAndAsksOnceAtATime)
{
    load(QStringLiteral("[Old]\nO1=x,1%,0,1\n"));
    catalogue::Catalogue::TextReceiver pending;
    QStringList asked;
    catalogue::Catalogue later(
        state, prompt, registry,
        [&](const QString& url, QObject*, catalogue::Catalogue::TextReceiver receiver) {
            asked << url;
            pending = std::move(receiver);
        },
        *lineView);
    later.refresh();
    later.refresh();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(later.isRefreshing());
    EXPECT_EQ(state.lineList->areaCount(), 1); // still the old catalogue

    pending(QStringLiteral("[East]\nE1=x,1%,0,1\n[West]\nW1=y,2%,0,1\n"));
    EXPECT_FALSE(later.isRefreshing());
    EXPECT_EQ(state.lineList->areaCount(), 2);
    EXPECT_TRUE(prompt.boxes.empty());
}
