// The settings search: the three ranks, folding, both languages, half-spaces.
#include "presentation/features/settings/settings_search.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_services.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// One search and the result expected at the top. The interface language is part of the case,
// because the titles in the results follow it while the words searched for may be in either
// language.
struct SearchCase {
  const char* what;
  bool fa;
  QString query;
  // The first result's title and anchor ("" for a page).
  QString firstTitle;
  QString firstAnchor;
};

// Has no setup of its own; it exists so that TEST_P can hand each case to the test body.
class SettingsSearchCases : public ::testing::TestWithParam<SearchCase> {};

// The items an owner can search, in one language. E-mail is taken as not known unless the caller
// says otherwise, which keeps the e-mail cards in.
QList<SettingsSearchItem> ownerItems(bool fa, std::optional<bool> email = std::nullopt) {
  // Static because the context holds its address, and a local would be gone once the items are
  // returned. Both answers are set again on each call, so the e-mail choice of an earlier call
  // doesn't carry over.
  static SettingsServices services;
  services.canSeeSurface = [](const QString&) { return true; };
  services.emailIsChannel = [email] { return email; };
  const AppLocalizations& t = lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                        : QLocale(QLocale::English, QLocale::UnitedStates));
  // All four access flags are on and each surface is open, so a result that is absent below is not
  // absent for want of a right.
  return settingsSearchItems(t, visibleSettingsPages({true, true, true, true}), SettingsContext{{}, &services});
}

// Looks at the first result alone; what follows it is left open, so new entries may match the same
// words as long as they rank lower.
TEST_P(SettingsSearchCases, FindsItsBestResultFirst) {
  const SearchCase& c = GetParam();
  const QList<SettingsSearchItem> results = searchSettings(ownerItems(c.fa), c.query);
  // Ends the test when nothing was found, since first() needs a result.
  ASSERT_FALSE(results.isEmpty()) << c.what;
  EXPECT_EQ(results.first().title, c.firstTitle) << c.what;
  // A page has no anchor, and value_or turns that into the empty text the cases use for it.
  EXPECT_EQ(results.first().anchor.value_or(QString()), c.firstAnchor) << c.what;
}

// Each row runs as a test of its own. Case, blanks, dashes and & make no difference, so
// "HOURS-CHAIRS" and "Hours&Chairs" both reach "Hours & chairs". The half-space may be typed, left
// out or replaced by a blank, and Arabic letter forms match the Persian ones. Words of the other
// language are found too, but the result is titled in the language of the interface. A word that
// belongs to a setting inside a card, such as "landline", leads to the card.
INSTANTIATE_TEST_SUITE_P(
    BothLanguages, SettingsSearchCases,
    ::testing::Values(
        SearchCase{"a title's start", false, QStringLiteral("hours"), QStringLiteral("Hours & chairs"), QString()},
        SearchCase{"inside a title", false, QStringLiteral("chairs"), QStringLiteral("Hours & chairs"), QString()},
        SearchCase{"joined with &", false, QStringLiteral("Hours&Chairs"), QStringLiteral("Hours & chairs"), QString()},
        SearchCase{"with a blank", false, QStringLiteral("hours chairs"), QStringLiteral("Hours & chairs"), QString()},
        SearchCase{"upper case with a dash", false, QStringLiteral("HOURS-CHAIRS"), QStringLiteral("Hours & chairs"),
                   QString()},
        SearchCase{"a Persian word in the English interface", false, QStringLiteral("یونیت‌ها"),
                   QStringLiteral("Hours & chairs"), QString()},
        SearchCase{"the same without its half-space", false, QStringLiteral("یونیتها"),
                   QStringLiteral("Hours & chairs"), QString()},
        SearchCase{"an English title in the Persian interface", true, QStringLiteral("hours"),
                   QStringLiteral("ساعت‌ها و یونیت‌ها"), QString()},
        SearchCase{"a Persian title with its half-space", true, QStringLiteral("ساعت‌ها"),
                   QStringLiteral("ساعت‌ها و یونیت‌ها"), QString()},
        SearchCase{"the same with a blank for the half-space", true, QStringLiteral("ساعت ها"),
                   QStringLiteral("ساعت‌ها و یونیت‌ها"), QString()},
        SearchCase{"Arabic letter forms fold to Persian", true, QStringLiteral("يونيت"),
                   QStringLiteral("یونیت‌ها"), QStringLiteral("card:operatories")},
        SearchCase{"a card's label", false, QStringLiteral("Operatories"), QStringLiteral("Operatories"),
                   QStringLiteral("card:operatories")},
        SearchCase{"a group by a setting inside it", false, QStringLiteral("landline"),
                   QStringLiteral("Clinic details"), QStringLiteral("card:clinicName")},
        SearchCase{"a Persian card label", true, QStringLiteral("منطقهٔ زمانی"), QStringLiteral("منطقهٔ زمانی"),
                   QStringLiteral("card:defaultTimezone")},
        SearchCase{"a link card", false, QStringLiteral("roles"), QStringLiteral("Roles & permissions"),
                   QStringLiteral("roles")},
        // Imaging words lead to the imaging setup, whose help opens the guides.
        SearchCase{"DICOM in English", false, QStringLiteral("DICOM"), QStringLiteral("Set up an imaging device"),
                   QStringLiteral("imagingSetup")},
        SearchCase{"DICOM in Persian", true, QStringLiteral("dicom"),
                   QStringLiteral("راه‌اندازی دستگاه تصویربرداری"),
                   QStringLiteral("imagingSetup")},
        SearchCase{"a watched folder", false, QStringLiteral("hot folder"), QStringLiteral("Set up an imaging device"),
                   QStringLiteral("imagingSetup")},
        SearchCase{"the follow-ups guide's word", false, QStringLiteral("follow-ups"), QStringLiteral("Help & support"),
                   QStringLiteral("helpSupport")},
        SearchCase{"the guides in Persian", true, QStringLiteral("راهنماها"), QStringLiteral("راهنما و پشتیبانی"),
                   QStringLiteral("helpSupport")}));

