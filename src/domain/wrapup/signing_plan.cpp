/*
 * Works out what signing a visit record would change elsewhere: plan lines, chart, history, lab,
 * prescription, consent and problems. planRecordSync indexes the plan lines, sends each entry row
 * to the Planner handler for its kind, then adds the consent and problem items that do not come
 * from a single row. Nothing is carried out here; the result is a list of proposals, each with a
 * default tick that a stored answer can override through syncTicked. The fee helpers at the end
 * are shared with the planning step, so the fee shown follows the same reading of the typed
 * amount.
 */
#include "domain/wrapup/signing_plan.h"

#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_rx_line.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

QString quotedName(const QString& name, bool fa) { return fa ? u'«' + name + u'»' : u'"' + name + u'"'; }

std::optional<int> firstTooth(const ClinicalEntry& row) {
  if (row.subject.teeth.isEmpty()) return std::nullopt;
  return row.subject.teeth.first();
}

// Compares ids, so a copy of the line from another list still counts as planned today.
bool isPlanned(const WrapupPlanLine& line, const WrapupFacts& facts) {
  return std::any_of(facts.plannedToday.begin(), facts.plannedToday.end(),
                     [&](const WrapupPlanLine& p) { return p.id == line.id; });
}

QString problemStatusWord(ProblemStatus status, bool fa) {
  switch (status) {
    case ProblemStatus::active: return pick(fa, "active", "فعال");
    case ProblemStatus::monitoring: return pick(fa, "monitoring", "زیر نظر");
    case ProblemStatus::resolved: return pick(fa, "resolved", "حل‌شده");
  }
  return {};
}

// State of one planRecordSync call. The reference members borrow that call's arguments, so a
// Planner must not outlive it, and it is initialised by position, so the order of the fields
// matters.
struct Planner {
  const WrapupCatalog& catalog;
  const QSet<QString>& earlierStarted;
  bool fa;
  const WrapupFacts& facts;
  const ProcedureCatalog& procedures;
  bool visitDone;
  // Filled before the rows are walked and left alone afterwards: the handlers receive pointers
  // into this hash, which an insert could invalidate.
  QHash<QString, WrapupPlanLine> lines;
  QList<SyncItem> items;
  QStringList consentGroups;

