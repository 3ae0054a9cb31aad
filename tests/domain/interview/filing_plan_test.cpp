/*
 * Runs interview answers through FilingRules and checks what would go on the patient's chart: a
 * new version of the intake form, alerts, and the ids of the rows that were filed. Cases are
 * written as short Row values, which become InterviewItems named row1, row2 and so on by position,
 * so an expectation can name a row by its place in the list. planFiling gets them with the latest
 * form, a fixed time and stub words, and its plan is compared with an Expect. The later tests
 * cover fingerprints, rows already filed, removals between two form versions, and the creation
 * time of a new one.
 */
#include "domain/interview/filing_plan.h"

#include "domain/interview/interview_records.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace filing_plan_test {

// More than a year after the date in latestForm(), so a new form takes this time unchanged. The
// last test covers forms made closer together.
const DateTime kFilingNow = DateTime::utc(2025, 3, 1, 9);

FilingWords englishWords() {
  FilingWords w;
  w.none = QStringLiteral("None");
  w.header = QStringLiteral("From the interview");
  // Echoes the attribute in angle brackets, so a notes line shows which key the rules asked a
  // label for. A cardiac.premed.joint row, for example, is noted under <cardiac.premed>.
  w.labelOf = [](const QString& attr, const std::optional<QString>&) { return QStringLiteral("<") + attr + u'>'; };
  // Uses the real label lookup, so expected alerts carry its wording; false picks the English
  // text, true the Persian one.
  w.alertLabelOf = [](const InterviewItem& row) { return FilingRules::alertLabelForAttr(row.attr, false); };
  w.polarityWord = [](Polarity p) {
    switch (p) {
      case Polarity::unknown: return QStringLiteral("I don't know");
      case Polarity::declined: return QStringLiteral("I'd rather not say");
      case Polarity::inPerson: return QStringLiteral("I'd rather say in person");
      // Present and absent come here and have no word of their own.
      default: return QString();
    }
  };
  w.sep = QStringLiteral(", ");
  w.saidNoToday = QStringLiteral("the patient said no today");
  return w;
}

// One row of a case; the fields left out are a confirmed yes from the form.
struct Row {
  // Not explicit, so that a braced list such as {"cond.asthma"} makes a whole row. The order of
  // the parameters matters: a case that sets a late one, such as value, has to spell out those
  // before it.
  Row(const char* attr, Polarity polarity = Polarity::present, const char* text = "",
      ItemSource source = ItemSource::patientForm, ItemStatus status = ItemStatus::confirmed, const char* value = "{}",
      bool fromRun = false)
      : attr(attr), polarity(polarity), text(text), source(source), status(status), value(value), fromRun(fromRun) {}
  const char* attr;
  Polarity polarity;
  const char* text;
  ItemSource source;
  ItemStatus status;
  const char* value;
  // Gives the row a runId, which the cases use for an assistant's answer as opposed to one the
  // patient gave on the form.
  bool fromRun;
};

// n becomes the id, so 1 gives row1. The rows share the interview iv1, which is why a plan made
// from several of them names one interview.
InterviewItem fileRow(const Row& r, int n) {
  InterviewItem item;
  item.id = QStringLiteral("row%1").arg(n);
  item.interviewId = QStringLiteral("iv1");
  item.attr = QString::fromUtf8(r.attr);
  item.polarity = r.polarity;
  item.text = QString::fromUtf8(r.text);
  item.source = r.source;
  item.status = r.status;
  item.value = Json::parse(r.value);
  if (r.fromRun) item.runId = QStringLiteral("run1");
  return item;
}

std::vector<InterviewItem> fileRows(const std::vector<Row>& rows) {
  std::vector<InterviewItem> out;
  for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(fileRow(rows[i], static_cast<int>(i) + 1));
  return out;
}

