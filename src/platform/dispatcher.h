// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace qv::platform {

// Hands a piece of work to the thread that owns a facility, to run there later (the program
// passes one that posts to its event loop; tests pass one that queues and is drained by hand).
// It must be safe to call from any thread.
using Dispatcher = std::function<void(std::function<void()>)>;

} // namespace qv::platform
