/*
 * Checks how a visit's clinical rows, facts and draft problems become the list of changes offered
 * at signing. Small helpers build plan lines and rows, a shared set of facts and a short price
 * list are passed with them to planRecordSync, and the returned items are compared by id, text,
 * fee and default tick. An item's id joins an operation to a plan line, row or problem, as in
 * "complete:open", so comparing the id lists checks both the chosen operations and their order.
 * Tests that need other facts change their own copy before asking for the items again.
 */
#include "domain/wrapup/signing_plan.h"

#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace plan_test {

// The expected texts and fees rest on these fixed parts: the name is "Line " plus the id, the
// acceptance is "Accepted" and the fee is 120.5. fromLatin1 means ids, codes and statuses must
// stay plain ASCII.
WrapupPlanLine syncPlanLine(const char* id, const char* code, const char* status, std::optional<int> tooth = {}) {
  return {.id = QString::fromLatin1(id),
          .code = QString::fromLatin1(code),
          .name = QStringLiteral("Line ") + QString::fromLatin1(id),
          .status = QString::fromLatin1(status),
          .acceptance = QStringLiteral("Accepted"),
          .tooth = tooth,
          .fee = 120.5};
}

// Links are written as a prefix and an id, "plan:open" for a plan line or "proc:D7140" for a
// procedure code. The text becomes "row " plus the id, which the expected item texts quote. The
// section keeps its default, which the steps test counts on.
ClinicalEntry entryRow(const char* id, const char* kind, const char* progress, QList<QString> links = {},
                       QList<int> teeth = {}) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.kind = QString::fromLatin1(kind);
  e.text = QStringLiteral("row ") + e.id;
  e.progress = QString::fromLatin1(progress);
  e.links = std::move(links);
  e.subject.teeth = std::move(teeth);
  return e;
}

// The surgery group is found by category, the other two by code. Surgery and endo ask for a
// consent; filling leaves that flag at its default.
WrapupCatalog planCatalog() {
  WrapupCatalog catalog;
  catalog.careGroups = {
      {.id = QStringLiteral("surgery"),
       .categories = {QStringLiteral("surgery")},
       .titleFa = QStringLiteral("جراحی"),
       .titleEn = QStringLiteral("Surgery"),
       .consent = true},
      {.id = QStringLiteral("endo"),
       .codes = {QStringLiteral("D3220")},
       .titleFa = QStringLiteral("عصب‌کشی"),
       .titleEn = QStringLiteral("Root canal"),
       .consent = true},
      {.id = QStringLiteral("filling"), .codes = {QStringLiteral("D2391")}, .titleEn = QStringLiteral("Filling")}};
  // Caries has a chart code and gingivitis has an empty one, so a row with the second diagnosis
  // gives no chart item.
  catalog.diagnoses = {
      {{QStringLiteral("caries"), QStringLiteral("پوسیدگی"), QStringLiteral("Caries")}, QStringLiteral("CARIES")},
      {{QStringLiteral("gingivitis"), QStringLiteral("ژنژیویت"), QStringLiteral("Gingivitis")}, QString()}};
  return catalog;
}

// Each test builds its own Plan, so a change to its facts does not reach another test.
struct Plan {
  WrapupFacts facts;
  // D7140 is the one code priced here, at 85, while each plan line carries 120.5. The two amounts
  // differ so that a test can tell a catalog fee from a line's own fee.
  ProcedureCatalog procedures = ProcedureCatalog::fromSettingsJson(QStringLiteral(R"({"fees":{"D7140":85}})"));
  Plan() {
    facts.plannedToday = {syncPlanLine("today", "D2391", "Planned", 36),
                          syncPlanLine("started", "D2391", "In-Progress", 46),
                          syncPlanLine("declined", "D2391", "Planned", 47)};
    // Index 2 is the "declined" line of the list above; reordering that list would decline another
    // line.
    facts.plannedToday[2].acceptance = QStringLiteral("declined");
    facts.openPlan = {syncPlanLine("open", "D7140", "Planned", 18), syncPlanLine("done", "D2391", "Completed", 26)};
    // This category is what links the line "open" to the surgery group and so to its consent
    // request.
    facts.openPlan[0].category = ProcedureCategory::surgery;
    // The same id stands in plannedToday with status Planned; here it is Completed.
    facts.doneToday = {syncPlanLine("today", "D2391", "Completed", 36)};
  }
  // Nothing is kept between calls: the facts are read afresh, so a test may change them and call
  // again. The set named earlier holds ids of plan lines that an earlier visit has already
  // started.
  QList<SyncItem> items(const QList<ClinicalEntry>& rows, bool visitDone = true, const QSet<QString>& earlier = {},
                        bool fa = false, const QList<DraftProblem>& problems = {}) const {
    return planRecordSync(planCatalog(), earlier, fa, facts, rows, problems, procedures, visitDone);
  }
};