// The chart that the cases start from. The spaces around the old note are there to be trimmed:
// expected notes end in plain "Old note". Smoking and pregnancy are left unset, so a case can tell
// "not asked" from a no.
IntakeForm latestForm() {
  IntakeForm form;
  form.id = QStringLiteral("form0");
  form.patientId = QStringLiteral("p1");
  form.chiefComplaint = QStringLiteral("Checkup");
  form.conditions = {QStringLiteral("diabetes"), QStringLiteral("anticoagulants"), QStringLiteral("osteoporosis")};
  form.medications = QStringLiteral("aspirin");
  form.allergies = QStringLiteral("None");
  form.notes = QStringLiteral("  Old note  ");
  form.status = QStringLiteral("completed");
  form.createdAt = DateTime::utc(2024, 1, 1);
  return form;
}

// What a case expects of the plan's new form; an empty notes list means no form.
struct Expect {
  // The defaults for medicines and allergies repeat latestForm(), so a case names only what its
  // rows change. Conditions default to an empty list, so a case that expects a form has to give
  // them.
  Expect(QList<QString> conditions = {}, QString medications = QStringLiteral("aspirin"),
         QString allergies = QStringLiteral("None"), QList<QString> lines = {}, QList<QString> filed = {},
         QList<QString> newAlerts = {}, std::optional<bool> smoker = std::nullopt,
         std::optional<bool> pregnant = std::nullopt)
      : conditions(std::move(conditions)),
        medications(std::move(medications)),
        allergies(std::move(allergies)),
        lines(std::move(lines)),
        filed(std::move(filed)),
        newAlerts(std::move(newAlerts)),
        smoker(smoker),
        pregnant(pregnant) {}
  QList<QString> conditions;
  QString medications;
  QString allergies;
  QList<QString> lines;  // the notes lines between the header and the old note
  // When this is empty the plan must hold no form, and apart from newAlerts the other expectations
  // are not looked at.
  QList<QString> filed;
  QList<QString> newAlerts;
  std::optional<bool> smoker;    // none: the question stays not asked
  std::optional<bool> pregnant;  // none: the question stays not asked
};

// Has to stay equal to the conditions in latestForm(); cases that leave the list alone expect
// exactly this, in this order.
const QList<QString> kFormConditions = {QStringLiteral("diabetes"), QStringLiteral("anticoagulants"),
                                        QStringLiteral("osteoporosis")};

