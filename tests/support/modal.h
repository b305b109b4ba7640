// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

namespace qv::test {

// Waits (processing events) for a modal widget of type T to become active and hands it to act,
// from inside the event loop that the modal runs. Call before the action that opens the modal.
// Gives up after timeoutMs.
void whenModal(const std::function<bool(QWidget*)>& matches,
               const std::function<void(QWidget*)>& act, int timeoutMs = 5000);

template<class T>
void whenModal(const std::function<void(T*)>& act, int timeoutMs = 5000)
{
    whenModal([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
              [act](QWidget* w) { act(qobject_cast<T*>(w)); }, timeoutMs);
}

// Processes events until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

} // namespace qv::test
