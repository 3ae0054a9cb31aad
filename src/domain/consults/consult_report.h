#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One AI finding as the consult report reads it: the condition code as the
// reading gave it and the catalogue's label of it in the report's language
// (none for a code outside the catalogue).
struct ConsultFindingInput {
  int tooth = 0;
  QString condition;
  std::optional<QString> severity;
  std::optional<QString> label;
};

// One finding of a radiograph consultation, in plain words for the patient.
struct ConsultLine {
  int tooth = 0;  // FDI
  QString code;   // upper case
  QString title;
  QString meaning;   // empty for a code without an explanation
  QString nextStep;  // likewise
  std::optional<QString> severity;

  friend bool operator==(const ConsultLine&, const ConsultLine&) = default;
};

// A take-home explanation of a radiograph: a one-sentence summary, what needs
// attention (most severe first) and the existing work (by tooth).
struct ConsultReport {
  QString summary;
  QList<ConsultLine> attention;
  QList<ConsultLine> existing;

  friend bool operator==(const ConsultReport&, const ConsultReport&) = default;
};

// The patient-facing report of a film's findings, in Persian or English.
ConsultReport buildConsultReport(bool fa, const QList<ConsultFindingInput>& inputs);
QString consultSummary(int attention, int existing, bool fa);
// "severe" 3, "moderate" 2, "mild" 1 in any letter case; anything else 0.
int consultSeverityRank(const std::optional<QString>& severity);

}  // namespace qiv
