/*
 * Builds the change set of one tooth's perio_measurements row within an exam.
 */
#include "data/local/tables/perio_measurements_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PerioMeasurementsTable, QIV_PERIO_MEASUREMENTS_COLUMNS)

PerioMeasurementsCompanion PerioMeasurementsCompanion::insert(QString id, QString examId, qint64 toothNumber,
                                                              QString probingDepthsJson, QString bleedingSitesJson,
                                                              QString suppurationSitesJson, QString clinicId,
                                                              DateTime updatedAt) {
  PerioMeasurementsCompanion c;
  c.id = std::move(id);
  c.examId = std::move(examId);
  // The tooth number is stored without a range check.
  c.toothNumber = std::move(toothNumber);
  // The three site lists arrive as JSON text already encoded and are not parsed here. They share
  // one type, so their order matters: depths, bleeding, suppuration.
  c.probingDepthsJson = std::move(probingDepthsJson);
  c.bleedingSitesJson = std::move(bleedingSitesJson);
  c.suppurationSitesJson = std::move(suppurationSitesJson);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
