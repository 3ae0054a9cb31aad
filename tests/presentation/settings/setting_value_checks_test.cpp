/*
 * Checks the functions that turn a typed setting into a value or into a message for the user. A
 * setting is looked up by key, and its specification decides whether blank text is allowed, which
 * limits apply and how a problem is worded. The messages are compared in English and Persian,
 * numbers are tried at both ends of their range, and chair names are checked against an existing
 * list. Everything runs on plain values without widgets.
 */
#include "presentation/features/settings/setting_value_checks.h"

#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_schema.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& checksIn(const char* language) {
  return lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
}
const SettingSpec& checkedSpec(const char* key) { return SettingsSchema::byKey(QString::fromLatin1(key)); }

TEST(SettingValueChecks, ProblemMessagesFollowTheSetting) {
  struct Case {
    const char* key;
    SettingProblem problem;
    const char* language;
    QString expected;
  };
  // An empty value has its own sentence for working days, chairs and currency, and the other
  // settings listed fall back to "Required". The length limit is filled into the text in the
  // reader's digits and grouping, 1,000 or ۱٬۰۰۰.
  const Case cases[] = {
      {"workingDays", SettingProblem::empty, "en", QStringLiteral("Pick at least one day.")},
      {"operatories", SettingProblem::empty, "en", QStringLiteral("Keep at least one chair.")},
      {"currencySymbol", SettingProblem::empty, "en",
       QStringLiteral("Enter a currency symbol — every amount is shown with it.")},
      {"clinicCity", SettingProblem::empty, "en", QStringLiteral("Required")},
      {"clinicMobile", SettingProblem::empty, "en", QStringLiteral("Required")},
      {"clinicCountry", SettingProblem::empty, "fa", QStringLiteral("الزامی")},
      {"operatories", SettingProblem::empty, "fa", QStringLiteral("دست\u200cکم یک یونیت باید بماند.")},
      {"clinicAddress", SettingProblem::tooLong, "en", QStringLiteral("Too long — at most 1,000 characters.")},
      {"clinicAddress", SettingProblem::tooLong, "fa", QStringLiteral("طولانی است؛ حداکثر ۱٬۰۰۰ نویسه.")},
      {"clinicMobile", SettingProblem::vozeMobileLength, "en",
       QStringLiteral("A mobile number starting with 09 has 11 digits.")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settingProblemText(checksIn(c.language), checkedSpec(c.key), c.problem), c.expected)
        << c.key << " " << c.language;
}

TEST(SettingValueChecks, TypedTextsAndAddresses) {
  const auto& en = checksIn("en");
  EXPECT_EQ(settingTextProblem(en, checkedSpec("emailReplyTo"), QStringLiteral("front.desk")),
            QStringLiteral("Enter a valid email address"));
  EXPECT_EQ(settingTextProblem(checksIn("fa"), checkedSpec("emailReplyTo"), QStringLiteral("x")),
            QStringLiteral("یک ایمیل معتبر وارد کنید"));
  // Blank is accepted here because the reply address is optional. The same kind of input for the
  // city, on the next line, is a problem.
  EXPECT_EQ(settingTextProblem(en, checkedSpec("emailReplyTo"), QStringLiteral("  ")), std::nullopt);
  EXPECT_EQ(settingTextProblem(en, checkedSpec("clinicCity"), QStringLiteral("   ")), QStringLiteral("Required"));
  // The limit is inclusive: 201 characters are refused and 200 pass.
  EXPECT_EQ(settingTextProblem(en, checkedSpec("clinicName"), QString(201, u'a')),
            QStringLiteral("Too long — at most 200 characters."));
  EXPECT_EQ(settingTextProblem(en, checkedSpec("clinicName"), QString(200, u'a')), std::nullopt);
  // Spaces around an address are ignored, while a space inside it is refused below.
  EXPECT_TRUE(looksLikeEmail(QStringLiteral(" desk@clinic.ir ")));
  // Also refused are a second @, a domain without a dot, empty text and two addresses joined by a
  // semicolon.
  for (const char* bad : {"front desk@clinic.ir", "a@b@c.ir", "desk@clinic", "", "desk@clinic.ir;x@y.z"})
    EXPECT_FALSE(looksLikeEmail(QString::fromUtf8(bad))) << bad;
}

TEST(SettingValueChecks, TypedNumbersAndBounds) {
  EXPECT_EQ(parseTypedInt(QStringLiteral("۱٬۲۵۰")), 1250);
  EXPECT_EQ(parseTypedInt(QStringLiteral("1,250,000")), 1250000);
  EXPECT_EQ(parseTypedInt(QStringLiteral("1 250")), 1250);
  EXPECT_EQ(parseTypedInt(QStringLiteral("-12")), -12);
  EXPECT_EQ(parseTypedInt(QStringLiteral("12a")), std::nullopt);
  EXPECT_EQ(parseTypedInt(QString()), std::nullopt);
  // A number too large for the result type gives nothing, not a wrapped or clamped value.
  EXPECT_EQ(parseTypedInt(QStringLiteral("99999999999999999999")), std::nullopt);
  const SettingSpec& overdue = checkedSpec("overdueBalanceDays");
  // Both bounds are part of the range: 1 and 365 are kept, 0 and 366 give nothing instead of being
  // moved to the nearest limit.
  EXPECT_EQ(settingIntValue(overdue, QStringLiteral("0")), std::nullopt);
  EXPECT_EQ(settingIntValue(overdue, QStringLiteral("1")), 1);
  EXPECT_EQ(settingIntValue(overdue, QStringLiteral("365")), 365);
  EXPECT_EQ(settingIntValue(overdue, QStringLiteral("366")), std::nullopt);
  EXPECT_EQ(settingIntValue(checkedSpec("dailyProductionGoal"), QStringLiteral("-5")), std::nullopt);
  // A goal of 10^12 does not fit in 32 bits, so the value has to stay 64 bits wide all the way.
  EXPECT_EQ(settingIntValue(checkedSpec("dailyProductionGoal"), QStringLiteral("1,000,000,000,000")), 1000000000000LL);
}

TEST(SettingValueChecks, HoursOpeningProblemsAndChips) {
  EXPECT_EQ(settingHourLabel(8, true), QStringLiteral("۰۸:۰۰"));
  // Hour 24 is written as 24:00 and does not wrap to 00:00, so the end of a day stays distinct
  // from its start.
  EXPECT_EQ(settingHourLabel(24, false), QStringLiteral("24:00"));
  EXPECT_EQ(dayHoursProblemText(checksIn("en"), DayHoursProblem::closesBeforeOpening),
            QStringLiteral("Closing time has to be after opening time."));
  EXPECT_TRUE(dayHoursProblemText(checksIn("fa"), DayHoursProblem::breakOutsideDay).startsWith(u"استراحت باید"));

  const QStringList chairs{QStringLiteral("Op 1")};
  // The result pairs the problem with the cleaned name, and the name is filled in even when it is
  // refused.
  EXPECT_EQ(checkNewTag(chairs, QStringLiteral("  Op 1 ")),
            std::pair(std::optional(TagProblem::duplicate), QStringLiteral("Op 1")));
  EXPECT_EQ(checkNewTag(chairs, QStringLiteral("Op ۱")).first, TagProblem::duplicate);
  // Digits are unified before comparing but letter case is not, so "op 1" counts as a new chair
  // beside "Op 1".
  EXPECT_EQ(checkNewTag(chairs, QStringLiteral("op 1")).first, std::nullopt);
  EXPECT_EQ(checkNewTag(chairs, QStringLiteral("A,B")).first, TagProblem::comma);
  EXPECT_EQ(tagProblemText(checksIn("en"), TagProblem::duplicate),
            QStringLiteral("That chair is already on the list."));
}

}  // namespace
}  // namespace qiv
