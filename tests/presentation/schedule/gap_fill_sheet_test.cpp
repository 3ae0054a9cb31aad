#include "presentation/features/schedule/gap_fill_sheet.h"
#include "core/errors/not_available_yet.h"
#include "data/analytics/operations_service.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv {
namespace {

// The operations service with lists a test sets, or a failure.
class GapFillOperations : public OperationsServiceNotYet {
 public:
  bool available() const override { return true; }
  QCoro::Task<QList<WaitlistEntry>> waitlist() override {
    if (fail) throw NotAvailableYetException(QStringLiteral("waitlist"));
    QList<WaitlistEntry> list = entries;  // a member named in co_return is moved from
    co_return list;
  }
  QCoro::Task<QList<RecallCandidate>> recallsDue(bool, Now) override {
    QList<RecallCandidate> list = recalls;
    co_return list;
  }
  QList<WaitlistEntry> entries;
  QList<RecallCandidate> recalls;
  bool fail = false;
};

struct GapFillFixture {
  GapFillOperations operations;
  DateTime now = DateTime::local(2027, 3, 10, 10, 0);
  std::unique_ptr<GapFillPanel> panel;

  GapFillPanel* open(DateTime start, int minutes) {
    GapFillServices s;
    s.operations = &operations;
    s.clock = [this] { return now; };
    panel = std::make_unique<GapFillPanel>(s, minutes, QStringLiteral("Op 2"), start, nullptr);
    QSignalSpy loaded(panel.get(), &GapFillPanel::loaded);
    test::waitFor(panel->reload());
    return panel.get();
  }
};

TEST(GapFillSheetTest, RequestBookingNotesKeepEachPartOnce) {
  struct Case {
    QString reason, name, info;
    std::optional<QString> notes;
  };
  const Case cases[] = {
      {"Toothache", " Sara ", "0912", QStringLiteral("Toothache · Sara · 0912")},
      {"", "Sara", "Sara", QStringLiteral("Sara")},
      {" ", "", "  ", std::nullopt},
      {"Cleaning", "", "sara@example.com", QStringLiteral("Cleaning · sara@example.com")},
  };
  for (const Case& c : cases) EXPECT_EQ(requestBookingNotes(c.reason, c.name, c.info, false), c.notes);
  EXPECT_EQ(requestBookingNotes("درد", "سارا", "", true), QStringLiteral("درد، سارا"));
}

TEST(GapFillSheetTest, OverdueDaysReadInEachLanguage) {
  EXPECT_EQ(GapFillPanel::overdueText(1, false), QStringLiteral("Overdue by 1 day"));
  EXPECT_EQ(GapFillPanel::overdueText(0, false), QStringLiteral("Overdue by 0 days"));
  EXPECT_EQ(GapFillPanel::overdueText(1200, false), QStringLiteral("Overdue by 1,200 days"));
  EXPECT_EQ(GapFillPanel::overdueText(12, true), QStringLiteral("۱۲ روز عقب‌افتاده"));
}

TEST(GapFillSheetTest, ABegunSlotIsOfferedFromTheNextQuarterHourOrNotAtAll) {
  GapFillFixture f;
  f.operations.entries = {{"r1", "p1", "", std::nullopt, "Sara Karimi", "Cleaning", std::nullopt, false, false}};
  // Began 30 minutes ago, 50 minutes long: 20 minutes are left from 10:00.
  GapFillPanel* panel = f.open(f.now.subtract(std::chrono::minutes(30)), 50);
  ASSERT_TRUE(panel->remaining());
  EXPECT_EQ(panel->remaining()->start, DateTime::local(2027, 3, 10, 10, 0));
  EXPECT_EQ(panel->remaining()->end, DateTime::local(2027, 3, 10, 10, 20));
  EXPECT_EQ(panel->shown(), QStringLiteral("list"));
  EXPECT_TRUE(panel->subtitle().contains(QStringLiteral("Op 2")));
  // With less than 15 minutes left, the slot has passed.
  f.now = f.now.add(std::chrono::minutes(10));
  test::waitFor(panel->reload());
  EXPECT_FALSE(panel->remaining());
  EXPECT_EQ(panel->shown(), QStringLiteral("passed"));
  EXPECT_TRUE(panel->candidates().isEmpty());
}

TEST(GapFillSheetTest, AFailedReadShowsAnErrorWithRetryNotAnEmptyList) {
  GapFillFixture f;
  f.operations.fail = true;
  GapFillPanel* panel = f.open(f.now.add(std::chrono::hours(2)), 30);
  EXPECT_EQ(panel->shown(), QStringLiteral("error"));
  f.operations.fail = false;
  test::waitFor(panel->reload());
  EXPECT_EQ(panel->shown(), QStringLiteral("empty"));
}

TEST(GapFillSheetTest, CandidatesAreRankedWithTheirReasonsAndOverdueDays) {
  GapFillFixture f;
  f.operations.entries = {
      {"r1", "p1", "", std::nullopt, "Sara Karimi", "Cleaning", std::nullopt, false, false},
      {"r2", "", "Nima", QStringLiteral("0912"), "Nima", "Toothache", std::nullopt, true, true},
  };
  RecallCandidate recall;
  recall.patientId = "p3";
  recall.name = "Reza Amini";
  recall.recallDue = f.now.subtract(std::chrono::hours(24 * 40 + 3));
  f.operations.recalls = {recall};
  GapFillPanel* panel = f.open(f.now.add(std::chrono::hours(2)), 30);
  ASSERT_EQ(panel->shown(), QStringLiteral("list"));
  ASSERT_EQ(panel->candidates().size(), 3);
  QStringList names;
  for (const GapFillCandidate& c : panel->candidates()) names << c.patientName;
  // By score: the urgent newcomer (100 + 200 + 15), the waiting patient (100 + 15), the recall 40 days overdue.
  EXPECT_EQ(names, (QStringList{"Nima", "Sara Karimi", "Reza Amini"}));
  EXPECT_EQ(panel->rowTexts(0), (QStringList{"1", "Nima", "Urgent · Toothache"}));
  EXPECT_EQ(panel->rowTexts(1), (QStringList{"2", "Sara Karimi", "Cleaning"}));
  EXPECT_EQ(panel->rowTexts(2), (QStringList{"3", "Reza Amini", "Overdue by 40 days"}));
  EXPECT_EQ(panel->offerButtons().size(), 3);
}

}  // namespace
}  // namespace qiv
