// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning of the cookie folder on a real file system.
#include "platform/linux/shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::platform {
namespace {

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Only the text files directly in the folder go, whatever characters its name holds: a folder
// named like a pattern ("a[b]*?") never reaches the files of the folders that pattern matches.
TEST(LinuxShell, DeletesTheFolderOwnTextFilesOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("a[b]*?"));
    const QString lookalike = root.filePath(QStringLiteral("ab"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub.txt")));
    ASSERT_TRUE(QDir().mkpath(lookalike));
    for (const QString& path :
         {folder + QStringLiteral("/c1.txt"), folder + QStringLiteral("/c2.txt"),
          folder + QStringLiteral("/keep.dat"), lookalike + QStringLiteral("/other.txt")}) {
        ASSERT_TRUE(touch(path)) << path.toStdString();
    }
    ASSERT_TRUE(QFile::link(lookalike + QStringLiteral("/other.txt"),
                            folder + QStringLiteral("/link.txt")));

    LinuxShell shell;
    EXPECT_TRUE(shell.deleteFiles(folder.toStdString(), ".txt"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{QStringLiteral("keep.dat"), QStringLiteral("sub.txt")}));
    EXPECT_TRUE(QFile::exists(lookalike + QStringLiteral("/other.txt")))
        << "a link is removed, never what it points to";

    // A folder that is not there is nothing to clean.
    EXPECT_TRUE(shell.deleteFiles(root.filePath(QStringLiteral("missing")).toStdString(), ".txt"));
}

} // namespace
} // namespace qv::platform
