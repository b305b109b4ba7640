// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/shell.h"

#include <string>
#include <vector>

namespace qv::platform {

// The shell for tests: records what it was asked to open and delete.
class FakeShell final : public Shell
{
public:
    bool openUrl(std::string_view url) override
    {
        // The URL is recorded even when openSucceeds is false, so tests can also see attempts that
        // failed.
        opened.emplace_back(url);
        return openSucceeds;
    }
    bool deleteFiles(std::string_view folder, std::string_view suffix) override
    {
        deleted.push_back(std::string(folder) + "/*" + std::string(suffix));
        return deleteSucceeds;
    }
    std::string cookiesFolder() override { return cookies; }
    std::string currentUserSid() override { return sid; }

    std::vector<std::string> opened;
    std::vector<std::string> deleted;
    bool openSucceeds = true;
    bool deleteSucceeds = true;
    // These are the fixed answers of cookiesFolder and currentUserSid; a test may overwrite them
    // before use.
    std::string cookies = "/tmp/qv-test-cookies";
    std::string sid = "S-1-22-1-1000";
};

} // namespace qv::platform
