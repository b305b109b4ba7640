// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace qv::app {

// Keeps one client per user. The first start takes a lock and listens on a local socket in the
// user's runtime folder; a later start finds the lock taken, asks the running client to show its
// window, and ends. Two clients would otherwise fight over the settings file and the hot key.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    // folder: where the lock and the socket live (the user's runtime folder in the program).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first client and now answers later starts.
    bool isFirst() const { return m_first; }

    // For a later start: asks the running client to raise its window. True when the running
    // client took the request within the time given.
    bool askFirstToRaise(int timeoutMs = 3000);

    static QString defaultFolder();

signals:
    // A later start asked for the window.
    void raiseRequested();

private:
    void acceptConnections();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_first = false;
};

// Shows the window the user works in: a modal window (the sign-in) when one is open, else the
// main window, restored from the tray or from a minimised state.
void raiseClientWindow();

} // namespace qv::app
