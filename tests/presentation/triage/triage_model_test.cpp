/*
 * Checks the triage model's value types and text helpers with tables of input and expected output,
 * with no page or service involved. A summary is built from counts per category or from the loaded
 * lists, and it decides which sections are active and in what order. The helpers for booking
 * notes, overdue recalls and waitlist rows are each run in English and Persian. The waitlist test
 * also sets the clinic's time zone, which is shared state, and clears it at its end.
 */
#include "presentation/features/triage/triage_model.h"
#include "core/utils/clinic_clock.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(TriageModelTest, SummaryCountsAndActiveSectionsInOrder) {
  using C = TriageCategory;
  struct Case {
    QHash<C, int> counts;
    int total;
    QList<C> active;
  };
  // QHash keeps no order, so the active list has to come from a fixed one: unconfirmed,
  // overdueBalance, overdueRecall, gapFill. A category held with a count of 0 is left out:
  // overdueRecall 0 with overdueBalance 4 totals 4 and gives overdueBalance alone.
  const Case cases[] = {
      {{}, 0, {}},
      {{{C::gapFill, 2}, {C::unconfirmed, 1}}, 3, {C::unconfirmed, C::gapFill}},
      {{{C::overdueRecall, 0}, {C::overdueBalance, 4}}, 4, {C::overdueBalance}},
      {{{C::gapFill, 1}, {C::overdueRecall, 1}, {C::overdueBalance, 1}, {C::unconfirmed, 1}},
       4,
       {C::unconfirmed, C::overdueBalance, C::overdueRecall, C::gapFill}},
  };
  for (const Case& c : cases) {
    const TriageSummary s(c.counts);
    EXPECT_EQ(s.total(), c.total);
    EXPECT_EQ(s.isAllClear(), c.total == 0);
    EXPECT_EQ(s.activeCategories(), c.active);
  }
  EXPECT_EQ(TriageSummary().countOf(C::gapFill), 0);
  TriageLists lists;
  lists.recalls.append(RecallCandidate{});
  lists.waitlist.append(WaitlistEntry{});
  lists.waitlist.append(WaitlistEntry{});
  EXPECT_EQ(lists.summary().countOf(C::gapFill), 2);
  EXPECT_EQ(lists.summary().activeCategories(), (QList<C>{C::overdueRecall, C::gapFill}));
}

TEST(TriageModelTest, BookingNotesKeepEachPartOnce) {
  struct Case {
    QString reason, name, contact;
    bool fromPublic, fa;
    std::optional<QString> notes;
  };
  // Name and contact join the reason only for a public request. Parts are trimmed, then blanks and
  // repeats are dropped, so reason 0912 with contact 0912 shows the number once, in its first
  // place. When nothing is left the result is nullopt, not an empty string.
  const Case cases[] = {
      {"Toothache", " Sara ", "0912", true, false, QStringLiteral("Toothache · Sara · 0912")},
      {"Toothache", "Sara", "0912", false, false, QStringLiteral("Toothache")},
      {" ", "Sara", "", false, false, std::nullopt},  // a staff request with a blank reason
      {"0912", "Sara", "0912", true, false, QStringLiteral("0912 · Sara")},
      {"", "Sara", "Sara", true, false, QStringLiteral("Sara")},
      {" ", "", "  ", true, false, std::nullopt},
      {QStringLiteral("درد"), QStringLiteral("سارا"), "", true, true, QStringLiteral("درد، سارا")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(requestBookingNotes(c.reason, c.name, c.contact, c.fromPublic, c.fa), c.notes) << c.reason.toStdString();
}

TEST(TriageModelTest, OverdueTextInEachLanguage) {
  struct Case {
    qint64 days;
    QString en, fa;
  };
  // Zero and negative days share one text, so a recall still ahead never shows a minus sign. 1
  // checks the singular and 1500 the grouping mark, which differs between the languages as the
  // digits do.
  const Case cases[] = {
      {-3, "Due today", QStringLiteral("سررسید امروز")},
      {0, "Due today", QStringLiteral("سررسید امروز")},
      {1, "Overdue by 1 day", QStringLiteral("۱ روز عقب‌افتاده")},
      {12, "Overdue by 12 days", QStringLiteral("۱۲ روز عقب‌افتاده")},
      {1500, "Overdue by 1,500 days", QStringLiteral("۱٬۵۰۰ روز عقب‌افتاده")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recallOverdueText(c.days, false), c.en);
    EXPECT_EQ(recallOverdueText(c.days, true), c.fa);
  }
  // The whole days from the recall date, cut towards zero.
  RecallCandidate r;
  r.recallDue = DateTime::utc(2026, 3, 1, 12);
  // From 1 March 12:00 to 2 March 11:59 is 23 h 59 min, so 0 days although the date has changed;
  // to 13 March 12:00 is exactly 12 times 24 h.
  EXPECT_EQ(r.overdueDays(DateTime::utc(2026, 3, 2, 11, 59)), 0);
  EXPECT_EQ(r.overdueDays(DateTime::utc(2026, 3, 13, 12)), 12);
}

TEST(TriageModelTest, WaitlistRowText) {
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  // Unicode's first strong isolate and its closing mark. They surround text from a public request,
  // so its writing direction can't reorder the dots and the date beside it.
  const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
  WaitlistEntry bare;
  EXPECT_EQ(waitlistRowText(bare, false), QStringLiteral("Waitlist"));
  EXPECT_EQ(waitlistRowText(bare, true), QStringLiteral("فهرست انتظار"));
  WaitlistEntry full;
  full.urgent = true;
  full.reason = QStringLiteral("Pain");
  full.preferredDate = DateTime::utc(2026, 3, 5);
  full.contactInfo = QStringLiteral("sara@example.com");
  EXPECT_EQ(waitlistRowText(full, false), QStringLiteral("Urgent · Pain · Mar 5, 2026"));  // staff: no contact
  full.fromPublic = true;
  EXPECT_EQ(waitlistRowText(full, false),
            "Urgent · " + fsi + "Pain" + pdi + " · Mar 5, 2026 · " + fsi + "sara@example.com" + pdi);
  ClinicClock::setZoneProvider({});
}

}  // namespace
}  // namespace qiv::test
