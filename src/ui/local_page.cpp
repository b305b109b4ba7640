// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/local_page.h"

#include <QUrl>
#include <QWebEngineView>

namespace qv::ui {

QString localPage(const QString& text)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"font-family:sans-serif;color:#555;background:#fafafa;"
                          "margin:8px\"><p>%1</p></body></html>")
        .arg(text.toHtmlEscaped());
}

void showLocalPageOnFailure(QWebEngineView* view, std::function<QString()> text)
{
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view, text](bool ok) {
        // The local page itself is a data address; it never replaces itself.
        if (!ok && view->url().scheme() != QLatin1String("data") && !view->url().isEmpty()) {
            view->setHtml(localPage(text()));
        }
    });
}

} // namespace qv::ui
