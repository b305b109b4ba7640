// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qv::app {

// Loads Qt's own texts (the buttons of message boxes and standard dialogs) for the interface
// language: Simplified Chinese, Traditional Chinese or none for English.
void useQtTranslations(int languageCode);

} // namespace qv::app