TEST(FilingPlanRules, EachRowFilesByTheFirstRuleThatFits) {
  using P = Polarity;
  using S = ItemSource;
  struct Case {
    const char* name;
    std::vector<Row> rows;
    Expect expect;
    // Changes this case's copy of the latest form before the plan is made, for example to mark the
    // patient as pregnant.
    std::function<void(IntakeForm&)> start = {};
  };
  // Source, status and run decide between rules for the same attribute. A no to diabetes on the
  // patient's form keeps the condition and adds a note, but the same row with status corrected
  // takes it off. For med.current, " warfarin " from the form replaces the list with "warfarin",
  // while from a run it is appended as "aspirin, warfarin", unless the medicine is already listed
  // in another case. A row can also count as filed and change nothing but the form's date, such as
  // a no to a condition that is not listed.
  const Case cases[] = {
      {"a same answer re-dates the form",
       {{"cond.diabetes", P::absent, "", S::patientForm, ItemStatus::confirmed, R"({"same":true})"}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}}},
      {"a condition twice is added once",
       {{"cond.asthma"}, {"cond.asthma"}},
       {kFormConditions + QList<QString>{"asthma"}, "aspirin", "None", {}, {"row1", "row2"}}},
      {"the patient's no to a listed condition is noted",
       {{"cond.diabetes", P::absent}},
       {kFormConditions, "aspirin", "None", {"<cond.diabetes>: the patient said no today"}, {"row1"}}},
      {"the dentist's correction takes it off",
       {{"cond.diabetes", P::absent, "", S::patientForm, ItemStatus::corrected}},
       {{"anticoagulants", "osteoporosis"}, "aspirin", "None", {}, {"row1"}}},
      {"a no to an unlisted condition files and changes nothing",
       {{"cond.epilepsy", P::absent}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}}},
      {"a no to an antiresorptive never removes osteoporosis",
       {{"med.antiresorptive", P::absent, "", S::dentist}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}}},
      {"a recorded no to a blood thinner takes it off",
       {{"med.anticoag", P::absent, "", S::record}},
       {{"diabetes", "osteoporosis"}, "aspirin", "None", {}, {"row1"}}},
      {"a blood thinner with its name",
       {{"med.anticoag", P::present, "warfarin"}},
       {kFormConditions, "aspirin", "None", {"<med.anticoag>: warfarin"}, {"row1"}, {"Blood thinner"}},
       [](IntakeForm& f) { f.conditions = {}; }},
      {"a congenital premedication",
       {{"cardiac.premed.congenital"}},
       {kFormConditions,
        "aspirin",
        "None",
        {"<cardiac.premed>: "},
        {"row1"},
        {"Heart valve / joint — check premedication"}}},
      {"a joint premedication",
       {{"cardiac.premed.joint", P::present, "hip"}},
       {kFormConditions + QList<QString>{"prosthetic_valve_or_joint"},
        "aspirin",
        "None",
        {"<cardiac.premed>: hip"},
        {"row1"},
        {"Heart valve / joint — check premedication"}}},
      {"no premedication", {{"cardiac.premed.none"}}, {kFormConditions, "aspirin", "None", {}, {"row1"}}},
      {"pregnancy maybe notes and keeps",
       {{"preg.status", P::present, "Not sure", S::patientForm, ItemStatus::confirmed, R"({"choice":"maybe"})"}},
       {kFormConditions, "aspirin", "None", {"<preg.status>: Not sure"}, {"row1"}, {}, std::nullopt, true},
       [](IntakeForm& f) { f.isPregnant = true; }},
      {"a maybe over a form that never asked leaves it not asked",
       {{"preg.status", P::present, "Not sure", S::patientForm, ItemStatus::confirmed, R"({"choice":"maybe"})"}},
       {kFormConditions, "aspirin", "None", {"<preg.status>: Not sure"}, {"row1"}, {}, std::nullopt, std::nullopt}},
      {"breastfeeding notes and clears",
       {{"preg.status", P::present, "Nursing", S::patientForm, ItemStatus::confirmed, R"({"choice":"breastfeeding"})"}},
       {kFormConditions, "aspirin", "None", {"<preg.status>: Nursing"}, {"row1"}, {}, std::nullopt, false},
       [](IntakeForm& f) { f.isPregnant = true; }},
      {"neither clears silently",
       {{"preg.status", P::absent, "No", S::patientForm, ItemStatus::confirmed, R"({"choice":"neither"})"}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}, {}, std::nullopt, false},
       [](IntakeForm& f) { f.isPregnant = true; }},
      {"neither corrected is noted",
       {{"preg.status", P::absent, "No", S::patientForm, ItemStatus::corrected, R"({"choice":"neither"})"}},
       {kFormConditions, "aspirin", "None", {"<preg.status>: No"}, {"row1"}, {}, std::nullopt, false}},
      {"an unknown pregnancy choice without words is not filed",
       {{"preg.status", P::present, "", S::patientForm, ItemStatus::confirmed, R"({"choice":"twins"})"}},
       {}},
      {"the patient's own medicines replace the list",
       {{"med.current", P::present, " warfarin "}},
       {kFormConditions, "warfarin", "None", {}, {"row1"}}},
      {"an assistant's medicine is appended",
       {{"med.current", P::present, "warfarin", S::patient, ItemStatus::confirmed, "{}", true}},
       {kFormConditions, "aspirin, warfarin", "None", {}, {"row1"}}},
      {"a medicine already listed leaves the list",
       {{"med.current", P::present, "ASPIRIN", S::patient, ItemStatus::confirmed, "{}", true}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}}},
      {"a whole-list no over a listed medicine is noted",
       {{"med.current", P::absent}},
       {kFormConditions, "aspirin", "None", {"<med.current>: the patient said no today"}, {"row1"}}},
      {"a whole-list no over no allergies says None",
       {{"allergy.current", P::absent}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}},
       [](IntakeForm& f) { f.allergies = QString(); }},
      {"an assistant's no without words files nothing",
       {{"allergy.current", P::absent, "", S::patient, ItemStatus::confirmed, "{}", true}},
       {}},
      {"I don't know to medicines",
       {{"med.current", P::unknown, "maybe"}},
       {kFormConditions, "aspirin", "None", {"<med.current>: I don't know — maybe"}, {"row1"}}},
      {"declined without a chart place is not filed", {{"pain.biting", P::declined}}, {}},
      {"habit present is not filed", {{"habit"}, {"habit.alcohol", P::present, "wine"}}, {}},
      {"habit absent clears smoking",
       {{"habit", P::absent}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}, {}, false},
       [](IntakeForm& f) { f.isSmoker = true; }},
      {"tobacco", {{"habit.tobacco"}}, {kFormConditions, "aspirin", "None", {}, {"row1"}, {}, true}},
      {"a plain present answer is noted",
       {{"pain.biting", P::present, "left"}, {"pain.cold", P::absent, "none"}},
       {kFormConditions, "aspirin", "None", {"<pain.biting>: left"}, {"row1"}}},
      {"the complaint",
       {{"complaint.main", P::present, " Toothache "}},
       {kFormConditions, "aspirin", "None", {}, {"row1"}}},
      {"unconfirmed, filed, erased and non-facts are left",
       {{"cond.asthma", P::present, "", ItemSource::patientForm, ItemStatus::unreviewed},
        {"cond.asthma", P::present, "", ItemSource::patientForm, ItemStatus::rejected}},
       {}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one start hook cannot leak into the next case.
    IntakeForm latest = latestForm();
    if (c.start) c.start(latest);
    const std::vector<InterviewItem> rows = fileRows(c.rows);
    const FilingPlan plan =
        FilingRules::planFiling({QStringLiteral(" osteoporosis ")}, rows, latest, QStringLiteral("form1"), kFilingNow,
                                QStringLiteral("p1"), englishWords());
    // The plan keeps the form it was made from, including what the start hook changed.
    EXPECT_EQ(plan.before, latest) << c.name;
    // Ids come in row order, and a repeated answer counts too: two asthma rows add one condition
    // but file row1 and row2.
    EXPECT_EQ(plan.formRowIds, c.expect.filed) << c.name;
    EXPECT_EQ(plan.newAlerts, c.expect.newAlerts) << c.name;
    // Nothing filed means no new version at all, not a copy of the old one. Moving on here also
    // keeps the dereference below from an empty plan.form.
    if (c.expect.filed.isEmpty()) {
      EXPECT_FALSE(plan.form) << c.name;
      continue;
    }
    ASSERT_TRUE(plan.form) << c.name;
    const IntakeForm& form = *plan.form;
    EXPECT_EQ(form.id, "form1") << c.name;
    EXPECT_EQ(form.status, "completed") << c.name;
    EXPECT_EQ(form.createdAt, kFilingNow) << c.name;
    // Conditions are not compared once a start hook has run, so a case that is about the condition
    // list has to do without one.
    if (!c.start) EXPECT_EQ(form.conditions, c.expect.conditions) << c.name;
    EXPECT_EQ(form.medications, c.expect.medications) << c.name;
    EXPECT_EQ(form.allergies, c.expect.allergies) << c.name;
    EXPECT_EQ(form.isSmoker, c.expect.smoker) << c.name;
    EXPECT_EQ(form.isPregnant, c.expect.pregnant) << c.name;
    // The header is expected even when no row adds a line: a silent change such as "tobacco" still
    // gives "From the interview", then "Old note". New lines go above the old notes.
    QList<QString> notes = {QStringLiteral("From the interview")};
    notes.append(c.expect.lines);
    notes.append(QStringLiteral("Old note"));
    EXPECT_EQ(form.notes, notes.join(u'\n')) << c.name;
    if (c.rows.size() == 1 && QString::fromUtf8(c.rows[0].attr) == u"complaint.main")
      EXPECT_EQ(form.chiefComplaint, "Toothache");
  }
}

