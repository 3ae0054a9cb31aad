// The settings page catalog and the entries of each page.
#include "presentation/features/settings/settings_catalog.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_schema.h"
#include "presentation/features/settings/settings_services.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace qiv {
namespace {

// Gives the texts of one interface language as a reference, so a caller can ask for them again in
// each check without holding on to a copy.
const AppLocalizations& catalogTexts(bool fa) {
  return lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                   : QLocale(QLocale::English, QLocale::UnitedStates));
}

// Turns page ids into the titles a member would read and keeps their order, so comparing two such
// lists catches a missing page, an extra one and a misplaced one alike. The titles are English
// unless fa is set.
QStringList catalogTitles(const QList<SettingsPageId>& pages, bool fa = false) {
  QStringList out;
  for (SettingsPageId p : pages) out << settingsPageTitle(catalogTexts(fa), p);
  return out;
}

// The access flags are filled by position. With the last one alone set, "My schedule" joins the
// five pages that the empty access shows; with all four set, the clinic pages, the team and the
// devices come too, fifteen titles in all. Reordering the flags in SettingsAccess would still
// compile but would change what these rows mean.
TEST(SettingsCatalog, VisiblePagesFollowTheMembersAccess) {
  const struct {
    const char* who;
    SettingsAccess access;
    QStringList titles;
  } cases[] = {
      {"no clinic right, no team or devices, no schedule",
       {},
       {"Language & display", "Notifications", "Screen lock & sign-in", "Data & privacy", "Help & about"}},
      {"a receptionist with providers",
       {false, false, false, true},
       {"Language & display", "Notifications", "Screen lock & sign-in", "My schedule", "Data & privacy",
        "Help & about"}},
      {"an owner",
       {true, true, true, true},
       {"Language & display", "Notifications", "Screen lock & sign-in", "My schedule", "Clinic profile",
        "Region & language", "Hours & chairs", "Patient messages", "Online booking", "Clinical", "Money & alerts",
        "Team & roles", "Devices", "Data & privacy", "Help & about"}},
  };
  for (const auto& c : cases) EXPECT_EQ(catalogTitles(visibleSettingsPages(c.access)), c.titles) << c.who;
}

// Three lookups are held together here: page to route, slug back to page, and old section name to
// page. The two lookups that take a text answer nullopt for one they don't know, so a stale link
// has no page rather than a wrong one.
TEST(SettingsCatalog, SlugsRoutesAndOldSectionNames) {
  EXPECT_EQ(settingsPageRoute(SettingsPageId::hoursChairs), u"/admin/clinic/hours");
  EXPECT_EQ(settingsPageRoute(SettingsPageId::onlineBooking), u"/admin/clinic/booking");
  EXPECT_EQ(settingsPageRoute(SettingsPageId::dataPrivacy), u"/admin/clinic/data");
  EXPECT_EQ(settingsPageRoute(SettingsPageId::helpAbout), u"/admin/clinic/help");
  EXPECT_EQ(settingsPageRoute(SettingsPageId::devices), u"/admin/devices");
  QSet<QString> slugs;
  for (SettingsPageId p : allSettingsPages()) {
    slugs.insert(settingsPageSlug(p));
    // A page with a route of its own is left out of the round trip, because its slug doesn't lead
    // back to it: "devices" below finds nothing.
    if (!settingsPageOwnRoute(p)) EXPECT_EQ(settingsPageBySlug(settingsPageSlug(p)), p);
  }
  // The set drops duplicates, so two pages sharing a slug would leave it smaller than the page
  // list.
  EXPECT_EQ(slugs.size(), allSettingsPages().size()) << "every slug names one page";
  EXPECT_EQ(settingsPageBySlug(QStringLiteral("devices")), std::nullopt) << "a page with a screen of its own";
  // Slugs are matched by exact case: the route above ends in "hours", and "Hours" finds no page.
  EXPECT_EQ(settingsPageBySlug(QStringLiteral("Hours")), std::nullopt);
  EXPECT_EQ(settingsPageBySlug(std::nullopt), std::nullopt);
  EXPECT_EQ(settingsPageFromLegacySection(QStringLiteral("reminders")), SettingsPageId::patientMessages);
  EXPECT_EQ(settingsPageFromLegacySection(QStringLiteral("branding")), SettingsPageId::clinicProfile);
  EXPECT_EQ(settingsPageFromLegacySection(QStringLiteral("dataAndAccount")), SettingsPageId::dataPrivacy);
  EXPECT_EQ(settingsPageFromLegacySection(QStringLiteral("nothing")), std::nullopt);
  EXPECT_EQ(settingsGroupTitle(catalogTexts(true), SettingsGroup::dataHelp), u"داده‌ها و راهنما");
}

