// A new form's starting answers: each prefill key, a sex label into a choice
// and into a short text, a multi-choice, a key on a section, an unknown key;
// option matching; age on 29 February and on the eighteenth birthday; the
// default signer.

#include "support/qstring_printer.h"

#include "domain/forms/form_prefill.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The second option's value "f" differs from its label "Female", so a result of "f" shows that the
// label was matched and then turned into the stored value. Types without options get an empty
// list.
FormFieldDef prefilled(const QString& key, FormFieldType type, const QString& prefill) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  f.prefill = prefill;
  if (type == FormFieldType::choice || type == FormFieldType::multiChoice)
    f.options = {{"male", "Male", QStringLiteral(u"مرد")}, {"f", "Female", QStringLiteral(u"زن")}};
  return f;
}

// An adult patient with untidy input: spaces around the first name and a referral source of blanks
// alone. The fixed clock makes ages repeatable: born 7 March 1990 and seen on 5 January 2024, she
// is 2024 - 1990 - 1 = 33, as her birthday is still to come.
FormPrefillSource sara() {
  FormPrefillSource s;
  s.firstName = QStringLiteral(" Sara ");
  s.lastName = QStringLiteral("Karimi");
  s.dateOfBirth = DateTime::local(1990, 3, 7);
  s.phone = QStringLiteral("+98 912 000 1111");
  s.email = QStringLiteral("sara@example.com");
  s.nationalId = QStringLiteral("0012345678");
  s.sexLabel = QStringLiteral("Female");
  s.referralSource = QStringLiteral("  ");
  s.clinicName = QStringLiteral("Lotus Dental");
  s.now = DateTime::local(2024, 1, 5, 14, 30);
  return s;
}

TEST(FormPrefill, EachKeyResolves) {
  const FormPrefillSource s = sara();
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"patient.fullName", QStringLiteral("Sara Karimi")},  // each part trimmed, one space
      {"patient.firstName", QStringLiteral("Sara")},
      {"patient.lastName", QStringLiteral("Karimi")},
      {"patient.dateOfBirth", QStringLiteral("1990-03-07")},
      {"patient.phone", QStringLiteral("+98 912 000 1111")},
      {"patient.email", QStringLiteral("sara@example.com")},
      {"patient.nationalId", QStringLiteral("0012345678")},
      {"patient.sex", QStringLiteral("Female")},
      {"patient.referralSource", std::nullopt},  // blank
      {"clinic.name", QStringLiteral("Lotus Dental")},
      {"date.today", QStringLiteral("2024-01-05")},
      {"patient.favouriteColour", std::nullopt},
  };
  // A blank value and an unknown key both come back as nullopt, so a caller can't tell them apart
  // and handles one empty case.
  for (const auto& [key, expected] : cases) EXPECT_EQ(s.resolve(QString::fromLatin1(key)), expected) << key;
}

TEST(FormPrefill, FullNameWithOnlyALastNameHasNoLeadingSpace) {
  FormPrefillSource s;
  s.lastName = QStringLiteral("Karimi");
  EXPECT_EQ(s.fullName(), QStringLiteral("Karimi"));
  // With neither name set the result is nullopt, not an empty string.
  EXPECT_EQ(FormPrefillSource().fullName(), std::nullopt);
}

TEST(FormPrefill, AnswersByFieldType) {
  FormPrefillSource s = sara();
  // Upper case on purpose: the choice must end up with the option's value "male", while the short
  // text keeps "MALE" as it was given.
  s.sexLabel = QStringLiteral("MALE");
  const QList<FormFieldDef> fields = {
      prefilled("name", FormFieldType::shortText, "patient.fullName"),
      prefilled("sex_choice", FormFieldType::choice, "patient.sex"),
      prefilled("sex_text", FormFieldType::shortText, "patient.sex"),
      prefilled("sex_many", FormFieldType::multiChoice, "patient.sex"),
      prefilled("heading", FormFieldType::section, "patient.fullName"),
      prefilled("words", FormFieldType::statement, "clinic.name"),
      prefilled("dob", FormFieldType::date, "patient.dateOfBirth"),
      prefilled("unknown", FormFieldType::shortText, "patient.shoeSize"),
      prefilled("none", FormFieldType::shortText, ""),
      prefilled("referral", FormFieldType::shortText, "patient.referralSource"),
  };
  const Json answers = prefillAnswers(fields, s);
  // Compares the whole object, so an extra key fails too. The heading, the statement, the unknown
  // key, the empty prefill and the blank referral are left out altogether, with no null or empty
  // string in their place. The multi-choice answer is an array even for a single match.
  const Json expected = {{"name", "Sara Karimi"},
                         {"sex_choice", "male"},
                         {"sex_text", "MALE"},
                         {"sex_many", Json::array({"male"})},
                         {"dob", "1990-03-07"}};
  EXPECT_EQ(answers, expected) << answers.dump();
}

