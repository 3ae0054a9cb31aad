// The profile's pure rules: which plan visit the card shows, the chip
// appointment, plan progress, the inactivity hint and the allergy summary.

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/forms/intake_constants.h"
#include "domain/interview/interview_records.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/patient_profile/todays_visit.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Every rule is asked about this fixed moment, 15 May 2024 at 10:00, so the cases never depend on
// the day they run. Bookings below are dated around it: the 14th is yesterday, 9:00 on the 15th is
// already past, 14:30 still to come.
const DateTime kRulesNow = DateTime::local(2024, 5, 15, 10, 0);

// The defaults describe a line that is open work: planned, undecided and priced at 100. A case
// names only the values it turns on. The plan id given here has to equal the key the line is filed
// under in PlanLinesById.
TreatmentPlanItem line(const QString& id, const QString& plan, int visit, int seq = 0,
                       const QString& status = QStringLiteral("Planned"),
                       const QString& acceptance = QStringLiteral("Undecided"), double fee = 100) {
  TreatmentPlanItem l;
  l.id = id;
  l.planId = plan;
  l.visitNumber = visit;
  l.sequenceOrder = seq;
  l.status = status;
  l.acceptance = acceptance;
  l.fee = Money::fromReal(fee);
  return l;
}

TreatmentPlan profilePlan(const QString& id, const QString& status, const DateTime& date) {
  TreatmentPlan p;
  p.id = id;
  p.status = status;
  p.planDate = date;
  return p;
}

// The booking ends when it starts, since the cases here differ by start, status and plan link
// alone. Left out, planId and number stay empty, which is a booking made for no plan.
Appointment visit(const QString& id, const DateTime& start, std::optional<QString> planId = std::nullopt,
                  std::optional<int> number = std::nullopt, const QString& visitStatus = QStringLiteral("scheduled")) {
  Appointment a;
  a.id = id;
  a.startTime = start;
  a.endTime = start;
  a.planId = std::move(planId);
  a.visitNumber = number;
  a.visitStatus = visitStatus;
  return a;
}

// An absent visit gives an empty list, so a comparison fails with a readable message instead of
// reading an empty optional.
QStringList visitLineIds(const std::optional<TodaysVisit>& v) {
  QStringList out;
  if (v)
    for (const auto& l : v->lines) out << l.id;
  return out;
}

TEST(TodaysVisitRules, TodaysBookedVisitWinsWhileItHasWorkElseTheMostActivePlansLowestVisit) {
  const std::vector<TreatmentPlan> plans{profilePlan("p1", "Accepted", DateTime::local(2024, 5, 1))};
  // Visit 2 is stored with b2 (sequence 2) ahead of b1 (sequence 1), so the expected b1, b2 can
  // only come from sorting. Line c is completed and leaves visit 3 without work, yet visit 3 still
  // counts towards visitCount, which is 3.
  PlanLinesById lines{
      {"p1", {line("a", "p1", 1), line("b2", "p1", 2, 2), line("b1", "p1", 2, 1), line("c", "p1", 3, 0, "Completed")}}};
  const QList<Appointment> today{visit("ap", DateTime::local(2024, 5, 15, 14, 30), "p1", 2)};
  auto v = todays_visit::resolve(today, lines, plans, kRulesNow);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->visitNumber, 2);
  EXPECT_EQ(visitLineIds(v), (QStringList{"b1", "b2"}));  // by sequence order
  EXPECT_EQ(v->visitCount, 3);
  EXPECT_EQ(v->appointmentAt, DateTime::local(2024, 5, 15, 14, 30));

  // Visit 2 all done: the plan's lowest open visit, without a time.
  lines["p1"][1].status = "Completed";
  // The indexes follow the list above: 1 is b2 and 2 is b1. With both completed, line a on visit 1
  // is the only open work. The 14:30 booking was for visit 2, so its time must not move over to
  // visit 1.
  lines["p1"][2].status = "Completed";
  v = todays_visit::resolve(today, lines, plans, kRulesNow);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->visitNumber, 1);
  EXPECT_FALSE(v->appointmentAt);

  // Cancelled today, and yesterday's booking, are not linked; the next one of today is.
  lines["p1"][1].status = "Planned";
  // All three bookings name plan p1 and visit 2, so only status and day can tell them apart. Line
  // b2 is planned again, which gives visit 2 work to do and makes it the visit to show.
  const QList<Appointment> mixed{visit("x", DateTime::local(2024, 5, 15, 9, 0), "p1", 2, "cancelled"),
                                 visit("y", DateTime::local(2024, 5, 14, 9, 0), "p1", 2),
                                 visit("z", DateTime::local(2024, 5, 15, 16, 0), "p1", 2)};
  v = todays_visit::resolve(mixed, lines, plans, kRulesNow);
  EXPECT_EQ(v->appointmentAt, DateTime::local(2024, 5, 15, 16, 0));
  // The chip is handed the time that resolve found, so card and chip speak of the same booking:
  // 16:00 leads to z.
  EXPECT_EQ(todays_visit::chipVisit(mixed, kRulesNow, v->appointmentAt)->id, "z");
  // Without a linked visit the chip is today's earliest that is not off, booked for a plan or not.
  const QList<Appointment> plain{
      visit("late", DateTime::local(2024, 5, 15, 17, 0)),
      visit("early", DateTime::local(2024, 5, 15, 8, 0), std::nullopt, std::nullopt, "no_show"),
      visit("mid", DateTime::local(2024, 5, 15, 11, 0))};
  // The list runs 17:00, 08:00, 11:00. The 08:00 booking is earliest but a no-show, so 11:00 wins
  // over 17:00 although it comes last in the list.
  EXPECT_EQ(todays_visit::chipVisit(plain, kRulesNow, std::nullopt)->id, "mid");
  // No bookings means an empty result, so a caller has to test it before reading the id.
  EXPECT_FALSE(todays_visit::chipVisit({}, kRulesNow, std::nullopt));
}