TEST(FilingPlanRules, AlertsAreRaisedOnceAndKnownOnesStillCountAsFiled) {
  // The first two rows both lead to the blood thinner alert. It is already on the chart as "
  // BLOOD thinner", matched without regard to case or outer spaces, so it is not new, yet both
  // rows still count as filed to an alert. Only the radiotherapy row raises a new one, and the no
  // in the fourth row raises none.
  const std::vector<InterviewItem> rows = fileRows({{"med.anticoag", Polarity::present, "warfarin"},
                                                    {"cond.anticoagulants"},
                                                    {"rt.head_neck"},
                                                    {"cond.head_neck_radiotherapy", Polarity::absent}});
  const FilingPlan plan =
      FilingRules::planFiling({QStringLiteral("  BLOOD thinner")}, rows, std::nullopt, QStringLiteral("f"), kFilingNow,
                              QStringLiteral("p1"), englishWords());
  EXPECT_EQ(plan.newAlerts, QList<QString>{"Head and neck radiotherapy"});
  EXPECT_EQ(plan.alertRowIds, (QList<QString>{"row1", "row2", "row3"}));
  EXPECT_EQ(plan.interviewIds, std::set<QString>{"iv1"});
  // One for each row, including the fourth, which reaches the form but no alert.
  EXPECT_EQ(plan.fingerprints.size(), 4u);
  ASSERT_TRUE(plan.form);
  EXPECT_EQ(plan.form->patientId, "p1");
  // A blank form has no old notes; the head and neck code the third row added
  // is what the fourth row's no is noted against.
  EXPECT_EQ(plan.form->notes,
            "From the interview\n<med.anticoag>: warfarin\n<cond.head_neck_radiotherapy>: the patient said no today");
  // The first two rows both stand for anticoagulants, and the code is added once. The fourth row's
  // no adds a note and leaves the radiotherapy code in place.
  EXPECT_EQ(plan.form->conditions, (QList<QString>{"anticoagulants", "head_neck_radiotherapy"}));

  EXPECT_EQ(FilingRules::alertLabelForAttr(QStringLiteral("cardiac.premed.valve"), true),
            QStringLiteral("دریچهٔ قلب یا مفصل — پیش‌دارو بررسی شود"));
  EXPECT_EQ(FilingRules::alertLabelForAttr(QStringLiteral("cardiac.premed.none"), false), std::nullopt);
  EXPECT_EQ(FilingRules::alertLabelForAttr(QStringLiteral("cond.diabetes"), false), std::nullopt);
}

