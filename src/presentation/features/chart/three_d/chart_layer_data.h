#pragma once

// The 3D chart's perio and AI layers by tooth, apart from the view and its
// drawing (whose headers bring in the geometry's), for the chart page and the
// wiring that only load them and pass them on.

#include "domain/dental3d/perio_tooth_data.h"

#include <QList>
#include <QString>
#include <map>
#include <vector>

namespace qiv {

struct PerioMeasurement;

using PerioByTooth = std::map<int, dental3d::PerioToothData>;
// Condition codes an AI reading of the patient's radiographs found per tooth.
using AiFindingsByTooth = std::map<int, std::vector<QString>>;

// One entry per measurement that has any value; a later one of a tooth replaces an earlier.
PerioByTooth perioDataByTooth(const QList<PerioMeasurement>& measurements);

}  // namespace qiv
