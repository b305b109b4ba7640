// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"
#include "platform/linux/private_files.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::app {
namespace {

// Sets an environment variable (or unsets it, for none) until the end of the scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
      : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = QByteArray(old);
        }
        if (value) {
            ::setenv(name, value->constData(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        if (m_old) {
            ::setenv(m_name, m_old->constData(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The lock and the socket go only into a folder of the user's own that nobody else can enter:
// a runtime folder open to others, or a "qvclient-<uid>" another user made first in the
// temporary folder, is never used.
TEST(SingleInstance, FolderIsTheUsersOwnAndPrivate)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray uid = QByteArray::number(::getuid());
    struct Case
    {
        const char* what;
        std::optional<mode_t> runtimeMode;   // the runtime folder's mode; none: unset
        std::optional<mode_t> tmpFolderMode; // a qvclient-<uid> there before; none: absent
        const char* expected;                // "runtime", "tmp" or "fresh"
    };
    const Case cases[] = {
        {"private runtime folder", 0700, std::nullopt, "runtime"},
        {"runtime folder open to others", 0755, std::nullopt, "tmp"},
        {"no runtime folder", std::nullopt, std::nullopt, "tmp"},
        {"no runtime folder, tmp folder made open", std::nullopt, 0777, "fresh"},
        {"no runtime folder, own private tmp folder", std::nullopt, 0700, "tmp"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = root.filePath(QString::number(n++));
        const QString runtime = base + QStringLiteral("/runtime");
        const QString tmp = base + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(QDir().mkpath(tmp));
        ::chmod(runtime.toLocal8Bit().constData(), c.runtimeMode.value_or(0700));
        const QString tmpFolder = tmp + QStringLiteral("/qvclient-") + QString::fromLatin1(uid);
        if (c.tmpFolderMode) {
            ASSERT_TRUE(QDir().mkpath(tmpFolder));
            ::chmod(tmpFolder.toLocal8Bit().constData(), *c.tmpFolderMode);
        }
        const ScopedEnvironment runtimeVariable(
            "XDG_RUNTIME_DIR",
            c.runtimeMode ? std::optional<QByteArray>(runtime.toLocal8Bit()) : std::nullopt);
        const ScopedEnvironment tmpVariable("TMPDIR", tmp.toLocal8Bit());

        const QString folder = SingleInstance::defaultFolder();
        if (QByteArray(c.expected) == "runtime") {
            EXPECT_EQ(folder, runtime);
        } else if (QByteArray(c.expected) == "tmp") {
            EXPECT_EQ(folder, tmpFolder);
        } else {
            EXPECT_NE(folder, tmpFolder);
            EXPECT_TRUE(folder.startsWith(tmp + QStringLiteral("/qvclient-")))
                << folder.toStdString();
        }
        EXPECT_TRUE(platform::isPrivateFolder(folder.toStdString())) << folder.toStdString();
    }
}

// Without HOME the settings go under the home folder of the password database, not under a
// folder every user can write.
TEST(SingleInstance, HomeFolderComesFromThePasswordDatabaseWithoutHome)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    {
        const ScopedEnvironment home("HOME", std::nullopt);
        const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(platform::homeFolder(), std::string(entry->pw_dir));
        EXPECT_EQ(platform::userConfigFolder(), std::string(entry->pw_dir) + "/.config/qvclient");
    }
    const ScopedEnvironment relative("HOME", QByteArray("relative/home"));
    EXPECT_EQ(platform::homeFolder(), std::string(entry->pw_dir));
}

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
