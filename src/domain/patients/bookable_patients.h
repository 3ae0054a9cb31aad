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

// What a picker offers, in its order (the kept patient first, then the
// bookable patients in list order), with the search keys worked out once: a
// keystroke reads only as far as the page it shows.
class OfferedPatients {
 public:
  OfferedPatients(const QList<Patient>& patients, const std::optional<Patient>& kept);
  // The first `limit` matches of the query from place `from` on.
  PatientRosterPage page(const QString& query, qsizetype from, qsizetype limit) const {
    return roster_.searchPage(query, from, limit);
  }
  const Patient& at(qsizetype place) const { return roster_.patients()[place]; }
  qsizetype size() const { return roster_.size(); }

 private:
  PatientRoster roster_;
};

}  // namespace qiv
