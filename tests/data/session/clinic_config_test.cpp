/*
 * Checks how a clinic's settings turn into what screens and papers show: money text, chair names,
 * tooth numbers, working days, document name, time zone and procedure fees. Most tests build their
 * own ClinicConfig, apply a ClinicSettings to it and read the result back, with a revision count
 * telling followers that something changed. The time zone is read through a static method, and two
 * tests use the process-wide instance, so state there outlives a test. Those two, and the one that
 * writes to the shared ClinicSession, therefore clear what they set before they end.
 */
#include "data/session/clinic_config.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "data/session/clinic_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

// The Unicode marks that open a left-to-right isolate and close it. They are invisible in text, so
// they are built from their code points.
const QString kLri = QString(QChar(0x2066));
const QString kPdi = QString(QChar(0x2069));

// The currency follows the language: in English a Persian or Arabic symbol
// is the currency's English name, after the figure as the symbol is.
TEST(ClinicConfigTest, MoneyPlacesTheSymbolByScriptAndHidesARoundedMinus) {
  ClinicConfig config;
  // Decimals appear only when the amount has a fraction: 1234.5 gives "1,234.50" but 5 gives "5".
  // The sign is decided after rounding, so -0.001 becomes a plain zero, while -5 keeps its minus
  // in front of the symbol.
  EXPECT_EQ(config.money(false, 1234.5), QStringLiteral("$1,234.50"));
  EXPECT_EQ(config.money(false, -0.001), QStringLiteral("$0"));
  EXPECT_EQ(config.money(false, -5), QStringLiteral("-$5"));
  // Right-to-left text would reorder a "$" and its figure, so the Persian form is wrapped in the
  // isolate marks; the English form needs none.
  EXPECT_EQ(config.isolatedMoney(true, 5), kLri + config.money(true, 5) + kPdi);
  EXPECT_EQ(config.isolatedMoney(false, 5), QStringLiteral("$5"));

  ClinicSettings s;
  s.currencySymbol = QStringLiteral("تومان");
  config.apply(s);
  EXPECT_TRUE(config.currencySymbolAfter());
  EXPECT_EQ(config.money(false, 1234.5), QStringLiteral("1,234.50 Toman"));
  EXPECT_EQ(config.money(true, 1234.5), QStringLiteral("۱٬۲۳۴٫۵۰ تومان"));
  EXPECT_EQ(config.isolatedMoney(true, 5), config.money(true, 5)) << "an Arabic-script symbol is not isolated";
  // In English each symbol turns into a Latin name or code; in Persian the symbol stays as the
  // clinic typed it, and the digits and separators change.
  for (const auto& [symbol, english] : {std::pair{u"ریال", "2,500 Rial"}, std::pair{u"د.ع", "2,500 IQD"},
                                        std::pair{u"د.إ", "2,500 AED"}, std::pair{u"ر.س", "2,500 SAR"}}) {
    s.currencySymbol = QString::fromUtf16(symbol);
    config.apply(s);
    EXPECT_EQ(config.money(false, 2500), QString::fromLatin1(english));
    EXPECT_EQ(config.money(true, 2500), QStringLiteral("۲٬۵۰۰ ") + s.currencySymbol);
  }
}

// Each field is judged on its own: an unusable value leaves the one applied before, and the rest
// of the settings still go through.
TEST(ClinicConfigTest, ApplyKeepsEarlierValuesForInvalidFields) {
  ClinicConfig config;
  ClinicSettings first;
  first.operatories = {QStringLiteral("Chair A")};
  first.recallIntervalMonths = 3;
  first.reminderLeadDays = 2;
  first.currencySymbol = QStringLiteral("€");
  first.dayStartHour = 7;
  first.dayEndHour = 15;
  first.defaultTimezone = QStringLiteral("Asia/Tehran");
  config.apply(first);
  EXPECT_EQ(ClinicConfig::timezone(), QStringLiteral("Asia/Tehran"));

  ClinicSettings bad;
  bad.operatories = {};
  bad.recallIntervalMonths = 0;
  bad.reminderLeadDays = -1;
  bad.currencySymbol = QString();
  // Both hours are possible by themselves, but the day would end before it starts, so the pair is
  // refused together and 7 to 15 stays.
  bad.dayStartHour = 16;
  bad.dayEndHour = 10;
  bad.toothNumbering = QStringLiteral("Universal");
  QSignalSpy spy(&config, &ClinicConfig::revisionChanged);
  config.apply(bad);
  // One apply raises one revision, even when it refuses nearly every field.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(config.operatories, QStringList{QStringLiteral("Chair A")});
  EXPECT_EQ(config.recallIntervalMonths, 3);
  EXPECT_EQ(config.reminderLeadDays, 2);
  EXPECT_EQ(config.currencySymbol, QStringLiteral("€"));
  EXPECT_EQ(config.day(), (ClinicDay{7, 15, 0, 0}));
  EXPECT_EQ(config.toothNumbering, ToothNumberingSystem::fdi) << "only the exact code is Universal";
  // Unlike the fields above, the zone is not carried over: settings that name none empty it.
  EXPECT_TRUE(ClinicConfig::timezone().isEmpty());

  config.clear();
  EXPECT_EQ(config.operatories, ClinicConfig::defaultOperatories());
  EXPECT_EQ(config.currencySymbol, QStringLiteral("$"));
  EXPECT_FALSE(config.settings);
  EXPECT_EQ(spy.count(), 2);
}

