#pragma once

// Whether a planned row repeats a patient the clinic has or an earlier row of
// the same file: each person reduced to matching keys (folded names, file
// number, national id, phone, birthday, e-mail), asked in a fixed order of
// confidence. Every test is a hash lookup, so planning stays linear.

#include "domain/patients/import/patient_import_types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv::patient_import {

// The matched record: an existing patient or an earlier row of the file.
struct MatchRef {
  std::optional<Patient> patient;
  std::optional<int> row;
};

struct ImportMatch {
  PatientImportMatch kind = PatientImportMatch::nameOnly;
  MatchRef ref;
};

// What a person is matched by; a key that cannot be formed is empty.
struct ImportKeys {
  QString firstName;  // folded, titles left out
  QString lastName;   // folded
  std::optional<QString> fileNo;
  QString name;  // first and last; empty without a first name
  QString nid;
  QString phoneFirst;
  QString nameDob;
  QString nameEmail;
  bool nameOnly = false;  // no phone, birthday, e-mail or national id to tell people apart

  static ImportKeys of(const std::optional<DateTime>& dateOfBirth, const std::optional<QString>& email,
                       const std::optional<QString>& fileNumber, const QString& firstName, bool persianFirst,
                       const QString& lastName, const std::optional<QString>& nationalId,
                       const std::optional<QString>& phone);
};

QString nationalIdKeyFor(const std::optional<QString>& id, bool persianFirst);
QString phoneKeyFor(const std::optional<QString>& phone, bool persianFirst);
QString emailKeyFor(const std::optional<QString>& email);

class ImportDuplicateIndex {
 public:
  void reserve(qsizetype people);
  void add(const ImportKeys& keys, const MatchRef& ref);
  std::optional<ImportMatch> find(const ImportKeys& keys) const;
  // The first person added under the file number's key.
  std::optional<MatchRef> fileNumberHolder(const std::optional<QString>& fileNo) const;

 private:
  struct FileNumberEntry {
    QString first;
    QString last;
    qsizetype ref = 0;
  };
  struct NameEntry {
    std::optional<QString> fileNo;
    qsizetype ref = 0;
  };
  // Each reference is kept once; the maps hold its position.
  QList<MatchRef> refs_;
  QHash<QString, qsizetype> byNid_, byNameDob_, byNameEmail_, byPhoneFirst_;
  QHash<QString, NameEntry> byName_;
  QHash<QString, QList<FileNumberEntry>> byFileNo_;
};

}  // namespace qiv::patient_import
