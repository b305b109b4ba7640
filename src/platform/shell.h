// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// The desktop shell: opening addresses with the user's handler, deleting files by a wildcard
// name, and facts about the user that the client reports or cleans.
class Shell
{
public:
    virtual ~Shell() = default;

    // Hands the address to the desktop's default handler; true when that handler was started.
    virtual bool openUrl(std::string_view url) = 0;
    // Deletes the files (not the folders) directly in `folder` whose names end in `suffix`
    // (".txt"); the folder's own name is taken as it is, never as a pattern. True when the
    // operation completed, also when nothing matched or the folder does not exist.
    virtual bool deleteFiles(std::string_view folder, std::string_view suffix) = 0;
    // Folder of the embedded browser's cookie store, without a trailing separator; empty when
    // it cannot be determined.
    virtual std::string cookiesFolder() = 0;
    // Textual security identifier of the user running the program, or empty.
    virtual std::string currentUserSid() = 0;
};

} // namespace qv::platform
