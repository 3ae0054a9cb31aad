/*
 * Exercises the settings schema, the one table through which settings are read, written, checked
 * and grouped into cards. A write goes in by key, is brought into its stored form, and is read
 * back through the same declaration. Problems are judged on a changed clinic against the one it
 * started from, so values left alone are not complained about. The hours of the day have rules of
 * their own, because four settings depend on one another. The counts and the order of the
 * declarations are fixed here too, so a new setting means updating them.
 */
#include "presentation/features/settings/settings_schema.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Writes the problems as "key=number" joined by blanks, in the order the schema gives them, so one
// string comparison covers which settings fail, why and in what order. An empty string means no
// problem.
QString keysOf(const SettingProblems& problems) {
  QStringList out;
  for (const auto& [key, problem] : problems) out << key + u'=' + QString::number(int(problem));
  return out.join(u' ');
}

// The starting clinic for most cases. City and chairs are filled so that clearing them is a real
// change; a value that was empty before would not be checked.
ClinicSettings schemaClinic() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicCity = QStringLiteral("Tehran");
  s.operatories = {QStringLiteral("Op 1")};
  return s;
}

// Gives back a changed clinic and leaves the one passed in as it was, which lets a test write
// twice from the same start.
ClinicSettings put(const ClinicSettings& s, const char* key, const QVariant& value) {
  return SettingsSchema::put(s, QString::fromLatin1(key), value);
}

// The edited clinic comes first and the one it is measured against second; swapped, the old values
// would be the ones judged.
QString problem(const ClinicSettings& next, const ClinicSettings& base) {
  return keysOf(SettingsSchema::problems(next, base));
}

TEST(SettingsSchemaDeclarations, ThirtyThreeSettingsInDeclaredOrderEachReadingWhatItWrites) {
  const auto& all = SettingsSchema::all();
  // Ends the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(all.size(), 33);
  EXPECT_EQ(all.first().key, u"clinicName");
  EXPECT_EQ(all[7].key, u"dailyProductionGoal");
  EXPECT_EQ(all.last().key, u"mutedAlertKinds");
  // Keys have to be unique, because byKey and put find a setting by its key alone. A repeated key
  // would shrink the set below 33.
  QSet<QString> keys;
  for (const SettingSpec& s : all) keys.insert(s.key);
  EXPECT_EQ(keys.size(), 33);
  EXPECT_THROW(SettingsSchema::byKey(QStringLiteral("nope")), std::invalid_argument);
  try {
    SettingsSchema::byKey(QStringLiteral("nope"));
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("No setting declared for \"nope\" — add it to SettingsSchema.all"));
  }
  // A value of the wrong form is refused, never guessed at.
  EXPECT_THROW(put(schemaClinic(), "recallIntervalMonths", QStringLiteral("5")), SettingValueError);
  EXPECT_THROW(put(schemaClinic(), "operatories", 3), SettingValueError);
  EXPECT_THROW(put(schemaClinic(), "clinicName", 3), SettingValueError);
}