TEST(FilingPlanRules, TheFingerprintChangesWithWhatAFilingReads) {
  const InterviewItem row = fileRow({"med.current", Polarity::present, "aspirin"}, 1);
  const QString print = FilingRules::fingerprint(row);
  // The whole string is pinned, so a change in the order or spelling of its parts fails here. The
  // last two parts stand for a row not yet filed and not erased.
  EXPECT_EQ(print, R"(["confirmed","present","aspirin",{},null,false])");
  InterviewItem weight = row;
  weight.weight = 9;
  EXPECT_EQ(FilingRules::fingerprint(weight), print) << "what a filing does not read";
  // Each change touches one field and must show by itself. The text counts as typed: "aspirin "
  // with a trailing space differs from "aspirin", although filing a medicine trims it.
  const std::vector<std::function<void(InterviewItem&)>> changes = {
      [](InterviewItem& i) { i.status = ItemStatus::corrected; },
      [](InterviewItem& i) { i.polarity = Polarity::absent; },
      [](InterviewItem& i) { i.text = QStringLiteral("aspirin "); },
      [](InterviewItem& i) { i.value["same"] = true; },
      [](InterviewItem& i) { i.filedTo = QStringLiteral("patient_alert"); },
      [](InterviewItem& i) { i.tombstone = true; }};
  for (const auto& change : changes) {
    // A fresh copy each time, so a change that has no effect is not hidden by the one before it.
    InterviewItem changed = row;
    change(changed);
    EXPECT_NE(FilingRules::fingerprint(changed), print);
  }
}

