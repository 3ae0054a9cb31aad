#pragma once

// The readers that turn one cell of a clinic's patient list into a clean
// value, or into a warning carrying the unreadable text (which the plan moves
// into the patient's notes). Lists typed by hand over years hold names in
// capitals or with titles, a full name in one column, several phones in one
// cell, numbers a spreadsheet turned into formulas or scientific notation,
// "none" or a dash for nothing known, and pasted direction marks. None of
// these readers fails.

#include "domain/patients/import/patient_import_types.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace qiv::patient_import {

// Control and invisible marks out (tab, line breaks and the zero-width
// non-joiner and joiner kept), as every cell is read.
QString withoutMarks(QStringView text);
// Marks out, each run of white space one space, trimmed.
QString cleanCell(QStringView text);
// The same; a cell that is already clean comes back shared, without a copy.
QString cleanCell(const QString& text);
// One or more of "-", "–", "—", "_", "." and white space, nothing else.
bool onlyDashes(QStringView text);
// Empty, dashes only, or a no-value word ("ندارد", "n/a", "0"...), digits Latin and case ignored.
bool isNoValue(QStringView text);
// Scientific notation, as a spreadsheet shows a long number: "9.12E+09".
bool isScientificNumber(QStringView text);
// The number under a formula or quotes: "=\"0912\"" and "'0912" read as 0912.
QString unwrapNumber(QStringView text);

// Names.
QString unshout(const QString& name);
QString stripTitles(const QString& name);
// Cleaned; "0" and empty kept; a no-value text empty; shouting undone.
QString cleanName(QStringView text);
struct SplitName {
  QString first;
  QString last;
  bool unsure = false;  // three words or more ending in one plain surname

  friend bool operator==(const SplitName&, const SplitName&) = default;
};
SplitName splitName(QStringView text);

// Phones.
QStringList splitPhones(QStringView text);
struct PhoneCell {
  QStringList numbers;
  QList<PatientImportWarning> warnings;
};
PhoneCell readPhones(QStringView text, bool persianFirst);
// Ten digits, the first a 9: an Iranian mobile that lost its leading zero.
bool isVozeMobileWithoutZero(QStringView digits);

// National id, e-mail.
struct ReadValue {
  std::optional<QString> value;
  std::optional<PatientImportWarning> warning;
};
ReadValue readNationalId(QStringView text, bool persianFirst);
// The published check digit of an Iranian national id of ten digits.
bool vozeNationalIdValid(QStringView digits);
ReadValue readEmail(QStringView text);

// Whether the folded word is one of `words`.
bool isFoldedWordIn(QStringView word, std::span<const QStringView> words);

}  // namespace qiv::patient_import