TEST(ClinicConfigTest, ChairNamesTeethAndWorkingDays) {
  ClinicConfig config;
  // The app's own word with a number is put in one form: outer and repeated spaces go, case is
  // evened out and a Persian digit becomes a Latin one. Another name is just trimmed.
  EXPECT_EQ(config.chairName(QStringLiteral("  op 1 ")), QStringLiteral("Op 1"));
  EXPECT_EQ(config.chairName(QStringLiteral("OP  ۲")), QStringLiteral("Op 2"));
  EXPECT_EQ(config.chairName(QStringLiteral(" Lab bench ")), QStringLiteral("Lab bench"));
  // Every screen and paper writes a chair as the clinic typed it, in its own
  // digits; one named with the app's word and its number takes the screen's word.
  ClinicSettings chairs;
  chairs.operatories = {QStringLiteral("Chair 1"), QStringLiteral("یونیت ۲"), QStringLiteral("Surgery")};
  config.apply(chairs);
  const struct {
    const char* stored;
    bool fa;
    QString shown;
  } labels[] = {
      {"Chair 1", true, QStringLiteral("یونیت ۱")},   {"Chair 1", false, QStringLiteral("Chair 1")},
      {" chair  1", true, QStringLiteral("یونیت ۱")}, {"یونیت 2", true, QStringLiteral("یونیت ۲")},
      {"یونیت ۲", false, QStringLiteral("Chair 2")},  {"Surgery", true, QStringLiteral("Surgery")},
      {"Chair A", true, QStringLiteral("Chair A")},   {"Chair 1b", true, QStringLiteral("Chair ۱b")},
      {"Op 9", true, QStringLiteral("Op ۹")},         {"", true, QString()},
  };
  // "Chair 1" changes its word with the language because it is the app's word and a whole number.
  // "Chair 1b" is not, so it keeps its word and changes just its digit in Persian. "Op 9" likewise
  // keeps "Op", and "Surgery" has nothing to change.
  for (const auto& c : labels)
    EXPECT_EQ(config.chairLabel(QString::fromUtf8(c.stored), c.fa), c.shown) << c.stored << (c.fa ? " fa" : " en");

  // No tooth is shown as an em dash, not as an empty text.
  EXPECT_EQ(config.tooth(std::nullopt, false), QString(QChar(0x2014)));
  EXPECT_EQ(config.tooth(11, false), QStringLiteral("11"));
  ClinicSettings s;
  s.toothNumbering = QStringLiteral("universal");
  s.workingDays = {1, 2, 3, 4, 5};
  // Before settings are applied, day 7 counts as a working day; the list of 1 to 5 then rules it
  // out.
  EXPECT_TRUE(config.worksOn(7));
  config.apply(s);
  // Stored teeth are FDI numbers and are converted for display alone. Universal counts from the
  // upper right third molar, FDI 18, so 11 is the eighth tooth; 55, a milk tooth, gets the letter
  // A.
  EXPECT_EQ(config.tooth(11, false), QStringLiteral("8"));
  EXPECT_EQ(config.tooth(55, false), QStringLiteral("A"));
  EXPECT_FALSE(config.worksOn(7));
  EXPECT_TRUE(config.worksOn(1));
}