// Each row is written to a fresh clinic and read back, so it shows the form a value is stored in.
// Texts are trimmed, Persian digits become Latin ones, and numbers are pulled into their range: an
// end of day of 30 becomes 24, a lead of 75 days becomes 60 and one of 0 becomes 1. Working days
// are sorted and the unreadable "x" is dropped. An unknown tooth numbering falls back to fdi, and
// so does "Universal", because the case matters there.
TEST(SettingsSchemaWrites, StoreWhatTheTableOfSettingsSays) {
  struct Case {
    const char* key;
    QVariant value;
    QVariant read;  // what the setting reads after the write
  };
  // The upper limit of the daily goal. Twice as much is cut down to it, and one less passes
  // unchanged.
  const qint64 trillion = 1000000000000LL;
  const Case cases[] = {
      {"clinicName", QStringLiteral("  Smile  "), QStringLiteral("Smile")},
      {"clinicPhone", QStringLiteral(" ۰۲۱ ۵۵۵۵ "), QStringLiteral("021 5555")},
      {"clinicPhone", QStringLiteral("   "), QString()},
      {"clinicCountry", QStringLiteral(" ir "), QStringLiteral("IR")},
      {"dailyProductionGoal", QVariant(), qint64(0)},
      {"dailyProductionGoal", qint64(2 * trillion), trillion},
      {"dailyProductionGoal", qint64(trillion - 1), trillion - 1},
      {"overdueBalanceDays", QVariant(), qint64(60)},
      {"overdueBalanceDays", 0, qint64(1)},
      {"workingDays", QVariantList{6, QStringLiteral("2"), QStringLiteral("x"), 1}, QVariantList{1, 2, 6}},
      {"dayEndHour", 30, qint64(24)},
      {"recallIntervalMonths", 500, qint64(120)},
      {"reminderLeadDays", 75, qint64(60)},
      {"reminderLeadDays", 0, qint64(1)},
      {"operatories", QStringList{QStringLiteral(" A "), QStringLiteral(" "), QStringLiteral("C")},
       QStringList{QStringLiteral("A"), QStringLiteral("C")}},
      {"focusCategories", QStringList{QStringLiteral("perio"), QStringLiteral("endo")},
       QStringList{QStringLiteral("endo"), QStringLiteral("perio")}},
      {"billsInsurance", QStringLiteral("true"), false},
      {"billsInsurance", true, true},
      {"emailReplyTo", QStringLiteral(" a@b.c "), QStringLiteral("a@b.c")},
      {"defaultTimezone", QStringLiteral("  "), QString()},
      {"toothNumbering", QStringLiteral("Universal"), QStringLiteral("fdi")},
      {"toothNumbering", QStringLiteral("FDI"), QStringLiteral("fdi")},
      {"toothNumbering", QStringLiteral("universal"), QStringLiteral("universal")},
  };
  for (const Case& c : cases) {
    const ClinicSettings after = put(schemaClinic(), c.key, c.value);
    EXPECT_EQ(SettingsSchema::byKey(QString::fromLatin1(c.key)).read(after), c.read)
        << c.key << " " << c.value.toString().toStdString();
  }
  // Blank texts unset what may be unset; the onboarding progress keeps its other parts.
  ClinicSettings zone = schemaClinic();
  // Set beforehand, so that the blank write has something to unset.
  zone.defaultTimezone = QStringLiteral("Asia/Tehran");
  EXPECT_EQ(put(zone, "defaultTimezone", QStringLiteral(" ")).defaultTimezone, std::nullopt);
  ClinicSettings setUp = schemaClinic();
  // The answer about insurance lives inside the onboarding JSON, beside the finished wizard and
  // the tasks done. Writing it has to read that text, change one part and write the rest back, or
  // the clinic would lose its progress.
  setUp.onboardingJson = QStringLiteral(R"({"wizard":true,"done":["fees"]})");
  const OnboardingProgress progress = OnboardingProgress::fromJson(put(setUp, "billsInsurance", true).onboardingJson);
  EXPECT_TRUE(progress.wizardCompleted);
  EXPECT_TRUE(progress.done.contains(OnboardingTask::fees));
  EXPECT_TRUE(progress.billsInsurance);
}

// The limits apply to a change, not to what is already stored. With 0 stored, writing 0 leaves 0
// in place, so saving an untouched value alters nothing; with 5 stored, the same 0 is a change and
// is raised to 1.
TEST(SettingsSchemaWrites, AReminderLeadOutsideTheLimitsStaysWhenWrittenUnchanged) {
  ClinicSettings s = schemaClinic();
  s.reminderLeadDays = 0;
  EXPECT_EQ(put(s, "reminderLeadDays", 0).reminderLeadDays, 0);
  s.reminderLeadDays = 5;
  EXPECT_EQ(put(s, "reminderLeadDays", 0).reminderLeadDays, 1);
}

// The clinic stores the kinds that are muted, while the setting reads and writes the kinds that
// are on, so each write turns the list around. A stored kind that is no longer among the choices
// can't be shown, yet it has to survive the write.
TEST(SettingsSchemaWrites, MutedAlertKindsAreEditedAsTheKindsThatAreOn) {
  const SettingSpec& muted = SettingsSchema::byKey(QStringLiteral("mutedAlertKinds"));
  ASSERT_EQ(muted.choices.size(), 14);
  ClinicSettings s = schemaClinic();
  s.mutedAlertKinds = {QStringLiteral("zz_retired"), QStringLiteral("low_stock")};
  QStringList on = muted.read(s).toStringList();
  // Of the 14 choices just low_stock is taken off; zz_retired is not a choice and so takes nothing
  // away.
  EXPECT_EQ(on.size(), 13);
  EXPECT_FALSE(on.contains(QStringLiteral("low_stock")));
  // With all choices switched on nothing known stays muted, and the retired kind is what remains.
  EXPECT_EQ(put(s, "mutedAlertKinds", muted.choices).mutedAlertKinds, QStringList{QStringLiteral("zz_retired")});
  QStringList everything = muted.choices;
  everything << QStringLiteral("zz_retired");
  // The stored list is sorted, and list comparison depends on order, so the expected one is sorted
  // as well. It holds the 14 choices plus the retired kind.
  std::sort(everything.begin(), everything.end());
  EXPECT_EQ(put(s, "mutedAlertKinds", QStringList()).mutedAlertKinds, everything);
}

