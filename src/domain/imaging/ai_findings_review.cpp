/*
 * Carries a film's AI findings into chart rows: which start ticked, which the chart has already
 * settled, and the record built for a chosen one. The record builder takes its surface and its
 * note from the two helpers above it, so a change to either changes what gets charted. The current
 * time and the chosen status come in as arguments.
 */
#include "domain/imaging/ai_findings_review.h"

#include "core/utils/new_uuid.h"
#include "domain/charting/dental_constants.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <QUuid>
#include <cmath>

namespace qiv {

QList<bool> aiFindingsPreselection(const QList<AiFinding>& findings) {
  QList<bool> out;
  // One answer per finding in list order, so the two lists can be read by the same index. A count
  // of 0 on either side bypasses the quorum.
  for (const AiFinding& f : findings) out.append(f.votes <= 0 || f.passes <= 0 || f.votes >= aiReadQuorum(f.passes));
  return out;
}

bool aiStandingSettled(const std::optional<AiChartCheck>& check) {
  if (!check) return false;
  // There is no default label, so a compiler can warn when a new standing is left unsorted here.
  switch (check->standing) {
    case AiChartStanding::charted:
    case AiChartStanding::treatedAfterFilm:
    case AiChartStanding::removedAfterFilm: return true;
    case AiChartStanding::fresh:
    case AiChartStanding::removedBeforeFilm: return false;
  }
  return false;
}

QString aiChartSurface(const AiFinding& finding) {
  const ToothConditionDef* def = DentalConstants::conditionByCode(finding.condition);
  // A code the catalogue does not know gives a null definition and keeps the finding's own
  // surface, if it has one.
  if ((def && def->wholeTooth) || finding.surface.isEmpty()) return DentalConstants::whole;
  return finding.surface;
}

QString aiChartNote(const AiFinding& finding, const QString& radiographId, const DateTime& captureDate) {
  QStringList parts{QStringLiteral("film ") + FollowUpCatalog::dayKey(captureDate)};
  if (!radiographId.isEmpty()) parts << QStringLiteral("film id ") + radiographId;
  if (finding.votes > 0 && finding.passes > 0)
    parts << QStringLiteral("%1/%2 reads").arg(finding.votes).arg(finding.passes);
  // Confidence is read as a fraction of 1: 0.876 becomes 88%.
  if (finding.confidence) parts << QString::number(std::lround(*finding.confidence * 100)) + u'%';
  if (finding.severity) parts << *finding.severity;
  return QStringLiteral("AI · ") + parts.join(QStringLiteral(" · "));
}

ClinicalRecord aiChartRecord(const AiFinding& finding, const QString& patientId, const QString& status,
                             const QString& radiographId, const DateTime& captureDate, const DateTime& now) {
  // Each call makes a new id, so calling twice for one finding gives two separate rows. The status
  // is stored as passed, without a check against aiReviewStatuses.
  return ClinicalRecord{.id = newUuid(),
                        .patientId = patientId,
                        .toothNumber = finding.tooth,
                        .surfaceId = aiChartSurface(finding),
                        .conditionCode = finding.condition,
                        .status = status,
                        .dateRecorded = now,
                        .notes = aiChartNote(finding, radiographId, captureDate),
                        .createdBy = std::nullopt,
                        .establishedAt = captureDate};
}

const QStringList& aiReviewStatuses() {
  static const QStringList statuses{QStringLiteral("PLANNED"), QStringLiteral("EXISTING"), QStringLiteral("WATCH"),
                                    QStringLiteral("REFERRED")};
  return statuses;
}

}  // namespace qiv
