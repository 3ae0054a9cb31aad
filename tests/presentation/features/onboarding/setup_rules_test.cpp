// The setup wizard's answers and the clinic details rule, as tables of cases.
#include "data/session/clinic_config.h"
#include "domain/entities/clinic_settings.h"
#include "presentation/features/onboarding/clinic_details.h"
#include "presentation/features/onboarding/setup_wizard_answers.h"
#include "support/qstring_printer.h"

#include "uikit/fields/currency_preset.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Every detail the rule asks for is filled in, so each case below can spoil one or more of them
// and know that the rest raise nothing. The country is Iran, which the currency and time zone
// cases rely on too.
ClinicSettings setupRulesComplete() {
  ClinicSettings s;
  s.clinicName = QStringLiteral("Lotus");
  s.clinicPhone = QStringLiteral("021 4400 1200");
  s.clinicMobile = QStringLiteral("09121234567");
  s.clinicCountry = QStringLiteral("IR");
  s.clinicCity = QStringLiteral("Tehran");
  s.clinicAddress = QStringLiteral("1 Enghelab Street");
  return s;
}

// Each case changes a fresh copy of the complete clinic and names the settings that should be
// missing. isComplete() must agree with an empty list, so the two answers cannot drift apart.
TEST(ClinicDetailsRule, MissingDetailsAreNamedInOrder) {
  const struct {
    const char* what;
    std::function<void(ClinicSettings&)> change;
    QList<QString> missing;
  } cases[] = {
      {"complete", [](ClinicSettings&) {}, {}},
      {"no name, no city",
       [](ClinicSettings& s) {
         // Spaces alone count as no name.
         s.clinicName = QStringLiteral("  ");
         s.clinicCity.clear();
       },
       {QStringLiteral("clinicName"), QStringLiteral("clinicCity")}},
      {"a 09 mobile of 10 digits",
       [](ClinicSettings& s) { s.clinicMobile = QStringLiteral("0912123456"); },
       {QStringLiteral("clinicMobile")}},
      {"letters in the mobile",
       [](ClinicSettings& s) { s.clinicMobile = QStringLiteral("0912 abc 4567"); },
       {QStringLiteral("clinicMobile")}},
      {"a country in lower case with spaces", [](ClinicSettings& s) { s.clinicCountry = QStringLiteral(" de "); }, {}},
      {"an unknown country",
       [](ClinicSettings& s) { s.clinicCountry = QStringLiteral("ZZ"); },
       {QStringLiteral("clinicCountry")}},
      {"no country, no landline, no address",
       [](ClinicSettings& s) {
         // The country is cleared before the landline, yet the landline is expected first: the
         // list follows the rule's own order and not the order in which details were lost.
         s.clinicCountry.clear();
         s.clinicPhone.clear();
         s.clinicAddress.clear();
       },
       {QStringLiteral("clinicPhone"), QStringLiteral("clinicCountry"), QStringLiteral("clinicAddress")}},
  };
  for (const auto& c : cases) {
    ClinicSettings s = setupRulesComplete();
    c.change(s);
    EXPECT_EQ(ClinicDetails::of(s).missing(), c.missing) << c.what;
    EXPECT_EQ(ClinicDetails::of(s).isComplete(), c.missing.isEmpty()) << c.what;
  }
}

// Seeds the answers for a clinic from its stored row, which is only pointed to and must outlive
// the call. The defaults stand for appointments that have not been read yet and a country nobody
// has picked.
SetupWizardAnswers setupRulesSeed(const ClinicSettings* stored, bool fresh,
                                  std::optional<QSet<QString>> inUse = std::nullopt,
                                  std::optional<QString> typedCountry = std::nullopt) {
  SetupWizardAnswers::SeedInput in;
  in.chairPrefix = QStringLiteral("Chair");
  in.typedCountry = typedCountry;
  in.clinicName = QStringLiteral("Lotus");
  // Differs from the country the tests expect, so a seed that trusted the device would be caught.
  in.deviceCountry = QStringLiteral("DE");
  in.settings = stored;
  // Five chairs, while a new clinic gets two, so the count alone tells which source was used.
  in.configChairs = {QStringLiteral("Op 1"), QStringLiteral("Op 2"), QStringLiteral("Op 3"),
                     QStringLiteral("Hygiene 1"), QStringLiteral("Hygiene 2")};
  in.fresh = fresh;
  in.language = QStringLiteral("en");
  in.chairsInUse = inUse;
  return SetupWizardAnswers::seed(in);
}

