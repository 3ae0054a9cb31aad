/*
 * Pins how problem reports are written as flag payloads, read back out of an interview's turns,
 * and limited in number. Patients and staff each have their own set of categories, and the "by"
 * key decides which set a report is read against. The reading and limit tests build turns by hand,
 * because the same list of turns feeds both the lists and the limits.
 */
#include "domain/interview/interview_problems.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The minute falls within one fixed hour and seq keeps its default, so createdAt is what tells the
// turns' times apart. The kind can be overridden to make a turn that looks like a report but is no
// flag.
InterviewTurn flagTurn(const char* id, const char* payload, int minute, TurnKind kind = TurnKind::flag) {
  return InterviewTurn{
      .id = id, .kind = kind, .payload = Json::parse(payload), .createdAt = DateTime::utc(2024, 5, 1, 9, minute)};
}

TEST(InterviewProblemsPayloads, KeysInOrderAndThePageOnlyWhenGiven) {
  EXPECT_EQ(InterviewProblems::problemPayload(ProblemCategory::broken, QString("p2")).dump(),
            R"({"category":"broken","by":"patient","page":"p2"})");
  // A null page and an omitted one give the same payload, with no page key at all.
  EXPECT_EQ(InterviewProblems::problemPayload(ProblemCategory::unclear, QString()).dump(),
            R"({"category":"unclear","by":"patient"})");
  EXPECT_EQ(InterviewProblems::problemPayload(ProblemCategory::other).dump(), R"({"category":"other","by":"patient"})");
  EXPECT_EQ(InterviewProblems::staffProblemPayload(StaffProblemCategory::missedUrgency).dump(),
            R"({"category":"missed_urgency","by":"staff"})");
  // Codes match by exact case, so "Broken" is no category.
  EXPECT_EQ(tryFromCode<ProblemCategory>(QStringLiteral("Broken")), std::nullopt);
  EXPECT_EQ(tryFromCode<ProblemCategory>(QStringLiteral("broken")), ProblemCategory::broken);
  EXPECT_EQ(tryFromCode<StaffProblemCategory>(QStringLiteral("wrong_fact")), StaffProblemCategory::wrongFact);
}

TEST(InterviewProblemsRead, EachKindByItsReporterAndCategory) {
  const std::vector<InterviewTurn> turns = {
      flagTurn("t3", R"({"category":"other","by":"patient"})", 30),
      flagTurn("t1", R"({"category":"unclear","by":"patient","page":"p1"})", 10),
      flagTurn("t2", R"({"category":"wrong_fact","by":"patient"})", 20),  // a staff code by the patient
      flagTurn("t4", R"({"category":"unclear"})", 40),                    // no reporter
      flagTurn("t5", R"({"category":"leak","by":"staff"})", 50),
      flagTurn("t6", R"({"category":"unclear","by":"staff"})", 5),  // a patient code by staff
      flagTurn("t7", R"({"category":"broken","by":"patient"})", 1, TurnKind::event),
  };
  // Sorted by time, so t1 from 9:10 comes before t3 from 9:30 though it stands later in the list.
  // A report needs a flag turn, a reporter and a category from that reporter's own set; t7 has the
  // last two but is an event.
  EXPECT_EQ(InterviewProblems::problemsOf(turns),
            (std::vector<ReportedProblem>{{"t1", ProblemCategory::unclear, DateTime::utc(2024, 5, 1, 9, 10)},
                                          {"t3", ProblemCategory::other, DateTime::utc(2024, 5, 1, 9, 30)}}));
  EXPECT_EQ(InterviewProblems::staffProblemsOf(turns),
            (std::vector<StaffReportedProblem>{{StaffProblemCategory::leak, DateTime::utc(2024, 5, 1, 9, 50)}}));
}

TEST(InterviewProblemsLimit, FiveOfEachKind) {
  std::vector<InterviewTurn> turns;
  for (int i = 0; i < 4; ++i) turns.push_back(flagTurn("p", R"({"category":"broken","by":"patient"})", i));
  turns.push_back(flagTurn("x", R"({"category":"nonsense","by":"patient"})", 9));  // counts for nothing
  // Four valid reports are below the limit, and the unknown category does not make a fifth.
  EXPECT_TRUE(InterviewProblems::mayReportProblem(turns));
  turns.push_back(flagTurn("p", R"({"category":"other","by":"patient"})", 10));
  // The limit adds up a reporter's categories: four "broken" and one "other" make five. The staff
  // limit is counted apart and is still untouched.
  EXPECT_FALSE(InterviewProblems::mayReportProblem(turns));
  EXPECT_TRUE(InterviewProblems::mayReportStaffProblem(turns));
}

}  // namespace
}  // namespace qiv