  // Compares the row's progress with the plan line's present status and adds at most one item.
  // Without a line the work can only become a new one, started or completed; with a line the item
  // moves that line along. A combination that changes nothing, such as "done" on a line already
  // "Completed", returns without an item.
  void planItem(const ClinicalEntry& row, const WrapupPlanLine* line, const std::optional<QString>& code) {
    SyncItem item{.target = SyncTarget::plan, .rowId = row.id};
    if (!line) {
      if (row.progress == u"started" && code) {
        item.id = QStringLiteral("addstart:") + row.id;
        item.op = SyncOp::addStarted;
        item.text = pick(fa, "New plan line, started: ", "ردیف تازهٔ طرح، شروع‌شده: ") + row.text;
        item.note = pick(
            fa, "No charge today; its completion charges it later",
            "این ویزیت هزینه‌ای نمی‌سازد؛ تکمیلش بعداً هزینه می‌سازد");
        item.code = code;
        item.tooth = firstTooth(row);
      } else if (row.progress == u"done") {
        item.id = QStringLiteral("add:") + row.id;
        item.op = SyncOp::addCompleted;
        item.text = pick(fa, "New completed line: ", "ردیف تازهٔ انجام‌شده: ") + row.text;
        item.tooth = firstTooth(row);
        if (code && !code->isEmpty()) {
          const std::optional<Money> fee = workRowFee(row, *code, procedures);
          item.code = code;
          // A missing fee is shown as zero, while the test below still uses the optional to tell
          // that nothing will be charged.
          item.fee = fee.value_or(Money());
          if (!fee) {
            // Signing posts no charge for it: said before signing, not found later.
            item.note = pick(fa, "No fee set: nothing will be charged",
                             "تعرفه ثبت نشده: هزینه‌ای ثبت نمی‌شود");
            item.attention = true;
          } else if (row.attrValue(kWorkFeeAttr).isEmpty()) {
            item.note = pick(fa, "Fee from the catalog", "هزینه از کاتالوگ");
          } else {
            item.note = pick(fa, "Fee as entered", "هزینهٔ واردشده");
          }
        } else {
          // Without a procedure the line cannot be priced, so it starts unticked, with an empty
          // code for the dentist to fill.
          item.ticked = false;
          item.note = pick(fa, "Pick the procedure", "پروسیجر را انتخاب کنید");
          item.code = QString();
        }
      } else {
        return;
      }
      items.append(item);
      return;
    }
    item.planLineId = line->id;
    item.tooth = line->tooth;
    if (row.progress == u"done" && line->status != u"Completed") {
      item.id = QStringLiteral("complete:") + line->id;
      item.op = SyncOp::complete;
      item.text = fa ? QStringLiteral("ردیف طرح ") + quotedName(line->name, fa) + QStringLiteral(" انجام شد")
                     : QStringLiteral("Plan line ") + quotedName(line->name, fa) + QStringLiteral(" completed");
      item.note = pick(fa, "Charge, stock and post-op follow-up through completion",
                       "هزینه، مصرف انبار و پیگیری پس از عمل از مسیر تکمیل");
      // The amount is settled in steps: the line's own fee, then a typed one over it, and last the
      // zero test on whatever is left. With a line fee of 80 and a typed 0 the item ends at 0, and
      // the zero test replaces the "Fee as entered" note with the warning. Testing for zero
      // earlier would miss that case.
      item.fee = Money::fromReal(line->fee);
      // A fee the dentist typed on the work is the line's from now on.
      if (const std::optional<Money> typed = typedWorkFee(row)) {
        item.fee = *typed;
        item.note = pick(fa, "Fee as entered; charge, stock and post-op follow-up through completion",
                         "هزینهٔ واردشده؛ هزینه، مصرف انبار و پیگیری پس از عمل از مسیر تکمیل");
      }
      if (item.fee->isZero()) {
        item.note = pick(
            fa, "No fee set: nothing will be charged; stock and post-op follow-up through completion",
            "تعرفه ثبت نشده: هزینه‌ای ثبت نمی‌شود؛ مصرف انبار و پیگیری پس از عمل از مسیر تکمیل");
        item.attention = true;
      }
    } else if (row.progress == u"started" && line->status == u"Planned") {
      // Just a line still "Planned" is started; one already in progress needs no item.
      item.id = QStringLiteral("start:") + line->id;
      item.op = SyncOp::start;
      item.text = fa ? QStringLiteral("ردیف طرح ") + quotedName(line->name, fa) + QStringLiteral(" در حال انجام")
                     : QStringLiteral("Plan line ") + quotedName(line->name, fa) + QStringLiteral(" in progress");
      item.note = pick(fa, "This visit makes no new charge",
                       "این ویزیت هزینهٔ تازه‌ای نمی‌سازد");
    } else if (row.progress == u"not_done" && statusAfterVisit(*line, facts, visitDone) == u"In-Progress" &&
               isPlanned(*line, facts) && !earlierStarted.contains(line->id)) {
      // Reached when the line is or would be in progress after this visit, was planned for today,
      // and was not started at an earlier one. For example, a "Planned" line of today with
      // visitDone set would become "In-Progress" merely because the visit ended, though its work
      // was not done. A line in earlierStarted is left as it is, because its progress does not
      // come from this visit.
      item.note = pick(fa, "The reason goes in the SOAP note", "دلیل در یادداشت SOAP");
      if (row.attrValue(u"reason") == u"plan_changed") {
        item.id = QStringLiteral("cancel:") + line->id;
        item.op = SyncOp::cancel;
        item.text = fa ? QStringLiteral("لغو ردیف طرح ") + quotedName(line->name, fa)
                       : QStringLiteral("Cancel plan line ") + quotedName(line->name, fa);
        // Cancelling drops the line from the plan, so it waits for an explicit tick; the return to
        // planned keeps the item's default.
        item.ticked = false;
      } else {
        item.id = QStringLiteral("revert:") + line->id;
        item.op = SyncOp::revert;
        item.text = fa ? QStringLiteral("برگشت ") + quotedName(line->name, fa) +
                             QStringLiteral(" به برنامه‌ریزی‌شده")
                       : QStringLiteral("Return ") + quotedName(line->name, fa) + QStringLiteral(" to planned");
      }
    } else {
      return;
    }
    items.append(item);
  }

