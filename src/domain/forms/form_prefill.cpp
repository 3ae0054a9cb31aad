/*
 * Fills a new form's answers from known facts and proposes who signs it. A question names its fact
 * by key; resolve turns the key into text or none, and prefillAnswers stores that text in the
 * shape the question type needs. A fact that is missing or blank leaves the question without an
 * answer.
 */
#include "domain/forms/form_prefill.h"

namespace qiv {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

}  // namespace

std::optional<QString> FormPrefillSource::fullName() const {
  // Trimming the joined text removes the stray space when one name is missing, and gives none when
  // both are.
  return trimmedOrNone(firstName.value_or(QString()).trimmed() + u' ' + lastName.value_or(QString()).trimmed());
}

// Zero-padded with Latin digits whatever the language, as in 2024-03-05, so a stored date does not
// depend on the display.
QString prefillDayText(const DateTime& day) {
  return QStringLiteral("%1-%2-%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> FormPrefillSource::resolve(const QString& key) const {
  if (key == u"patient.fullName") return fullName();
  if (key == u"patient.firstName") return trimmedOrNone(firstName);
  if (key == u"patient.lastName") return trimmedOrNone(lastName);
  if (key == u"patient.dateOfBirth") return dateOfBirth ? std::optional(prefillDayText(*dateOfBirth)) : std::nullopt;
  if (key == u"patient.phone") return trimmedOrNone(phone);
  if (key == u"patient.email") return trimmedOrNone(email);
  if (key == u"patient.nationalId") return trimmedOrNone(nationalId);
  if (key == u"patient.sex") return trimmedOrNone(sexLabel);
  if (key == u"patient.referralSource") return trimmedOrNone(referralSource);
  if (key == u"clinic.name") return trimmedOrNone(clinicName);
  if (key == u"date.today") return prefillDayText(now);
  return std::nullopt;
}

// Matches the stored value or either label but returns the stored value, as answers are kept by
// value and not by wording. The first match wins.
std::optional<QString> canonicalOptionValue(const FormFieldDef& field, const QString& text) {
  const QString trimmed = text.trimmed();
  const QString lower = trimmed.toLower();
  if (lower.isEmpty()) return std::nullopt;
  for (const FormFieldOption& o : field.options) {
    if (o.value.toLower() == lower || o.labelEn.toLower() == lower || o.labelFa == trimmed) return o.value;
  }
  return std::nullopt;
}

Json prefillAnswers(const QList<FormFieldDef>& fields, const FormPrefillSource& source) {
  Json answers = Json::object();
  for (const FormFieldDef& f : fields) {
    if (f.type == FormFieldType::section || f.type == FormFieldType::statement || f.prefill.isEmpty()) continue;
    const std::optional<QString> value = source.resolve(f.prefill);
    if (!value || value->isEmpty()) continue;
    const std::string key = f.key.toStdString();
    if (f.type == FormFieldType::choice || f.type == FormFieldType::multiChoice) {
      const std::optional<QString> option = canonicalOptionValue(f, *value);
      // Text that fits no option is not stored, so staff choose for themselves.
      if (!option) continue;
      // A multiple choice takes a list even for one pick; isAnswered would reject a bare text.
      answers[key] = f.type == FormFieldType::choice ? Json(*option) : Json::array({*option});
    } else {
      answers[key] = *value;
    }
  }
  return answers;
}

int ageOn(const DateTime& dateOfBirth, const DateTime& at) {
  int years = at.year() - dateOfBirth.year();
  // The year counts only once the birthday is reached: born 15 June 2006, the age is 17 on 14 June
  // 2024 and 18 the day after. Someone born on 29 February turns a year older on 1 March in common
  // years.
  if (at.month() < dateOfBirth.month() || (at.month() == dateOfBirth.month() && at.day() < dateOfBirth.day())) --years;
  return years;
}

std::pair<std::optional<QString>, FormSignerRelation> defaultSigner(const FormPrefillSource& source) {
  // An unknown birth date is treated as an adult's. For a minor the name stays empty, so hasSigner
  // fails until someone enters it.
  if (!source.dateOfBirth || ageOn(*source.dateOfBirth, source.now) >= 18)
    return {source.fullName(), FormSignerRelation::self};
  return {std::nullopt, FormSignerRelation::parent};
}

}  // namespace qiv
