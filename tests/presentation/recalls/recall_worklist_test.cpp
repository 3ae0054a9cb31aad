/*
 * Checks the order in which patients due for recall are listed, and the line of text under a
 * recall card. Both work on candidates from one small builder that varies the due day and whether
 * the patient is already being chased. The card tests set the clinic's time zone first and clear
 * it afterwards, since the provider is shared by the whole process.
 */
#include "core/utils/clinic_clock.h"
#include "presentation/features/recalls/recalls_page.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

RecallCandidate dueOn(const char* id, int day, bool chasing = false) {
  RecallCandidate c;
  c.patientId = QString::fromLatin1(id);
  c.name = QStringLiteral("Patient ") + c.patientId;
  c.lastVisit = DateTime::utc(2025, 6, day, 9, 0);
  c.recallDue = DateTime::utc(2026, 1, day, 9, 0);
  c.chasing = chasing;
  return c;
}

TEST(RecallWorklistOrderTest, UnchasedFirstThenEarliestDueThenAsTheyCame) {
  // chased-early is due on the 1st, before everyone else, yet comes after late on the 20th. The
  // two ties share the same due time, so their order rests on the input's alone.
  const QList<RecallCandidate> in{
      dueOn("chased-early", 1, true), dueOn("late", 20), dueOn("tie-a", 5), dueOn("tie-b", 5),
      dueOn("chased-late", 25, true), dueOn("early", 2)};
  QStringList ids;
  for (const RecallCandidate& c : recallWorklistOrder(in)) ids.append(c.patientId);
  EXPECT_EQ(ids, (QStringList{"early", "tie-a", "tie-b", "late", "chased-early", "chased-late"}));
}

class RecallCardSubtitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("UTC"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider({}); }
};

TEST_F(RecallCardSubtitleTest, OverdueDaysReminderSetAndProgress) {
  RecallCandidate c = dueOn("p", 10);
  struct Case {
    const char* name;
    DateTime now;
    bool chasing;
    bool fa;
    std::optional<QString> progress;
    QStringList tail;  // the parts after "Last visit: …"
  };
  // The recall is due on 10 January at 09:00, so 22 January at 09:00 is 12 days late. At 18:00 on
  // the due day nine hours have passed but no day.
  const Case cases[] = {
      {"on the due day: nothing overdue", DateTime::utc(2026, 1, 10, 18, 0), false, false, {}, {}},
      {"a day later", DateTime::utc(2026, 1, 11, 9, 0), false, false, {}, {"1 day overdue"}},
      {"twelve days, chased, sending",
       DateTime::utc(2026, 1, 22, 9, 0),
       true,
       false,
       QStringLiteral("Sending…"),
       {"12 days overdue", "Reminder set", "Sending…"}},
      {"Persian digits",
       DateTime::utc(2026, 1, 22, 9, 0),
       true,
       true,
       {},
       {QString::fromUtf16(u"۱۲ روز از موعد گذشته"), QString::fromUtf16(u"یادآوری تنظیم شده")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.chasing = k.chasing;
    // Splitting on the joiner also checks that each language uses its own.
    const QStringList parts =
        recallCardSubtitle(c, k.now, k.fa, k.progress).split(k.fa ? QStringLiteral("، ") : QStringLiteral(" · "));
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_TRUE(
        parts.first().startsWith(k.fa ? QString::fromUtf16(u"آخرین مراجعه: ") : QStringLiteral("Last visit: ")));
    EXPECT_EQ(parts.mid(1), k.tail);
  }
}

}  // namespace
}  // namespace qiv
