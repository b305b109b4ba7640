// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include "platform/folders.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "qv.app.instance")

namespace qv::app {
namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");

QString socketPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("qvclient.socket"));
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
  : QObject(parent)
  , m_folder(folder)
{
    if (folder.isEmpty()) {
        // No private folder to hold the lock: run without the guard rather than refuse to start.
        m_first = true;
        return;
    }
    QDir().mkpath(folder);
    m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("qvclient.lock")));
    // A lock left by a client that died is taken over (QLockFile checks its process).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder cannot hold a lock (read-only, full): run without the guard rather than
            // refuse to start.
            qCWarning(lcInstance) << "no single-instance lock in" << folder << m_lock->error();
            m_first = true;
        }
        return;
    }
    m_first = true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath(folder);
    // The lock is ours, so a socket file still there belongs to a client that died.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qCWarning(lcInstance) << "cannot listen on" << path << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else is dropped unanswered.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            if (socket->readLine(64) == kRaise) {
                socket->write("ok\n");
                socket->flush();
                emit raiseRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askFirstToRaise(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first client may still be starting: retry until its socket answers.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(m_folder));
        if (socket.waitForConnected(std::max<qint64>(1, deadline.remainingTime()))) {
            socket.write(kRaise);
            if (socket.waitForBytesWritten(std::max<qint64>(1, deadline.remainingTime())) &&
                socket.waitForReadyRead(std::max<qint64>(1, deadline.remainingTime()))) {
                return socket.readLine(16) == "ok\n";
            }
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}

QString SingleInstance::defaultFolder()
{
    // Only a folder of the user's own that nobody else can enter: a lock or socket in a folder
    // another user made could be taken over or answered by that user.
    const std::string folder = platform::privateRuntimeFolder();
    if (!folder.empty()) {
        return QString::fromStdString(folder);
    }
    // None to be had: a fresh private folder of this run. A second start is then not noticed,
    // which is better than trusting a folder of somebody else's.
    std::string fresh = QDir::temp().filePath(QStringLiteral("qvclient-XXXXXX")).toStdString();
    if (::mkdtemp(fresh.data()) == nullptr) {
        qCWarning(lcInstance) << "no private folder for the lock of this run:"
                              << std::strerror(errno);
        return {};
    }
    return QString::fromStdString(fresh);
}

void raiseClientWindow()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("frmmain")) {
                window = top;
                break;
            }
        }
    }
    if (!window) {
        return;
    }
    if (window->isMinimized() || !window->isVisible()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    qCInfo(lcInstance) << "raised" << window->objectName() << "for a second start";
}

} // namespace qv::app
