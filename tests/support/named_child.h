// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace qv::test {

// The object of type T named `name` below `root`, as the user interface knows it; a missing one
// fails the test and gives nullptr.
template<class T>
T* named(const QObject& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        ADD_FAILURE() << "nothing named " << name << " below " << root.objectName().toStdString();
    }
    return found;
}

} // namespace qv::test
