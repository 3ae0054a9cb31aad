// Where a visit's interview stands as one badge: the first matching row of
// the table wins (erasure over urgency over the open state over the report's
// state over the end reason), and the visit chip rule decides whether a visit
// without one suggests an interview and what a tap on the badge opens.

#include "domain/interview/interview_badges.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The set endedAt makes this an ended interview; the open ones below are default-constructed
// Interviews with no endedAt. The date itself plays no part in what the tests expect.
Interview endedFor(InterviewEndReason reason) {
  Interview iv;
  iv.id = QStringLiteral("iv");
  iv.endedAt = DateTime::utc(2025, 1, 1, 9);
  iv.endReason = reason;
  return iv;
}

// Most rows carry two competing signals, so the expected badge shows which one wins. A change in
// the order of precedence fails the row that pairs the two signals it swapped.
TEST(InterviewBadges, TheFirstRowThatMatchesWins) {
  using K = InterviewBadgeKind;
  Interview open;
  Interview erasedOpen = open;
  erasedOpen.flags.insert(QString::fromUtf16(kTombstoneFlag));
  // The highest urgency is set on purpose: without it the row would only show that erasure beats
  // the open state.
  erasedOpen.urgency = UrgencyTier::emergency;
  Interview urgentOpen = open;
  urgentOpen.urgency = UrgencyTier::today;
  // Covered alone would read as formReady, so this row puts urgency over the end reason, while
  // urgentOpen puts it over the open state.
  Interview emergency = endedFor(InterviewEndReason::covered);
  emergency.urgency = UrgencyTier::emergency;
  Interview failedCovered = endedFor(InterviewEndReason::covered);
  failedCovered.structureState = QStringLiteral("failed");
  // The budget end reason has no row of its own here, so only the "done" state can lead to
  // reportReady. With "failed" instead, even a covered interview reads as interviewIncomplete.
  Interview done = endedFor(InterviewEndReason::budget);
  done.structureState = QStringLiteral("done");
  Interview locked = open;
  locked.flags.insert(QStringLiteral("link_locked"));
  Interview lockedToday = locked;
  lockedToday.urgency = UrgencyTier::today;
  // "queued" matches no report row, so the choice falls through to the end reason, and covered
  // gives formReady.
  Interview queued = endedFor(InterviewEndReason::covered);
  queued.structureState = QStringLiteral("queued");
  struct Case {
    const char* what;
    std::optional<Interview> interview;
    // This counts only when there is no interview: the erased and the open rows pass true and
    // still get their own badge.
    bool suggested;
    std::optional<K> badge;
  };
  const Case cases[] = {
      {"none, suggested", std::nullopt, true, K::suggested},
      {"none", std::nullopt, false, std::nullopt},
      {"erased, never its urgency", erasedOpen, true, K::erased},
      {"emergency", emergency, false, K::urgentNow},
      {"urgency over the open state", urgentOpen, false, K::seeToday},
      {"open", open, true, K::inProgress},
      {"its phone link locked by wrong codes", locked, false, K::linkLocked},
      {"urgency over the locked link", lockedToday, false, K::seeToday},
      {"report done", done, false, K::reportReady},
      {"a failed report over covered", failedCovered, false, K::interviewIncomplete},
      {"covered", queued, false, K::formReady},
      {"otherwise", endedFor(InterviewEndReason::patient), false, K::formIncomplete},
  };
  for (const Case& c : cases) EXPECT_EQ(interviewBadgeKind(c.interview, c.suggested), c.badge) << c.what;
}

