#pragma once

// The values of a patient import's plan: one planned row per data row of the
// file, what will happen to it and why. Plain values, copied to and from the
// worker that plans large files.

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "domain/entities/patient.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The targets a column can be mapped to, in the order ties are settled.
enum class PatientImportField {
  firstName,
  lastName,
  fullName,
  fileNumber,
  dateOfBirth,
  sex,
  phone,
  email,
  nationalId,
  preferredName,
  referralSource,
  emergencyPhone,
  notes,
};
inline constexpr int kPatientImportFieldCount = 13;
inline PatientImportField patientImportFieldAt(int i) { return PatientImportField(i); }

enum class PatientImportOutcome { ready, duplicate, invalid };

enum class PatientImportProblem { missingFirstName, missingLastName, tooManyCells, nameUnreadable };

// Strongest first: the order in which a row is matched.
enum class PatientImportMatch {
  alreadyImported,
  nationalId,
  fileNumber,
  nameAndBirthday,
  nameAndEmail,
  phoneAndFirstName,
  nameOnly,
};

enum class PatientImportWarningKind {
  dateUnreadable,
  dateInFuture,
  phoneUnreadable,
  phoneShortenedByExcel,
  extraPhoneDropped,
  emailUnreadable,
  nationalIdUnreadable,
  dateLooksUnknown,
  fileNumberInUse,
  nameSplitCheck,
  phoneInUse,
};

// How a date whose first two numbers are both 12 or less is read.
enum class ImportDateOrder { dayFirst, monthFirst };

#define QIV_SAME_CODE(member) QIV_CODE(member, #member)

template <>
struct EnumCodes<PatientImportField> {
  using E = PatientImportField;
  static constexpr std::string_view type = "PatientImportField";
  static constexpr CodeEntry<E> entries[] = {
      QIV_SAME_CODE(firstName),     QIV_SAME_CODE(lastName),       QIV_SAME_CODE(fullName),
      QIV_SAME_CODE(fileNumber),    QIV_SAME_CODE(dateOfBirth),    QIV_SAME_CODE(sex),
      QIV_SAME_CODE(phone),         QIV_SAME_CODE(email),          QIV_SAME_CODE(nationalId),
      QIV_SAME_CODE(preferredName), QIV_SAME_CODE(referralSource), QIV_SAME_CODE(emergencyPhone),
      QIV_SAME_CODE(notes)};
  static constexpr E fallback = E::notes;
};

template <>
struct EnumCodes<PatientImportOutcome> {
  using E = PatientImportOutcome;
  static constexpr std::string_view type = "PatientImportOutcome";
  static constexpr CodeEntry<E> entries[] = {QIV_SAME_CODE(ready), QIV_SAME_CODE(duplicate), QIV_SAME_CODE(invalid)};
  static constexpr E fallback = E::invalid;
};

template <>
struct EnumCodes<PatientImportProblem> {
  using E = PatientImportProblem;
  static constexpr std::string_view type = "PatientImportProblem";
  static constexpr CodeEntry<E> entries[] = {QIV_SAME_CODE(missingFirstName), QIV_SAME_CODE(missingLastName),
                                             QIV_SAME_CODE(tooManyCells), QIV_SAME_CODE(nameUnreadable)};
  static constexpr E fallback = E::nameUnreadable;
};

template <>
struct EnumCodes<PatientImportMatch> {
  using E = PatientImportMatch;
  static constexpr std::string_view type = "PatientImportMatch";
  static constexpr CodeEntry<E> entries[] = {QIV_SAME_CODE(alreadyImported), QIV_SAME_CODE(nationalId),
                                             QIV_SAME_CODE(fileNumber),      QIV_SAME_CODE(nameAndBirthday),
                                             QIV_SAME_CODE(nameAndEmail),    QIV_SAME_CODE(phoneAndFirstName),
                                             QIV_SAME_CODE(nameOnly)};
  static constexpr E fallback = E::nameOnly;
};

template <>
struct EnumCodes<PatientImportWarningKind> {
  using E = PatientImportWarningKind;
  static constexpr std::string_view type = "PatientImportWarningKind";
  static constexpr CodeEntry<E> entries[] = {
      QIV_SAME_CODE(dateUnreadable),        QIV_SAME_CODE(dateInFuture),      QIV_SAME_CODE(phoneUnreadable),
      QIV_SAME_CODE(phoneShortenedByExcel), QIV_SAME_CODE(extraPhoneDropped), QIV_SAME_CODE(emailUnreadable),
      QIV_SAME_CODE(nationalIdUnreadable),  QIV_SAME_CODE(dateLooksUnknown),  QIV_SAME_CODE(fileNumberInUse),
      QIV_SAME_CODE(nameSplitCheck),        QIV_SAME_CODE(phoneInUse)};
  static constexpr E fallback = E::dateUnreadable;
};

