// The flow board's rules as tables of cases: taps, the question after a
// declined answer, midnight, chairs, layout widths and what an undo may put back.

#include "presentation/features/board/board_logic.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Checks BoardRules by passing visits, days, widths and statuses as plain values and comparing the
// answers, with no page, store or running clock. This helper builds the visit used by the tap,
// question and chair tests: its id and start time are fixed, and a test varies only status,
// patient's answer and chair. An empty optional has two meanings here: as input, the visit no
// longer exists; as a result, there is no step or day to move to. Table rows run in one loop with
// non-fatal checks, so one failing row doesn't hide the rest.
Appointment boardVisit(const QString& status, const QString& confirmation = QStringLiteral("unconfirmed"),
                       const QString& chair = QStringLiteral("Op 1")) {
  Appointment a;
  a.id = QStringLiteral("v1");
  a.operatoryId = chair;
  a.visitStatus = status;
  a.confirmationStatus = confirmation;
  a.startTime = DateTime::local(2026, 12, 19, 9, 0);
  return a;
}

// One press on a card. Rows are filled by position, so a new field or a changed order means
// editing every row.
struct TapCase {
  const char* name;
  std::optional<QString> stored;  // none: the visit is gone
  QString confirmation;
  bool isToday;
  // The status the card displayed when pressed, which may lag behind stored. When the two differ
  // in meaning, the press must not take a step.
  QString shown;
  BoardTapKind kind;
  // Set for advance and also for confirmDeclined, where it is the step that follows a yes. Empty
  // for menu and stale.
  std::optional<QString> next;
};

TEST(BoardRulesTest, WhatATapDoes) {
  const QString declined = QStringLiteral("declined");
  const QString none = QStringLiteral("unconfirmed");
  // The last rows separate a real difference from a spelling one. Stored "in_chair" against shown
  // "arrived" is stale, while stored "arrived" against shown "checked_in" is the same status and
  // advances to "in_chair". An unknown "whatever" matches a shown "scheduled" and advances to
  // "arrived".
  const TapCase cases[] = {
      {"scheduled advances to arrived", "scheduled", none, true, "scheduled", BoardTapKind::advance, "arrived"},
      {"confirmed advances to arrived", "confirmed", none, true, "confirmed", BoardTapKind::advance, "arrived"},
      {"arrived to in chair", "arrived", none, true, "arrived", BoardTapKind::advance, "in_chair"},
      {"in chair to completed", "in_chair", none, true, "in_chair", BoardTapKind::advance, "completed"},
      {"completed to checked out", "completed", none, true, "completed", BoardTapKind::advance, "checked_out"},
      {"declined asks first", "scheduled", declined, true, "scheduled", BoardTapKind::confirmDeclined, "arrived"},
      {"declined and confirmed asks", "confirmed", declined, true, "confirmed", BoardTapKind::confirmDeclined,
       "arrived"},
      {"declined no longer matters once arrived", "arrived", declined, true, "arrived", BoardTapKind::advance,
       "in_chair"},
      {"declined in chair advances", "in_chair", declined, true, "in_chair", BoardTapKind::advance, "completed"},
      {"another day opens the menu", "scheduled", none, false, "scheduled", BoardTapKind::menu, std::nullopt},
      {"another day, arrived", "arrived", none, false, "arrived", BoardTapKind::menu, std::nullopt},
      {"checked out opens the menu", "checked_out", none, true, "checked_out", BoardTapKind::menu, std::nullopt},
      {"no-show opens the menu", "no_show", none, true, "no_show", BoardTapKind::menu, std::nullopt},
      {"cancelled opens the menu", "cancelled", none, true, "cancelled", BoardTapKind::menu, std::nullopt},
      {"moved on meanwhile is stale", "in_chair", none, true, "arrived", BoardTapKind::stale, std::nullopt},
      {"deleted is stale", std::nullopt, none, true, "arrived", BoardTapKind::stale, std::nullopt},
      {"older spelling is not stale", "arrived", none, true, "checked_in", BoardTapKind::advance, "in_chair"},
      {"unknown status counts as scheduled", "whatever", none, true, "scheduled", BoardTapKind::advance, "arrived"},
  };
  for (const TapCase& c : cases) {
    // Left empty when the row has no stored status, which is how a deleted visit reaches the rule.
    std::optional<Appointment> fresh;
    if (c.stored) fresh = boardVisit(*c.stored, c.confirmation);
    const BoardTap tap = BoardRules::boardTapFor(fresh, c.isToday, c.shown);
    EXPECT_EQ(tap.kind, c.kind) << c.name;
    EXPECT_EQ(tap.next, c.next) << c.name;
  }
}

