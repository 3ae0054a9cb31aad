/*
 * Defines the radiographs table, assembles the change set of a new row and derives altered copies
 * of a prepared one.
 */
#include "data/local/tables/radiographs_table.h"

namespace qiv {

QIV_DEFINE_TABLE(RadiographsTable, QIV_RADIOGRAPHS_COLUMNS)

RadiographsCompanion RadiographsCompanion::insert(QString id, QString patientId, DateTime captureDate, QString clinicId,
                                                  DateTime updatedAt) {
  RadiographsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.captureDate = std::move(captureDate);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

RadiographsCompanion RadiographsCompanion::copyWith(const Replaced& replaced) const {
  RadiographsCompanion c = *this;
  // Each test asks only whether a replacement was named, not what it holds. With just updatedAt
  // named, the other three keep their values; noteBy named with an absent value makes noteBy
  // absent.
  if (replaced.createdBy) c.createdBy = *replaced.createdBy;
  if (replaced.noteBy) c.noteBy = *replaced.noteBy;
  if (replaced.noteAt) c.noteAt = *replaced.noteAt;
  if (replaced.updatedAt) c.updatedAt = *replaced.updatedAt;
  return c;
}

}  // namespace qiv
