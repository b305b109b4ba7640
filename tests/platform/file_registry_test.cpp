// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/memory_registry.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/private_files.h"
#include "support/skip.h"
#include "support/temp_env.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qv::platform;

namespace {

constexpr auto HKCU = RegistryRoot::CurrentUser;
constexpr auto HKLM = RegistryRoot::LocalMachine;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const std::string& path)
{
    struct stat st
    {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class FileRegistryTest : public ::testing::Test
{
protected:
    std::unique_ptr<FileRegistry> open()
    {
        return std::make_unique<FileRegistry>(
            userFile(), machineFile(), [this](const std::string& r) { reports.push_back(r); });
    }
    std::string userFile() const { return env.file("config/qvclient/user.reg"); }
    std::string machineFile() const { return env.file("system/machine.reg"); }

    qv::test::TempEnv env;
    std::vector<std::string> reports;
};

} // namespace

TEST_F(FileRegistryTest, ValuesSurviveReopeningAndTheFilesArePrivate)
{
    {
        auto reg = open();
        ASSERT_TRUE(reg->createKey(HKCU, "Software\\qvvpnsoft"));
        ASSERT_TRUE(reg->writeString(HKCU, "Software\\qvvpnsoft", "username", " alice \"x\"\n"));
        ASSERT_TRUE(reg->writeNumber(HKCU, "Software\\qvvpnsoft", "savepassword", 1));
        ASSERT_TRUE(reg->writeString(HKCU, "Software\\qvvpnsoft", "password", "密码=;[x]"));
        ASSERT_TRUE(reg->createKey(HKLM, "\\SOFTWARE\\qvvpnsoft"));
        ASSERT_TRUE(reg->writeString(HKLM, "\\SOFTWARE\\qvvpnsoft", "AREACombobox2", "3"));
    }
    auto reg = open();
    // Paths and names compare without letter case or the leading backslash.
    EXPECT_EQ(reg->readString(HKCU, "software\\QVVPNSOFT\\", "USERNAME"), " alice \"x\"\n");
    EXPECT_EQ(reg->readNumber(HKCU, "Software\\qvvpnsoft", "savepassword"), 1u);
    EXPECT_EQ(reg->readString(HKCU, "Software\\qvvpnsoft", "password"), "密码=;[x]");
    EXPECT_EQ(reg->readString(HKLM, "SOFTWARE\\qvvpnsoft", "AREACombobox2"), "3");
    // A value of the other type reads as missing.
    EXPECT_EQ(reg->readNumber(HKCU, "Software\\qvvpnsoft", "username"), std::nullopt);
    EXPECT_TRUE(reg->keyExists(HKLM, "\\SOFTWARE"));
    EXPECT_TRUE(reports.empty());

    EXPECT_EQ(modeOf(userFile()), 0600u);
    EXPECT_EQ(modeOf(env.file("config/qvclient")), 0700u);
    EXPECT_EQ(modeOf(machineFile()), 0600u);
}

TEST_F(FileRegistryTest, WritingIntoAMissingKeyFails)
{
    auto reg = open();
    EXPECT_FALSE(reg->writeString(HKCU, "Software\\vpnclient", "acltime", "180"));
    EXPECT_FALSE(reg->keyExists(HKCU, "Software\\vpnclient"));
}

TEST_F(FileRegistryTest, ADamagedFileIsReportedOnceKeptAsideAndLosesNoReadableValue)
{
    ::mkdir(env.file("config").c_str(), 0700);
    ::mkdir(env.file("config/qvclient").c_str(), 0700);
    const std::string damaged = "[Software\\qvvpnsoft]\n"
                                "\"username\"=sz:\"bob\"\n"
                                "\x01\x02 garbage that is no value\n"
                                "\"savelang\"=sz:\"2\"\n"
                                "\"broken\"=dword:zz\n";
    writeFile(userFile(), damaged);

    auto reg = open();
    EXPECT_EQ(reg->readString(HKCU, "Software\\qvvpnsoft", "username"), "bob");
    EXPECT_EQ(reg->readString(HKCU, "Software\\qvvpnsoft", "savelang"), "2");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("damaged"), std::string::npos);

    // The original is kept aside byte for byte; the file itself now holds the readable values.
    const auto asidePos = reports[0].find(userFile() + ".damaged-");
    ASSERT_NE(asidePos, std::string::npos);
    const std::string aside = reports[0].substr(asidePos, userFile().size() + 24);
    EXPECT_EQ(readFile(aside), damaged);
    // The program is told once, for the window to say.
    const auto told = reg->takeDamagedSettings();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].file, userFile());
    EXPECT_EQ(told[0].keptAs, aside);
    EXPECT_TRUE(reg->takeDamagedSettings().empty());

    ASSERT_TRUE(reg->writeString(HKCU, "Software\\qvvpnsoft", "password", "pw").ok());
    auto again = open();
    EXPECT_EQ(again->readString(HKCU, "Software\\qvvpnsoft", "username"), "bob");
    EXPECT_EQ(again->readString(HKCU, "Software\\qvvpnsoft", "password"), "pw");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(again->takeDamagedSettings().empty());
}