// A name of 250 characters is too long, yet it raises nothing while it stays as it was, so an old
// value can't block a change to another field. A different name of the same length is a change and
// is reported.
TEST(SettingsSchemaProblems, OnlyChangedSettingsAreChecked) {
  const QString longName(250, u'n');
  ClinicSettings base = schemaClinic();
  base.clinicName = longName;
  ClinicSettings next = base;
  next.doctorName = QStringLiteral("Dr K");
  EXPECT_EQ(problem(next, base), QString());
  next.clinicName = QString(250, u'm');
  EXPECT_EQ(problem(next, base), QStringLiteral("clinicName=%1").arg(int(SettingProblem::tooLong)));

  struct Case {
    const char* name;
    std::function<void(ClinicSettings&)> change;
    QString expected;
  };
  // Builds the expected text in the same form as keysOf, so the two have to be changed together.
  auto is = [](const char* key, SettingProblem p) { return QString::fromLatin1(key) + u'=' + QString::number(int(p)); };
  const std::vector<Case> cases = {
      {"city cleared", [](ClinicSettings& s) { s.clinicCity = QStringLiteral("  "); },
       is("clinicCity", SettingProblem::empty)},
      {"working hours cleared", [](ClinicSettings& s) { s.workingHours.clear(); }, QString()},
      {"no chairs", [](ClinicSettings& s) { s.operatories.clear(); }, is("operatories", SettingProblem::empty)},
      {"chair with a comma", [](ClinicSettings& s) { s.operatories = {QStringLiteral("A,B")}; },
       is("operatories", SettingProblem::comma)},
      {"chairs of 2000",
       [](ClinicSettings& s) {
         // The chairs are measured as one joined text with a character between them: 999 + 1 +
         // 1000 makes 2000, the longest that passes. The comma case above shows that a name may
         // not hold a comma itself.
         s.operatories = {QString(999, u'a'), QString(1000, u'b')};
       },
       QString()},
      {"chairs of 2001",
       [](ClinicSettings& s) {
         // One character more, 1000 + 1 + 1000 = 2001, is over the limit.
         s.operatories = {QString(1000, u'a'), QString(1000, u'b')};
       },
       is("operatories", SettingProblem::tooLong)},
      {"no working day", [](ClinicSettings& s) { s.workingDays = {1}; }, QString()},
      {"unknown country", [](ClinicSettings& s) { s.clinicCountry = QStringLiteral("QQ"); },
       is("clinicCountry", SettingProblem::empty)},
      {"known country", [](ClinicSettings& s) { s.clinicCountry = QStringLiteral("IR"); }, QString()},
      {"mobile not a phone", [](ClinicSettings& s) { s.clinicMobile = QStringLiteral("call me"); },
       is("clinicMobile", SettingProblem::notAPhone)},
      {"mobile of 10 digits", [](ClinicSettings& s) { s.clinicMobile = QStringLiteral("0912123456"); },
       is("clinicMobile", SettingProblem::vozeMobileLength)},
      {"landline of letters", [](ClinicSettings& s) { s.clinicPhone = QStringLiteral("abc"); },
       is("clinicPhone", SettingProblem::notAPhone)},
      {"landline of 40 digits", [](ClinicSettings& s) { s.clinicPhone = QString(40, u'1'); },
       is("clinicPhone", SettingProblem::notAPhone)},
      {"landline in Persian digits", [](ClinicSettings& s) { s.clinicPhone = QStringLiteral("۰۲۱ ۴۴۰۰ ۱۲۰۰"); },
       QString()},
      {"no landline", [](ClinicSettings& s) { s.clinicPhone.clear(); }, QString()},
      {"currency blank", [](ClinicSettings& s) { s.currencySymbol = QStringLiteral(" "); },
       is("currencySymbol", SettingProblem::empty)},
      {"two at once, declared order",
       [](ClinicSettings& s) {
         // Cleared in the opposite order to the expected text, which shows that problems follow
         // the declarations and not the order of the edits.
         s.currencySymbol.clear();
         s.clinicCity.clear();
       },
       is("clinicCity", SettingProblem::empty) + u' ' + is("currencySymbol", SettingProblem::empty)},
  };
  for (const Case& c : cases) {
    // A fresh clinic for each case, compared with another fresh one, so the change of the case is
    // the whole difference between them.
    ClinicSettings changed = schemaClinic();
    c.change(changed);
    EXPECT_EQ(problem(changed, schemaClinic()), c.expected) << c.name;
  }
  // The base gets working days of its own here, so that clearing them counts as a change.
  ClinicSettings days = schemaClinic();
  days.workingDays = {1, 2};
  ClinicSettings noDays = days;
  noDays.workingDays.clear();
  EXPECT_EQ(problem(noDays, days), is("workingDays", SettingProblem::empty));
}

