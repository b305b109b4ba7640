// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWebEngineView;

namespace qv::ui {

// A small page of the client's own that shows one sentence, for a view whose service page
// cannot be loaded; the text is escaped.
QString localPage(const QString& text);

// When a page from the network cannot be loaded in `view`, shows the local page with the text
// that `text` gives at that moment (the current language), in place of the engine's own error
// page.
void showLocalPageOnFailure(QWebEngineView* view, std::function<QString()> text);

} // namespace qv::ui
