// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;
class QWebEngineView;

namespace qv::app {

// The one profile of the client's embedded browser: cookies and visited links of every page the
// client shows, kept in `folder` (the cookie folder the shell names, so that the cleaning of
// browser traces and the browser agree on it). Its HTTP cache lives in memory only.
QWebEngineProfile* makeBrowserProfile(const QString& folder, QObject* parent);

// Shows the view's pages with the profile (a null profile leaves the view as it is).
void useBrowserProfile(QWebEngineView* view, QWebEngineProfile* profile);

} // namespace qv::app
