// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QWebEngineView;

namespace qv::service {

// The notice board: a small window beside the sign-in window that shows the service's notice
// page. It has no owner; the user may close it at any time.
class NoticeBoard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeBoard)

public:
    // noticeHost is the host of the notice page (port 8006).
    explicit NoticeBoard(const QString& noticeHost, QWidget* parent = nullptr);
    ~NoticeBoard() override;

    // The address the board shows.
    QString pageUrl() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_noticeHost;
    QWebEngineView* m_page = nullptr;
};

} // namespace qv::service