// The first mark raises the revision to 1 and the second changes nothing. Apply lifts the mark and
// makes it 2, after which a late mark is ignored, so settings already in use are not reported as
// absent.
TEST(ClinicConfigTest, AbsentSettingsAreMarkedOnceAndNotAfterApply) {
  ClinicConfig config;
  config.markSettingsAbsent();
  config.markSettingsAbsent();
  EXPECT_TRUE(config.settingsAbsent);
  EXPECT_EQ(config.revision(), 1);
  config.apply(ClinicSettings{});
  EXPECT_FALSE(config.settingsAbsent);
  config.markSettingsAbsent();
  EXPECT_FALSE(config.settingsAbsent);
  EXPECT_EQ(config.revision(), 2);
}

TEST(ClinicConfigTest, DocumentNameFallsBackToTheSession) {
  ClinicConfig config;
  ClinicSession::instance().clinicName = QStringLiteral(" Session Clinic ");
  EXPECT_EQ(config.documentClinicName(), QStringLiteral("Session Clinic"));
  ClinicSettings s;
  s.clinicName = QStringLiteral(" Settings Clinic ");
  config.apply(s);
  EXPECT_EQ(config.documentClinicName(), QStringLiteral("Settings Clinic"));
  // The session is shared by the whole process, so the name must not stay for later tests.
  ClinicSession::instance().clinicName.clear();
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

TEST(ClinicConfigTest, ProcedureCatalogFollowsTheAppliedSettings) {
  ClinicConfig config;
  EXPECT_EQ(config.procedureCatalog.procedures().size(), 64);
  ClinicSettings s;
  // The clinic's JSON adds to the built-in list: a fee is set by procedure code and a custom entry
  // brings a code of its own.
  s.procedureCatalogJson =
      QStringLiteral(R"({"fees": {"D7140": 2000000}, "custom": [{"code": "C1", "name": "Splint"}]})");
  config.apply(s);
  EXPECT_EQ(config.procedureCatalog.feeFor(QStringLiteral("D7140")), Money::fromReal(2000000));
  EXPECT_EQ(config.procedureCatalog.displayName(QStringLiteral("C1"), true, {}), QStringLiteral("Splint"));

  // The fee for D7140 from the previous apply must go too: an unreadable catalog falls back to the
  // built-in one, not to the last good one.
  s.procedureCatalogJson = QStringLiteral("{broken");
  config.apply(s);
  EXPECT_EQ(config.procedureCatalog.procedures().size(), 64) << "unreadable text: the built-in list, no fees";
  EXPECT_TRUE(config.procedureCatalog.fees().isEmpty());

  s.procedureCatalogJson = QStringLiteral(R"({"fees": {"D7140": 5}})");
  config.apply(s);
  config.clear();
  EXPECT_TRUE(config.procedureCatalog.fees().isEmpty());
}

TEST(ClinicConfigTest, TheProcessWideConfigGivesTheClinicClockItsZone) {
  ClinicConfig& config = ClinicConfig::instance();
  ClinicSettings s;
  s.defaultTimezone = QStringLiteral("Asia/Tehran");
  config.apply(s);
  EXPECT_EQ(ClinicClock::clinicZoneName(), QStringLiteral("Asia/Tehran"));
  // Clearing is checked here, and it also keeps Tehran time out of later tests that use the shared
  // clock.
  config.clear();
  EXPECT_TRUE(ClinicClock::clinicZoneName().isEmpty());
}

// Screens write amounts through MoneyContext: the clinic's currency and its
// placement must reach them, in either language.
TEST(ClinicConfigTest, TheProcessWideConfigGivesScreensTheClinicsMoneyText) {
  ClinicConfig& config = ClinicConfig::instance();
  ClinicSettings s;
  s.currencySymbol = QStringLiteral("تومان");
  config.apply(s);
  EXPECT_EQ(MoneyContext(true).money(1200), QStringLiteral("۱٬۲۰۰ تومان"));
  EXPECT_EQ(MoneyContext(false).money(-5), QStringLiteral("-5 Toman"));
  s.currencySymbol = QStringLiteral("€");
  config.apply(s);
  EXPECT_EQ(MoneyContext(false).money(1234.5), QStringLiteral("€1,234.50"));
  // Returns the shared instance to its defaults, and MoneyContext must follow that as well.
  config.clear();
  EXPECT_EQ(MoneyContext(false).money(5), config.money(false, 5));
}

}  // namespace
}  // namespace qiv::test
