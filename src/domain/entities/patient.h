#pragma once

#include "core/utils/date_time.h"
#include "domain/charting/tooth_numbering.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

namespace qiv {

struct Patient {
  QString id;
  QString firstName;
  QString lastName;
  std::optional<DateTime> dateOfBirth;  // a calendar day (local midnight)
  std::optional<QString> sex;           // a PatientSex code, or free text from older rows
  std::optional<QString> phoneNumber;
  std::optional<QString> email;
  std::optional<QString> telegramHandle;
  std::optional<QString> familyId;
  std::optional<QString> medicalHistoryNotes;
  QString status = QStringLiteral("active");  // always PatientStatus::normalize of the stored text
  std::optional<QString> photoKey;
  std::optional<QString> photoUrl;
  std::optional<QString> nationalId;
  std::optional<QString> preferredName;
  std::optional<QString> referralSource;
  std::optional<QString> emergencyContactName;
  std::optional<QString> emergencyContactRelation;
  std::optional<QString> emergencyContactPhone;
  std::optional<QString> fileNumber;
  std::optional<QString> createdBy;
  bool noAiAssistant = false;  // the patient declined AI assistance
  DateTime createdAt;

  // Joined exactly: an empty part leaves its space.
  QString fullName() const { return firstName + u' ' + lastName; }

  friend bool operator==(const Patient&, const Patient&) = default;
};

// A medical warning shown with the patient (an allergy, a condition).
struct PatientAlert {
  QString id;
  QString patientId;
  QString label;
  QString severity = QStringLiteral("warning");  // or "critical"
  DateTime createdAt;

  friend bool operator==(const PatientAlert&, const PatientAlert&) = default;
};

struct PatientTag {
  QString id;
  QString patientId;
  QString label;
  std::optional<QString> color;
  DateTime createdAt;

  friend bool operator==(const PatientTag&, const PatientTag&) = default;
};

// A household.
struct Family {
  QString id;
  std::optional<QString> headOfHouseholdPatientId;
  DateTime createdAt;

  friend bool operator==(const Family&, const Family&) = default;
};

struct PatientStatus {
  static inline const QString active = QStringLiteral("active");
  static inline const QString inactive = QStringLiteral("inactive");
  static inline const QString archived = QStringLiteral("archived");
  static inline const QString nonPatient = QStringLiteral("non_patient");

  // One of the four codes; anything unrecognised is active.
  static QString normalize(const std::optional<QString>& text);
  // Archived patients and non-patients are left out of follow-up rules,
  // booking offers and worklists.
  static bool inWorkingSet(const std::optional<QString>& text);
};

struct PatientSex {
  static inline const QString male = QStringLiteral("male");
  static inline const QString female = QStringLiteral("female");
  static inline const QString nonBinary = QStringLiteral("non_binary");
  static inline const QString other = QStringLiteral("other");
  static inline const QString undisclosed = QStringLiteral("undisclosed");

  // The stored code for free text in English or Persian ("F", "خانم",
  // "Prefer not to say"); nothing for empty or unrecognised text.
  static std::optional<QString> normalize(const std::optional<QString>& text);
  // The word used in AI prompts; nothing for "other", "undisclosed" and
  // unrecognised text.
  static std::optional<QString> modelLabel(const std::optional<QString>& text);
};

// A patient's tags grouped by patient id, patients in first-seen order.
using PatientTagGroups = QList<std::pair<QString, QList<PatientTag>>>;

struct PatientTags {
  // The comparison key of a tag label: case, Arabic letter forms, joining
  // punctuation between letters and invisible spacing do not count.
  static QString labelKey(const QString& label);
  static bool sameTag(const QString& a, const QString& b) { return labelKey(a) == labelKey(b); }
  static PatientTagGroups byPatient(const QList<PatientTag>& tags);
  static QSet<QString> patientIdsWithLabel(const QList<PatientTag>& tags, const QString& label);
  // One trimmed label per key (the first spelling met), in collation order.
  static QList<QString> distinctLabels(const QList<PatientTag>& tags);
};

// What the patient reported on the intake form.
struct PatientReportedIntake {
  QList<QString> allergies;
  std::optional<QString> medications;
  std::optional<QString> conditions;
  std::optional<QString> chiefComplaint;

  friend bool operator==(const PatientReportedIntake&, const PatientReportedIntake&) = default;
};

// The short patient context handed to AI prompts and prefills; not stored.
struct PatientAiContext {
  std::optional<int> ageYears;
  std::optional<QString> sex;
  QList<QString> allergies;
  std::optional<QString> medications;
  std::optional<QString> medicalHistory;
  QList<QString> openFindings;
  QList<QString> completedWork;
  QString chiefComplaint;
  QList<QString> plannedTreatment;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;  // for tooth numbers in the lines
  PatientReportedIntake reportedIntake;

  std::optional<QString> ageLabel() const;
  std::optional<QString> sexLabel() const { return PatientSex::modelLabel(sex); }
  // "Age: 34 years" and "Sex: female", each only when known, one per line.
  QString toImagingSummary() const;

  friend bool operator==(const PatientAiContext&, const PatientAiContext&) = default;
};

}  // namespace qiv