  // One procedure row can have three separate effects: a plan item, a lab case and a consent
  // group. planItem returning early ends only its own part, so lab work is still proposed when the
  // plan line needs no change.
  void procedure(const ClinicalEntry& row, const WrapupPlanLine* line, const std::optional<QString>& code) {
    planItem(row, line, code);
    const QString labItem = row.attrValue(u"lab_item");
    if (!labItem.isEmpty()) {
      items.append({.id = QStringLiteral("lab:") + row.id,
                    .target = SyncTarget::lab,
                    .op = SyncOp::labCase,
                    .text = fa ? QStringLiteral("کار لابراتوار: ") + labItem + QStringLiteral(" (فرستاده شد)")
                               : QStringLiteral("Lab case: ") + labItem + QStringLiteral(" (sent)"),
                    .rowId = row.id});
    }
    // Work that was not done asks for no consent; a row with an empty progress still does. The
    // line's category helps find the care group when there is a line.
    if (code && !code->isEmpty() && row.progress != u"not_done") {
      const WrapupCareGroup* group = catalog.groupFor(*code, line ? line->category : std::nullopt);
      if (group && group->consent) {
        const QString title = fa ? group->titleFa : group->titleEn;
        // Titles are kept once each, so two procedures of one group are named once in the single
        // consent item.
        if (!consentGroups.contains(title)) consentGroups.append(title);
      }
    }
  }

  // A decision needs a known plan line and an explicit choice; any other value of the attribute
  // adds nothing. The id is built on the line, so two decision rows about one line share one
  // stored tick.
  void decision(const ClinicalEntry& row, const WrapupPlanLine* line) {
    if (!line) return;
    const QString choice = row.attrValue(u"choice");
    if (choice != u"accepted" && choice != u"declined") return;
    const bool accepted = choice == u"accepted";
    items.append({.id = QStringLiteral("decision:") + line->id,
                  .target = SyncTarget::plan,
                  .op = accepted ? SyncOp::accept : SyncOp::decline,
                  .text = line->name + QStringLiteral(": ") +
                          (accepted ? pick(fa, "accepted", "پذیرفت") : pick(fa, "declined", "رد کرد")),
                  .rowId = row.id,
                  .planLineId = line->id});
  }

  void chart(const ClinicalEntry& row) {
    // An absent or ruled-out finding says the tooth does not have the condition, so charting it
    // would record the opposite.
    if (row.polarity == u"absent" || row.certainty == u"ruled_out" || row.subject.teeth.isEmpty()) return;
    const WrapupDiagnosis* dx = catalog.diagnosis(row.attrValue(u"dx"));
    // A diagnosis the catalog does not know, or one without a chart code, has nothing to draw.
    if (!dx || dx->chart.isEmpty()) return;
    // Each tooth gets an item of its own and can be ticked alone: row r1 on teeth 11 and 12 gives
    // "chart:r1:11" and "chart:r1:12".
    for (int tooth : row.subject.teeth) {
      items.append({.id = QStringLiteral("chart:") + row.id + u':' + QString::number(tooth),
                    .target = SyncTarget::chart,
                    .op = SyncOp::chart,
                    .text = QString::number(tooth) + QStringLiteral(": ") + dx->text(fa),
                    .note = pick(fa, "Recorded on the chart", "در چارت ثبت می‌شود"),
                    .rowId = row.id,
                    .tooth = tooth,
                    .chartCode = dx->chart});
    }
  }

  void filing(const ClinicalEntry& row) {
    // Both parts are needed: attr marks the row as something to file and polarity gives the
    // direction. "absent" removes, and any other non-empty polarity adds.
    if (row.attr.isEmpty() || row.polarity.isEmpty()) return;
    const bool absent = row.polarity == u"absent";
    items.append({.id = QStringLiteral("filing:") + row.id,
                  .target = SyncTarget::history,
                  .op = SyncOp::filing,
                  .text = (absent ? pick(fa, "Remove from the history: ", "برداشتن از سابقه: ")
                                  : pick(fa, "Add to the history: ", "افزودن به سابقه: ")) +
                          row.text,
                  .note = pick(fa, "Through the interview's filing", "از مسیر «ثبت در پرونده» مصاحبه"),
                  .rowId = row.id});
  }

