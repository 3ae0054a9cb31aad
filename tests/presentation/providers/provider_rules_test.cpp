// The providers page's rules as tables of cases.

#include "presentation/features/providers/provider_rules.h"
#include "presentation/features/providers/provider_editor.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Feeds fixed inputs to plain functions and compares their answers; there is no store, page or
// event loop here. Names are compared through a key, and the same key decides who counts as a
// duplicate. A delete is judged against a `now` passed in as an argument, so the boundary cases
// don't depend on the clock. Colours map to an ink or to a swatch index. Providers, visits and
// members are built by hand with just the fields a rule needs.
Provider ruleProvider(const QString& id, const QString& name) { return Provider{id, name, {}, std::nullopt, true}; }

TEST(ProviderRulesTest, NamesWithTheSameKeyAreOneName) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  };
  // Direction marks are dropped, case is folded, runs of blanks and the no-break space count as
  // one space, and outer blanks are trimmed. The last row shows that a single missing letter still
  // makes another name.
  const std::vector<Case> cases = {
      {u"Sara  Ahmadi", u"sara ahmadi", true},
      {u"Sara Ahmadi", u"Sara\u200F Ahmadi", true},
      {u"Sara Ahmadi", u" Sara\u00A0Ahmadi ", true},
      {u"علی یزدی", u"علي يزدي", true},             // Arabic and Persian yeh
      {u"کاوه", u"كاوه", true},                     // and kaf
      {u"\u200E \u200F", u"\u200E \u200F", false},  // an empty key is never a name
      {u"Sara Ahmadi", u"Sara Ahmad", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameProviderName(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.same)
        << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString();

  const QList<Provider> all = {ruleProvider("p1", "Sara Ahmadi"), ruleProvider("p2", "Reza Moradi")};
  // "new" is the id of nobody in the list, so no entry is skipped. In the next check "p1" skips
  // the only match, and nothing is found.
  EXPECT_EQ(duplicateProviderName(QStringLiteral("sara  ahmadi"), all, QStringLiteral("new"))->id, u"p1");
  EXPECT_FALSE(duplicateProviderName(QStringLiteral("Sara Ahmadi"), all, QStringLiteral("p1")))
      << "a provider is never its own duplicate";
  EXPECT_FALSE(duplicateProviderName(QStringLiteral("\u200F"), all, QStringLiteral("new")));
}

TEST(ProviderRulesTest, WhatBlocksADeleteAtNow) {
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'800'000'000'000, true);
  // The defaults describe a visit that counts. A row below overrides one status at a time, so each
  // of the two status fields is shown to rule a visit out by itself.
  const auto visit = [](const char* provider, const DateTime& start, const char* visitStatus = "scheduled",
                        const char* status = "Scheduled") {
    Appointment a;
    a.providerId = QString::fromLatin1(provider);
    a.startTime = start;
    a.visitStatus = QString::fromLatin1(visitStatus);
    a.status = QString::fromLatin1(status);
    return a;
  };
  const QList<Appointment> visits = {
      visit("p1", now),                             // starts exactly now: not upcoming
      visit("p1", now.add(std::chrono::hours(1))),  // upcoming
      visit("p1", now.add(std::chrono::hours(2)), "cancelled"),
      visit("p1", now.add(std::chrono::hours(3)), "scheduled", "No Show"),
      visit("p1", now.add(std::chrono::hours(4))),  // upcoming
      visit("p2", now.add(std::chrono::hours(1))),
  };
  // The two limits differ at `now`: a visit must start later than it to count, while an invitation
  // that expires exactly then still does. One second earlier it no longer does.
  PendingInvitation dueNow, expired;
  dueNow.providerId = QStringLiteral("p1");
  dueNow.expiresAt = now;
  expired.providerId = QStringLiteral("p1");
  expired.expiresAt = now.subtract(std::chrono::seconds(1));
  ClinicMember first, second;
  first.id = QStringLiteral("m1");
  first.providerId = QStringLiteral("p1");
  second.id = QStringLiteral("m2");
  second.providerId = QStringLiteral("p1");
  const ProviderDeleteBlockers blockers =
      providerDeleteBlockers(visits, {first, second}, now, QStringLiteral("p1"), {dueNow, expired});
  // Of the five visits of p1, those at +1 h and +4 h remain.
  EXPECT_EQ(blockers.upcomingVisits, 2);
  EXPECT_EQ(blockers.linkedMembers.size(), 2);
  EXPECT_EQ(blockers.pendingInvites.size(), 1) << "expiring exactly now still blocks";
  EXPECT_EQ(membersByProvider({first, second}).value(QStringLiteral("p1")).id, u"m1") << "the first keeps the entry";
  EXPECT_TRUE(providerDeleteBlockers(visits, {}, now, QStringLiteral("p3")).isFree());
}

TEST(ProviderRulesTest, InkInitialsAndPalette) {
  const QColor light = Qt::white;
  // A strong colour takes the light ink, a pale one the dark.
  EXPECT_EQ(inkOnProviderColor(QColor::fromRgba(0xFF1565C0), light), light);
  EXPECT_EQ(inkOnProviderColor(QColor::fromRgba(0xFFFFF59D), light), QColor::fromRgba(0xFF1B1B1F));
  // Relative luminance is 1 for white and 0 for black, so the ratio is (1 + 0.05) / (0 + 0.05) =
  // 21, the largest there is.
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  // A direction mark and a blank leave no letter to take, so the placeholder is returned.
  EXPECT_EQ(providerInitials(QStringLiteral("\u200F ")), u"?");
  // Earlier shades still show as their swatch.
  EXPECT_EQ(providerPaletteIndexOf(0xFF00838F), std::optional(5));
  EXPECT_EQ(providerPaletteIndexOf(0xFFEF6C00), std::optional(4));
  EXPECT_EQ(providerPaletteIndexOf(0xFF123456), std::nullopt);
}

}  // namespace
}  // namespace qiv::test