// Keeps the list's order, so a comparison with expected ids fails on a wrong order as well as on a
// missing or extra item.
QList<QString> idsOf(const QList<SyncItem>& items) {
  QList<QString> ids;
  for (const SyncItem& i : items) ids.append(i.id);
  return ids;
}

TEST(SigningPlanTest, ProcedureRowsGiveTheirPlanItems) {
  const Plan plan;
  // "today" stands in plannedToday and doneToday: the later list's line
  // (completed) is used, so a done row on it writes nothing.
  const QList<SyncItem> items = plan.items({
      entryRow("d1", "procedure", "done", {"plan:open"}),
      entryRow("d2", "procedure", "done", {"plan:today"}),
      entryRow("s1", "procedure", "started", {"plan:open"}),
      entryRow("s2", "procedure", "started", {"proc:D7140"}, {48, 47}),
      entryRow("s3", "procedure", "started", {}),
      entryRow("a1", "procedure", "done", {"plan:elsewhere", "proc:D7140"}, {38}),
      entryRow("a2", "procedure", "done", {}),
      entryRow("nd", "procedure", "not_done", {}),
  });
  // Eight rows give five items and one consent. d2 falls out because its line is already
  // completed, s3 and nd because they are started or not done with no link. Two rows may name the
  // same line: d1 and s1 give "complete:open" and "start:open".
  EXPECT_EQ(idsOf(items),
            (QList<QString>{"complete:open", "start:open", "addstart:s2", "add:a1", "add:a2", "consent"}));

  // The fee is the line's own 120.5 and not the catalog's 85 for the same code, and the tooth 18
  // also comes from the line, as the row names none.
  EXPECT_EQ(items[0], (SyncItem{.id = "complete:open",
                                .target = SyncTarget::plan,
                                .op = SyncOp::complete,
                                .text = "Plan line \"Line open\" completed",
                                .note = "Charge, stock and post-op follow-up through completion",
                                .rowId = "d1",
                                .planLineId = "open",
                                .tooth = 18,
                                .fee = Money::fromReal(120.5)}));
  // Starting a line carries no fee at all, even though the line itself has one.
  EXPECT_EQ(items[1].note, "This visit makes no new charge");
  EXPECT_FALSE(items[1].fee);
  // The row lists teeth 48 and 47 and the item takes 48, the first listed, not the lowest.
  EXPECT_EQ(items[2], (SyncItem{.id = "addstart:s2",
                                .target = SyncTarget::plan,
                                .op = SyncOp::addStarted,
                                .text = "New plan line, started: row s2",
                                .note = "No charge today; its completion charges it later",
                                .rowId = "s2",
                                .code = "D7140",
                                .tooth = 48}));
  EXPECT_TRUE(items[3].ticked);
  // Row a1 links to "plan:elsewhere", which is in none of the fact lists, so its second link
  // decides: a new line with code D7140 at the catalog's 85.
  EXPECT_EQ(items[3].code, "D7140") << "a plan line of no list counts as none";
  EXPECT_EQ(items[3].fee, Money::fromReal(85));
  EXPECT_EQ(items[3].note, "Fee from the catalog");
  // A done row without a code still gives an item, but unticked and without a fee, since a
  // procedure has yet to be picked.
  EXPECT_FALSE(items[4].ticked);
  EXPECT_EQ(items[4].code, "");
  EXPECT_FALSE(items[4].fee);
  EXPECT_EQ(items[4].note, "Pick the procedure");
  EXPECT_EQ(items[5].text, "Request a treatment consent: Surgery") << "from the lines' category, once";

  // The arguments after the rows are visitDone, earlier and fa. Two rows give two items, and the
  // consent follows at index 2.
  const auto fa = plan.items(
      {entryRow("d1", "procedure", "done", {"plan:open"}), entryRow("s2", "procedure", "started", {"proc:D7140"})},
      true, {}, true);
  // The sentence around it is Persian, but the line's name and the row's text are quoted as they
  // were entered.
  EXPECT_EQ(fa[0].text, "ردیف طرح «Line open» انجام شد");
  EXPECT_EQ(fa[0].note, "هزینه، مصرف انبار و پیگیری پس از عمل از مسیر تکمیل");
  EXPECT_EQ(fa[1].text, "ردیف تازهٔ طرح، شروع‌شده: row s2");
  EXPECT_EQ(fa[2].text, "درخواست رضایت درمان: جراحی");
}

