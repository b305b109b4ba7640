// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>
#include <string>

namespace qv::test {

// A private folder for one test, removed afterwards, with the user's configuration and data
// folders and the machine settings folder moved into it for the test's lifetime.
class TempEnv
{
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    std::string path() const;
    std::string file(const std::string& name) const;

private:
    QTemporaryDir m_dir;
    std::string m_saved[3];
    bool m_had[3] = {false, false, false};
};

} // namespace qv::test