TEST(SettingsSchemaHours, DayWindowsAndBreaks) {
  // The window is kept at least an hour long and inside the day. Closing at 9 after opening at 9
  // becomes 10; opening at 25 is pulled back to 23, and the closing hour of 0 is then lifted to
  // 24.
  EXPECT_EQ(normalizeDayWindow(9, 9), std::pair(9, 10));
  EXPECT_EQ(normalizeDayWindow(25, 0), std::pair(23, 24));
  EXPECT_EQ(normalizeDayWindow(8, 19), std::pair(8, 19));
  struct Case {
    int open, close, breakStart, breakEnd;
    std::optional<DayHoursProblem> expected;
  };
  // A break with one end missing or with its ends reversed is incomplete, and one from 7 to 9 lies
  // outside a day that opens at 8. Two zeros mean there is no break, which is no problem.
  const Case cases[] = {
      {10, 9, 0, 0, DayHoursProblem::closesBeforeOpening},
      {8, 19, 13, 0, DayHoursProblem::breakIncomplete},
      {8, 19, 14, 13, DayHoursProblem::breakIncomplete},
      {8, 19, 7, 9, DayHoursProblem::breakOutsideDay},
      {8, 19, 13, 14, std::nullopt},
      {8, 19, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    ClinicSettings s = schemaClinic();
    s.dayStartHour = c.open;
    s.dayEndHour = c.close;
    s.breakStartHour = c.breakStart;
    s.breakEndHour = c.breakEnd;
    EXPECT_EQ(SettingsSchema::dayHoursProblem(s), c.expected) << c.open << "-" << c.close << " " << c.breakStart;
  }
  // dayHoursProblem reports, while normalize repairs. The day from 10 to 9 becomes 10 to 11, and
  // the break from 9 to 11 starts before the opening, so it is cleared to 0 and 0 rather than
  // trimmed.
  ClinicSettings s = schemaClinic();
  s.dayStartHour = 10;
  s.dayEndHour = 9;
  s.breakStartHour = 9;
  s.breakEndHour = 11;
  const ClinicSettings n = SettingsSchema::normalize(s);
  EXPECT_EQ(std::tie(n.dayStartHour, n.dayEndHour, n.breakStartHour, n.breakEndHour), std::tuple(10, 11, 0, 0));
}

// The counts per page add up to the whole: 2 + 4 + 4 + 7 + 2 + 3 = 22. Online booking has none, as
// its page shows a card of its own.
TEST(SettingsSchemaCards, TwentyTwoCardsPageByPage) {
  const auto cards = SettingsSchema::generatedCards();
  ASSERT_EQ(cards.size(), 22);
  QMap<SettingsPageId, int> perPage;
  for (const auto& card : cards) {
    // Checked first, because the next lines take the page from the card's first setting. A card
    // belongs to one page, so its settings have to agree on it.
    ASSERT_FALSE(card.isEmpty());
    for (const SettingSpec& s : card) EXPECT_EQ(s.page, card.first().page);
    perPage[card.first().page]++;
  }
  EXPECT_EQ(perPage.value(SettingsPageId::clinicProfile), 2);
  EXPECT_EQ(perPage.value(SettingsPageId::regionLanguage), 4);
  EXPECT_EQ(perPage.value(SettingsPageId::hoursChairs), 4);
  EXPECT_EQ(perPage.value(SettingsPageId::patientMessages), 7);
  EXPECT_EQ(perPage.value(SettingsPageId::clinical), 2);
  EXPECT_EQ(perPage.value(SettingsPageId::moneyAlerts), 3);
  EXPECT_EQ(perPage.value(SettingsPageId::onlineBooking), 0);
  EXPECT_EQ(cards.first().size(), 6);  // the letterhead
  QStringList hours;
  // The four hours share one card, with dayStartHour first, which gives that card its id on the
  // hours page. The index 7 counts cards over all pages, so a card added before this one shifts
  // it.
  for (const SettingSpec& s : cards[7]) hours << s.key;
  EXPECT_EQ(hours, (QStringList{QStringLiteral("dayStartHour"), QStringLiteral("dayEndHour"),
                                QStringLiteral("breakStartHour"), QStringLiteral("breakEndHour")}));
  EXPECT_EQ(cards.last().first().key, u"mutedAlertKinds");
}

}  // namespace
}  // namespace qiv