TEST(SetupWizardAnswersSeed, AFreshClinicTakesTheCountrysDefaultsOverTheServersRow) {
  // Each value here differs from the Iranian default it competes with, for example 7 to 20 against
  // 9 to 18. A value taken from the wrong side therefore shows.
  ClinicSettings server;
  server.currencySymbol = QStringLiteral("$");
  server.toothNumbering = QStringLiteral("universal");
  server.dayStartHour = 7;
  server.dayEndHour = 20;
  server.breakStartHour = 12;
  server.breakEndHour = 13;
  const SetupWizardAnswers fresh = setupRulesSeed(&server, true);
  EXPECT_EQ(fresh.clinicCountry, u"IR") << "the device's country loses to the region";
  EXPECT_EQ(fresh.currencySymbol, u"تومان");
  EXPECT_EQ(fresh.toothNumbering, u"fdi");
  EXPECT_EQ(std::pair(fresh.dayStartHour, fresh.dayEndHour), std::pair(qint64(9), qint64(18)));
  // A break from 0 to 0 stands for no break.
  EXPECT_EQ(std::pair(fresh.breakStartHour, fresh.breakEndHour), std::pair(qint64(0), qint64(0)));
  EXPECT_EQ(fresh.workingDays, (QList<int>{1, 2, 3, 6, 7}));
  // Two chairs without names: the names are made from the prefix when the answers are applied.
  EXPECT_EQ(std::pair(fresh.chairCount, fresh.chairNames), (std::pair(qint64(2), QList<QString>{})))
      << "a fresh clinic's appointments use no chair";

  // The same row, but the clinic is not fresh: its hours and tooth numbering now count, and only
  // the currency still gives way.
  const SetupWizardAnswers late = setupRulesSeed(&server, false);
  EXPECT_EQ(late.currencySymbol, u"تومان") << "before the setup is done, \"$\" is the column's default, not a choice";
  EXPECT_EQ(late.toothNumbering, u"universal");
  EXPECT_EQ(std::pair(late.dayStartHour, late.dayEndHour), std::pair(qint64(7), qint64(20)));
  // Opening at 19 and closing at 8 cannot be a day, so the pair is replaced as a whole by 9 to 18.
  // The hours are neither swapped nor mended one by one.
  server.dayStartHour = 19;
  server.dayEndHour = 8;
  const SetupWizardAnswers reversed = setupRulesSeed(&server, false);
  EXPECT_EQ(std::pair(reversed.dayStartHour, reversed.dayEndHour), std::pair(qint64(9), qint64(18)));
  EXPECT_EQ(setupRulesSeed(&server, false, std::nullopt, QStringLiteral("US")).clinicCountry, u"US")
      << "a picked country wins";
}

