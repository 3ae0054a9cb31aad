#pragma once

#include "core/utils/json.h"
#include "data/local/tables/patients_table.h"
#include "domain/entities/patient.h"

#include <optional>

namespace qiv {

// What a patient write stores and sends, for the signed-in clinic and user.
// A payload leaves out what the write does not mean to change: "family_id"
// only when the household changes, "deleted" only for a new or restored row,
// and never the author or the AI switch.
struct PatientWrite {
  QString clinicId;
  std::optional<QString> userId;

  Json payload(const Patient& patient, const DateTime& now, bool withFamily, bool withDeleted) const;
  // The same payload's text, written directly: what a bulk write queues.
  QString payloadText(const Patient& patient, const DateTime& now, bool withFamily, bool withDeleted) const;
  // Every column from the patient but the author and the AI switch (left as
  // stored); not deleted; stamped `now`.
  PatientsCompanion companion(const Patient& patient, const DateTime& now) const;
  // The same, with the signed-in user as author: the values of a new row.
  PatientsCompanion authored(PatientsCompanion change) const;
  // A stored row sent again: no household, status, author or AI switch; its own "deleted".
  static Json resendPayload(const PatientRow& row, const DateTime& now);
  // `base` with each column a payload carries read back from it: the patient a
  // payload merged by editedOver stands for. The stamp and "deleted" are not
  // the patient's.
  static Patient over(Patient base, const Json& payload);
};

}  // namespace qiv