TEST_F(FileRegistryTest, AFailedWriteIsReportedAndChangesNothing)
{
    auto reg = open();
    ASSERT_TRUE(reg->createKey(HKCU, "Software\\vpnclient"));
    ASSERT_TRUE(reg->writeString(HKCU, "Software\\vpnclient", "acltime", "180"));
    const std::string before = readFile(userFile());

    // A full disk: the process may not write more than a few bytes into any file.
    struct rlimit saved
    {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const auto failed =
        reg->writeString(HKCU, "Software\\vpnclient", "acltime", std::string(200, '9'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message.empty());
    EXPECT_EQ(readFile(userFile()), before);
    EXPECT_EQ(reg->readString(HKCU, "Software\\vpnclient", "acltime"), "180");
}

TEST_F(FileRegistryTest, AFileThatCannotBeReadIsNeverReplaced)
{
    // Something that exists but cannot be read as the settings file (another user's file, or
    // here a folder in its place): writing must fail instead of replacing it with a new file
    // that would lose whatever it holds.
    ::mkdir(env.file("config").c_str(), 0700);
    ::mkdir(env.file("config/qvclient").c_str(), 0700);
    ::mkdir(userFile().c_str(), 0700);
    writeFile(userFile() + "/kept", "kept");

    auto reg = open();
    EXPECT_EQ(reg->readString(HKCU, "Software\\qvvpnsoft", "username"), std::nullopt);
    const auto created = reg->createKey(HKCU, "Software\\qvvpnsoft");
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().message.find("cannot be read"), std::string::npos);
    EXPECT_FALSE(reg->writeString(HKCU, "Software", "x", "y"));
    EXPECT_EQ(readFile(userFile() + "/kept"), "kept");
    ASSERT_EQ(reports.size(), 1u); // reported once, however often it is tried

    // Once the obstacle is gone, the settings work again.
    ::unlink((userFile() + "/kept").c_str());
    ::rmdir(userFile().c_str());
    EXPECT_TRUE(reg->createKey(HKCU, "Software\\qvvpnsoft"));
    EXPECT_TRUE(reg->writeString(HKCU, "Software\\qvvpnsoft", "username", "alice"));
}

TEST_F(FileRegistryTest, AnUnwritableFolderIsAnErrorTheCallerSees)
{
    // The machine folder's place is taken by a file: no user, not even root, can write there.
    ::mkdir(env.file("system").c_str(), 0700);
    auto reg = std::make_unique<FileRegistry>(userFile(), env.file("system/blocked/machine.reg"));
    writeFile(env.file("system/blocked"), "not a folder");
    const auto created = reg->createKey(HKLM, "\\SOFTWARE\\qvvpnsoft");
    EXPECT_FALSE(created);
    EXPECT_FALSE(reg->keyExists(HKLM, "\\SOFTWARE\\qvvpnsoft"));
    EXPECT_EQ(readFile(env.file("system/blocked")), "not a folder");
}

// A user who may not write the computer's settings folder keeps the computer's settings in a
// file of their own, so that what the program remembers there still works; root and a user who
// may write the folder use the computer's file.
TEST_F(FileRegistryTest, AUserWithoutRightsToTheComputersFolderKeepsItsSettingsThemself)
{
    if (::geteuid() != 0) {
        QV_SKIP_FOR_LACK() << "needs root to run a part as another user";
    }
    constexpr uid_t kNobody = 65534;
    const std::string system = env.file("system");
    const std::string own = env.file("nobody");
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(own);
    ::chmod(env.path().c_str(), 0755);
    ::chmod(system.c_str(), 0755);
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
    ::setenv("QV_SYSTEM_DIR", system.c_str(), 1);
    EXPECT_EQ(defaultMachineRegistryFile(), system + "/machine.reg");

    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", own.c_str(), 1);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(10);
        }
        if (defaultMachineRegistryFile() != own + "/qvclient/machine.reg") {
            ::_exit(11);
        }
        FileRegistry registry(defaultUserRegistryFile(), defaultMachineRegistryFile());
        if (!registry.createKey(HKLM, "RasMan\\Parameters").ok() ||
            !registry.writeNumber(HKLM, "RasMan\\Parameters", "ProhibitIpSec", 1).ok()) {
            ::_exit(12);
        }
        FileRegistry again(defaultUserRegistryFile(), defaultMachineRegistryFile());
        const auto value = again.readNumber(HKLM, "RasMan\\Parameters", "ProhibitIpSec");
        ::_exit(value == 1u ? 0 : 13);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(system + "/machine.reg"));
}