// Stored names win. Without them the config's chairs are kept when an appointment uses one of
// them, or while the appointments are still unread; otherwise the clinic starts with two new
// chairs. One chair in use keeps all five, not just that one.
TEST(SetupWizardAnswersSeed, ChairsComeFromTheRowTheAppointmentsOrTwoNewOnes) {
  const QList<QString> config{QStringLiteral("Op 1"), QStringLiteral("Op 2"), QStringLiteral("Op 3"),
                              QStringLiteral("Hygiene 1"), QStringLiteral("Hygiene 2")};
  const struct {
    const char* what;
    QList<QString> stored;
    // No value means that the appointments have not been read, which is not the same as a set with
    // no chair of the config in it: the first keeps the config's chairs, the second drops them.
    std::optional<QSet<QString>> inUse;
    qint64 count;
    QList<QString> names;
  } cases[] = {
      {"stored names, blanks dropped",
       {QStringLiteral("  "), QStringLiteral("Surgery")},
       std::nullopt,
       1,
       {QStringLiteral("Surgery")}},
      {"appointments not read yet", {}, std::nullopt, 5, config},
      {"appointments use Op 1", {}, QSet<QString>{QStringLiteral("Op 1")}, 5, config},
      {"appointments use none of them", {}, QSet<QString>{QStringLiteral("Room A")}, 2, {}},
  };
  for (const auto& c : cases) {
    const auto [count, names] = SetupWizardAnswers::seedChairs(config, c.inUse, c.stored);
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST(SetupWizardAnswersApply, GeneratedChairsTakeTheInterfacesDigitsAndTheFirstScreenStopsShortOfDone) {
  const ClinicSettings stored = setupRulesComplete();
  SetupWizardAnswers a = setupRulesSeed(&stored, true);
  // Only the prefix is changed and the digits follow it: a Persian prefix gives "۱" and "۲",
  // although the answers were seeded in English.
  a.chairPrefix = QStringLiteral("یونیت");
  EXPECT_EQ(a.applyTo(stored).operatories, (QList<QString>{QStringLiteral("یونیت ۱"), QStringLiteral("یونیت ۲")}));
  a.chairPrefix = QStringLiteral("Chair");
  // Three chairs but two names: the names are not used in part. All three are generated, and "A"
  // and "B" are dropped.
  a.chairCount = 3;
  a.chairNames = {QStringLiteral("A"), QStringLiteral("B")};
  EXPECT_EQ(a.applyTo(stored).operatories,
            (QList<QString>{QStringLiteral("Chair 1"), QStringLiteral("Chair 2"), QStringLiteral("Chair 3")}));

  // Blank answers must not wipe what is stored. The name here is only spaces and the currency is
  // empty, and both keep the row's value.
  a.clinicName = QStringLiteral("  ");
  a.currencySymbol.clear();
  const ClinicSettings done = a.applyTo(stored);
  EXPECT_EQ(done.clinicName, u"Lotus") << "a blank answer keeps the stored name";
  EXPECT_EQ(done.currencySymbol, stored.currencySymbol);
  EXPECT_TRUE(OnboardingProgress::fromJson(done.onboardingJson).wizardCompleted);

  // On a fresh clinic the first screen already writes the three chairs but leaves the wizard open,
  // so closing it after this screen does not count as a finished setup.
  const ClinicSettings firstFresh = a.applyFirstScreen(stored, true);
  EXPECT_EQ(firstFresh.operatories.size(), 3);
  EXPECT_FALSE(OnboardingProgress::fromJson(firstFresh.onboardingJson).wizardCompleted);
  a.clinicCity = QStringLiteral("Karaj");
  const ClinicSettings firstLate = a.applyFirstScreen(stored, false);
  EXPECT_EQ(firstLate.clinicCity, u"Karaj");
  // Compared as whole rows: besides the new city nothing may differ, though the answers also hold
  // three chairs, a blank name and an empty currency.
  ClinicSettings onlyCity = stored;
  onlyCity.clinicCity = QStringLiteral("Karaj");
  EXPECT_EQ(firstLate, onlyCity) << "a clinic set up elsewhere changes only its details";
}

TEST(SetupWizardAnswersApply, RefusedAnswersAreNamedByTheirSettingWithTheSchemasLimitsAndWords) {
  const ClinicSettings stored = setupRulesComplete();
  SetupWizardAnswers a = setupRulesSeed(&stored, false);
  a.chairPrefix = QStringLiteral("Chair");
  // The seeded answers must pass before any is spoiled, or the problems found below could not be
  // put down to the changes.
  EXPECT_TRUE(a.problems(stored, false).isEmpty());
  a.clinicName = QString(200, u'x');
  EXPECT_TRUE(a.problems(stored, false).isEmpty()) << "the schema takes a name of 200 characters";
  a.clinicName = QString(201, u'x');
  a.clinicMobile = QStringLiteral("0912123");
  a.chairNames = {QStringLiteral("A,B")};
  // The count has to match the single name. With the five seeded chairs the names would be
  // generated from the prefix, and the comma would never be looked at.
  a.chairCount = 1;
  const QMap<QString, QString> found = a.problems(stored, false);
  // The keys come in alphabetical order because a QMap sorts them; the order says nothing about
  // which answer was checked first.
  EXPECT_EQ(found.keys(), (QList<QString>{QStringLiteral("clinicMobile"), QStringLiteral("clinicName"),
                                          QStringLiteral("operatories")}));
  EXPECT_EQ(found.value(QStringLiteral("clinicName")), u"Too long — at most 200 characters.");
  EXPECT_EQ(found.value(QStringLiteral("clinicMobile")), u"A mobile number starting with 09 has 11 digits.");
  EXPECT_EQ(found.value(QStringLiteral("operatories")), u"A chair name can't contain a comma.");
  // The second argument picks the language of the message: the same limit is now given in Persian
  // words and digits.
  EXPECT_EQ(a.problems(stored, true).value(QStringLiteral("clinicName")),
            QStringLiteral("طولانی است؛ حداکثر ۲۰۰ نویسه."));
}

// Hours that do not fit are corrected and not refused. A break from 19 to 20 starts when a day of
// 8 to 19 has closed, so it becomes 0 to 0; a day from 10 to 10 is given one hour and ends at 11.
TEST(SetupWizardAnswersApply, HoursAreKeptAsTheSchemaKeepsThem) {
  const ClinicSettings stored = setupRulesComplete();
  SetupWizardAnswers a = setupRulesSeed(&stored, false);
  const struct {
    const char* what;
    qint64 start, end, breakStart, breakEnd;
    ClinicDay kept;
  } cases[] = {
      {"a day with a break", 8, 19, 13, 14, {8, 19, 13, 14}},
      {"a break outside the day", 8, 19, 19, 20, {8, 19, 0, 0}},
      {"a reversed break", 8, 19, 14, 13, {8, 19, 0, 0}},
      {"a day that closes when it opens", 10, 10, 0, 0, {10, 11, 0, 0}},
  };
  for (const auto& c : cases) {
    // The same answers serve every case, so all four hours are set each time and none is left over
    // from the case before.
    a.dayStartHour = c.start;
    a.dayEndHour = c.end;
    a.breakStartHour = c.breakStart;
    a.breakEndHour = c.breakEnd;
    const ClinicSettings s = a.applyTo(stored);
    EXPECT_EQ((ClinicDay{s.dayStartHour, s.dayEndHour, s.breakStartHour, s.breakEndHour}), c.kept) << c.what;
  }
}

// Checks one field as it is typed. A blank text raises no problem here, since a missing detail is
// reported by ClinicDetails; a mobile typed in Persian digits is as good as one in Latin digits.
TEST(ClinicDetailsRule, TypedDetailsAreCheckedByTheSchema) {
  const struct {
    const char* key;
    QString text;
    bool fa;
    std::optional<QString> problem;
  } cases[] = {
      {"clinicName", QString(200, u'x'), false, std::nullopt},
      {"clinicName", QString(201, u'x'), false, QStringLiteral("Too long — at most 200 characters.")},
      {"clinicName", QStringLiteral("   "), false, std::nullopt},
      {"clinicMobile", QStringLiteral("0912123"), false,
       QStringLiteral("A mobile number starting with 09 has 11 digits.")},
      {"clinicMobile", QStringLiteral("12ab"), true,
       QStringLiteral("این شمارهٔ تلفن درست به نظر نمی‌رسد.")},
      {"clinicMobile", QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), false, std::nullopt},
      {"clinicAddress", QString(1001, u'x'), false, QStringLiteral("Too long — at most 1,000 characters.")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clinicDetailProblem(QString::fromLatin1(c.key), c.text, c.fa), c.problem) << c.key;
  // The lengths given to the fields match the limits in the messages above, so a text of the
  // greatest length passes and one character more does not.
  EXPECT_EQ(clinicDetailMaxLength(QStringLiteral("clinicName")), 200);
  EXPECT_EQ(clinicDetailMaxLength(QStringLiteral("clinicAddress")), 1000);
}

// The country is matched in either case. For a country that is not known the second argument
// decides the currency: "XX" gives toman with true and the dollar with false.
TEST(SetupWizardDefaults, ByCountryAndLanguage) {
  EXPECT_EQ(defaultToothNumbering(QStringLiteral("us")), u"universal");
  EXPECT_EQ(defaultToothNumbering(QStringLiteral("IR")), u"fdi");
  EXPECT_EQ(defaultCurrencySymbol(QStringLiteral("XX"), true), u"تومان");
  EXPECT_EQ(defaultCurrencySymbol(QStringLiteral("XX"), false), u"$");
  // The country's currency comes from the clinic settings' presets, for every country they list.
  for (const char* country : {"IR", "ir", "CA", "BG", "IM", "DE", "IQ", "TR", "SA", "AE", "GB", "US"})
    EXPECT_EQ(defaultCurrencySymbol(QString::fromLatin1(country), false),
              currencySymbol(*currencyPresetForCountry(QString::fromLatin1(country))))
        << country;
  // The days come out in ascending order, so the Persian week is listed as 1, 2, 3, 6, 7 and does
  // not begin with its first working day.
  EXPECT_EQ(defaultWorkingDays(QStringLiteral("en"), false), (QList<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(defaultWorkingDays(QStringLiteral("fa"), false), (QList<int>{1, 2, 3, 6, 7}));
  // No chairs asked for gives an empty list and not one unnumbered chair.
  EXPECT_TRUE(operatoryNamesForCount(QStringLiteral("Chair"), 0, {}).isEmpty());
}

// A clinic's currency and clock by its country, whatever the language of the
// form it signed up on: a country of one clock takes it; a country of several
// takes the device's zone only when the device is there.
TEST(SetupWizardDefaults, CurrencyAndZoneFollowTheCountry) {
  const struct {
    const char* country;
    const char* device;
    const char* language;
    QString currency;
    QString zone;
  } cases[] = {
      {"IR", "", "en", QStringLiteral("تومان"), QStringLiteral("Asia/Tehran")},
      {"IR", "", "fa", QStringLiteral("تومان"), QStringLiteral("Asia/Tehran")},
      {"IR", "Europe/Berlin", "en", QStringLiteral("تومان"), QStringLiteral("Asia/Tehran")},
      {"DE", "", "fa", QStringLiteral("€"), QStringLiteral("Europe/Berlin")},
      {"GB", "Asia/Tehran", "fa", QStringLiteral("£"), QStringLiteral("Europe/London")},
      {"TR", "", "en", QStringLiteral("₺"), QStringLiteral("Europe/Istanbul")},
      {"US", "", "en", QStringLiteral("$"), QString()},
      {"US", "America/Chicago", "fa", QStringLiteral("$"), QStringLiteral("America/Chicago")},
      {"US", "Asia/Tehran", "en", QStringLiteral("$"), QString()},
      {"XX", "Asia/Tehran", "en", QStringLiteral("تومان"), QString()},
  };
  for (const auto& c : cases) {
    // No stored row and no clinic name are given, so the result can come only from the country,
    // the device's zone and the language. For the United States, a device in Chicago supplies the
    // zone, while one in Tehran is not in the country and leaves it unset.
    SetupWizardAnswers::SeedInput in;
    in.typedCountry = QString::fromLatin1(c.country);
    in.deviceZone = QString::fromLatin1(c.device);
    in.language = QString::fromLatin1(c.language);
    in.fresh = true;
    const SetupWizardAnswers a = SetupWizardAnswers::seed(in);
    const std::string what = std::string(c.country) + " on a device in " + c.device + ", " + c.language;
    EXPECT_EQ(a.currencySymbol, c.currency) << what;
    EXPECT_EQ(a.defaultTimezone, c.zone) << what;
    // Written with the other answers; an unknown zone stays unset.
    const ClinicSettings written = a.applyTo(ClinicSettings{});
    EXPECT_EQ(written.currencySymbol, c.currency) << what;
    // An unset zone is read as an empty text, so that the table can use one value for both.
    EXPECT_EQ(written.defaultTimezone.value_or(QString()), c.zone) << what;
  }
}

// What a clinic chose stays; what only stands in for a choice gives way.
TEST(SetupWizardAnswersSeed, AStoredCurrencyOrZoneCountsOnlyWhenChosen) {
  const struct {
    const char* what;
    QString currency;
    std::optional<QString> zone;
    bool setUp;
    QString seededCurrency;
    QString seededZone;
  } cases[] = {
      {"the column's defaults before the setup", QStringLiteral("$"), std::nullopt, false, QStringLiteral("تومان"),
       QStringLiteral("Asia/Tehran")},
      {"a device's zone filled in abroad", QStringLiteral("$"), QStringLiteral("Europe/Berlin"), false,
       QStringLiteral("تومان"), QStringLiteral("Asia/Tehran")},
      {"a currency typed before the setup", QStringLiteral("ریال"), QStringLiteral("Asia/Tehran"), false,
       QStringLiteral("ریال"), QStringLiteral("Asia/Tehran")},
      {"a finished setup keeps even \"$\"", QStringLiteral("$"), QStringLiteral("Europe/Berlin"), true,
       QStringLiteral("$"), QStringLiteral("Europe/Berlin")},
  };
  for (const auto& c : cases) {
    ClinicSettings stored = setupRulesComplete();
    stored.currencySymbol = c.currency;
    stored.defaultTimezone = c.zone;
    OnboardingProgress progress;
    // This flag is what sets the second and the last case apart: their currency and zone are the
    // same, and only the finished setup turns them into choices.
    progress.wizardCompleted = c.setUp;
    stored.onboardingJson = progress.toJson();
    // Not fresh, since for a fresh clinic the country's defaults would replace the stored values
    // whatever the flag says.
    const SetupWizardAnswers a = setupRulesSeed(&stored, false);
    EXPECT_EQ(a.currencySymbol, c.seededCurrency) << c.what;
    EXPECT_EQ(a.defaultTimezone, c.seededZone) << c.what;
  }
}

}  // namespace
}  // namespace qiv
