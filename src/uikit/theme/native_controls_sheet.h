#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QString>

namespace qiv {

// The look of the toolkit's own controls in the theme's colours: thin rounded
// scroll handles on a clear track; menus on the theme's surface with its ink
// and hover wash; push buttons, drop-downs and spin boxes (time and date
// fields among them) on the surface with the theme's rounded line, the
// default button in the brand colour. Set on the application once a theme
// change has ended (an application style sheet re-polishes every widget, too
// dear for each frame of a blend).
QString nativeControlsSheet(const OrvaneColors& colors);

}  // namespace qiv