TEST(TodaysVisitRules, PlansRankInProgressThenAcceptedThenProposedThenOtherNewestFirst) {
  struct Case {
    std::vector<TreatmentPlan> plans;
    QString chosen;
  };
  // Rank goes before date: the In-Progress plan of 2023 beats an Accepted one of May 2024. Within
  // one rank the newer date wins, here the plan listed second. A status the rule does not know
  // ranks below Proposed, even when its plan is four years newer.
  const Case cases[] = {
      {{profilePlan("acc", "Accepted", DateTime::local(2024, 5, 8)),
        profilePlan("prog", "In-Progress", DateTime::local(2023, 5, 1))},
       "prog"},
      {{profilePlan("old", "Accepted", DateTime::local(2023, 1, 1)),
        profilePlan("new", "Accepted", DateTime::local(2024, 1, 1))},
       "new"},
      {{profilePlan("odd", "Whatever", DateTime::local(2024, 5, 1)),
        profilePlan("prop", "Proposed", DateTime::local(2020, 1, 1))},
       "prop"},
  };
  for (const Case& c : cases) {
    PlanLinesById lines;
    // Each plan gets one open line on visit 1, so the plans of a case differ in status and date
    // only. The plan chosen is then read back from the first line of the visit.
    for (const auto& p : c.plans) lines.insert(p.id, {line(p.id + "-l", p.id, 1)});
    const auto v = todays_visit::resolve({}, lines, c.plans, kRulesNow);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->lines.front().planId, c.chosen);
  }
}

TEST(TodaysVisitRules, ProgressTotalsAndUnpricedLines) {
  // No lines at all means nothing done, not all done, although no line is left open.
  EXPECT_EQ(todays_visit::progress({}), PlanProgress::nothingDone);
  EXPECT_EQ(todays_visit::progress({{"p", {line("d", "p", 1, 0, "Planned", "Declined")}}}), PlanProgress::nothingDone);
  // A declined line that has not started is left out of the count. What remains is one completed
  // line, and that makes the plan all done; with the declined line alone, as above, nothing is
  // done.
  EXPECT_EQ(
      todays_visit::progress({{"p", {line("d", "p", 1, 0, "Planned", "Declined"), line("c", "p", 1, 0, "Completed")}}}),
      PlanProgress::allDone);
  // A declined line that has started is still work to do.
  EXPECT_EQ(todays_visit::progress({{"p", {line("s", "p", 1, 0, "In-Progress", "Declined")}}}), PlanProgress::open);
  const std::vector<TreatmentPlan> plans{profilePlan("p", "Accepted", kRulesNow)};
  // resolve leaves out the same line: an accepted plan whose only line was declined has no visit
  // to show.
  EXPECT_FALSE(todays_visit::resolve({}, {{"p", {line("d", "p", 1, 0, "Planned", "Declined")}}}, plans, kRulesNow));

  TodaysVisit v;
  // Fees of 0 and -5 both count as unpriced, hence 2. The negative one must not lower the sum: the
  // subtotal is 120.5, not 115.5.
  v.lines = {line("a", "p", 1, 0, "Planned", "Accepted", 120.5), line("b", "p", 1, 0, "Planned", "Accepted", 0),
             line("c", "p", 1, 0, "Planned", "Accepted", -5)};
  EXPECT_DOUBLE_EQ(v.subtotal(), 120.5);
  EXPECT_EQ(v.unpricedCount(), 2);
}

