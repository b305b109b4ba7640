// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/browser_profile.h"

#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace qv::app {

QWebEngineProfile* makeBrowserProfile(const QString& folder, QObject* parent)
{
    auto* profile = new QWebEngineProfile(QStringLiteral("qvclient"), parent);
    profile->setObjectName(QStringLiteral("browserProfile"));
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        profile->setPersistentStoragePath(folder);
    }
    // The HTTP cache is held in memory only, so it never leaves a trace on disk: emptying a cache
    // of the running engine (as a change of line asks) can leave every later page load
    // unfinished here, so a cache is never emptied while the client runs.
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}

void useBrowserProfile(QWebEngineView* view, QWebEngineProfile* profile)
{
    if (view && profile && view->page()->profile() != profile) {
        view->setPage(new QWebEnginePage(profile, view));
    }
}

} // namespace qv::app
