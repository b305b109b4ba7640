// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/registry.h"
#include "platform/registry_store.h"

#include <functional>
#include <mutex>
#include <string>

namespace qv::platform {

// The registry kept as one readable text file per root. Each change is written to a temporary
// file in the same folder, flushed to disk and renamed over the old file, so a crash or a full
// disk never leaves a half-written file; the file and a folder it creates are private to the user.
// Every change reads the file again, applies itself and writes it under the file's lock
// ("<file>.lock"), so programs writing the same file at once never lose each other's values;
// a temporary file left by a writer that died is removed when the file is next opened.
// A file that cannot be read completely is reported once through the diagnostics callback,
// copied aside as "<file>.damaged-<time>" (with "-2", "-3", ... when that name is taken), and
// rewritten with every value that could be read.
class FileRegistry final : public Registry
{
public:
    using Diagnostics = std::function<void(const std::string&)>;

    FileRegistry(std::string currentUserFile, std::string localMachineFile,
                 Diagnostics diagnostics = {});

    bool keyExists(RegistryRoot root, std::string_view key) override;
    Status createKey(RegistryRoot root, std::string_view key) override;
    Status deleteKey(RegistryRoot root, std::string_view key) override;
    std::optional<std::string> readString(RegistryRoot root, std::string_view key,
                                          std::string_view name) override;
    std::optional<std::uint32_t> readNumber(RegistryRoot root, std::string_view key,
                                            std::string_view name) override;
    bool valueExists(RegistryRoot root, std::string_view key, std::string_view name) override;
    Status writeString(RegistryRoot root, std::string_view key, std::string_view name,
                       std::string_view value) override;
    Status writeNumber(RegistryRoot root, std::string_view key, std::string_view name,
                       std::uint32_t value) override;
    Status deleteValue(RegistryRoot root, std::string_view key, std::string_view name) override;

    std::vector<DamagedSettings> takeDamagedSettings() override;

    const std::string& fileOf(RegistryRoot root) const;

private:
    struct RootFile
    {
        std::string path;
        std::string header;
        RegistryStore store;
        bool loaded = false;
        bool swept = false; // temporaries of dead writers removed
        long long stampTime = 0;
        long long stampSize = -1;
        unsigned long long stampInode = 0;
        // Set when a damaged file could not be copied aside: writing would lose its contents.
        bool writesBlocked = false;
        std::string blockReason;
    };

    RootFile& pick(RegistryRoot root);
    // The root's file, read again when it changed on disk, for reading.
    RootFile& rootFile(RegistryRoot root);
    // locked: the caller holds the file's lock, so a damaged file may be rewritten and the
    // temporaries of dead writers removed.
    void refresh(RootFile& file, bool locked);
    Status persist(RootFile& file, const RegistryStore& next);
    template<class Change>
    Status change(RegistryRoot root, Change&& apply);

    std::mutex m_mutex;
    RootFile m_user;
    RootFile m_machine;
    Diagnostics m_diagnostics;
    std::vector<DamagedSettings> m_damaged; // not yet taken
};

// Paths of the two files for this user: $XDG_CONFIG_HOME/qvclient/user.reg (default
// ~/.config) and $QV_SYSTEM_DIR/machine.reg (default /var/lib/qvclient); for a user who may not
// write the computer's folder, $XDG_CONFIG_HOME/qvclient/machine.reg instead.
std::string defaultUserRegistryFile();
std::string defaultMachineRegistryFile();

} // namespace qv::platform
