#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct PerioExam {
  QString id;
  QString patientId;
  DateTime dateRecorded;
  std::optional<QString> examinerId;
  std::optional<QString> createdBy;

  friend bool operator==(const PerioExam&, const PerioExam&) = default;
};

// One tooth of a periodontal exam, one value per site in the charting order.
struct PerioMeasurement {
  QString id;
  QString examId;
  int toothNumber = 0;       // FDI
  QList<int> probingDepths;  // mm
  QList<bool> bleeding;
  QList<bool> suppuration;
  QList<int> recession = {0, 0, 0, 0, 0, 0};  // mm; may be shorter than the depths
  std::optional<int> mobility;
  std::optional<int> furcation;

  bool hasEntry() const;
  bool isProbed(int site) const;
  // Depth plus the recession of the same site, never below 0.
  QList<int> clinicalAttachment() const;
  int maxDepth() const;
  int maxCal() const;
  int bleedingCount() const;
  int suppurationCount() const;
  // The recorded figures are the same; ids and exam are not compared.
  bool sameValuesAs(const PerioMeasurement& other) const;

  friend bool operator==(const PerioMeasurement&, const PerioMeasurement&) = default;
};

}  // namespace qiv
