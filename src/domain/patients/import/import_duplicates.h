#pragma once

// Whether a planned row repeats a patient the clinic has or an earlier row of
// the same file: each person reduced to matching keys (folded names, file
// number, national id, phone, birthday, e-mail), asked in a fixed order of
// confidence. Every test is a hash lookup, so planning stays linear.

#include "domain/patients/import/patient_import_types.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv::patient_import {

// The matched record: an existing patient (of the list the index was built
// over, which outlives it) or an earlier row of the file.
struct MatchRef {
  const Patient* patient = nullptr;
  std::optional<int> row;
};

struct ImportMatch {
  PatientImportMatch kind = PatientImportMatch::nameOnly;
  MatchRef ref;
};

// What a person is matched by; a key that cannot be formed is empty. The
// name (first and last) exists only with a first name; the index pairs it
// with the birthday and the e-mail, and the phone with the first name.
struct ImportKeys {
  QString firstName;  // folded, titles left out
  QString lastName;   // folded
  std::optional<QString> fileNo;
  QString nid;
  QString phone;
  std::optional<qint64> birthDay;  // the Julian day
  QString email;
  bool nameOnly = false;  // no phone, birthday, e-mail or national id to tell people apart

  bool hasName() const { return !firstName.isEmpty(); }

  static ImportKeys of(const std::optional<QDate>& dateOfBirth, const std::optional<QString>& email,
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
  // The first person added under the phone's key, whatever their name.
  std::optional<MatchRef> phoneHolder(const QString& phone) const;

 private:
  // Everyone under one file number, in the order added: a chain through `next`.
  struct FileNumberEntry {
    QString first;
    QString last;
    qsizetype ref = 0;
    qsizetype next = -1;
  };
  struct FileNumberChain {
    qsizetype first = 0;
    qsizetype last = 0;
  };
  struct NameEntry {
    std::optional<QString> fileNo;
    qsizetype ref = 0;
  };
  using Name = std::pair<QString, QString>;
  // Each reference is kept once; the maps hold its position.
  QList<MatchRef> refs_;
  QHash<QString, qsizetype> byNid_;
  QHash<std::pair<Name, qint64>, qsizetype> byNameDob_;
  QHash<std::pair<Name, QString>, qsizetype> byNameEmail_;
  QHash<std::pair<QString, QString>, qsizetype> byPhoneFirst_;
  QHash<QString, qsizetype> byPhone_;
  QHash<Name, NameEntry> byName_;
  QHash<QString, FileNumberChain> byFileNo_;
  QList<FileNumberEntry> fileNumberEntries_;
};

}  // namespace qiv::patient_import
