#pragma once
// The window's faces are Windows ones; these name substitutes so Chinese renders where
// they are missing. The window was laid out for those faces at 96 dots per inch, so a
// substitute is sized in pixels to take no more room than the face it stands for: its
// characters no taller and its lines no further apart (see IntendedMetrics). Pixels
// scale with the screen exactly like the layout's own coordinates.

#include <QFont>

namespace vantrel::ui {

// Idempotent; needs the application object.
void installFontSubstitutes();

// What a Windows face at a point size measures at 96 dots per inch, in pixels: the
// character height (the em, the cell without its internal leading) and the line pitch
// (the cell, ascent plus descent).
struct IntendedMetrics {
    int characterHeight = 0;
    int linePitch = 0;
};
IntendedMetrics yaheiMetrics(int points);
IntendedMetrics songtiMetrics(int points);
IntendedMetrics sansSerifMetrics(int points);

// The face's family name with a pixel size that fits its IntendedMetrics. Need the
// substitutes installed.
QFont yaheiFont(int points);     // "微软雅黑"
QFont songtiFont(int points);    // "宋体"
QFont sansSerifFont(int points); // "MS Sans Serif"

} // namespace vantrel::ui