TEST(InterviewBadges, TheVisitChipSuggestsOnlyOnOpenLiveVisitsAndTapsWhereTheMemberMay) {
  using T = InterviewChipTap;
  // The baseline is a visit on which nothing blocks a suggestion, and each case changes only what
  // it is about. The argument has three states: nullopt for no interview, true for an open one,
  // false for an ended one.
  const auto visit = [](std::optional<bool> interviewOpen) {
    VisitChipInputs in;
    in.visitStatus = QStringLiteral("arrived");
    in.interviewOpen = interviewOpen;
    in.mayRun = true;
    in.maySeeReport = true;
    return in;
  };
  struct Case {
    const char* what;
    VisitChipInputs in;
    // An empty optional means no chip at all. In a decision the first value is true for a
    // suggestion and false for the badge of an interview that exists.
    std::optional<VisitChipDecision> out;
  };
  std::vector<Case> cases;
  cases.push_back({"no type suggests", visit(std::nullopt), VisitChipDecision{true, T::startSheet}});
  VisitChipInputs typeSaysNo = visit(std::nullopt);
  typeSaysNo.typeSuggests = false;
  cases.push_back({"the type says no", typeSaysNo, std::nullopt});
  // Copied from the visit whose type says no, so a suggestion here can only come from the mode.
  VisitChipInputs required = typeSaysNo;
  required.mode = NextInterviewMode::required;
  cases.push_back({"required over the type", required, VisitChipDecision{true, T::startSheet}});
  VisitChipInputs off = visit(std::nullopt);
  // Set to true so that the mode has a yes to override; with the field left unset the row would
  // not show that off wins.
  off.typeSuggests = true;
  off.mode = NextInterviewMode::off;
  cases.push_back({"off over the type", off, std::nullopt});
  VisitChipInputs inChair = visit(std::nullopt);
  inChair.visitStatus = QStringLiteral("in_chair");
  cases.push_back({"in the chair", inChair, std::nullopt});
  VisitChipInputs done = visit(std::nullopt);
  done.visitStatus = QStringLiteral("checked_out");
  cases.push_back({"a finished visit", done, std::nullopt});
  VisitChipInputs notLive = visit(std::nullopt);
  notLive.live = false;
  cases.push_back({"not today's live list", notLive, std::nullopt});
  VisitChipInputs mayNot = visit(std::nullopt);
  mayNot.mayRun = false;
  cases.push_back({"a member who may not run interviews", mayNot, std::nullopt});
  cases.push_back({"an interview, its report", visit(false), VisitChipDecision{false, T::report}});
  VisitChipInputs openNoReport = visit(true);
  openNoReport.maySeeReport = false;
  cases.push_back({"open, no report surface", openNoReport, VisitChipDecision{false, T::startSheet}});
  VisitChipInputs endedNoReport = visit(false);
  endedNoReport.maySeeReport = false;
  cases.push_back({"ended, no report surface: a new one from the start sheet", endedNoReport,
                   VisitChipDecision{false, T::startSheet}});
  // With neither the report nor the start sheet open to the member, the tap does nothing, but the
  // badge still shows.
  VisitChipInputs endedMayNot = endedNoReport;
  endedMayNot.mayRun = false;
  cases.push_back({"ended, no report, may not run", endedMayNot, VisitChipDecision{false, T::none}});
  VisitChipInputs finishedWithOne = visit(false);
  // A finished status and a visit that is not live each suppress a suggestion in the cases above;
  // together they leave an existing interview's badge and its tap untouched.
  finishedWithOne.visitStatus = QStringLiteral("completed");
  finishedWithOne.live = false;
  cases.push_back({"a badge shows on any day", finishedWithOne, VisitChipDecision{false, T::report}});
  // An urgent one tells the desk what to do, open or ended, whether or not it may run interviews.
  for (const bool open : {true, false})
    for (const bool mayRun : {true, false}) {
      VisitChipInputs urgent = visit(open);
      urgent.urgent = true;
      // The alert is expected only without the report surface. The baseline allows the report, and
      // the urgent case after the loop keeps it and opens the report instead.
      urgent.maySeeReport = false;
      urgent.mayRun = mayRun;
      cases.push_back({"urgent, no report surface: what to do", urgent, VisitChipDecision{false, T::alert}});
    }
  VisitChipInputs urgentReport = visit(false);
  urgentReport.urgent = true;
  cases.push_back({"urgent, with the report surface: its report", urgentReport, VisitChipDecision{false, T::report}});
  for (const Case& c : cases) EXPECT_EQ(visitInterviewChip(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace qiv::test
