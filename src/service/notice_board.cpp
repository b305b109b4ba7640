// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/notice_board.h"

#include "service/addresses.h"
#include "service/hosts.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace qv::service {

TForm5::TForm5(const QString& noticeHost, QWidget* parent)
  : QWidget(parent, Qt::Window)
  , m_noticeHost(noticeHost)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("公告栏"));
    resize(211, 323);
    browser = new QWebEngineView(this);
    browser->setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
}

TForm5::~TForm5() = default;

QString TForm5::pageUrl() const
{
    return noticePageUrl(m_noticeHost);
}

void TForm5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    browser->setUrl(QUrl(pageUrl()));
}

} // namespace qv::service
