#pragma once

#include "domain/entities/clinical_record.h"

#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace qiv {

// What a chart write did. It has landed when saved or unchanged.
enum class ChartWriteKind { saved, unchanged, busy, refused, failed };

enum class ChartPlanNoteKind {
  toCharge,      // completed chart work matches a planned plan line: it is charged when completed there
  stillCharged,  // a completion taken back on the chart still has its charge on the bill
};

// The treatment plan the user should look at after a write.
struct ChartPlanNote {
  ChartPlanNoteKind kind = ChartPlanNoteKind::toCharge;
  QString patientId;
  QString planId;
  QString route() const {
    return QStringLiteral("/patients/") + patientId + QStringLiteral("/treatment-plans/") + planId;
  }
  friend bool operator==(const ChartPlanNote&, const ChartPlanNote&) = default;
};

// The answer of every chart write, in place of a thrown error.
struct ChartWriteOutcome {
  ChartWriteKind kind = ChartWriteKind::unchanged;
  // refused: the refusal; failed: what the write threw.
  std::exception_ptr error;
  // saved: the finding as it now stands; unchanged: the one that already says it.
  std::optional<ClinicalRecord> record;
  std::optional<ClinicalRecord> removed;   // taken off the chart
  std::optional<ClinicalRecord> replaced;  // the old row of a status change
  std::vector<ClinicalRecord> retired;     // pending findings this write retired (again)
  // The follow-up on treated findings failed; the chart write itself stands.
  std::exception_ptr planError;
  std::optional<ChartPlanNote> planNote;

  bool landed() const { return kind == ChartWriteKind::saved || kind == ChartWriteKind::unchanged; }
};

}  // namespace qiv
