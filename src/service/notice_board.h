// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QWebEngineView;

namespace qv::service {

// The notice board: a small window beside the sign-in window that shows the service's notice
// page. It has no owner; the user may close it at any time.
class TForm5 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm5)

public:
    // noticeHost is the host of the notice page (port 8006).
    explicit TForm5(const QString& noticeHost, QWidget* parent = nullptr);
    ~TForm5() override;

    // The address the board shows.
    QString pageUrl() const;

    QWebEngineView* browser = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_noticeHost;
};

} // namespace qv::service
