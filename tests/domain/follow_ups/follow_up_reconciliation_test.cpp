/*
 * Pins how a pass over the rules' drafts becomes writes to the stored follow-ups, and how finish
 * and reopen stamps are settled. reconcileFollowUps pairs a draft with the stored row whose id is
 * the clinic's id, a colon and the draft's id, then returns an insert, an update naming the
 * changed columns, or nothing. The helpers build a draft and a row that agree, so a test changes
 * just what it is about. The last test covers followUpStampAfter, which the pass relies on for
 * closing times, and followUpAfterWrite, which merges two states of the terminal fields.
 */
#include "domain/follow_ups/follow_up_reconciliation.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const DateTime kPassNow = DateTime::local(2025, 6, 15, 10, 0, 5);

FollowUpDraft recallDraft(const char* status = "open") {
  FollowUpDraft d;
  d.id = QStringLiteral("recall:p1:2025-06-20");
  d.kind = FollowUpKind::recall;
  d.status = QString::fromLatin1(status);
  d.anchor = DateTime::local(2025, 6, 20);
  d.patientId = QStringLiteral("p1");
  d.sourceId = QStringLiteral("p1");
  d.reason = Json::parse(R"({"dueOn":"2025-06-20","lines":[1,2]})");
  d.handlerRole = QStringLiteral("receptionist");
  return d;
}

// Mirrors the draft so that an untouched pair yields no write. The handler role is not copied, so
// a role found in the draft alone does not cause an update. The assignee m7 stands for staff input
// that the draft knows nothing about and that updates must keep.
FollowUp storedFrom(const FollowUpDraft& d, const char* status = "open") {
  FollowUp f;
  f.id = QStringLiteral("c1:") + d.id;
  f.kind = code(d.kind);
  f.status = QString::fromLatin1(status);
  f.anchorOn = d.anchor;
  f.patientId = d.patientId;
  f.reason = d.reason;
  f.rulesVersion = 2;
  f.assigneeId = QStringLiteral("m7");
  return f;
}

TEST(FollowUpReconciliationTest, NewDraftsAreCreatedAndFinishedOnesNever) {
  // A finished draft with no stored row has nothing to close, so it must not create a row; just
  // the open recall is written.
  FollowUpDraft done = recallDraft("done");
  done.id = QStringLiteral("treatment:plan1");
  const auto writes = reconcileFollowUps(QStringLiteral("c1"), {recallDraft(), done}, kPassNow, {});
  ASSERT_EQ(writes.size(), 1u);
  const FollowUp& f = writes[0].after;
  EXPECT_TRUE(writes[0].isInsert());
  // An insert leaves the changed set empty, so emptiness does not mean "nothing to write";
  // isInsert() tells the two apart.
  EXPECT_TRUE(writes[0].changed.isEmpty());
  EXPECT_EQ(f.id, u"c1:recall:p1:2025-06-20");
  EXPECT_EQ(f.kind, u"recall");
  EXPECT_EQ(f.rulesVersion, 2);
  EXPECT_EQ(f.epoch, 1);
  EXPECT_EQ(f.anchorOn, DateTime::local(2025, 6, 20));
  EXPECT_EQ(f.createdAt, kPassNow);
  EXPECT_EQ(f.handlerRole, u"receptionist");
}

