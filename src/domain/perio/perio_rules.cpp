/*
 * Decides what a tooth's number and findings mean for perio charting, and gives measurements their
 * ids. Presence comes from the whole-tooth state that ToothChart derives from the findings, while
 * furcation entrances follow from the tooth number alone; furcationApplies needs both.
 */
#include "domain/perio/perio_rules.h"

#include "domain/charting/tooth_chart.h"
#include "domain/entities/status_codes.h"
#include "domain/perio/perio_exam_repository.h"

#include <QMap>
#include <QUuid>

namespace qiv {

namespace {

QString perioRefusalName(PerioWriteRefusal refusal) {
  switch (refusal) {
    case PerioWriteRefusal::examGone: return QStringLiteral("examGone");
    case PerioWriteRefusal::toothMissing: return QStringLiteral("toothMissing");
    case PerioWriteRefusal::changedElsewhere: return QStringLiteral("changedElsewhere");
    case PerioWriteRefusal::notAuthor: return QStringLiteral("notAuthor");
  }
  return {};
}

}  // namespace

PerioWriteRefused::PerioWriteRefused(PerioWriteRefusal refusal)
    : AppException(QStringLiteral("PerioWriteRefused: ") + perioRefusalName(refusal)), refusal_(refusal) {}

QString perioMeasurementId(const QString& examId, int toothNumber) {
  // A version 5 UUID is a hash of namespace and name, so the same exam and tooth give the same id
  // each time. Changing this namespace or the name pattern below would give existing pairs
  // different ids.
  static const QUuid kNamespace(QStringLiteral("4f7c2a61-0d7e-4b8f-9a3c-5e1d2b6f8c90"));
  const QByteArray name = QStringLiteral("perio/%1/%2").arg(examId).arg(toothNumber).toUtf8();
  return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

PerioDepthBand perioDepthBand(int depth) {
  // The higher limit is tested first: 6 stops here, 4 and 5 stop at the next test, and 3 or less
  // falls through.
  if (depth > 5) return PerioDepthBand::deep;
  if (depth > 3) return PerioDepthBand::moderate;
  return PerioDepthBand::healthy;
}

PerioToothPresence perioPresenceOf(const std::vector<ClinicalRecord>& findings, int tooth) {
  const WholeToothState whole = ToothChart::wholeTooth(findings, tooth);
  // The implant search runs before the loss is looked at, because a replaced tooth can carry both.
  // An implant whose status is not established is passed over, and the loss then decides.
  for (const WholeToothLayer& layer : whole.layers)
    if (layer.record.conditionCode == QStringLiteral("IMPLANT") && ToothStatus::isEstablished(layer.record.status))
      return PerioToothPresence::implant;
  return whole.loss ? PerioToothPresence::absent : PerioToothPresence::natural;
}

QHash<int, PerioToothPresence> perioPresenceByTooth(const std::vector<ClinicalRecord>& findings) {
  // Findings are grouped first so that each tooth is judged once, on its own findings. A tooth
  // missing from the result is natural, or has no findings at all.
  QMap<int, std::vector<ClinicalRecord>> byTooth;
  for (const ClinicalRecord& f : findings) byTooth[f.toothNumber].push_back(f);
  QHash<int, PerioToothPresence> out;
  for (auto it = byTooth.cbegin(); it != byTooth.cend(); ++it) {
    const PerioToothPresence presence = perioPresenceOf(it.value(), it.key());
    if (presence != PerioToothPresence::natural) out.insert(it.key(), presence);
  }
  return out;
}

QList<FurcationEntrance> furcationEntrances(int tooth) {
  using E = FurcationEntrance;
  const int quadrant = tooth / 10;
  const int unit = tooth % 10;
  if (quadrant < 1 || quadrant > 8 || unit < 1) return {};
  const bool upper = quadrant == 1 || quadrant == 2 || quadrant == 5 || quadrant == 6;
  const bool primary = quadrant >= 5;
  // Primary molars are units 4 and 5, permanent ones start at unit 6. So 54 gets three entrances
  // as an upper molar, 46 gets buccal and lingual, and 14 falls through to the premolar case
  // below.
  const bool molar = primary ? unit >= 4 : unit >= 6;
  if (molar) return upper ? QList<E>{E::buccal, E::mesiopalatal, E::distopalatal} : QList<E>{E::buccal, E::lingual};
  if (!primary && unit == 4 && upper) return {E::mesial, E::distal};
  return {};
}

bool furcationApplies(int tooth, PerioToothPresence presence) {
  return presence == PerioToothPresence::natural && !furcationEntrances(tooth).isEmpty();
}

}  // namespace qiv