// Builds services that answer just two questions: which surfaces are open, and whether e-mail
// reaches patients. The e-mail answer has three states, and nullopt means not known, which the
// entries treat differently from false.
SettingsServices catalogServices(QSet<QString> surfaces, std::optional<bool> email = std::nullopt) {
  SettingsServices s;
  // The set is captured by value because the lambda outlives this call; a reference to the
  // parameter would dangle once the services are returned.
  s.canSeeSurface = [surfaces](const QString& surface) { return surfaces.contains(surface); };
  s.emailIsChannel = [email] { return email; };
  return s;
}

// Reduces a page's entries to their ids in display order. The context holds just the address of
// the services, so they have to stay alive for as long as the context is in use.
QStringList entryIds(SettingsPageId page, const SettingsServices& services) {
  QStringList ids;
  for (const SettingsEntry& e : entriesOn(page, SettingsContext{{}, &services})) ids << e.id;
  return ids;
}

// The same pages are listed with every named surface open and with none. Link cards depend on
// their surface and vanish without it, while generated cards and the colour cards stay: the
// clinical page goes from nine entries to five, losing services, insurance, forms and interview.
TEST(SettingsEntries, EachPageListsItsCardsInDisplayOrder) {
  const SettingsServices all =
      catalogServices({"admin.appointmentTypes", "admin.messages", "admin.services", "admin.insurance", "admin.forms",
                       "admin.interview", "admin.team", "admin.roles", "providers", "audit"});
  const SettingsServices none = catalogServices({});
  const struct {
    const char* what;
    SettingsPageId page;
    // Points at one of the two services declared above, so those have to come before the table and
    // live as long as it does.
    const SettingsServices* services;
    QStringList ids;
  } cases[] = {
      {"hours with the appointment types open",
       SettingsPageId::hoursChairs,
       &all,
       {"card:workingDays", "card:dayStartHour", "card:workingHours", "card:operatories", "appointmentTypes"}},
      {"hours without them",
       SettingsPageId::hoursChairs,
       &none,
       {"card:workingDays", "card:dayStartHour", "card:workingHours", "card:operatories"}},
      {"the clinic's profile",
       SettingsPageId::clinicProfile,
       &none,
       {"card:clinicName", "card:doctorName", "logoColour"}},
      {"online booking: the card of its own only", SettingsPageId::onlineBooking, &none, {"booking"}},
      {"region",
       SettingsPageId::regionLanguage,
       &none,
       {"card:defaultLocale", "card:currencySymbol", "card:defaultTimezone", "card:toothNumbering"}},
      {"links after the generated cards",
       SettingsPageId::clinical,
       &all,
       {"card:focusCategories", "card:billsInsurance", "services", "insurance", "forms", "interview", "chartColours",
        "boardColours", "confirmationColours"}},
      {"the colour cards without the links",
       SettingsPageId::clinical,
       &none,
       {"card:focusCategories", "card:billsInsurance", "chartColours", "boardColours", "confirmationColours"}},
      {"the team's links", SettingsPageId::teamRoles, &all, {"team", "roles", "providers"}},
      {"no team link without its surface", SettingsPageId::teamRoles, &none, {}},
      {"a page whose cards come later", SettingsPageId::notifications, &all, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(entryIds(c.page, *c.services), c.ids) << c.what;

  // This page is checked by its first entry and by single ids instead of a full list, so adding a
  // message card doesn't break the test.
  const QStringList messages = entryIds(SettingsPageId::patientMessages, all);
  EXPECT_EQ(messages.first(), u"automaticMessages") << "placed before the generated cards";
  EXPECT_TRUE(messages.contains(QStringLiteral("card:emailGreeting"))) << "no channel known: the wording stays";
  // Here e-mail is known not to be a channel, and the cards whose id starts with "card:email" have
  // to go. With nullopt, as in the check before, they stay.
  const QStringList sms = entryIds(SettingsPageId::patientMessages, catalogServices({}, false));
  for (const QString& id : sms) EXPECT_FALSE(id.startsWith(QLatin1String("card:email"))) << id.toStdString();
}

// A card made from several settings takes its id from the first setting's key, clinicName giving
// "card:clinicName", but its title from the group. Its keywords hold the labels of the settings
// inside, which is how a search for one of them can reach the card.
TEST(SettingsEntries, AGroupCardIsNamedAfterItsGroupAndSearchedByItsWords) {
  const QList<QList<SettingSpec>> cards = generatedCardsOn(SettingsPageId::clinicProfile);
  // An assertion that ends the test, because first() on an empty list is undefined.
  ASSERT_FALSE(cards.isEmpty());
  const SettingsEntry letterhead = generatedEntry(cards.first());
  EXPECT_EQ(letterhead.id, u"card:clinicName");
  EXPECT_EQ(letterhead.title(catalogTexts(false)), u"Clinic details");
  EXPECT_EQ(letterhead.title(catalogTexts(true)), u"مشخصات مطب");
  EXPECT_TRUE(letterhead.keywords(catalogTexts(false)).contains(QStringLiteral("Clinic landline")));
  EXPECT_TRUE(letterhead.keywords(catalogTexts(false)).contains(QStringLiteral("letterhead")));
}

}  // namespace
}  // namespace qiv
