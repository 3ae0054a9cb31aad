#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QString>

namespace qiv {

// The look of the toolkit's own scroll bars and menus in the theme's
// colours: thin rounded handles on a clear track, and menus on the theme's
// surface with its ink and hover wash. Set on the application once a theme
// change has ended (an application style sheet re-polishes every widget, too
// dear for each frame of a blend); it changes no other control.
QString nativeControlsSheet(const OrvaneColors& colors);

}  // namespace qiv
