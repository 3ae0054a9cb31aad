#pragma once

#include "domain/entities/clinical_record.h"

#include <QString>

namespace qiv::test {

// A finding on a day of 2024 (local time): F("a", 36, "O", "CARIES", "PLANNED", 3) is dated 3 January, 10:00.
inline ClinicalRecord F(const char* id, int tooth, const char* surface, const char* condition, const char* status,
                        int day = 1, int hour = 10) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::local(2024, 1, day, hour);
  return r;
}

inline QStringList ids(const std::vector<ClinicalRecord>& list) {
  QStringList out;
  for (const auto& r : list) out << r.id;
  return out;
}

}  // namespace qiv::test
