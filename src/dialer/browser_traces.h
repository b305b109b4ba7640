// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWebEngineProfile;

namespace qv::platform {
class Shell;
}

namespace qv::dialer {

// The traces the client's own embedded browser leaves: the cookies and the visited links of its
// profile (whose HTTP cache never reaches the disk), and text files in its cookie folder. A change
// of line may clear them so that the pages the user opens next cannot tie the new address to the
// old one. The clearing goes through the browser engine while it runs, never by removing its files
// under its feet. Other browsers of the user are not touched.
class BrowserTraces final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserTraces)

public:
    // profile is the one every page of the client uses; shell names the cookie folder (the
    // profile's storage folder) and deletes files by pattern.
    BrowserTraces(QWebEngineProfile* profile, platform::Shell& shell, QObject* parent = nullptr);
    ~BrowserTraces() override;

    // Deletes every cookie of the profile (session and stored ones) and the "*.txt" files of the
    // cookie folder. False when the folder's files could not be deleted.
    bool ClearCookies();
    // Forgets the profile's visited links; its HTTP cache lives in memory only and is
    // left alone.
    bool ClearUrlCache();

private:
    QWebEngineProfile* m_profile;
    platform::Shell& m_shell;
};

} // namespace qv::dialer