// The arguments are the visit as it was when the question opened, whether its day is still today,
// and the visit as read again after the answer. The step is worked out afresh because things may
// change while the question is open.
TEST(BoardRulesTest, TheStepAfterAskingOnlyWhileTheVisitStayedAsAsked) {
  const Appointment asked = boardVisit(QStringLiteral("scheduled"), QStringLiteral("declined"));
  EXPECT_EQ(BoardRules::boardStepAfterAsking(asked, true, asked), QStringLiteral("arrived"));
  // Someone else checked the patient in meanwhile.
  EXPECT_EQ(BoardRules::boardStepAfterAsking(asked, true, boardVisit(QStringLiteral("arrived"))), std::nullopt);
  // The visit was deleted while the question was open.
  EXPECT_EQ(BoardRules::boardStepAfterAsking(asked, true, std::nullopt), std::nullopt);
  // The answer changed to confirmed meanwhile: still the same step.
  EXPECT_EQ(BoardRules::boardStepAfterAsking(asked, true, boardVisit(QStringLiteral("scheduled"))),
            QStringLiteral("arrived"));
  // Midnight passed while the question was open.
  EXPECT_EQ(BoardRules::boardStepAfterAsking(asked, false, asked), std::nullopt);
}

// The arguments are the day the board held as today, the present moment and the day on show. The
// result is the day to move to, or nothing when the board should stay.
TEST(BoardRulesTest, MidnightMovesOnlyABoardShowingTheOldToday) {
  const DateTime today = DateTime::local(2026, 12, 19);
  const DateTime tomorrow = DateTime::local(2026, 12, 20);
  const DateTime lateEvening = DateTime::local(2026, 12, 19, 23, 59);
  const DateTime afterMidnight = DateTime::local(2026, 12, 20, 0, 0, 30);
  // At 23:59 the date is still the 19th, so nothing moves.
  EXPECT_EQ(BoardRules::boardRollover(today, lateEvening, today), std::nullopt);
  EXPECT_EQ(BoardRules::boardRollover(today, afterMidnight, today), tomorrow);
  // The day on show carries a time of day: only its date counts.
  EXPECT_EQ(BoardRules::boardRollover(today, afterMidnight, DateTime::local(2026, 12, 19, 15, 0)), tomorrow);
  // The user had already paged ahead to the 20th, so there is nowhere to move.
  EXPECT_EQ(BoardRules::boardRollover(today, afterMidnight, tomorrow), std::nullopt);
  EXPECT_EQ(BoardRules::boardRollover(today, afterMidnight, DateTime::local(2026, 12, 10)), std::nullopt);
  // Drops the time of day: 17:45:03 on the 19th becomes midnight of the 19th, the form in which
  // days are compared here.
  EXPECT_EQ(BoardRules::boardDayOf(DateTime::local(2026, 12, 19, 17, 45, 3)), today);
}

