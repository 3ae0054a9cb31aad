#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "core/utils/money.h"

#include <QString>
#include <optional>

namespace qiv {

// One charted finding or procedure on a tooth surface.
struct ClinicalRecord {
  QString id;
  QString patientId;
  int toothNumber = 0;  // FDI
  QString surfaceId;    // "M", "O", "D", "B", "L" or "WHOLE"
  QString conditionCode;
  // As stored; compare through ToothStatus::normalize.
  QString status = QStringLiteral("EXISTING");
  DateTime dateRecorded;
  std::optional<QString> notes;
  std::optional<QString> createdBy;
  // When the finding became established (existing, in progress or completed).
  std::optional<DateTime> establishedAt;

  // The date the chart orders findings by.
  DateTime effectiveAt() const { return establishedAt.value_or(dateRecorded); }

  friend bool operator==(const ClinicalRecord&, const ClinicalRecord&) = default;
};

// A clinical note in four parts.
struct ClinicalNote {
  QString id;
  QString patientId;
  DateTime date;
  QString subjective;
  QString objective;
  QString assessment;
  QString plan;
  std::optional<QString> createdBy;
  // The signed visit record whose signing wrote this note, as the store
  // reads it: the note stays as signed, changed only by an addendum of that
  // record. None for a note of its own. Read, never written.
  std::optional<QString> signedRecordId;

  friend bool operator==(const ClinicalNote&, const ClinicalNote&) = default;
};

// The head of a treatment plan; its lines are the plan feature's own type.
struct TreatmentPlan {
  QString id;
  QString patientId;
  DateTime planDate;
  QString status = QStringLiteral("Proposed");
  Money totalEstimate;  // the fees of the live lines that are not declined
  std::optional<QString> notes;
  DateTime createdAt;
  std::optional<QString> createdBy;

  friend bool operator==(const TreatmentPlan&, const TreatmentPlan&) = default;
};

// A stock item planned for one plan line and later consumed.
struct TreatmentMaterial {
  QString id;
  QString planItemId;
  QString itemId;
  QString itemName;  // the item's name when it was chosen
  int qty = 1;
  QString unit;
  int consumedQty = 0;
  std::optional<DateTime> consumedAt;  // absent while still to be consumed

  bool isConsumed() const { return consumedAt.has_value(); }

  // The row as the backend receives it: every column under its snake_case
  // name, then the clinic, the change stamp and the delete flag; instants in
  // the wire form, an absent consumption time as null.
  Json toJson(const QString& clinicId, const DateTime& updatedAt, bool deleted = false) const;

  friend bool operator==(const TreatmentMaterial&, const TreatmentMaterial&) = default;
};

}  // namespace qiv
