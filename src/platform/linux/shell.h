// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/shell.h"

namespace qv::platform {

// The desktop shell on Linux: xdg-open (or $QV_URL_OPENER) for addresses, a folder listing and
// unlink for deleting, the embedded browser's own profile folder for cookies, and "S-1-22-1-<uid>"
// as the user's identifier.
class LinuxShell final : public Shell
{
public:
    bool openUrl(std::string_view url) override;
    bool deleteFiles(std::string_view folder, std::string_view suffix) override;
    std::string cookiesFolder() override;
    std::string currentUserSid() override;
};

// Folder where the embedded browser keeps its cookies and cache.
std::string browserDataFolder();

} // namespace qv::platform
