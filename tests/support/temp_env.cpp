// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_env.h"

#include <cstdlib>

namespace qv::test {

namespace {
// Variables redirected while the test runs, paired by index with kFolders and with m_had/m_saved.
const char* const kVariables[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QV_SYSTEM_DIR"};
const char* const kFolders[3] = {"/config", "/data", "/system"};
} // namespace

// Saves any prior value, then sets each variable to a subfolder path, e.g. XDG_DATA_HOME to path()
// + "/data"; the subfolders themselves are not created here.
TempEnv::TempEnv()
{
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(kVariables[i])) {
            m_had[i] = true;
            m_saved[i] = v;
        }
        ::setenv(kVariables[i], (path() + kFolders[i]).c_str(), 1);
    }
}

// Variables that were unset before construction are unset again rather than left empty.
TempEnv::~TempEnv()
{
    for (int i = 0; i < 3; ++i) {
        if (m_had[i]) {
            ::setenv(kVariables[i], m_saved[i].c_str(), 1);
        } else {
            ::unsetenv(kVariables[i]);
        }
    }
}

std::string TempEnv::path() const
{
    return m_dir.path().toStdString();
}

std::string TempEnv::file(const std::string& name) const
{
    return path() + "/" + name;
}

} // namespace qv::test
