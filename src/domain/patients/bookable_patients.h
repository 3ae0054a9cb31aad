#pragma once

#include "domain/patients/patient_search.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// Which patients a booking may name: active and inactive ones, and the
// patient already on the visit being edited (the kept patient), whatever
// became of its record.
class BookablePatients {
 public:
  static bool isBookable(const Patient& patient);
  // The kept patient first, then the bookable patients of the list in list
  // order, narrowed by the query (a blank query keeps all).
  static QList<Patient> offer(const QList<Patient>& patients, const QString& query, const std::optional<Patient>& kept);
  // The patient of the list with that id; else the kept patient when it has
  // that id; else none.
  static std::optional<Patient> resolve(const QString& id, const QList<Patient>& patients,
                                        const std::optional<Patient>& kept);
};

// What a picker offers, with the search keys worked out once: each
// keystroke is then one pass over the keys.
class OfferedPatients {
 public:
  OfferedPatients(const QList<Patient>& patients, const std::optional<Patient>& kept);
  QList<Patient> search(const QString& query) const { return roster_.search(query); }
  qsizetype size() const { return roster_.size(); }

 private:
  PatientRoster roster_;
};

}  // namespace qiv
