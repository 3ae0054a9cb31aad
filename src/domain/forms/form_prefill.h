#pragma once

// A new form's starting answers and default signer from what is known of the
// patient and the clinic. Pure functions; the reading lives with the screens.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/entities/form_template.h"

#include <optional>
#include <utility>

namespace qiv {

// What a new form may be filled from. A source read without a patient holds
// only the clinic's name and the moment it was read.
struct FormPrefillSource {
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<DateTime> dateOfBirth;  // a calendar day
  std::optional<QString> phone;
  std::optional<QString> email;
  std::optional<QString> nationalId;
  std::optional<QString> sexLabel;  // in the device's interface language
  std::optional<QString> referralSource;
  std::optional<QString> clinicName;
  DateTime now;

  // First and last name joined and trimmed; none when empty.
  std::optional<QString> fullName() const;
  // The trimmed text of one prefill key ("patient.phone", "date.today", ...);
  // none for an unknown key or a blank value.
  std::optional<QString> resolve(const QString& key) const;

  friend bool operator==(const FormPrefillSource&, const FormPrefillSource&) = default;
};

// The day as yyyy-mm-dd, from its calendar fields.
QString prefillDayText(const DateTime& day);
// The option of a choice that the text names: its value or English label in
// any letter case, or its Persian label exactly; none otherwise.
std::optional<QString> canonicalOptionValue(const FormFieldDef& field, const QString& text);
// Field key to starting answer: texts as resolved, a choice as its option's
// value, several choices as a one-value list; sections, statements, unknown
// keys and options that fit nothing give no answer.
Json prefillAnswers(const QList<FormFieldDef>& fields, const FormPrefillSource& source);
// Whole years between two dates, by their calendar fields only.
int ageOn(const DateTime& dateOfBirth, const DateTime& at);
// An adult (or a patient of unknown age) signs for themselves; a minor's
// parent signs, unnamed.
std::pair<std::optional<QString>, FormSignerRelation> defaultSigner(const FormPrefillSource& source);

}  // namespace qiv