TEST(BoardRulesTest, ChairsKeepTheClinicsOrderThenTheVisitsOwn) {
  // Op 2 comes before Op 1 and Lab appears twice, so the result shows that the clinic's order wins
  // and that an extra chair is added once, at the end.
  const QList<Appointment> visits = {
      boardVisit("scheduled", "unconfirmed", "Op 2"), boardVisit("scheduled", "unconfirmed", "Lab"),
      boardVisit("scheduled", "unconfirmed", "Op 1"), boardVisit("scheduled", "unconfirmed", "Lab")};
  EXPECT_EQ(BoardRules::boardChairs({"Op 1", "Op 2"}, visits), QStringList({"Op 1", "Op 2", "Lab"}));
  // Chairs without visits keep their columns, even on an empty day.
  EXPECT_EQ(BoardRules::boardChairs({"Op 1", "Op 2", "Op 3"}, {}), QStringList({"Op 1", "Op 2", "Op 3"}));
  // Exact text: "op 1" is another chair.
  EXPECT_EQ(BoardRules::boardChairs({"Op 1"}, {boardVisit("scheduled", "unconfirmed", "op 1")}),
            QStringList({"Op 1", "op 1"}));
}

// Below 600 pixels the board is a list whatever the chairs. From there on, columns fill the width
// if each gets 240 pixels, with 12 between columns and 32 for the edges. Three chairs need 3 × 240
// + 2 × 12 + 32 = 776, so 775 scrolls and 776 fills; six need 1532, so 1299 scrolls.
TEST(BoardRulesTest, LayoutByWidth) {
  struct {
    int width, chairs;
    BoardLayout layout;
  } const cases[] = {
      {599, 1, BoardLayout::list},    {599, 3, BoardLayout::list}, {600, 3, BoardLayout::scroll},
      {775, 3, BoardLayout::scroll},  {776, 3, BoardLayout::fill}, {800, 3, BoardLayout::fill},
      {600, 1, BoardLayout::fill},    {600, 0, BoardLayout::fill}, {1300, 5, BoardLayout::fill},
      {1299, 6, BoardLayout::scroll},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BoardRules::layoutFor(c.width, c.chairs), c.layout) << c.width << " px, " << c.chairs << " chairs";
}

// Two decisions are tested: whether the visit may go back, which depends on its current status
// still being the step's newStatus, and which plan lines go back with it.
TEST(BoardRulesTest, AnUndoIsRefusedOnceTheVisitMovedOnAndRestoresOnlyLinesStillInProgress) {
  BoardAdvance step;
  step.appointmentId = QStringLiteral("v1");
  step.previousStatus = QStringLiteral("in_chair");
  step.newStatus = QStringLiteral("completed");
  step.planId = QStringLiteral("plan");
  // Only lines noted here are candidates. Of a, b and c, b has since been completed and stays so,
  // leaving a and c. Line d is in progress too but wasn't noted by this step, so it is left alone.
  step.plannedItemIds = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  const QHash<QString, QString> lines{
      {"a", "In-Progress"}, {"b", "Completed"}, {"c", "In-Progress"}, {"d", "In-Progress"}};
  struct {
    const char* name;
    // The visit's status at the time of the undo. "in_chair" is refused although it equals
    // previousStatus: somebody has already changed the visit since the step.
    std::optional<QString> current;
    bool allowed;
    QSet<QString> restore;
  } const cases[] = {
      {"still completed", "completed", true, {"a", "c"}},
      {"stored in its older spelling", "complete", true, {"a", "c"}},
      {"moved on to checked out", "checked_out", false, {}},
      {"set back by hand", "in_chair", false, {}},
      {"deleted", std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    const BoardUndoPlan plan = BoardRules::boardUndoPlan(step, lines, c.current);
    EXPECT_EQ(plan.allowed, c.allowed) << c.name;
    EXPECT_EQ(plan.linesToRestore, c.restore) << c.name;
  }
  // A step that noted no lines restores none.
  step.plannedItemIds.clear();
  // The status still allows the undo here, so the empty set comes from the missing ids and not
  // from a refusal.
  EXPECT_TRUE(BoardRules::boardUndoPlan(step, lines, QStringLiteral("completed")).linesToRestore.isEmpty());
}

}  // namespace
}  // namespace qiv