TEST(FollowUpReconciliationTest, ChangesNameOnlyWhatMovedAndNeverUndoStaff) {
  struct Case {
    const char* name;
    std::function<void(FollowUpDraft&, FollowUp&)> setUp;
    QSet<QString> changed;  // empty: no write
  };
  const Case cases[] = {
      {"nothing moved", [](FollowUpDraft&, FollowUp&) {}, {}},
      {"a finished row is never touched",
       [](FollowUpDraft& d, FollowUp& s) {
         // The raised priority would cause a write on an open row, so the empty result shows that
         // the closed status blocks it.
         s.status = QStringLiteral("closed");
         d.priority = 1;
       },
       {}},
      {"rules of a newer version are left alone",
       [](FollowUpDraft& d, FollowUp& s) {
         // The current version is 2. A row written under version 3 is skipped whole, even though
         // the draft raises its priority.
         s.rulesVersion = 3;
         d.priority = 1;
       },
       {}},
      {"waiting opens again with a new cycle and the draft's anchor",
       [](FollowUpDraft& d, FollowUp& s) {
         // Reopening starts a new cycle: the epoch goes up by one and the anchor moves to the
         // 25th. On a row that is already open, a moved anchor is ignored.
         s.status = QStringLiteral("waiting");
         d.anchor = DateTime::local(2025, 6, 25);
       },
       {"status", "epoch", "anchor_on"}},
      {"an open row's moved anchor stays",
       [](FollowUpDraft& d, FollowUp&) { d.anchor = DateTime::local(2025, 7, 1); },
       {}},
      {"open goes waiting", [](FollowUpDraft& d, FollowUp&) { d.status = QStringLiteral("waiting"); }, {"status"}},
      {"a closing verdict",
       [](FollowUpDraft& d, FollowUp&) {
         d.status = QStringLiteral("expired");
         d.closedReason = QStringLiteral("stale");
       },
       {"status", "closed_at", "closed_reason"}},
      {"priority is raised", [](FollowUpDraft& d, FollowUp&) { d.priority = 1; }, {"priority"}},
      {"priority is never lowered",
       [](FollowUpDraft& d, FollowUp& s) {
         s.priority = 2;
         d.priority = 1;
       },
       {}},
      {"a provider is set but never cleared",
       [](FollowUpDraft& d, FollowUp& s) {
         // The draft's provider is trimmed before comparing, so a blank one counts as none and
         // leaves d1 in place; " d2 " is taken as a real change.
         s.providerId = QStringLiteral("d1");
         d.providerId = QStringLiteral(" ");
       },
       {}},
      {"a new provider", [](FollowUpDraft& d, FollowUp&) { d.providerId = QStringLiteral(" d2 "); }, {"provider_id"}},
      {"same reason in another key order",
       [](FollowUpDraft& d, FollowUp&) { d.reason = Json::parse(R"({"lines":[1,2],"dueOn":"2025-06-20"})"); },
       {}},
      {"a list in another order is another reason",
       [](FollowUpDraft& d, FollowUp&) { d.reason = Json::parse(R"({"dueOn":"2025-06-20","lines":[2,1]})"); },
       {"reason_json"}},
      {"old rules with a new reason move to this version",
       [](FollowUpDraft& d, FollowUp& s) {
         // The rules version moves along with another change, here the reason. An old version
         // alone causes no write.
         s.rulesVersion = 1;
         d.reason = Json::parse(R"({"dueOn":"2025-06-21"})");
       },
       {"reason_json", "rules_version"}},
      {"old rules with nothing moved stay", [](FollowUpDraft&, FollowUp& s) { s.rulesVersion = 1; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowUpDraft draft = recallDraft();
    FollowUp stored = storedFrom(draft);
    // Runs after the row was derived from the draft, so the pair differs just by what the case
    // edits.
    c.setUp(draft, stored);
    const auto writes = reconcileFollowUps(QStringLiteral("c1"), {draft}, kPassNow, {stored});
    if (c.changed.isEmpty()) {
      EXPECT_TRUE(writes.empty());
      continue;
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].changed, c.changed);
    EXPECT_EQ(writes[0].before, stored);
    const FollowUp& after = writes[0].after;
    EXPECT_EQ(after.assigneeId, u"m7");
    EXPECT_EQ(after.updatedAt, kPassNow);
    // The epoch and anchor may move only when the write names them, so a closing or a priority
    // change must leave both as stored.
    EXPECT_EQ(after.epoch, c.changed.contains("epoch") ? stored.epoch + 1 : stored.epoch);
    EXPECT_EQ(after.anchorOn, c.changed.contains("anchor_on") ? draft.anchor : stored.anchorOn);
    EXPECT_EQ(after.rulesVersion, 2);
  }
}

TEST(FollowUpReconciliationTest, StampsFollowTheLastReopeningAndTheFirstFinishWins) {
  // Stamps are cut to whole seconds. Cutting 10:00:00.9 gives 10:00:00, which lies before the
  // reopening at 10:00:00.7, so the stamp goes up to 10:00:01. At 10:00:05.4 the cut value is
  // already later and stays.
  const DateTime reopened = DateTime::local(2025, 6, 15, 10, 0, 0).add(Micros(700'000));
  EXPECT_EQ(followUpStampAfter(DateTime::local(2025, 6, 15, 10, 0, 0).add(Micros(900'000)), reopened),
            DateTime::local(2025, 6, 15, 10, 0, 1));
  EXPECT_EQ(followUpStampAfter(DateTime::local(2025, 6, 15, 10, 0, 5).add(Micros(400'000)), reopened),
            DateTime::local(2025, 6, 15, 10, 0, 5));
  EXPECT_EQ(followUpStampAfter(DateTime::local(2025, 6, 15, 10, 0, 5).add(Micros(400'000)), std::nullopt),
            DateTime::local(2025, 6, 15, 10, 0, 5));

  FollowUpDraft closing = recallDraft("done");
  FollowUp stored = storedFrom(closing);
  stored.reopenedAt = reopened;
  // The same rule seen through a pass: it runs at 10:00:00.9, and the row must not appear closed
  // before it was reopened.
  const auto writes = reconcileFollowUps(QStringLiteral("c1"), {closing}, reopened.add(Micros(200'000)), {stored});
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].after.closedAt, DateTime::local(2025, 6, 15, 10, 0, 1));

  const DateTime closedAt = DateTime::local(2025, 6, 15, 9);
  // The fields are closing time, closing reason, reopening time and status, in that order.
  const FollowUpTerminalFields done{closedAt, std::nullopt, std::nullopt, QStringLiteral("done")};
  const FollowUpTerminalFields earlyReopen{std::nullopt, std::nullopt, closedAt.subtract(Micros(1'000'000)),
                                           QStringLiteral("open")};
  const FollowUpTerminalFields lateReopen{std::nullopt, std::nullopt, closedAt.add(Micros(1'000'000)),
                                          QStringLiteral("open")};
  // A reopening one second older than the finish loses and changes nothing. One second newer, it
  // opens the row, while the earlier closing time is kept.
  EXPECT_EQ(followUpAfterWrite(done, earlyReopen), done);
  EXPECT_EQ(followUpAfterWrite(done, lateReopen).status, u"open");
  EXPECT_EQ(followUpAfterWrite(done, lateReopen).closedAt, closedAt);
  // Two finishes at the same instant: the one already stored wins, and the second one's reason is
  // not taken over.
  EXPECT_EQ(followUpAfterWrite(done, {closedAt, QStringLiteral("declined"), std::nullopt, QStringLiteral("closed")}),
            done);
  // Closed at 9:00:00 and reopened at 9:00:05. A finish stamped 9:00:00 is older than the
  // reopening and is ignored; one at 9:00:09 closes the row again and keeps the reopening time.
  const FollowUpTerminalFields reopenedRow{closedAt, std::nullopt, closedAt.add(Micros(5'000'000)),
                                           QStringLiteral("open")};
  EXPECT_EQ(followUpAfterWrite(reopenedRow, {closedAt, std::nullopt, std::nullopt, QStringLiteral("done")}),
            reopenedRow);
  const DateTime laterClose = closedAt.add(Micros(9'000'000));
  EXPECT_EQ(followUpAfterWrite(reopenedRow, {laterClose, std::nullopt, std::nullopt, QStringLiteral("done")}),
            (FollowUpTerminalFields{laterClose, std::nullopt, reopenedRow.reopenedAt, QStringLiteral("done")}));
}

}  // namespace
}  // namespace qiv
