#pragma once

// How a plan card reads to the patient: the work in plain words and the
// tooth's sides in lay names.

#include "domain/charting/chart_presentation.h"

#include <QString>

namespace qiv {

// "A tooth-coloured filling on the front-facing side, chewing surface".
QString planCardText(bool fa, const PlanCard& card);
// "chewing surface", "lip side", "palate side"…; another code as it is.
QString plainSurfaceName(bool fa, const QString& surface, bool anterior, bool upper);

}  // namespace qiv