// The title that starts with the word has to come first. The one that holds it further in just has
// to be among the results, so its exact place is not fixed here.
TEST(SettingsSearch, RanksTitleStartsThenTitlesThenTheRest) {
  const QList<SettingsSearchItem> results = searchSettings(ownerItems(false), QStringLiteral("hours"));
  ASSERT_GE(results.size(), 2);
  EXPECT_EQ(results[0].title, u"Hours & chairs");
  // "Opening hours, in words" holds the word inside its title.
  bool inside = false;
  // Goes through the whole list, because other matches may stand between the two titles.
  for (const SettingsSearchItem& r : results) inside = inside || r.title == u"Opening hours, in words";
  EXPECT_TRUE(inside);
}

TEST(SettingsSearch, BlankOrPunctuationFindsNothingAndHiddenOrOwnScreenEntriesAreNotSearched) {
  EXPECT_TRUE(searchSettings(ownerItems(false), QStringLiteral("   ")).isEmpty());
  // With the signs and blanks ignored nothing is left to look for, and an empty search finds
  // nothing rather than everything.
  EXPECT_TRUE(searchSettings(ownerItems(false), QStringLiteral(" & / - ")).isEmpty());
  // Shows that these words do find the card while the channel is not known, which gives the empty
  // result in the next check its meaning: there the channel is known to be off.
  EXPECT_FALSE(searchSettings(ownerItems(false), QStringLiteral("Email greeting")).isEmpty());
  EXPECT_TRUE(searchSettings(ownerItems(false, false), QStringLiteral("Email greeting")).isEmpty())
      << "not while patients get no e-mail";
  // The devices page opens a screen of its own. The page itself can be found, but it has no cards
  // here to jump to, so its items carry no anchor.
  const QList<SettingsSearchItem> devices = searchSettings(ownerItems(false), QStringLiteral("Devices"));
  ASSERT_FALSE(devices.isEmpty());
  EXPECT_EQ(devices.first().page, SettingsPageId::devices);
  for (const SettingsSearchItem& item : ownerItems(false))
    if (item.page == SettingsPageId::devices) EXPECT_FALSE(item.anchor.has_value());
}

}  // namespace
}  // namespace qiv
