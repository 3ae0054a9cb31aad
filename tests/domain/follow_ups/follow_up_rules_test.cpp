/*
 * Pins the rules that derive follow-up drafts from visits, plans, plan lines, wrap-ups and stored
 * rows. Most scenarios fill a RulesWorld and run buildFollowUpDrafts over the whole of it, because
 * the rules affect one another: a treatment follow-up or a recall can cover a missed visit, and a
 * stored row that no rule raises gets a closing verdict. Days count back from noon of the 15th of
 * June 2025, and negative counts lie ahead. The last test replaces the clinic's zone for the whole
 * process and resets it at its end.
 */
#include "domain/follow_ups/follow_up_rules.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDate>
#include <functional>

namespace qiv {
namespace {

using namespace FollowUpRules;

// Noon of the clinic's day: the device zone is the clinic's in these tests.
const DateTime kRulesNow = DateTime::local(2025, 6, 15, 12);

// Days are subtracted on the calendar before the local hour is set, so a clock change cannot shift
// the visit to another day.
FuVisit unclosedVisit(const char* id, int daysAgo, const char* status, int hour = 10) {
  FuVisit v;
  v.id = QString::fromLatin1(id);
  v.patientId = QStringLiteral("p-") + v.id;
  const QDate day = QDate(2025, 6, 15).addDays(-daysAgo);
  v.start = DateTime::local(day.year(), day.month(), day.day(), hour);
  v.status = QString::fromLatin1(status);
  return v;
}

TEST(FollowUpRulesTest, DaysWithVisitsLeftOpenRaiseOneFollowUpEach) {
  // Only a, b and e should count: c, g, h and i have ended one way or another, d is 15 days old
  // and f is today, whose visits may still be closed. The input starts with the newer day, so the
  // order of the drafts does not come from it.
  const QList<FuVisit> visits = {
      unclosedVisit("a", 1, "scheduled"),  unclosedVisit("b", 1, "in_chair", 16), unclosedVisit("c", 1, "completed"),
      unclosedVisit("d", 15, "scheduled"), unclosedVisit("e", 14, "arrived"),     unclosedVisit("f", 0, "scheduled"),
      unclosedVisit("g", 3, "no_show"),    unclosedVisit("h", 3, "canceled"),     unclosedVisit("i", 3, "checked_out"),
  };
  const QList<FollowUpDraft> drafts = unclosedDrafts(visits, kRulesNow);
  ASSERT_EQ(drafts.size(), 2);
  EXPECT_EQ(drafts[0].id, u"visits_unclosed:2025-06-01");  // 14 days ago still counts
  EXPECT_EQ(drafts[1].id, u"visits_unclosed:2025-06-14");
  const FollowUpDraft& yesterday = drafts[1];
  EXPECT_EQ(yesterday.kind, FollowUpKind::visitsUnclosed);
  EXPECT_EQ(yesterday.status, u"open");
  // The anchor lies one day after the visits of the 14th.
  EXPECT_EQ(yesterday.anchor, DateTime::local(2025, 6, 15));
  EXPECT_EQ(yesterday.sourceId, u"2025-06-14");
  // One draft covers a whole day and so possibly several patients, hence none is named.
  EXPECT_EQ(yesterday.patientId, std::nullopt);
  EXPECT_EQ(yesterday.priority, 0);
  // The canonical text has sorted keys and no spaces, which makes reasons comparable as strings.
  // The count of 2 is a and b; the completed c is left out.
  EXPECT_EQ(canonicalReason(yesterday.reason), u"{\"count\":2,\"day\":\"2025-06-14\"}");
  EXPECT_TRUE(unclosedDrafts({}, kRulesNow).isEmpty());
}

// Expiry follows the same 14-day window that raises these days. The 1st of June is 14 days back,
// so no longer being raised means its visits were closed: done. The 31st of May is 15 days back
// and just fell out of the window: expired. A source that is no date cannot be aged and ends as
// done.
TEST(FollowUpRulesTest, AStoredDayNoLongerRaisedIsDoneOrExpired) {
  struct Case {
    const char* source;
    const char* status;
  } cases[] = {{"2025-06-14", "done"}, {"2025-06-01", "done"}, {"2025-05-31", "expired"}, {"someday", "done"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    FuStoredCase stored;
    stored.id = QStringLiteral("visits_unclosed:") + QString::fromLatin1(c.source);
    stored.kind = FollowUpKind::visitsUnclosed;
    stored.status = QStringLiteral("open");
    stored.sourceId = QString::fromLatin1(c.source);
    stored.reason = Json{{"count", 3}};
    const auto verdict = resolveOrphan(stored, {}, DateTime::local(2025, 6, 15), {});
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->status, QString::fromLatin1(c.status));
    EXPECT_EQ(verdict->id, stored.id);
    // A verdict is anchored on the day passed in, while the id and reason are carried over from
    // the stored row.
    EXPECT_EQ(verdict->anchor, DateTime::local(2025, 6, 15));
    EXPECT_EQ(verdict->reason, stored.reason);
    EXPECT_EQ(verdict->closedReason, std::nullopt);
  }
  // No rule raises manual follow-ups, so their absence from the drafts proves nothing and they get
  // no verdict.
  FuStoredCase manual;
  manual.kind = FollowUpKind::manual;
  EXPECT_EQ(resolveOrphan(manual, {}, DateTime::local(2025, 6, 15), {}), std::nullopt);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

using namespace FollowUpRules;

// The clinic's data of one scenario; days count back from the 15th of June 2025 at noon.
struct RulesWorld {
  FollowUpInputs in;
  RulesWorld() {
    in.now = DateTime::local(2025, 6, 15, 12);
    // Just these two codes ask for a check-in, so the default code of line() does not raise
    // post-op drafts by accident.
    in.needsCheckIn = [](const QString& code) { return code == u"D4210" || code == u"D3310"; };
  }
  static DateTime at(int daysAgo, int hour = 10) {
    const QDate d = QDate(2025, 6, 15).addDays(-daysAgo);
    return DateTime::local(d.year(), d.month(), d.day(), hour);
  }
  // Inserting under an existing id replaces the entry. Cases rely on this to turn the active p1
  // into an archived or inactive one.
  RulesWorld& patient(const char* id, const char* status = "active") {
    in.patients.insert(QString::fromLatin1(id), {QString::fromLatin1(id), QString::fromLatin1(status)});
    return *this;
  }
  // Returns a reference into the list so that a case can set further fields. Use it at once: the
  // next append may move the elements and leave it dangling.
  FuVisit& visit(const char* id, const char* patient, int daysAgo, const char* status, const char* plan = nullptr,
                 std::optional<int> number = std::nullopt) {
    FuVisit v;
    v.id = QString::fromLatin1(id);
    v.patientId = QString::fromLatin1(patient);
    v.start = at(daysAgo);
    v.status = QString::fromLatin1(status);
    if (plan) v.planId = QString::fromLatin1(plan);
    v.visitNumber = number;
    // The provider is derived from the visit's id, so a test can tell which visit a draft took its
    // provider from.
    v.providerId = QStringLiteral("dr-") + v.id;
    in.visits.append(v);
    return in.visits.last();
  }
  RulesWorld& plan(const char* id, const char* patient, int createdDaysAgo) {
    in.plans.append({QString::fromLatin1(id), QString::fromLatin1(patient), at(createdDaysAgo, 9)});
    return *this;
  }
  // The returned reference has the same short life as the one from visit(): set the extra fields
  // before adding another line.
  FuPlanLine& line(const char* id, const char* plan, const char* status, const char* acceptance, int visitNumber = 1,
                   double fee = 100) {
    FuPlanLine l;
    l.id = QString::fromLatin1(id);
    l.planId = QString::fromLatin1(plan);
    l.status = QString::fromLatin1(status);
    l.acceptance = QString::fromLatin1(acceptance);
    l.visitNumber = visitNumber;
    l.fee = fee;
    l.description = QStringLiteral("Line ") + l.id;
    l.procedureCode = QStringLiteral("D2391");
    in.lines.append(l);
    return in.lines.last();
  }
  RulesWorld& stored(const char* id, FollowUpKind kind, const char* patient, const char* source, Json reason = {}) {
    // The row is stored as open. A reason left out arrives as a null Json and is stored as an
    // empty object, because the verdicts hand the reason back.
    in.stored.append({QString::fromLatin1(id), kind, QStringLiteral("open"), QString::fromLatin1(patient),
                      QString::fromLatin1(source), reason.is_object() ? reason : Json::object()});
    return *this;
  }
  // Runs the complete pass again on each call, so a draft reflects what the world holds at that
  // moment.
  QList<FollowUpDraft> drafts() const { return buildFollowUpDrafts(in); }
  std::optional<FollowUpDraft> draft(const QString& id) const {
    for (const FollowUpDraft& d : drafts())
      if (d.id == id) return d;
    return std::nullopt;
  }
};

QString key(int daysAgo) { return FollowUpCatalog::dayKey(RulesWorld::at(daysAgo, 0)); }
DateTime day(int daysAgo) { return RulesWorld::at(daysAgo, 0); }

TEST(FollowUpRulesTest, TreatmentPlansRaiseOpenWaitingOrDoneFollowUps) {
  struct Case {
    const char* name;
    std::function<void(RulesWorld&)> setUp;
    const char* status;  // nullptr: no draft
    // Written in the cases as a subtraction: 10 - 3 means ten days ago plus three days, so seven
    // days ago.
    int anchorDaysAgo = 0;
    int priority = 0;
    const char* reason = nullptr;
  };
  const Case cases[] = {
      {"undecided and declined lines are no work",
       [](RulesWorld& w) {
         w.line("l1", "pl", "Planned", "Undecided");
         w.line("l2", "pl", "Planned", "Declined");
       },
       nullptr},
      {"all relevant lines completed", [](RulesWorld& w) { w.line("l1", "pl", "Completed", "Accepted"); }, "done", 0},
      {"accepted, nothing started: due three days after the acceptance",
       [](RulesWorld& w) {
         // The two acceptances serve different ends. The due day counts from the later one, the
         // 5th of June plus three days, giving the 8th; acceptedOn shows the earlier one, the 3rd.
         // The declined line adds neither to the count nor to the value, 120.255 + 80 rounded to
         // 200.26. The next visit is the lowest number, 1, while the items keep the order of the
         // lines.
         w.line("l1", "pl", "Planned", "Accepted", 2, 120.255).acceptedAt = RulesWorld::at(10);
         w.line("l2", "pl", "Planned", "Accepted", 1, 80).acceptedAt = RulesWorld::at(12);
         w.line("l3", "pl", "Planned", "Declined");
       },
       "open", 10 - 3, 0,
       R"({"acceptedOn":")"
       "2025-06-03"
       R"(","inProgress":false,"items":[{"c":"D2391","d":"Line l1"},{"c":"D2391","d":"Line l2"}],"lines":2,"nextVisit":1,"value":200.26})"},
      {"a started line: due a day after the last progress, priority 1",
       [](RulesWorld& w) {
         w.line("l1", "pl", "Completed", "Accepted", 1);
         // A line in progress counts as work even while undecided. Were it left out, the one
         // remaining line would be complete and the plan done.
         w.line("l2", "pl", "In-Progress", "Undecided", 2);
         w.visit("v1", "p1", 5, "completed", "pl", 1);
       },
       "open", 5 - 1, 1},
      {"a booked plan visit for a pending line waits",
       [](RulesWorld& w) {
         // No acceptance day is recorded here, so the three days count from the plan's creation 20
         // days ago. The booking changes the status but not the anchor.
         w.line("l1", "pl", "Planned", "Accepted", 2);
         w.visit("v1", "p1", -3, "scheduled", "pl", 2);
       },
       "waiting", 20 - 3},
      {"a plan visit for another visit number does not",
       [](RulesWorld& w) {
         // A booking answers the plan when its visit number is that of a pending line; here 3 does
         // not match 2.
         w.line("l1", "pl", "Planned", "Accepted", 2);
         w.visit("v1", "p1", -3, "scheduled", "pl", 3);
       },
       "open", 20 - 3},
      {"the booked visit missed after the last progress opens it on the missed day",
       [](RulesWorld& w) {
         // The miss replaces the usual anchor: four days ago instead of the 17 that the plan's
         // creation would give.
         w.line("l1", "pl", "Planned", "Accepted", 2);
         w.visit("v1", "p1", 4, "no_show", "pl", 2);
       },
       "open", 4, 0,
       R"({"inProgress":false,"items":[{"c":"D2391","d":"Line l1"}],"lines":1,"missedOn":"2025-06-11","nextVisit":2,"value":100.0})"},
      {"a miss before the last completed visit does not count",
       [](RulesWorld& w) {
         // The cancellation nine days ago is older than the completed visit six days ago, so work
         // went on after it. The due day is one day after that visit, and no miss is taken into
         // account.
         w.line("l1", "pl", "Completed", "Accepted", 1);
         w.line("l2", "pl", "Planned", "Accepted", 2);
         w.visit("v0", "p1", 9, "cancelled", "pl", 1);
         w.visit("v1", "p1", 6, "completed", "pl", 1);
       },
       "open", 6 - 1, 1},
      {"an archived patient's plan",
       [](RulesWorld& w) {
         w.patient("p1", "archived");
         w.line("l1", "pl", "Planned", "Accepted");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesWorld w;
    // Runs before the case's own set-up, so a case can replace the patient and add lines to the
    // plan.
    w.patient("p1").plan("pl", "p1", 20);
    c.setUp(w);
    const auto d = w.draft(QStringLiteral("treatment:pl"));
    if (!c.status) {
      EXPECT_EQ(d, std::nullopt);
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->status, QString::fromLatin1(c.status));
    EXPECT_EQ(d->anchor, day(c.anchorDaysAgo));
    EXPECT_EQ(d->priority, c.priority);
    EXPECT_EQ(d->sourceId, u"pl");
    EXPECT_EQ(d->patientId, u"p1");
    EXPECT_EQ(d->handlerRole, u"receptionist");
    if (c.reason) EXPECT_EQ(canonicalReason(d->reason), QString::fromLatin1(c.reason));
    // A finished draft carries an empty reason, as there is nothing left to explain to staff.
    if (d->status == u"done") EXPECT_EQ(canonicalReason(d->reason), u"{}");
  }
}

TEST(FollowUpRulesTest, RecallsFallDueFromTheLastCompletedVisit) {
  struct Case {
    const char* name;
    std::function<void(RulesWorld&)> setUp;
    // The due day is part of the id, so a recall whose due day moves becomes another follow-up and
    // the stored one is left to the verdicts.
    const char* id;  // nullptr: no recall
    const char* status = "open";
    const char* reason = nullptr;
  };
  // Six months before the 20th of June: the recall falls due in five days.
  const Case cases[] = {
      {"due in five days", [](RulesWorld& w) { w.visit("v1", "p1", 177, "completed"); }, "recall:p1:2025-06-20", "open",
       R"({"dueOn":"2025-06-20","lastVisit":"2024-12-20"})"},
      {"31 days ahead is too early", [](RulesWorld& w) { w.visit("v1", "p1", 150, "completed"); }, nullptr},
      {"30 days ahead is in", [](RulesWorld& w) { w.visit("v1", "p1", 151, "completed"); }, "recall:p1:2025-07-15"},
      {"an inactive patient gets none",
       [](RulesWorld& w) {
         w.patient("p1", "inactive");
         w.visit("v1", "p1", 177, "completed");
       },
       nullptr},
      {"no completed visit, no recall", [](RulesWorld& w) { w.visit("v1", "p1", 177, "no_show"); }, nullptr},
      {"the wrap-up's three months decide",
       [](RulesWorld& w) {
         // 87 days ago is the 20th of March; three months on is the 20th of June. With the usual
         // six months it would fall in September, too far ahead to be raised.
         w.visit("v1", "p1", 87, "completed");
         w.in.recallMonthsByPatient.insert("p1", 3);
       },
       "recall:p1:2025-06-20"},
      {"a wrap-up interval of 121 months is ignored",
       [](RulesWorld& w) {
         w.visit("v1", "p1", 177, "completed");
         // An interval of 121 months is out of range, so the recall falls back to six months
         // instead of disappearing.
         w.in.recallMonthsByPatient.insert("p1", 121);
       },
       "recall:p1:2025-06-20"},
      {"a booked visit makes it wait",
       [](RulesWorld& w) {
         w.visit("v1", "p1", 177, "completed");
         w.visit("v2", "p1", -2, "scheduled");
       },
       "recall:p1:2025-06-20", "waiting"},
      {"a declined booking does not",
       [](RulesWorld& w) {
         w.visit("v1", "p1", 177, "completed");
         // The visit is still scheduled, but a patient who declined it will not come, so it does
         // not hold the recall back.
         w.visit("v2", "p1", -2, "scheduled").confirmationStatus = QStringLiteral("declined");
       },
       "recall:p1:2025-06-20", "open"},
      {"a miss within the recall window is noted",
       [](RulesWorld& w) {
         // The window opens 30 days before the due day of the 20th of June, on the 21st of May.
         // The miss 40 days ago, on the 6th of May, lies before it; the one on the 12th of June is
         // inside and gets noted.
         w.visit("v1", "p1", 177, "completed");
         w.visit("v2", "p1", 40, "no_show");  // before the window
         w.visit("v3", "p1", 3, "cancelled");
       },
       "recall:p1:2025-06-20", "open", R"({"dueOn":"2025-06-20","lastVisit":"2024-12-20","missedOn":"2025-06-12"})"},
      {"a miss before the window is not",
       [](RulesWorld& w) {
         w.visit("v1", "p1", 177, "completed");
         w.visit("v2", "p1", 40, "no_show");
       },
       "recall:p1:2025-06-20", "open", R"({"dueOn":"2025-06-20","lastVisit":"2024-12-20"})"},
      {"due more than a year ago and never stored", [](RulesWorld& w) { w.visit("v1", "p1", 560, "completed"); },
       nullptr},
      {"due more than a year ago and stored: expired",
       [](RulesWorld& w) {
         // 560 days ago is the 3rd of December 2023, so the recall fell due on the 3rd of June
         // 2024, more than a year back. The stored id must carry exactly that day: then the rule
         // closes the row as expired, while without a row it raises nothing.
         w.visit("v1", "p1", 560, "completed");
         w.stored("recall:p1:2024-06-03", FollowUpKind::recall, "p1", "p1");
       },
       "recall:p1:2024-06-03", "expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesWorld w;
    w.patient("p1");
    c.setUp(w);
    QList<FollowUpDraft> recalls;
    // The world may hold visits that concern other rules, so just the recalls are compared.
    for (const FollowUpDraft& d : w.drafts())
      if (d.kind == FollowUpKind::recall) recalls.append(d);
    if (!c.id) {
      EXPECT_TRUE(recalls.isEmpty()) << recalls.value(0).id.toStdString();
      continue;
    }
    ASSERT_EQ(recalls.size(), 1);
    EXPECT_EQ(recalls[0].id, QString::fromLatin1(c.id));
    EXPECT_EQ(recalls[0].status, QString::fromLatin1(c.status));
    // The third part of the id is the due day, and the anchor must agree with it.
    EXPECT_EQ(FollowUpCatalog::dayKey(recalls[0].anchor), QString::fromLatin1(c.id).section(u':', 2));
    EXPECT_EQ(recalls[0].sourceId, u"p1");
    if (c.reason) EXPECT_EQ(canonicalReason(recalls[0].reason), QString::fromLatin1(c.reason));
  }
}

TEST(FollowUpRulesTest, MissedVisitsNobodyRebookedAreFollowedUpUnlessCovered) {
  struct Case {
    const char* name;
    std::function<void(RulesWorld&)> setUp;
    // False means that no draft with the missed visit's id exists at all, not that one exists in a
    // finished state.
    bool raised;
    const char* reason = nullptr;
  };
  const Case cases[] = {
      {"a no-show", [](RulesWorld& w) { w.visit("m", "p1", 5, "no_show"); }, true,
       R"({"cancelled":false,"missedOn":"2025-06-10"})"},
      {"a past cancellation counts as missed", [](RulesWorld& w) { w.visit("m", "p1", 5, "cancelled"); }, true,
       R"({"cancelled":true,"missedOn":"2025-06-10"})"},
      {"a future cancellation is no booking",
       [](RulesWorld& w) {
         // A cancelled visit in the future is neither a miss yet nor a booking, so it does not
         // answer the no-show.
         w.visit("m", "p1", 5, "no_show");
         w.visit("f", "p1", -5, "cancelled");
       },
       true},
      {"a booking ahead answers it",
       [](RulesWorld& w) {
         w.visit("m", "p1", 5, "no_show");
         w.visit("f", "p1", -5, "scheduled");
       },
       false},
      {"a later kept visit answers it",
       [](RulesWorld& w) {
         // A visit kept two days ago came after the miss of five days ago, so the patient has been
         // back.
         w.visit("m", "p1", 5, "no_show");
         w.visit("k", "p1", 2, "completed");
       },
       false},
      {"older than 30 days", [](RulesWorld& w) { w.visit("m", "p1", 31, "no_show"); }, false},
      {"a visit of a plan with an open treatment follow-up",
       [](RulesWorld& w) {
         // The plan's treatment follow-up already deals with this missed visit; a second draft
         // would have staff call the patient twice about the same thing.
         w.plan("pl", "p1", 40).line("l1", "pl", "Planned", "Accepted");
         w.visit("m", "p1", 5, "no_show", "pl", 1);
       },
       false},
      {"within 30 days before the recall's due day",
       [](RulesWorld& w) {
         // The recall due on the 20th of June covers the miss of the 10th, which lies within the
         // 30 days before it. The recall notes such a miss in its own reason.
         w.visit("v1", "p1", 177, "completed");
         w.visit("m", "p1", 5, "no_show");
       },
       false},
      {"an archived patient",
       [](RulesWorld& w) {
         w.patient("p1", "archived");
         w.visit("m", "p1", 5, "no_show");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesWorld w;
    w.patient("p1");
    c.setUp(w);
    const auto d = w.draft(QStringLiteral("missed:m"));
    ASSERT_EQ(bool(d), c.raised);
    if (!d) continue;
    EXPECT_EQ(d->status, u"open");
    // The draft is anchored on the day of the miss itself, without any days of grace. The raised
    // cases all miss their visit five days ago.
    EXPECT_EQ(d->anchor, day(5));
    EXPECT_EQ(d->sourceId, u"m");
    EXPECT_EQ(d->providerId, u"dr-m");
    if (c.reason) EXPECT_EQ(canonicalReason(d->reason), QString::fromLatin1(c.reason));
  }
}

TEST(FollowUpRulesTest, PostOpCheckInsFollowSurgicalWork) {
  struct Case {
    const char* name;
    int daysAgo;
    const char* code;
    // What the wrap-up says about the visit goes before the procedure code, in both directions;
    // with no value the code decides.
    std::optional<PostOpCheck> check;
    bool stored;
    const char* status;  // nullptr: none
  };
  const Case cases[] = {
      {"a periodontal surgery today", 0, "D4210", std::nullopt, false, "open"},
      {"a filling needs no check-in", 0, "D2391", std::nullopt, false, nullptr},
      {"the wrap-up switched it off", 0, "D4210", PostOpCheck::off, false, nullptr},
      {"the wrap-up asked for one", 0, "D2391", PostOpCheck::on, false, "open"},
      {"six days ago", 6, "D3310", std::nullopt, false, "open"},
      {"seven days ago, never stored", 7, "D4210", std::nullopt, false, nullptr},
      {"seven days ago, stored: expired", 7, "D4210", std::nullopt, true, "expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesWorld w;
    w.patient("p1").plan("pl", "p1", 30);
    w.visit("v", "p1", c.daysAgo, "checked_out", "pl", 2);
    // This line has no completion time and is tied to the visit by the plan and visit number 2.
    // Its code and tooth are set before the next line() call, which may invalidate the reference.
    FuPlanLine& l = w.line("l1", "pl", "Completed", "Accepted", 2);
    l.procedureCode = QString::fromLatin1(c.code);
    l.toothNumber = 36;
    w.line("l2", "pl", "Completed", "Accepted", 1).completedAt = RulesWorld::at(c.daysAgo + 1);  // not this visit's
    if (c.check) w.in.postOpChecks.insert("v", *c.check);
    // Seven days after the visit the check-in is too late. A stored row is then closed as expired,
    // and without one nothing is created.
    if (c.stored) w.stored("postop:v", FollowUpKind::postOp, "p1", "v");
    const auto d = w.draft(QStringLiteral("postop:v"));
    if (!c.status) {
      EXPECT_EQ(d, std::nullopt);
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->status, QString::fromLatin1(c.status));
    // The check-in is due the day after the visit, so for a visit of today the anchor is tomorrow.
    EXPECT_EQ(d->anchor, day(c.daysAgo - 1));
    EXPECT_EQ(d->priority, 1);
    EXPECT_EQ(d->handlerRole, u"dentist");
    EXPECT_EQ(d->providerId, u"dr-v");
    // Just l1 may appear among the items: l2 has another visit number and was completed a day
    // earlier.
    EXPECT_EQ(canonicalReason(d->reason),
              QStringLiteral(R"({"items":[{"c":"%1","d":"Line l1","t":36}],"visitOn":"%2"})")
                  .arg(QString::fromLatin1(c.code), key(c.daysAgo)));
  }
  // A completion on the visit's day counts as the visit's work.
  RulesWorld w;
  w.patient("p1").plan("pl", "p1", 30);
  // The visit names neither plan nor number, so the completion day is the sole link to the line:
  // both fall on the same day, at 10 and at 11 o'clock.
  w.visit("v", "p1", 1, "completed");
  FuPlanLine& l = w.line("l1", "pl", "Completed", "Accepted", 4);
  l.procedureCode = QStringLiteral("D4210");
  l.completedAt = RulesWorld::at(1, 11);
  EXPECT_TRUE(w.draft(QStringLiteral("postop:v")));
}

// A stored row that no rule raises is judged from its source and its stored reason. Done means the
// matter was answered, closed comes with a reason why the row lost its ground, and expired means
// that too much time passed.
TEST(FollowUpRulesTest, StoredFollowUpsNoRuleRaisesGetTheirVerdict) {
  struct Case {
    const char* name;
    FollowUpKind kind;
    std::function<void(RulesWorld&)> setUp;
    Json reason;
    const char* status;
    const char* closedReason = nullptr;
  };
  // The visit 400 days ago fell on the 11th of May 2024. A stored last visit older than that was
  // answered by it, an equal one was not. For misses the limit is 30 days: the 16th of May is
  // exactly 30 days back and is superseded, the 15th is 31 and expires. Completing the missed
  // visit itself, whose id is the source s, is no new visit and supersedes the row.
  const Case cases[] = {
      {"treatment of a plan gone", FollowUpKind::treatment, [](RulesWorld&) {}, {}, "closed", "auto_source_gone"},
      {"treatment whose lines were declined",
       FollowUpKind::treatment,
       [](RulesWorld& w) { w.plan("s", "p1", 10).line("l1", "s", "Planned", "Declined"); },
       {},
       "closed",
       "declined"},
      {"treatment of an archived patient",
       FollowUpKind::treatment,
       [](RulesWorld& w) {
         // The line is declined as well, so the expected reason shows that the patient's state is
         // looked at before the lines.
         w.patient("p1", "archived");
         w.plan("s", "p1", 10).line("l1", "s", "Planned", "Declined");
       },
       {},
       "closed",
       "auto_source_gone"},
      {"recall of an inactive patient", FollowUpKind::recall, [](RulesWorld& w) { w.patient("p1", "inactive"); },
       Json{{"lastVisit", "2025-01-01"}}, "closed", "auto_source_gone"},
      {"recall answered by a later visit", FollowUpKind::recall,
       [](RulesWorld& w) { w.visit("v", "p1", 400, "completed"); }, Json{{"lastVisit", "2024-01-01"}}, "done"},
      {"recall whose due day moved", FollowUpKind::recall, [](RulesWorld& w) { w.visit("v", "p1", 400, "completed"); },
       Json{{"lastVisit", "2024-05-11"}}, "closed", "auto_superseded"},
      {"recall without a readable last visit", FollowUpKind::recall,
       [](RulesWorld& w) { w.visit("v", "p1", 400, "completed"); }, Json{{"lastVisit", "soon"}}, "done"},
      {"missed, patient archived", FollowUpKind::missed, [](RulesWorld& w) { w.patient("p1", "archived"); },
       Json{{"missedOn", "2025-06-01"}}, "closed", "auto_source_gone"},
      {"missed, rebooked", FollowUpKind::missed, [](RulesWorld& w) { w.visit("v", "p1", -3, "scheduled"); },
       Json{{"missedOn", "2025-06-01"}}, "done"},
      {"missed, seen since", FollowUpKind::missed, [](RulesWorld& w) { w.visit("v", "p1", 14, "completed"); },
       Json{{"missedOn", "2025-06-01"}}, "done"},
      {"missed, the missed visit itself completed later", FollowUpKind::missed,
       [](RulesWorld& w) { w.visit("s", "p1", 14, "completed"); }, Json{{"missedOn", "2025-06-01"}}, "closed",
       "auto_superseded"},
      {"missed more than 30 days ago", FollowUpKind::missed, [](RulesWorld&) {}, Json{{"missedOn", "2025-05-15"}},
       "expired"},
      {"missed 30 days ago", FollowUpKind::missed, [](RulesWorld&) {}, Json{{"missedOn", "2025-05-16"}}, "closed",
       "auto_superseded"},
      {"post-op", FollowUpKind::postOp, [](RulesWorld&) {}, {}, "closed", "auto_source_gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesWorld w;
    w.patient("p1");
    c.setUp(w);
    // The id x:s matches no id that a rule builds, so the row reaches the verdicts. Drafts that
    // the rules raise besides it, such as a fresh recall, are passed over by looking up this id.
    w.stored("x:s", c.kind, "p1", "s", c.reason);
    const auto d = w.draft(QStringLiteral("x:s"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->status, QString::fromLatin1(c.status));
    EXPECT_EQ(d->closedReason,
              c.closedReason ? std::optional<QString>(QString::fromLatin1(c.closedReason)) : std::nullopt);
    // A verdict is anchored on today and carries no priority or provider, whatever its kind.
    EXPECT_EQ(d->anchor, day(0));
    EXPECT_EQ(d->priority, 0);
    EXPECT_EQ(d->providerId, std::nullopt);
    EXPECT_EQ(d->reason, c.reason.is_object() ? c.reason : Json::object());
  }
  RulesWorld w;
  // A manual row stays untouched even though its patient and source are unknown here.
  w.stored("manual:1", FollowUpKind::manual, "p1", "s");
  EXPECT_TRUE(w.drafts().isEmpty());
}

TEST(FollowUpRulesTest, TheLaterSignedWrapUpDecides) {
  auto wrapup = [](const char* id, const char* appointment, int occurredHour, std::optional<int> signedHour,
                   PostOpCheck check, std::optional<int> months) {
    // An absent signing hour makes an unsigned wrap-up. The occurrence and signature share one
    // day, so the hours alone set the order.
    FuWrapup w;
    w.id = QString::fromLatin1(id);
    w.patientId = QStringLiteral("p1");
    w.occurredAt = DateTime::local(2025, 6, 1, occurredHour);
    if (appointment) w.appointmentId = QString::fromLatin1(appointment);
    if (signedHour) w.signedAt = DateTime::local(2025, 6, 1, *signedHour);
    w.postOpCheck = check;
    w.recallMonths = months;
    return w;
  };
  // Equal occurrences: the later signature wins, and its auto leaves no entry.
  auto r = signedWrapupInputs(
      {wrapup("b", "a1", 10, 12, PostOpCheck::auto_, std::nullopt), wrapup("a", "a1", 10, 11, PostOpCheck::off, 4)});
  // The post-op answer and the recall months are settled separately. b is signed later and wins
  // the check, but its auto leaves the decision to the procedure codes; it names no months, so the
  // 4 of a still apply.
  EXPECT_TRUE(r.postOpChecks.isEmpty());
  EXPECT_EQ(r.recallMonths.value("p1"), 4);  // a newer one without months leaves this one's
  r = signedWrapupInputs(
      {wrapup("a", "a1", 10, 12, PostOpCheck::on, 0), wrapup("b", "a1", 10, 11, PostOpCheck::off, 121)});
  EXPECT_EQ(r.postOpChecks.value("a1"), PostOpCheck::on);
  // Both 0 and 121 months are out of range, so the patient gets no entry and the recall rule keeps
  // its own interval.
  EXPECT_FALSE(r.recallMonths.contains("p1"));
  // Later occurrence first; then one signed over one not; then the greater id.
  r = signedWrapupInputs(
      {wrapup("z", "a1", 9, 20, PostOpCheck::on, 6), wrapup("a", "a1", 10, 11, PostOpCheck::off, 9)});
  // a occurred an hour later and wins, although z was signed nine hours after it and has the
  // greater id.
  EXPECT_EQ(r.postOpChecks.value("a1"), PostOpCheck::off);
  EXPECT_EQ(r.recallMonths.value("p1"), 9);
  // At equal occurrence the signed wrap-up wins over the unsigned one, even with the smaller id.
  r = signedWrapupInputs(
      {wrapup("z", "a1", 10, std::nullopt, PostOpCheck::on, 6), wrapup("a", "a1", 10, 11, PostOpCheck::off, 9)});
  EXPECT_EQ(r.postOpChecks.value("a1"), PostOpCheck::off);
  r = signedWrapupInputs(
      {wrapup("a", "a1", 10, 11, PostOpCheck::off, 9), wrapup("b", "a1", 10, 11, PostOpCheck::on, 6)});
  // Occurrence and signature are equal, so the greater id decides, which keeps the result the same
  // from one run to the next.
  EXPECT_EQ(r.postOpChecks.value("a1"), PostOpCheck::on);
  EXPECT_EQ(r.recallMonths.value("p1"), 6);
  // A blank appointment competes for nothing.
  r = signedWrapupInputs({wrapup("a", " ", 10, 11, PostOpCheck::off, std::nullopt)});
  EXPECT_TRUE(r.postOpChecks.isEmpty());

  VisitRecord record;
  record.id = QStringLiteral("w1");
  record.patientId = QStringLiteral("p1");
  // Just a signed record that is not deleted becomes a wrap-up input. The same record is moved
  // through draft, signed and deleted, so a single field accounts for each difference.
  record.status = QStringLiteral("draft");
  EXPECT_EQ(FuWrapup::ofRecord(record), std::nullopt);
  record.status = QStringLiteral("signed");
  record.postOpCheck = PostOpCheck::on;
  record.recallMonths = 3;
  const auto fu = FuWrapup::ofRecord(record);
  ASSERT_TRUE(fu);
  EXPECT_EQ(fu->postOpCheck, PostOpCheck::on);
  EXPECT_EQ(fu->recallMonths, 3);
  record.deleted = true;
  EXPECT_EQ(FuWrapup::ofRecord(record), std::nullopt);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// Tehran kept daylight saving until 2022: its 2021 switches move midnight's
// instant by an hour, on a device whose own zone is another.
TEST(FollowUpRulesTest, RememberedDaySpansGiveTheClinicsDayOfEveryInstant) {
  // The provider is shared by the whole process. It is reset at the end of the test so that later
  // tests do not run on Tehran's days.
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  // One object serves both switches and the walk back, so its remembered spans are used again
  // across the clock changes instead of starting fresh.
  ClinicDaySpans spans;
  int checked = 0;
  for (const auto& [from, to] : {std::pair{DateTime::utc(2021, 3, 19), DateTime::utc(2021, 3, 24)},
                                 std::pair{DateTime::utc(2021, 9, 19), DateTime::utc(2021, 9, 24)}}) {
    for (DateTime t = from; t.isBefore(to); t = t.add(std::chrono::minutes(7))) {
      // The direct lookup through ClinicClock is the reference that the remembered spans must
      // match.
      ASSERT_EQ(spans.dayOf(t), calendarDate(ClinicClock::dayOf(t))) << t.toIso8601String().toStdString();
      ++checked;
    }
    // A day's first instant and the one before it, the edges of each span.
    for (DateTime d = ClinicClock::dayOf(from); d.isBefore(to); d = addDays(d, 1)) {
      // dayStart is used rather than an assumed 00:00, because the start of a day shifts with the
      // clock. One microsecond earlier must already give the day before; a span one step too long
      // or too short would fail here.
      const DateTime start = ClinicClock::dayStart(d);
      EXPECT_EQ(spans.dayOf(start), calendarDate(d));
      EXPECT_EQ(spans.dayOf(start.subtract(Micros(1))), calendarDate(addDays(d, -1)));
    }
    // Back again, after the spans are known.
    for (DateTime t = to; t.isAfter(from); t = t.subtract(std::chrono::minutes(11)))
      ASSERT_EQ(spans.dayOf(t), calendarDate(ClinicClock::dayOf(t))) << t.toIso8601String().toStdString();
  }
  // Guards against loops that check nothing: five days in steps of seven minutes make 1029
  // instants, and two such ranges make 2058.
  EXPECT_GT(checked, 2000);
  ClinicClock::setZoneProvider({});
}

}  // namespace
}  // namespace qiv
