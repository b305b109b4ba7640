// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a precompiled header that targets of the same compile options reuse.