// A match returns the option's value, whichever of the value or the two labels the text agreed
// with, because that value is what the answers store.
TEST(FormPrefill, OptionMatching) {
  const FormFieldDef f = prefilled("sex", FormFieldType::choice, "patient.sex");
  const std::pair<QString, std::optional<QString>> cases[] = {
      {QStringLiteral(" male "), QStringLiteral("male")},  // the value, any case
      {QStringLiteral("FEMALE"), QStringLiteral("f")},     // the English label, any case
      {QStringLiteral(u"مرد"), QStringLiteral("male")},    // the Persian label exactly
      {QStringLiteral(u" زن "), QStringLiteral("f")},      // trimmed first
      {QStringLiteral("Other"), std::nullopt},
      {QStringLiteral("   "), std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(canonicalOptionValue(f, text), expected) << text.toStdString();
  FormPrefillSource s = sara();
  s.sexLabel = QStringLiteral("Other");
  // The unmatched label is dropped instead of being stored raw, since an answer outside the
  // options could not be shown as a selected choice.
  EXPECT_EQ(prefillAnswers({f}, s), Json::object()) << "a label no option fits starts empty";
}

// Age is the difference in years, less one while the month and day of birth are still ahead. For
// 29 February 2000, 28 February 2023 gives 23 - 1 = 22 and 1 March gives 23, so a leap-day
// birthday falls on 1 March in common years. The hour plays no part: 23:59 on the eve of the
// eighteenth birthday is still 17.
TEST(FormPrefill, AgeByCalendarFields) {
  struct Case {
    DateTime born;
    DateTime at;
    int age;
  };
  const Case cases[] = {
      {DateTime::local(2000, 2, 29), DateTime::local(2023, 2, 28), 22},
      {DateTime::local(2000, 2, 29), DateTime::local(2023, 3, 1), 23},
      {DateTime::local(2006, 1, 5), DateTime::local(2024, 1, 5, 8), 18},
      {DateTime::local(2006, 1, 6), DateTime::local(2024, 1, 5, 23, 59), 17},
      {DateTime::utc(2006, 1, 5), DateTime::local(2024, 1, 5), 18},  // no zone conversion
  };
  for (const Case& c : cases) EXPECT_EQ(ageOn(c.born, c.at), c.age);
}

// The pair holds the suggested signer's name and their relation to the patient. It rests on the
// age at s.now, so moving the fixture's clock would shift the two boundary dates below.
TEST(FormPrefill, DefaultSignerByAge) {
  FormPrefillSource s = sara();
  EXPECT_EQ(defaultSigner(s), std::make_pair(std::optional<QString>("Sara Karimi"), FormSignerRelation::self));
  s.dateOfBirth.reset();
  EXPECT_EQ(defaultSigner(s).second, FormSignerRelation::self) << "an unknown age signs for themselves";
  s.dateOfBirth = DateTime::local(2006, 1, 5);  // eighteen today
  EXPECT_EQ(defaultSigner(s).second, FormSignerRelation::self);
  s.dateOfBirth = DateTime::local(2006, 1, 6);  // eighteen tomorrow
  // Age is 2024 - 2006 - 1 = 17, so a parent signs. The name stays empty because the source holds
  // the patient's name and not the parent's.
  EXPECT_EQ(defaultSigner(s), std::make_pair(std::optional<QString>(), FormSignerRelation::parent));
}

}  // namespace
}  // namespace qiv::test