  // A row already linked to a prescription is finished and skipped. Otherwise a draft is always
  // listed, even for a drug found on today's prescriptions; the match only changes its note and
  // clears its default tick.
  void prescription(const ClinicalEntry& row) {
    if (row.linked(u"rx:")) return;
    bool already = false;
    if (!facts.rx.isEmpty()) {
      QStringList drugs;
      for (const WrapupRx& rx : facts.rx) drugs.append(rx.drugs);
      // Only a "sameDrug" warning counts here; the checker's other reasons do not mean that the
      // drug is already prescribed.
      const auto warnings = checkRxDuplicates(drugs, {rxRowDrug(row)});
      already = std::any_of(warnings.begin(), warnings.end(),
                            [](const RxInteractionWarning& w) { return w.reason == u"sameDrug"; });
      // The catalog's drug in either language ("آموکسی‌سیلین" is "Amoxicillin").
      const QString code = wrapupRxLine(row).medication.code;
      // The empty test matters: without it, a row whose drug has no code would match any
      // prescribed line that has none either.
      already = already || (!code.isEmpty() && std::any_of(drugs.begin(), drugs.end(), [&code](const QString& drug) {
                  return readTypedRxLine(drug).medication.code == code;
                }));
    }
    QString note =
        already ? pick(fa, "Already on today's prescription", "در نسخهٔ امروز هست")
                : pick(fa, "Signed in the prescription module", "در ماژول نسخه امضا می‌شود");
    // What the line's reader could not hold in its parts is said before signing.
    for (const QString& kept : wrapupRxLine(row).keptAsTyped)
      note +=
          pick(
              fa, " · Kept as typed in the instructions, not read into dose or frequency: ",
              " · همان‌طور که نوشته شد در دستور مصرف ماند و در مقدار یا دفعات خوانده نشد: ") +
          u'\u201C' + kept + u'\u201D';
    items.append({.id = QStringLiteral("rx:") + row.id,
                  .target = SyncTarget::prescription,
                  .op = SyncOp::rxDraft,
                  .text = pick(fa, "Prescription draft: ", "پیش‌نویس نسخه: ") + row.text,
                  .ticked = !already,
                  .note = note,
                  .attention = true,
                  .rowId = row.id});
  }
};

}  // namespace

// Ending a visit moves a line planned for today from "Planned" to "In-Progress" unless it was
// declined, in whatever letter case. Every other line keeps its status. planItem asks the same
// question to see whether undone work has to be put back.
QString statusAfterVisit(const WrapupPlanLine& line, const WrapupFacts& facts, bool visitDone) {
  if (visitDone && line.status == u"Planned" && line.acceptance.toLower() != u"declined" && isPlanned(line, facts))
    return QStringLiteral("In-Progress");
  return line.status;
}

