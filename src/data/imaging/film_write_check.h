#pragma once

#include "domain/imaging/film_labels.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class Database;
class Permissions;

// Whether the signed-in member may change a patient's films and mounts: the
// imaging write right, then the member's doctor scope for that patient. A
// scope that cannot be read refuses ("unchecked"), never lets a write
// through. Screens ask again on every change of the member's rights
// (`Permissions::revisionChanged`); the stores check each write themselves.
class FilmWriteCheck {
 public:
  static inline const QString kTag = QStringLiteral("RadiographViewer");

  // Without a database no patient can be checked: every patient answers unchecked.
  FilmWriteCheck(Permissions& permissions, Database* db);

  // The right alone, at once: what a screen shows before any patient is read.
  std::optional<FilmWriteRefused> blocker() const;
  QCoro::Task<std::optional<FilmWriteRefused>> blockerForPatient(QString patientId) const;
  QCoro::Task<std::optional<FilmWriteRefused>> blockerFor(Radiograph film) const {
    return blockerForPatient(film.patientId);
  }
  Permissions& permissions() const { return permissions_; }

 private:
  Permissions& permissions_;
  Database* db_;
};

// Whether the patient lies in the member's doctor scope for imaging writes
// in that clinic; database failures reach the caller.
QCoro::Task<bool> filmScopeIncludes(Database& db, const Permissions& permissions, QString clinicId, QString patientId);

}  // namespace qiv