// A fee typed with the work, 0 included, is the fee its line is added or
// completed at; only a fee left as the price list showed it takes the
// catalog's, and a line with no fee at all is said to charge nothing.
struct TypedFeeCase {
  // Used as the suffix of the generated test name, so it must be unique and made of characters
  // that GoogleTest accepts in a name.
  const char* name;
  const char* link;                // "proc:<code>" adds a line, "plan:<line>" completes one
  std::optional<const char*> fee;  // the row's typed fee; none: left as the price list's
  std::optional<double> charged;   // what the item says it charges; none: nothing
  const char* note;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case's name
// and not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TypedFeeCase& c) { return out << c.name; }

class SigningPlanFee : public ::testing::TestWithParam<TypedFeeCase> {};

TEST_P(SigningPlanFee, ATypedFeeIsTheLinesAndNoFeeIsSaid) {
  const TypedFeeCase& c = GetParam();
  const Plan plan;
  ClinicalEntry row = entryRow("w", "procedure", "done", {QString::fromLatin1(c.link)});
  // The fee is stored as text. A missing attribute and the text "0" are different cases: the first
  // falls back to the price list or the line's own fee, the second means no charge.
  if (c.fee) row.attrs = {{QStringLiteral("fee"), QString::fromLatin1(*c.fee)}};
  const QList<SyncItem> items = plan.items({row});
  // Stops the test here on an empty list, because first() needs at least one item.
  ASSERT_FALSE(items.isEmpty());
  const SyncItem& item = items.first();
  // A line that charges nothing still has a fee set, equal to a default Money. That differs from
  // an item whose procedure is not picked yet, which has no fee.
  ASSERT_TRUE(item.fee);
  EXPECT_EQ(*item.fee, c.charged ? Money::fromReal(*c.charged) : Money());
  EXPECT_EQ(item.note, QString::fromUtf8(c.note));
  EXPECT_EQ(item.attention, !c.charged) << "a free line is pointed out before signing";
  // Rows that add a line are also checked through workRowFee, which reports "no fee" as nullopt
  // where the item holds a zero amount. For NewLineTypedZero the item has Money() and workRowFee
  // gives nullopt. Rows linked to a plan line have no "proc:" link and skip this.
  if (const auto code = row.linked(u"proc:"))
    EXPECT_EQ(workRowFee(row, *code, plan.procedures),
              c.charged ? std::optional(Money::fromReal(*c.charged)) : std::nullopt);
}

// D7140 is in the price list at 85 and D0140 is not, while "plan:open" has its own 120.5. So a
// typed "90" on that line must give 90, and without a typed fee it must give 120.5.
const TypedFeeCase kTypedFees[] = {
    {"NewLineTyped", "proc:D7140", "1500000", 1500000, "Fee as entered"},
    {"NewLineTypedZero", "proc:D7140", "0", std::nullopt, "No fee set: nothing will be charged"},
    {"NewLineListPrice", "proc:D7140", std::nullopt, 85, "Fee from the catalog"},
    {"NewLineUnlisted", "proc:D0140", std::nullopt, std::nullopt, "No fee set: nothing will be charged"},
    {"NewLineUnlistedTyped", "proc:D0140", "400", 400, "Fee as entered"},
    {"PlanLineTyped", "plan:open", "90", 90, "Fee as entered; charge, stock and post-op follow-up through completion"},
    {"PlanLineTypedZero", "plan:open", "0", std::nullopt,
     "No fee set: nothing will be charged; stock and post-op follow-up through completion"},
    {"PlanLineOwn", "plan:open", std::nullopt, 120.5, "Charge, stock and post-op follow-up through completion"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SigningPlanFee, ::testing::ValuesIn(kTypedFees),
                         [](const auto& info) { return std::string(info.param.name); });

// The next steps signing adds to the plan: treatments not already a line,
// named by a procedure or by their own words.
TEST(SigningPlanTest, TheStepsSigningPlansAreTheTreatmentsWithoutALine) {
  // The rows a to e each change one condition: a has a code, b has only its text, c has blank
  // text, d is already linked to a line and e is of another kind.
  ClinicalEntry coded = entryRow("a", "treatment", "", {"proc:D7140"});
  ClinicalEntry typed = entryRow("b", "treatment", "");
  ClinicalEntry blank = entryRow("c", "treatment", "");
  blank.text = QStringLiteral("  ");
  ClinicalEntry lined = entryRow("d", "treatment", "", {"plan:open"});
  ClinicalEntry call = entryRow("e", "call", "");
  QList<ClinicalEntry> rows = {coded, typed, blank, lined, call};
  // The list holds copies, so the section is set on its elements and not on the variables above.
  // The row added after this loop keeps the default section.
  for (ClinicalEntry& r : rows) r.section = EntrySection::steps;
  ClinicalEntry work = entryRow("f", "treatment", "", {"proc:D7140"});
  rows.append(work);  // the entry section's, not a step
  QList<QString> ids;
  for (const ClinicalEntry& r : stepsPlannedAtSigning(rows)) ids.append(r.id);
  // Rows a and b come back in the order they were given.
  EXPECT_EQ(ids, (QList<QString>{"a", "b"}));
}

TEST(SigningPlanTest, NotDoneRowsCancelOrRevertOnlyWhatThisVisitWouldStart) {
  Plan plan;
  // Otherwise the Completed copy of "today" would win over the Planned one, and there would be
  // nothing left to cancel or revert.
  plan.facts.doneToday.clear();
  auto notDone = [](const char* id, const char* line, const char* why) {
    ClinicalEntry e = entryRow(id, "procedure", "not_done", {QStringLiteral("plan:") + QString::fromLatin1(line)});
    // An empty reason leaves the attribute out altogether, so rows c and d carry no reason.
    if (*why) e.attrs = {{QStringLiteral("reason"), QString::fromLatin1(why)}};
    return e;
  };
  // The reason picks the operation: "plan_changed" cancels the line and "patient_late" returns it
  // to planned. "open" is not among today's planned lines and "declined" was refused, so c and d
  // give nothing.
  const QList<ClinicalEntry> rows = {notDone("a", "today", "plan_changed"), notDone("b", "today", "patient_late"),
                                     notDone("c", "open", ""), notDone("d", "declined", "")};
  const QList<SyncItem> items = plan.items(rows);
  ASSERT_EQ(idsOf(items), (QList<QString>{"cancel:today", "revert:today"}));
  // Cancelling has to be ticked by hand, while the return to planned is ticked from the start.
  EXPECT_FALSE(items[0].ticked);
  EXPECT_EQ(items[0].text, "Cancel plan line \"Line today\"");
  EXPECT_EQ(items[0].note, "The reason goes in the SOAP note");
  EXPECT_TRUE(items[1].ticked);
  EXPECT_EQ(items[1].text, "Return \"Line today\" to planned");
  EXPECT_EQ(plan.items(rows, true, {}, true)[1].text,
            "برگشت «Line today» به برنامه‌ریزی‌شده");

  EXPECT_TRUE(plan.items(rows, false).isEmpty()) << "a visit not done starts nothing";
  EXPECT_TRUE(plan.items({notDone("e", "started", "")}, true, {QStringLiteral("started")}).isEmpty())
      << "an earlier visit started it";
  // The same row as in the check before, but without an earlier start: the line is reverted
  // although no reason was given.
  EXPECT_EQ(idsOf(plan.items({notDone("e", "started", "")})), QList<QString>{"revert:started"});
  // An earlier start of "today" blocks the cancel as well as the revert.
  EXPECT_TRUE(plan.items(rows, true, {QStringLiteral("today")}).isEmpty());
}

TEST(SigningPlanTest, OtherRowKindsGiveTheirItemsAndTheProblemsComeLast) {
  Plan plan;
  // Not done, yet it gives a lab item: the lab_item attribute is enough, and the link to D3220
  // adds no plan line.
  ClinicalEntry lab = entryRow("lab", "procedure", "not_done", {"proc:D3220"});
  lab.attrs = {{QStringLiteral("lab_item"), QStringLiteral("crown")}};
  ClinicalEntry endo = entryRow("endo", "procedure", "started", {"proc:D3220"});
  ClinicalEntry accepted = entryRow("acc", "decision", "", {"plan:open"});
  accepted.attrs = {{QStringLiteral("choice"), QStringLiteral("accepted")}};
  // This line is already Completed, but a decision about it is still written.
  ClinicalEntry declined = entryRow("dec", "decision", "", {"plan:done"});
  declined.attrs = {{QStringLiteral("choice"), QStringLiteral("declined")}};
  ClinicalEntry undecided = entryRow("und", "decision", "", {"plan:open"});
  // One row with two teeth gives one chart item for each, with the tooth at the end of the id:
  // "chart:dx:11" and "chart:dx:21".
  ClinicalEntry dx = entryRow("dx", "diagnosis", "", {}, {11, 21});
  dx.attrs = {{QStringLiteral("dx"), QStringLiteral("caries")}};
  // Copies of dx that differ in one field. A ruled-out or absent diagnosis must not reach the
  // chart, so neither "ro" nor "ab" appears in the expected ids.
  ClinicalEntry ruledOut = dx;
  ruledOut.id = QStringLiteral("ro");
  ruledOut.certainty = QStringLiteral("ruled_out");
  ClinicalEntry absent = dx;
  absent.id = QStringLiteral("ab");
  absent.polarity = QStringLiteral("absent");
  ClinicalEntry noChart = entryRow("gi", "finding", "", {}, {11});
  noChart.attrs = {{QStringLiteral("dx"), QStringLiteral("gingivitis")}};
  // An absent history entry asks for a removal from the history; the next row has no polarity and
  // gives nothing.
  ClinicalEntry history = entryRow("hx", "history", "");
  history.attr = QStringLiteral("allergy");
  history.polarity = QStringLiteral("absent");
  ClinicalEntry noPolarity = entryRow("hy", "history", "");
  noPolarity.attr = QStringLiteral("smoker");
  ClinicalEntry rx = entryRow("rx", "prescription", "");
  // A prescription row that already has an "rx:" link gives no item of its own.
  ClinicalEntry linkedRx = entryRow("rx2", "prescription", "", {"rx:p1"});
  // A done procedure would add a line if it stood in the entry section; in the steps section it is
  // passed over.
  ClinicalEntry steps = entryRow("st", "procedure", "done", {"proc:D7140"});
  steps.section = EntrySection::steps;
  // A match marks a problem that already exists, so p1 and p2 report a status while p3, with no
  // match, is new. p2 has no title and the text falls back to the plain word "Problem".
  const QList<DraftProblem> problems = {
      {.id = QStringLiteral("p1"),
       .match = QStringLiteral("old"),
       .title = QStringLiteral("Caries 36"),
       .status = ProblemStatus::monitoring},
      {.id = QStringLiteral("p2"), .match = QStringLiteral("old2"), .status = ProblemStatus::resolved},
      {.id = QStringLiteral("p3"), .title = QStringLiteral("Bruxism")}};
  const QList<SyncItem> items = plan.items({lab, endo, accepted, declined, undecided, dx, ruledOut, absent, noChart,
                                            history, noPolarity, rx, linkedRx, steps},
                                           true, {}, false, problems);
  // Items follow the order of the rows, then comes the consent, then the problems in their own
  // order.
  EXPECT_EQ(idsOf(items),
            (QList<QString>{"lab:lab", "addstart:endo", "decision:open", "decision:done", "chart:dx:11", "chart:dx:21",
                            "filing:hx", "rx:rx", "consent", "problem:p1", "problem:p2", "problem:p3"}));
  // Looks an item up by id and returns a copy. The id has to be one of those listed above, since
  // the iterator is dereferenced directly.
  const auto byId = [&](const char* id) {
    return *std::find_if(items.begin(), items.end(), [&](const SyncItem& i) { return i.id == QLatin1String(id); });
  };
  EXPECT_EQ(byId("lab:lab").text, "Lab case: crown (sent)");
  EXPECT_EQ(byId("decision:open").op, SyncOp::accept);
  EXPECT_EQ(byId("decision:open").text, "Line open: accepted");
  EXPECT_EQ(byId("decision:done").op, SyncOp::decline);
  EXPECT_EQ(byId("chart:dx:21"), (SyncItem{.id = "chart:dx:21",
                                           .target = SyncTarget::chart,
                                           .op = SyncOp::chart,
                                           .text = "21: Caries",
                                           .note = "Recorded on the chart",
                                           .rowId = "dx",
                                           .tooth = 21,
                                           .chartCode = "CARIES"}));
  EXPECT_EQ(byId("filing:hx").text, "Remove from the history: row hx");
  // The draft prescription is both flagged and ticked: it goes ahead by default, but it still has
  // to be signed elsewhere.
  EXPECT_TRUE(byId("rx:rx").attention);
  EXPECT_TRUE(byId("rx:rx").ticked);
  EXPECT_EQ(byId("rx:rx").note, "Signed in the prescription module");
  EXPECT_EQ(byId("consent").text, "Request a treatment consent: Root canal") << "the not-done row adds no group";
  EXPECT_EQ(byId("problem:p1").text, "Caries 36: monitoring");
  EXPECT_EQ(byId("problem:p2").text, "Problem: resolved");
  EXPECT_EQ(byId("problem:p3").text, "New problem: Bruxism");

  // dx fills positions 0 and 1 with its two teeth, history is 2 and rx is 3. No procedure row is
  // given, so no consent comes before the problems at 4 to 6.
  const QList<SyncItem> fa = plan.items({dx, history, rx}, true, {}, true, problems);
  EXPECT_EQ(fa[0].text, "11: پوسیدگی");
  EXPECT_EQ(fa[0].note, "در چارت ثبت می‌شود");
  EXPECT_EQ(fa[2].text, "برداشتن از سابقه: row hx");
  EXPECT_EQ(fa[3].text, "پیش‌نویس نسخه: row rx");
  EXPECT_EQ(fa[4].text, "Caries 36: زیر نظر");
  EXPECT_EQ(fa[5].text, "مسئله: حل‌شده");
  EXPECT_EQ(fa[6].text, "مسئلهٔ تازه: Bruxism");
}

TEST(SigningPlanTest, TodaysPrescriptionAndASignedConsentHoldItemsBack) {
  Plan plan;
  plan.facts.rx = {{.id = QStringLiteral("p1"), .drugs = {QStringLiteral("Amoxicillin 500 mg")}}};
  ClinicalEntry same = entryRow("rx", "prescription", "");
  // Case, the space before "mg" and the extra word "capsules" differ from today's prescription,
  // yet it counts as the same medicine.
  same.text = QStringLiteral("amoxicillin 500mg capsules");
  ClinicalEntry other = entryRow("rx2", "prescription", "");
  other.text = QStringLiteral("Chlorhexidine rinse");
  const QList<SyncItem> items = plan.items({same, other, entryRow("s", "procedure", "done", {"plan:open"})});
  // The repeated medicine stays in the list and is only unticked, so it can still be chosen.
  ASSERT_EQ(idsOf(items), (QList<QString>{"rx:rx", "rx:rx2", "complete:open", "consent"}));
  EXPECT_FALSE(items[0].ticked);
  EXPECT_EQ(items[0].note, "Already on today's prescription");
  EXPECT_TRUE(items[1].ticked);

  // With a signed surgery consent among the facts, the same row gives its completion and no
  // further request.
  plan.facts.consents = {{.id = QStringLiteral("c1"), .text = QStringLiteral("Surgery consent"), .isSigned = true}};
  EXPECT_EQ(idsOf(plan.items({entryRow("s", "procedure", "done", {"plan:open"})})), QList<QString>{"complete:open"});
}

// A row that says how the medicine is taken is the same medicine as today's
// prescription of it: the line's drug is compared, not its whole text.
TEST(SigningPlanTest, AWholeLineIsTodaysPrescriptionByItsDrug) {
  Plan plan;
  // One prescription with two drugs, so a row has to be compared with each of them and not just
  // with the first.
  plan.facts.rx = {{.id = QStringLiteral("p1"),
                    .drugs = {QStringLiteral("Vitamin B complex"), QStringLiteral("Amoxicillin 500 mg")}}};
  struct Case {
    const char* typed;
    bool ticked;
  };
  // The third case has the drug's name and digits in Persian and must still match the English
  // entry. The last shares the word "Vitamin" with a listed drug but is another medicine, so it
  // stays ticked.
  const Case cases[] = {
      {"Vitamin B complex, 1 tablet once daily for 14 days, after breakfast", false},
      {"Amoxicillin 500 mg, 1 capsule three times daily for 7 days", false},
      {"آموکسی‌سیلین ۵۰۰ میلی‌گرم، هر ۸ ساعت یک کپسول", false},
      {"Vitamin D 1000 units, 1 tablet once daily", true},
  };
  for (const Case& c : cases) {
    ClinicalEntry row = entryRow("rx", "prescription", "");
    row.text = QString::fromUtf8(c.typed);
    const QList<SyncItem> items = plan.items({row});
    // The item is present in every case; what the comparison changes is its tick.
    ASSERT_EQ(idsOf(items), QList<QString>{"rx:rx"}) << c.typed;
    EXPECT_EQ(items[0].ticked, c.ticked) << c.typed;
  }
}

TEST(SigningPlanTest, StoredTicksOverrideTheDefault) {
  // One item starts unticked and the other keeps the default, which is ticked, so both directions
  // of an override can be seen.
  SyncItem on{.id = QStringLiteral("add:x"), .ticked = false};
  SyncItem off{.id = QStringLiteral("rx:y")};
  WrapupAnswers answers;
  EXPECT_FALSE(syncTicked(on, answers));
  EXPECT_TRUE(syncTicked(off, answers));
  // withChoice returns the changed answers, so the result has to be assigned back. The key is the
  // item's id with "sync:" in front.
  answers = answers.withChoice({syncSlot(on.id), QStringLiteral("on"), {}})
                .withChoice({syncSlot(off.id), QStringLiteral("off"), {}});
  EXPECT_EQ(syncSlot(on.id), "sync:add:x");
  EXPECT_TRUE(syncTicked(on, answers));
  EXPECT_FALSE(syncTicked(off, answers));
  // This choice takes the place of the "off" stored under the same slot.
  answers = answers.withChoice({syncSlot(off.id), QStringLiteral("OFF"), {}});
  EXPECT_TRUE(syncTicked(off, answers)) << "only \"off\" exactly";
}

}  // namespace plan_test
}  // namespace qiv