// Items come out in the order of the rows, then consent, then problems. Rows outside the entry
// section are skipped, as are entry rows of a kind without a handler.
QList<SyncItem> planRecordSync(const WrapupCatalog& catalog, const QSet<QString>& earlierStarted, bool fa,
                               const WrapupFacts& facts, const QList<ClinicalEntry>& rows,
                               const QList<DraftProblem>& problems, const ProcedureCatalog& procedures,
                               bool visitDone) {
  Planner p{catalog, earlierStarted, fa, facts, procedures, visitDone, {}, {}, {}};
  // A line found in several lists keeps its last copy, so the one from doneToday wins over those
  // from openPlan and plannedToday.
  for (const QList<WrapupPlanLine>* list : {&facts.plannedToday, &facts.openPlan, &facts.doneToday})
    for (const WrapupPlanLine& line : *list) p.lines.insert(line.id, line);

  for (const ClinicalEntry& row : rows) {
    if (row.section != EntrySection::entry) continue;
    const auto lineId = row.linked(u"plan:");
    // A link to a line in none of the lists ends as a null line, and the work is then treated as
    // not yet on the plan.
    const auto found = lineId ? p.lines.constFind(*lineId) : p.lines.constEnd();
    const WrapupPlanLine* line = found != p.lines.constEnd() ? &*found : nullptr;
    std::optional<QString> code = row.linked(u"proc:");
    // The row's own procedure wins over the line's code, which only fills the gap.
    if (!code && line) code = line->code;
    if (row.kind == u"procedure") {
      p.procedure(row, line, code);
    } else if (row.kind == u"decision") {
      p.decision(row, line);
    } else if (row.kind == u"finding" || row.kind == u"diagnosis") {
      p.chart(row);
    } else if (row.kind == u"history") {
      p.filing(row);
    } else if (row.kind == u"prescription") {
      p.prescription(row);
    }
  }
  // One signed consent of any kind is enough to drop the request. This has to follow the loop
  // above, which gathers the groups.
  const bool consentSigned =
      std::any_of(facts.consents.begin(), facts.consents.end(), [](const WrapupLine& c) { return c.isSigned; });
  if (!p.consentGroups.isEmpty() && !consentSigned) {
    p.items.append({.id = QStringLiteral("consent"),
                    .target = SyncTarget::consent,
                    .op = SyncOp::consent,
                    .text = pick(fa, "Request a treatment consent: ", "درخواست رضایت درمان: ") +
                            p.consentGroups.join(fa ? QStringLiteral("، ") : QStringLiteral(", ")),
                    .attention = true});
  }
  for (const DraftProblem& problem : problems) {
    // An empty match means a problem the patient does not have yet, shown by its title. A matched
    // one shows its new status, with a general word when the title is empty, as in "Problem:
    // resolved".
    const QString text = problem.match.isEmpty()
                             ? pick(fa, "New problem", "مسئلهٔ تازه") + QStringLiteral(": ") + problem.title
                             : (problem.title.isEmpty() ? pick(fa, "Problem", "مسئله") : problem.title) +
                                   QStringLiteral(": ") + problemStatusWord(problem.status, fa);
    p.items.append({.id = QStringLiteral("problem:") + problem.id,
                    .target = SyncTarget::problems,
                    .op = SyncOp::problem,
                    .text = text});
  }
  return p.items;
}

// Zero is a valid typed fee and is returned as such; a negative amount counts as nothing typed.
// Callers must therefore test the optional itself and not the amount to learn whether a fee was
// entered.
std::optional<Money> typedWorkFee(const ClinicalEntry& row) {
  if (const std::optional<Money> typed = parseMoney(row.attrValue(kWorkFeeAttr)); typed && *typed >= Money())
    return typed;
  return std::nullopt;
}

// Reads its own attribute under the same rule as typedWorkFee: zero stands, a negative amount is
// dropped.
std::optional<Money> workFeeOver(const ClinicalEntry& row) {
  if (const std::optional<Money> over = parseMoney(row.attrValue(kWorkFeeOverAttr)); over && *over >= Money())
    return over;
  return std::nullopt;
}

std::optional<Money> workRowFee(const ClinicalEntry& row, const QString& code, const ProcedureCatalog& procedures) {
  // A typed 0 is the member's "nothing will be billed", never a gap the
  // price list fills.
  const std::optional<Money> fee = typedWorkFee(row) ? typedWorkFee(row) : procedures.feeFor(code);
  // None means that no charge is made, whether the fee is unknown or zero. With a typed 0 and a
  // catalog price of 50 the result is none, not 50.
  if (fee && *fee > Money()) return fee;
  return std::nullopt;
}

// Picks the treatment steps that are not on the plan yet, in the order given. A step already
// linked to a plan line is left out, so it is not planned twice.
QList<ClinicalEntry> stepsPlannedAtSigning(const QList<ClinicalEntry>& kept) {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& e : kept) {
    if (e.section != EntrySection::steps || e.kind != u"treatment" || e.linked(u"plan:")) continue;
    // A treatment typed without a procedure is still the plan's next step.
    if (e.linked(u"proc:").value_or(QString()).isEmpty() && e.text.trimmed().isEmpty()) continue;
    out.append(e);
  }
  return out;
}

// The slot follows the item's id, so "complete:L1" is stored under "sync:complete:L1". Changing an
// id prefix above would orphan the answers stored under the old one.
QString syncSlot(const QString& itemId) { return QStringLiteral("sync:") + itemId; }

// A stored answer wins in both directions, and the planned default applies only while there is
// none. Since ids name the operation, a tick given to "start:L1" does not carry over when the row
// changes to done and the item becomes "complete:L1".
bool syncTicked(const SyncItem& item, const WrapupAnswers& answers) {
  return storedTick(answers, syncSlot(item.id)).value_or(item.ticked);
}

}  // namespace qiv
