#pragma once

#include "domain/entities/clinical_record.h"

#include <QHash>
#include <QList>
#include <vector>

namespace qiv {

// Whether a tooth is there to be probed, from the patient's dental chart.
enum class PerioToothPresence { natural, absent, implant };

// The band of a probing depth: up to 3 mm healthy, 4-5 moderate, 6 and more
// deep; 0 (not probed) and below healthy. The perio screens and the 3D
// chart's overlay colour by it.
enum class PerioDepthBand { healthy, moderate, deep };
PerioDepthBand perioDepthBand(int depth);

enum class FurcationEntrance { buccal, lingual, mesial, distal, mesiopalatal, distopalatal };

// The presence of one tooth from its findings: an established implant wins
// over a loss (a tooth extracted and then replaced by an implant is an
// implant); a tooth that was lost is absent; anything else is natural.
PerioToothPresence perioPresenceOf(const std::vector<ClinicalRecord>& findings, int tooth);
// Only the teeth that are not natural.
QHash<int, PerioToothPresence> perioPresenceByTooth(const std::vector<ClinicalRecord>& findings);

// The furcation entrances a tooth of this FDI number has; none for incisors,
// canines, second premolars and lower first premolars.
QList<FurcationEntrance> furcationEntrances(int tooth);
// A furcation grade means something only on a natural tooth that has entrances.
bool furcationApplies(int tooth, PerioToothPresence presence);

}  // namespace qiv