template <>
struct EnumCodes<ImportDateOrder> {
  using E = ImportDateOrder;
  static constexpr std::string_view type = "ImportDateOrder";
  static constexpr CodeEntry<E> entries[] = {QIV_SAME_CODE(dayFirst), QIV_SAME_CODE(monthFirst)};
  static constexpr E fallback = E::dayFirst;
};

#undef QIV_SAME_CODE

// Which column fills which field; each field and each column at most once.
using PatientImportMapping = QMap<PatientImportField, int>;

struct PatientImportWarning {
  PatientImportWarningKind kind = PatientImportWarningKind::dateUnreadable;
  QString value;                     // the cell text the warning is about
  std::optional<QString> otherName;  // fileNumberInUse, phoneInUse: the patient holding the number
  std::optional<int> otherRow;       // fileNumberInUse, phoneInUse: the earlier row holding it

  // "PatientImportWarning(<kind>, <value>)", for logs.
  QString toString() const;

  friend bool operator==(const PatientImportWarning&, const PatientImportWarning&) = default;
};

// The clinic's patient a planned row matched, shared by the copies of a plan
// rather than held in each row: a plan holds a row for every line of the
// file, and a patient held in place was most of a row's size, matched or not.
// Reads like an optional patient; equal when the patients are.
class MatchedPatient {
 public:
  MatchedPatient() = default;
  MatchedPatient(std::nullopt_t) {}
  MatchedPatient(Patient patient) : patient_(std::make_shared<const Patient>(std::move(patient))) {}

  explicit operator bool() const { return patient_ != nullptr; }
  bool has_value() const { return patient_ != nullptr; }
  const Patient& operator*() const { return *patient_; }
  const Patient* operator->() const { return patient_.get(); }

  friend bool operator==(const MatchedPatient& a, const MatchedPatient& b) {
    return a.patient_ == b.patient_ || (a.patient_ && b.patient_ && *a.patient_ == *b.patient_);
  }

 private:
  std::shared_ptr<const Patient> patient_;
};

// One data row of the file, planned.
struct PatientImportDraft {
  int row = 0;  // the row's number in the file
  PatientImportOutcome outcome = PatientImportOutcome::invalid;
  std::optional<QString> id;  // the deterministic id; none when ids are off and on invalid rows
  QString firstName;
  QString lastName;
  std::optional<QString> fileNumber;
  bool fileNumberGiven = false;         // the plan gave the file number
  std::optional<DateTime> dateOfBirth;  // local midnight
  std::optional<QString> sex;           // a PatientSex code
  std::optional<QString> phone;
  std::optional<QString> emergencyPhone;
  std::optional<QString> email;
  std::optional<QString> nationalId;
  std::optional<QString> preferredName;
  std::optional<QString> referralSource;
  std::optional<QString> notes;
  std::optional<PatientImportProblem> problem;  // exactly on invalid rows
  MatchedPatient matchedPatient;
  std::optional<int> matchedRow;
  std::optional<PatientImportMatch> match;
  bool importedAnyway = false;
  QList<PatientImportWarning> warnings;  // in the order they arose

  QString fullName() const { return (firstName + u' ' + lastName).trimmed(); }

  friend bool operator==(const PatientImportDraft&, const PatientImportDraft&) = default;
};

// Counts over a plan's rows, taken in one pass.
struct PatientImportTally {
  int ready = 0;
  int duplicates = 0;
  int duplicatesOrAnyway = 0;  // duplicates and rows imported despite a match
  int invalid = 0;
  int warned = 0;
  int fileNumbersGiven = 0;
  int withoutFileNumber = 0;
  bool rowsToSave = false;
  std::optional<QString> firstFileNumberGiven;

  static PatientImportTally of(const QList<PatientImportDraft>& rows);

  friend bool operator==(const PatientImportTally&, const PatientImportTally&) = default;
};

struct PatientImportPlan {
  QList<PatientImportDraft> rows;  // one per data row, in file order
  // Taken by the plan's builder, on its worker, so the review of a large file
  // is not counted again at every look; a plan put together by hand has none
  // and counts its rows when asked. A built plan's rows are not changed (a
  // change is a new plan).
  std::optional<PatientImportTally> tally;

  QList<PatientImportDraft> ready() const;
  int readyCount() const;
  int duplicateCount() const;
  int invalidCount() const;
  // Rows of any outcome with at least one warning.
  int warningCount() const;
  int fileNumbersGiven() const;
  std::optional<QString> firstFileNumberGiven() const;
  // Ready rows that came without a file number (none, or one the plan gave).
  int withoutFileNumberCount() const;
  // The tally, or the rows counted now.
  PatientImportTally counted() const { return tally ? *tally : PatientImportTally::of(rows); }

  // The same rows, counted beforehand or not.
  friend bool operator==(const PatientImportPlan& a, const PatientImportPlan& b) { return a.rows == b.rows; }
};

}  // namespace qiv
