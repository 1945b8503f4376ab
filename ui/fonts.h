#pragma once
// The window's faces are Windows ones; these name substitutes so Chinese renders where
// they are missing. Sizes are in points, so they scale with the screen like the layout.

#include <QFont>

namespace vantrel::ui {

// Idempotent; needs the application object.
void installFontSubstitutes();

QFont yaheiFont(int points);     // "微软雅黑"
QFont songtiFont(int points);    // "宋体"
QFont sansSerifFont(int points); // "MS Sans Serif"

} // namespace vantrel::ui