TEST(MemoryRegistry, ReadOnlyRootRefusesWritesButReads)
{
    MemoryRegistry reg;
    ASSERT_TRUE(reg.createKey(HKLM, "\\SOFTWARE\\qvvpnsoft"));
    ASSERT_TRUE(reg.writeString(HKLM, "\\SOFTWARE\\qvvpnsoft", "IPCombobox2", "1"));
    reg.setReadOnly(HKLM, true);
    EXPECT_FALSE(reg.writeString(HKLM, "\\SOFTWARE\\qvvpnsoft", "IPCombobox2", "2"));
    EXPECT_FALSE(reg.createKey(HKLM, "\\SOFTWARE\\other"));
    EXPECT_EQ(reg.readString(HKLM, "\\SOFTWARE\\qvvpnsoft", "IPCombobox2"), "1");
}

TEST_F(FileRegistryTest, ProgramsWritingOneFileAtOnceLoseNoAcknowledgedValue)
{
    // Two processes, each with its own registry on the same file, write values of their own;
    // every value a write acknowledged must be in the file at the end.
    constexpr int kWrites = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileRegistry reg(userFile(), machineFile());
            int failures = 0;
            failures += reg.createKey(HKCU, "Software\\vpnclient") ? 0 : 1;
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
                failures += reg.writeString(HKCU, "Software\\vpnclient", name, name) ? 0 : 1;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    auto reg = open();
    int lost = 0;
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
            lost += reg->readString(HKCU, "Software\\vpnclient", name) == name ? 0 : 1;
        }
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(FileRegistryTest, TemporariesOfADeadWriterAreRemovedAndOlderCopiesAsideAreKept)
{
    ::mkdir(env.file("config").c_str(), 0700);
    ::mkdir(env.file("config/qvclient").c_str(), 0700);
    // A writer killed between writing its temporary copy and renaming it left this behind.
    const std::string stale = userFile() + ".tmp-Q7x2Lp";
    writeFile(stale, "\"password\"=sz:\"hunter2\"\n");
    const std::string unrelated = env.file("config/qvclient/other.reg.tmp-Q7x2Lp");
    writeFile(unrelated, "not ours");

    // Copies of earlier damaged files, kept under the names of this second and the next two:
    // a file found damaged now must be kept under a name of its own.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> earlier;
    for (int s = 0; s < 3; ++s) {
        const std::time_t t = now + s;
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        earlier.push_back(userFile() + ".damaged-" + stamp);
        writeFile(earlier.back(), "earlier copy " + std::to_string(s));
    }
    const std::string damaged = "[Software\\qvvpnsoft]\n\"username\"=sz:\"bob\"\ngarbage\n";
    writeFile(userFile(), damaged);

    auto reg = open();
    EXPECT_EQ(reg->readString(HKCU, "Software\\qvvpnsoft", "username"), "bob");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(readFile(unrelated), "not ours");
    for (std::size_t s = 0; s < earlier.size(); ++s) {
        EXPECT_EQ(readFile(earlier[s]), "earlier copy " + std::to_string(s));
    }
    ASSERT_EQ(reports.size(), 1u);
    const std::string marker = "the original is kept as ";
    const auto at = reports[0].find(marker);
    ASSERT_NE(at, std::string::npos) << reports[0];
    const std::string aside = reports[0].substr(at + marker.size());
    EXPECT_EQ(std::count(earlier.begin(), earlier.end(), aside), 0) << aside;
    EXPECT_EQ(readFile(aside), damaged);
    EXPECT_EQ(modeOf(aside), 0600u);
}

TEST(CoreDumps, AreSwitchedOffForTheWholeProcess)
{
    // In a child, so this test program keeps its own settings.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit limit
        {};
        const bool ok = disableCoreDumps() && ::getrlimit(RLIMIT_CORE, &limit) == 0 &&
                        limit.rlim_cur == 0 && limit.rlim_max == 0 &&
                        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        // Nor can the limit be raised again later.
        const struct rlimit raise
        {
            RLIM_INFINITY, RLIM_INFINITY
        };
        const bool stays = ::getuid() == 0 || ::setrlimit(RLIMIT_CORE, &raise) != 0;
        ::_exit(ok && stays ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
