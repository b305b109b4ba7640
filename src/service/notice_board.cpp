// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/notice_board.h"

#include "service/addresses.h"
#include "service/hosts.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace qv::service {

// Qt::Window makes the board a window of its own even when a parent is given.
NoticeBoard::NoticeBoard(const QString& noticeHost, QWidget* parent)
  : QWidget(parent, Qt::Window)
  , m_noticeHost(noticeHost)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("公告栏"));
    resize(211, 323);
    m_page = new QWebEngineView(this);
    m_page->setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

NoticeBoard::~NoticeBoard() = default;

QString NoticeBoard::pageUrl() const
{
    return noticePageUrl(m_noticeHost);
}

// Loading on each show rather than in the constructor means a board shown again fetches the notice
// page afresh.
void NoticeBoard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_page->setUrl(QUrl(pageUrl()));
}

} // namespace qv::service
