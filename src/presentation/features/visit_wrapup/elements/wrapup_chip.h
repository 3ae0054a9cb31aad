#pragma once

#include "presentation/shared/visits/day_wrapups.h"

namespace qiv {

struct OrvaneColors;

// How a wrap-up chip state reads and looks: its words in the UI language,
// its icon and its colour of the theme.
WrapupChipLook wrapupChipLook(WrapupChipState state, bool fa, const OrvaneColors& colors);

}  // namespace qiv
