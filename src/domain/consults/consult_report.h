#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One finding of a radiograph consultation, in plain words for the patient.
struct ConsultLine {
  int tooth = 0;  // two-digit FDI
  std::optional<QString> label;
  QString explanation;
  QString recommendation;
  std::optional<QString> severity;

  friend bool operator==(const ConsultLine&, const ConsultLine&) = default;
};

// A take-home explanation of a radiograph, each list in print order.
struct ConsultReport {
  QString summary;
  QList<ConsultLine> needsAttention;
  QList<ConsultLine> existing;

  friend bool operator==(const ConsultReport&, const ConsultReport&) = default;
};

}  // namespace qiv
