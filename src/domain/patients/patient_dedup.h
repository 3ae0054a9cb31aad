#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/patient.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// What was typed for a new patient, as typed.
struct PatientDetails {
  std::optional<DateTime> dateOfBirth;
  QString email;
  QString firstName;
  // The household the new patient joins: a phone shared with one of them is
  // expected (a child with a parent's mobile) and alone is no duplicate.
  QSet<QString> householdIds;
  QString lastName;
  QString nationalId;
  QString phone;
};

// Stored patients that are likely the typed person: the same identifying
// national id, the same phone (outside the household), or the same names with
// the same e-mail or date of birth.
struct PatientDedup {
  static bool isLikelyMatch(const Patient& candidate, const PatientDetails& typed);
  static QList<Patient> matches(const QList<Patient>& candidates, const PatientDetails& typed);
  // At least 8 digits that are not all one digit; else "".
  static QString identifyingId(const std::optional<QString>& text);
};

// One live patient's file number.
struct FileNumberEntry {
  std::optional<QString> fileNumber;
  QString id;
};

// The ids of the entries, in their order, that hold the same number (by key), but `excludeId`.
QStringList fileNumberHolderIds(const QList<FileNumberEntry>& entries, const std::optional<QString>& number,
                                const std::optional<QString>& excludeId);

}  // namespace qiv
