// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::app {
namespace {

// A second start of the real program hands over to the running client and ends with status 0.
TEST(SingleInstance, SecondProgramStartRaisesTheFirstAndEnds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QV_CLIENT_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    // The first answers from its event loop while the second waits for it.
    QSignalSpy finished(&second, &QProcess::finished);
    ASSERT_TRUE(finished.wait(30000)) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(raised.count(), 1);
}

TEST(SingleInstance, OnlyOneOfTwoInOneFolderIsFirstAndTheLockPassesOnAtItsEnd)
{
    QTemporaryDir folder;
    auto first = std::make_unique<SingleInstance>(folder.path());
    SingleInstance second(folder.path());
    EXPECT_TRUE(first->isFirst());
    EXPECT_FALSE(second.isFirst());
    first.reset();
    SingleInstance third(folder.path());
    EXPECT_TRUE(third.isFirst());
}

// A client that died leaves its lock and socket file behind; the next start takes them over.
TEST(SingleInstance, LockOfADeadClientIsTakenOver)
{
    QTemporaryDir folder;
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    QFile lock(QDir(folder.path()).filePath(QStringLiteral("qvclient.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nqvclient\n" + QHostInfo::localHostName().toUtf8() +
               "\n");
    lock.close();
    QFile stale(QDir(folder.path()).filePath(QStringLiteral("qvclient.socket")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(folder.path());
    ASSERT_TRUE(next.isFirst());
    QSignalSpy raised(&next, &SingleInstance::raiseRequested);
    QLocalSocket probe;
    probe.connectToServer(QDir(folder.path()).filePath(QStringLiteral("qvclient.socket")));
    ASSERT_TRUE(probe.waitForConnected(5000));
    probe.write("raise\n");
    ASSERT_TRUE(raised.wait(5000));
}

// Anything but the one request is dropped without raising the window.
TEST(SingleInstance, OtherTalkOnTheSocketIsIgnored)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    for (const QByteArray& talk : {QByteArray("quit\n"), QByteArray(200, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(QDir(folder.path()).filePath(QStringLiteral("qvclient.socket")));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(talk);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        QSignalSpy closed(&socket, &QLocalSocket::disconnected);
        EXPECT_TRUE(closed.wait(5000)) << talk.left(10).toStdString();
    }
    EXPECT_EQ(raised.count(), 0);
}

} // namespace
} // namespace qv::app