TEST(InactivityHint, WholeMonthsSinceTheLastVisitAgainstTheThreshold) {
  const DateTime now = DateTime::local(2024, 5, 15, 10, 0);
  struct Case {
    std::optional<DateTime> last;
    std::optional<DateTime> next;
    int threshold;
    std::optional<int> months;
  };
  // From 15 November 2022 to 15 May 2024 is 18 whole months, and reaching the threshold is enough;
  // starting on the 16th gives 17. A next visit on 1 June silences the hint, a threshold of 0
  // turns it off even after four years, and without a last visit there is nothing to count from.
  const Case cases[] = {
      {DateTime::local(2022, 11, 15, 9, 0), std::nullopt, 18, 18},
      {DateTime::local(2022, 11, 16, 9, 0), std::nullopt, 18, std::nullopt},  // a day short
      {DateTime::local(2022, 11, 15, 9, 0), DateTime::local(2024, 6, 1), 18, std::nullopt},
      {DateTime::local(2020, 1, 1), std::nullopt, 0, std::nullopt},
      {std::nullopt, std::nullopt, 18, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(inactiveSuggestMonths(c.last, c.next, now, c.threshold), c.months);
}

TEST(SafetyLines, AllergySummaryDropsWhatAlertsSayAndKeepsTheWiderPiece) {
  // The label doubles as the alert's id, so alerts within one case need different labels to stay
  // apart.
  const auto alert = [](const QString& label, const QString& severity = QStringLiteral("warning")) {
    return PatientAlert{label, QStringLiteral("p"), label, severity, DateTime::now()};
  };
  struct Case {
    QList<PatientAlert> alerts;
    QStringList sources;
    std::optional<QString> summary;
  };
  // A source is taken apart at its commas: an alert for latex removes only that piece and leaves
  // Penicillin. Of two overlapping sources one is kept, whichever comes first: "penicillin rash"
  // wins over "penicillin", while "penicillin" wins over "penicillin G". Pieces of one source keep
  // their comma and separate sources are joined by a semicolon. The function is told no language,
  // so the Persian semicolon follows from the texts themselves. Blank sources give no summary
  // rather than an empty one.
  const Case cases[] = {
      {{alert("Latex allergy")}, {"Penicillin, latex"}, QStringLiteral("Penicillin")},
      {{}, {"penicillin", "penicillin rash"}, QStringLiteral("penicillin rash")},
      {{}, {"penicillin rash", "penicillin"}, QStringLiteral("penicillin rash")},
      {{}, {"penicillin", "penicillin G"}, QStringLiteral("penicillin")},
      {{}, {"penicillin, latex"}, QStringLiteral("penicillin, latex")},
      {{}, {"penicillin", "latex"}, QStringLiteral("penicillin; latex")},
      {{},
       {QStringLiteral("پنی‌سیلین"), QStringLiteral("لاتکس")},
       QStringLiteral("پنی‌سیلین؛ لاتکس")},
      {{}, {" ", ""}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(safety::allergySummary(c.alerts, c.sources), c.summary) << c.sources.join('|').toStdString();

  // Alerts follow the allergy line, highest severity first, blank labels left out.
  const auto lines = safety::lines(
      {alert("an info", "info"), alert("a critical", "critical"), alert("  "), alert("a warning", "warning")},
      {"aspirin"}, false);
  QStringList texts;
  for (const auto& l : lines) texts << safety::lineText(l, false);
  EXPECT_EQ(texts, (QStringList{"Allergies: aspirin", "a critical", "a warning", "an info"}));
  // The blank piece is dropped before joining, so no separator is left standing alone. The flag
  // picks the separator: a middle dot for English, the Persian semicolon otherwise.
  EXPECT_EQ(safety::summary({"a", " ", "b"}, false), "a · b");
  EXPECT_EQ(safety::summary({"a", "b"}, true), QStringLiteral("a؛ b"));
}

// The intake's ticked conditions that gate treatment are lines of their own,
// between the allergies and the alerts, unless an alert flags them already
// (by the flag's label, or by naming the condition); other conditions, and
// latex and anaesthetic reactions (allergies), are not condition lines.
TEST(SafetyLines, TickedSafetyConditionsAreLinesUnlessAnAlertFlagsThem) {
  const auto alert = [](const QString& label, const QString& severity = QStringLiteral("warning")) {
    return PatientAlert{label, QStringLiteral("p"), label, severity, DateTime::now()};
  };
  // Three of these five can become lines: anticoagulants, bleeding and osteoporosis. Asthma and
  // latex_allergy are ticked as well, so every expected list below also shows that they stay out.
  const QStringList boxes{"asthma", "anticoagulants", "latex_allergy", "bleeding", "osteoporosis"};
  const auto en = [](const char* code) { return IntakeConstants::label(QString::fromLatin1(code), false); };
  const auto fa = [](const char* code) { return IntakeConstants::label(QString::fromLatin1(code), true); };
  // The alert "Blood thinner" silences the line "Blood thinners", so the match is not a plain
  // comparison with the line's text. The third case has more words after the condition's name and
  // must still match. In both cases only the flagged condition goes; the others stay.
  const struct {
    const char* name;
    QList<PatientAlert> alerts;
    bool fa;
    QStringList conditions;
  } cases[] = {
      {"no alerts", {}, false, {"Blood thinners", "Bleeding disorder", en("osteoporosis")}},
      {"the flag's label", {alert("Blood thinner", "critical")}, false, {"Bleeding disorder", en("osteoporosis")}},
      {"an alert naming it",
       {alert("Bleeding disorder — von Willebrand")},
       false,
       {"Blood thinners", en("osteoporosis")}},
      {"Persian", {}, true, {fa("anticoagulants"), fa("bleeding"), fa("osteoporosis")}},
  };
  for (const auto& c : cases) {
    QStringList texts;
    for (const SafetyStripLine& l : safety::conditionLines(boxes, c.alerts, c.fa)) {
      EXPECT_EQ(l.kind, SafetyLineKind::condition);
      texts << l.text;
    }
    EXPECT_EQ(texts, c.conditions) << c.name;
  }
  // The same ticks now go through lines(), which places them: allergy first, then the three
  // conditions, then the alert, even though the alert is a warning.
  const auto lines = safety::lines({alert("a warning", "warning")}, {"aspirin"}, false, boxes);
  QStringList texts;
  for (const auto& l : lines) texts << safety::lineText(l, false);
  EXPECT_EQ(texts, (QStringList{"Allergies: aspirin", "Blood thinners", "Bleeding disorder", en("osteoporosis"),
                                "a warning"}));
}

// What the patient told in an interview beyond the file is a line of its
// own with the day it was said, for a member who may read interview
// reports: told allergies after the file's, told safety conditions after the
// form's. What the file already holds is not told again.
TEST(SafetyLines, WhatThePatientToldBeyondTheFileIsDatedLinesForThoseWhoMayReadInterviews) {
  // The day before kRulesNow, so a date in a line can only be the day it was said, not today.
  const DateTime said = DateTime::local(2024, 5, 14, 9, 30);
  // Builds one told answer. The text holds the patient's words and the value a chosen answer,
  // empty unless given. The id comes from the attribute, so a case may tell each attribute once.
  // The interview id has to match the interview built in the loop.
  const auto item = [&](const char* attr, const QString& text, Json value = Json::object()) {
    InterviewItem i;
    i.id = QStringLiteral("iv:") + QString::fromLatin1(attr);
    i.interviewId = QStringLiteral("iv");
    i.patientId = QStringLiteral("p");
    i.attr = QString::fromLatin1(attr);
    i.text = text;
    i.value = std::move(value);
    i.recordedAt = said;
    return i;
  };
  const Json yes{{"choice", "yes"}};
  // The English ending is made with the app's own date format, so a change of that format does not
  // break the cases. The Persian case spells its date out instead: 14 May 2024 is 25 Ordibehesht
  // 1403.
  const QString en = QStringLiteral(" (patient said, ") + AppDate::formatAtFor(said, false) + u')';
  // History and ticks are what the file holds, told is what the interview adds. Penicillin told in
  // lower case matches the file's "Penicillin", and the file's spelling stays, without a date. A
  // condition ticked on the form keeps its bare label. One that is only told gets the patient's
  // words after a dash, except when the text is merely the answer "Yes". A told latex reaction
  // moves to the allergy lines.
  const struct Case {
    const char* name;
    std::vector<InterviewItem> told;
    QString history;     // the record's medical history notes
    QStringList ticked;  // the intake form's conditions
    bool canSeeInterviews;
    bool fa;
    QStringList texts;
  } cases[] = {
      {"a told allergy beyond the file",
       {item("allergy.current", QStringLiteral("penicillin"))},
       {},
       {},
       true,
       false,
       {QStringLiteral("Allergies: penicillin") + en}},
      {"one the file already holds",
       {item("allergy.current", QStringLiteral("penicillin"))},
       QStringLiteral("Allergies: Penicillin"),
       {},
       true,
       false,
       {QStringLiteral("Allergies: Penicillin")}},
      {"a told allergy after the file's",
       {item("allergy.current", QStringLiteral("sulfa, latex"))},
       QStringLiteral("Allergies: codeine"),
       {},
       true,
       false,
       {QStringLiteral("Allergies: codeine"), QStringLiteral("Allergies: sulfa, latex") + en}},
      {"a told condition the form ticks",
       {item("cond.bleeding", {}, yes)},
       {},
       {"bleeding"},
       true,
       false,
       {IntakeConstants::label(QStringLiteral("bleeding"), false)}},
      {"a told condition the form does not tick, in the patient's words",
       {item("cond.bleeding", QStringLiteral("gums bleed for hours"))},
       {},
       {"anticoagulants"},
       true,
       false,
       {QStringLiteral("Blood thinners"),
        IntakeConstants::label(QStringLiteral("bleeding"), false) + QStringLiteral(" — gums bleed for hours") + en}},
      {"a chosen answer names only the condition",
       {item("cond.bleeding", QStringLiteral("Yes"), yes)},
       {},
       {},
       true,
       false,
       {IntakeConstants::label(QStringLiteral("bleeding"), false) + en}},
      {"a told latex reaction is an allergy",
       {item("cond.latex_allergy", {}, yes)},
       {},
       {},
       true,
       false,
       {QStringLiteral("Allergies: ") + IntakeConstants::label(QStringLiteral("latex_allergy"), false) + en}},
      {"no right to interview reports",
       {item("allergy.current", QStringLiteral("penicillin")), item("cond.bleeding", {}, yes)},
       QStringLiteral("Allergies: codeine"),
       {},
       false,
       false,
       {QStringLiteral("Allergies: codeine")}},
      {"Persian",
       {item("allergy.current", QStringLiteral("پنی‌سیلین"))},
       {},
       {},
       true,
       true,
       {QStringLiteral(
           "حساسیت‌ها: پنی‌سیلین (گفتهٔ بیمار، ۲۵ اردیبهشت ۱۴۰۳)")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Patient patient;
    patient.id = QStringLiteral("p");
    patient.medicalHistoryNotes = c.history;
    QList<IntakeForm> forms;
    // Cases without ticks have no intake form at all, so told answers must work for a patient who
    // never filled one in.
    if (!c.ticked.isEmpty()) {
      IntakeForm form;
      form.id = QStringLiteral("f");
      form.patientId = patient.id;
      form.status = QStringLiteral("completed");
      form.conditions = c.ticked;
      forms << form;
    }
    Interview interview;
    interview.id = QStringLiteral("iv");
    interview.patientId = patient.id;
    // The picture is built without asking who will read it. The right to interviews comes in only
    // at pictureLines, so whoever draws lines from a picture has to pass it there.
    const PatientSafetyPicture picture =
        patientSafetyPicture({}, c.fa, forms, {interview}, c.told, kRulesNow, patient, true);
    QStringList texts;
    for (const SafetyStripLine& l : safety::pictureLines(picture, c.fa, c.canSeeInterviews)) {
      // A line carries a day exactly when its text ends in a bracket. This holds because no file
      // text or told text in the table ends with one; a new case that does would fail here.
      EXPECT_EQ(l.saidAt.has_value(), safety::lineText(l, c.fa).endsWith(u')')) << l.text.toStdString();
      texts << safety::lineText(l, c.fa);
    }
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
}  // namespace qiv