TEST(FilingPlanRules, RowsToFileIgnoreTheChartAndAFiledRowFilesOnce) {
  const FilingWords words = englishWords();
  EXPECT_TRUE(FilingRules::rowsToFile({}, words).isEmpty());
  // rowsToFile gets no form and no alerts, so the no to diabetes is listed without knowing whether
  // the chart has that condition. row1 needs no words because its attribute has a chart place.
  std::vector<InterviewItem> rows =
      fileRows({{"med.anticoag", Polarity::present}, {"cond.diabetes", Polarity::absent}, {"pain.biting"}});
  // A bare yes with no chart place and no words is not filed.
  EXPECT_EQ(FilingRules::rowsToFile(rows, words), (QList<QString>{"row1", "row2"}));
  rows[0].filedTo = QStringLiteral("patient_alert");
  rows[1].filedTo = QStringLiteral("intake_form:f");
  EXPECT_TRUE(FilingRules::rowsToFile(rows, words).isEmpty());
  // The two marked rows are skipped even though the form passed in would still give the diabetes
  // row something to note. row3 has nothing to file, so the plan is empty, but it keeps its
  // fingerprint.
  const FilingPlan again =
      FilingRules::planFiling({}, rows, latestForm(), QStringLiteral("f2"), kFilingNow, QStringLiteral("p1"), words);
  EXPECT_TRUE(again.isEmpty());
  EXPECT_EQ(again.fingerprints.size(), 1u) << "the row that stays fileable";
  EXPECT_EQ(again.fingerprints.count(QStringLiteral("row3")), 1u);
}

TEST(FilingPlanRules, WhatANewVersionTakesOffTheRecord) {
  IntakeForm before = latestForm();
  // Lists are split at commas, semicolons and, for the allergies below, slashes, and entries are
  // matched without regard to case. Here metformin is still present as "METFORMIN" and "none" is
  // no medicine, so only "Aspirin" is reported, in its old spelling.
  before.medications = QStringLiteral("Aspirin, metformin; none");
  before.allergies = QStringLiteral("penicillin / نامشخص");
  before.isSmoker = true;
  IntakeForm after = before;
  // Asthma is new and so is no removal; the two codes that are gone are reported in the order of
  // the old form.
  after.conditions = {QStringLiteral("osteoporosis"), QStringLiteral("asthma")};
  after.medications = QStringLiteral("METFORMIN");
  after.allergies = QStringLiteral("Penicillin");
  after.isSmoker = false;
  FilingRemovals removed;
  removed.conditions = {QStringLiteral("diabetes"), QStringLiteral("anticoagulants")};
  removed.medications = {QStringLiteral("Aspirin")};
  removed.allergies = {QStringLiteral("نامشخص")};
  removed.smoker = true;
  EXPECT_EQ(FilingRules::filingRemovals(before, after), removed);
  // Without an earlier version there is nothing to take off.
  EXPECT_TRUE(FilingRules::filingRemovals(std::nullopt, after).isEmpty());
  EXPECT_TRUE(FilingRules::filingRemovals(before, before).isEmpty());
}

}  // namespace filing_plan_test
}  // namespace qiv

namespace qiv {
namespace filing_plan_test {

// The store keeps whole seconds and the newest version is the chart: a
// filing within the second of the one it is made from is still the newer;
// one made later keeps its own time.
TEST(FilingPlanRules, AVersionFiledWithinTheSecondOfTheLastIsStillTheNewer) {
  // A complaint is enough to make the plan hold a form for each of the three times.
  const std::vector<InterviewItem> rows = fileRows({{"complaint.main", Polarity::present, "Toothache"}});
  for (const Micros later : {Micros(0), Micros(400'000), Micros(5'000'000)}) {
    IntakeForm latest = latestForm();
    latest.createdAt = kFilingNow;
    const FilingPlan plan = FilingRules::planFiling({}, rows, latest, QStringLiteral("f2"), kFilingNow.add(later),
                                                    QStringLiteral("p1"), englishWords());
    ASSERT_TRUE(plan.form);
    // Compared as the store would keep it. Filed 0.4 s after 09:00:00, an unchanged time would be
    // cut back to 09:00:00 and tie with the old version, so the plan has to move it to 09:00:01 or
    // later.
    EXPECT_TRUE(plan.form->createdAt.truncatedToSeconds().isAfter(latest.createdAt)) << later.count();
    // Five seconds on there is no tie to break, so the filing time must come through unchanged.
    if (later >= std::chrono::seconds(1)) EXPECT_EQ(plan.form->createdAt, kFilingNow.add(later));
  }
}

}  // namespace filing_plan_test
}  // namespace qiv
