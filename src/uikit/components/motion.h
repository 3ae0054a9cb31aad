#pragma once

class QWidget;

namespace qiv {

// Whether the interface moves: Qt's switch of general interface effects,
// which follows the desktop's own setting (Windows turns it off with its
// animation setting) and is off under the offscreen platform of the tests,
// so nothing waits for an entrance there.
bool motionEnabled();

// Fades `widget` in from transparent over `durationMs`, starting `delayMs`
// from now, with an ease-out curve, then takes the fading away so the widget
// paints as before. Does nothing while motion is off, or for a widget that
// already carries a graphics effect of its own (it shows at once).
void fadeIn(QWidget* widget, int delayMs = 0, int durationMs = 250);

// Whether a fade of fadeIn() is still under way on `widget`.
bool fadingIn(const QWidget* widget);

}  // namespace qiv
