// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/browser_traces.h"

#include "platform/shell.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace qv::dialer {

BrowserTraces::BrowserTraces(QWebEngineProfile* profile, platform::Shell& shell, QObject* parent)
  : QObject(parent)
  , m_profile(profile)
  , m_shell(shell)
{
    setObjectName(QStringLiteral("browserTraces"));
}

BrowserTraces::~BrowserTraces() = default;

bool BrowserTraces::ClearCookies()
{
    if (m_profile) {
        // Session cookies and stored ones alike.
        m_profile->cookieStore()->deleteAllCookies();
    }
    const std::string folder = m_shell.cookiesFolder();
    if (folder.empty()) {
        // No known folder: nothing to delete (a folder made of nothing would be the root).
        return true;
    }
    return m_shell.deleteFiles(folder, ".txt");
}

bool BrowserTraces::ClearUrlCache()
{
    // The client's profile keeps its HTTP cache in memory only (see browser_profile.cpp), so the
    // traces of the pages on disk are the visited links. The cache of the running engine is not
    // emptied on purpose: here that can leave every later page load unfinished.
    if (m_profile) {
        m_profile->clearAllVisitedLinks();
    }
    return true;
}

} // namespace qv::dialer
