// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

#include <span>

class QObject;
class QString;

namespace qv::ui {

// Sets the text of the object named objectName under root, whatever its kind: a menu's title,
// an action's or a button's text, a label's text, a group box's title, or the first item of a
// drop-down list. A name that is not found is skipped.
void setObjectText(QObject* root, const char* objectName, const QString& text);

// Sets every text of a window's table in the given language (the text rule of the program).
void applyTexts(QObject* root, std::span<const NamedText> texts, int languageCode);

// Sets the Chinese text of every entry: the texts a window is created with.
void applyDesignTexts(QObject* root, std::span<const NamedText> texts);

} // namespace qv::ui
