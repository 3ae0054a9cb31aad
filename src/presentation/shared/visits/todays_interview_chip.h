#pragma once

// Today's pre-visit interview of a patient as a chip that leads to it, for
// the clinical pages that show it above their own content (the perio page).
// The interview feature provides it by registering a factory; until then the
// pages leave its place empty.

#include <QString>

class QWidget;

namespace qiv {

class TodaysInterviewChipFactory {
 public:
  virtual ~TodaysInterviewChipFactory() = default;
  // The chip of that patient, or null when it has nothing to show.
  virtual QWidget* chipFor(const QString& patientId, QWidget* parent) = 0;
};

}  // namespace qiv
