#pragma once

// Where patients stand between visits, as the clinic's visit and plan rules
// derive it: new, in treatment, recall due. Computed by the operations
// service; shown by the patient list's segments and the profile's flags.

#include <QSet>
#include <QString>

namespace qiv {

// The three states of one patient.
struct PatientDerivedFlags {
  bool isNew = false;
  bool inTreatment = false;
  bool recallDue = false;
  friend bool operator==(const PatientDerivedFlags&, const PatientDerivedFlags&) = default;
};

// The same states for the whole patient list at once: a snapshot, rebuilt,
// never updated.
struct PatientDerivedStates {
  QSet<QString> newIds;
  QSet<QString> inTreatmentIds;
  QSet<QString> recallDueIds;
  bool isNew(const QString& id) const { return newIds.contains(id); }
  bool isInTreatment(const QString& id) const { return inTreatmentIds.contains(id); }
  bool isRecallDue(const QString& id) const { return recallDueIds.contains(id); }
  bool operator==(const PatientDerivedStates&) const = default;
};

}  // namespace qiv
