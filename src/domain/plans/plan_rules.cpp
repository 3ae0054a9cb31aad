/*
 * Derives everything a treatment plan shows or stores from its lines: decisions, money sums, plan
 * status, visit numbers and the effect on the chart. The functions keep no state and return new
 * values, so the caller must store what they return. Most of them read a line's decision through
 * resolveItemAcceptance, which lets work already started outrank the stored decision, so a change
 * there shifts sums, statuses and visit choices together. Completion stamps pass through
 * planLineAfterWrite, which weighs the stored triple against the incoming one before a write.
 */
#include "domain/plans/plan_rules.h"

#include "core/utils/text_helpers.h"
#include "domain/charting/chart_presentation.h"
#include "domain/entities/status_codes.h"
#include "domain/procedures/procedure_catalog.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace qiv {

namespace {

double ratio(Money part, Money whole) { return whole.isZero() ? 0 : double(part.units()) / double(whole.units()); }

// An empty stamp loses to a set one, and equal stamps yield the first. The result refers to one of
// the arguments, so callers copy it into a value.
const std::optional<DateTime>& later(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  if (!a) return b;
  if (!b) return a;
  return b->isAfter(*a) ? b : a;
}

// A missing stamp counts as earlier than any time.
bool earlier(const std::optional<DateTime>& t, const DateTime& than) { return !t || t->isBefore(than); }

}  // namespace

// With 5 lines, 1 declined and 2 completed, this gives 2 / 4 = 0.5. A completed line is never
// counted as declined, so the result cannot exceed 1.
double PlanValueSummary::progress() const {
  const int counted = lineCount - declinedCount;
  return counted > 0 ? double(completedCount) / counted : 0;
}

// Undecided fees stay in the divisor and hold the rate down: 300 accepted, 100 declined and 200
// undecided give 0.5.
double ItemAcceptanceSummary::acceptanceRate() const { return ratio(accepted, accepted + declined + undecided); }

double CaseValueRollup::acceptanceRate() const { return ratio(accepted, proposed + accepted + declined); }

bool isStartedLine(const TreatmentPlanItem& line) {
  return line.status == PlanCodes::inProgress || line.status == PlanCodes::completed;
}

// The started test must come first: a completed line stored as "Declined" would otherwise drop out
// of the plan's worth.
QString resolveItemAcceptance(const TreatmentPlanItem& line) {
  if (isStartedLine(line)) return PlanCodes::accepted;
  if (line.acceptance == PlanCodes::accepted || line.acceptance == PlanCodes::declined) return line.acceptance;
  return PlanCodes::undecided;
}

// Each line lands in exactly one of declined, completed, inProgress and open, so those four sums
// add up to total.
PlanValueSummary summarizePlanValue(const QList<TreatmentPlanItem>& lines) {
  PlanValueSummary s;
  for (const TreatmentPlanItem& line : lines) {
    const Money fee = line.fee;
    if (resolveItemAcceptance(line) == PlanCodes::declined) {
      s.declined += fee;
      ++s.declinedCount;
    } else if (line.status == PlanCodes::completed) {
      s.completed += fee;
      ++s.completedCount;
    } else if (line.status == PlanCodes::inProgress) {
      s.inProgress += fee;
    } else {
      s.open += fee;
    }
    s.total += fee;
  }
  s.lineCount = int(lines.size());
  return s;
}

ItemAcceptanceSummary summarizeAcceptance(const QList<TreatmentPlanItem>& lines) {
  ItemAcceptanceSummary s;
  for (const TreatmentPlanItem& line : lines) {
    // The nested conditional below picks the sum itself, not a copy, so the fee is added straight
    // to the matching field.
    const QString decision = resolveItemAcceptance(line);
    (decision == PlanCodes::accepted   ? s.accepted
     : decision == PlanCodes::declined ? s.declined
                                       : s.undecided) += line.fee;
  }
  return s;
}

// One completed and one planned line give "In-Progress"; if the planned one is then declined, the
// result is "Completed".
QString planStatusFor(const QString& currentStatus, const QList<TreatmentPlanItem>& lines) {
  bool anyStarted = false;
  bool anyAccepted = false;
  int done = 0;
  int notDone = 0;
  for (const TreatmentPlanItem& line : lines) {
    anyStarted = anyStarted || isStartedLine(line);
    // The stored decision is enough here: the flag is read only when no line has started, and then
    // it agrees with resolveItemAcceptance.
    anyAccepted = anyAccepted || line.acceptance == PlanCodes::accepted;
    if (resolveItemAcceptance(line) == PlanCodes::declined) continue;
    ++(line.status == PlanCodes::completed ? done : notDone);
  }
  // Requiring done > 0 keeps an empty or wholly declined plan from reading as completed.
  if (done > 0 && notDone == 0) return PlanCodes::completed;
  if (anyStarted) return PlanCodes::inProgress;
  if (currentStatus != PlanCodes::inProgress && currentStatus != PlanCodes::completed) return currentStatus;
  return anyAccepted ? PlanCodes::accepted : PlanCodes::proposed;
}

// Lines in progress count too, since they resolve to accepted.
Money acceptedOpenValue(const QList<TreatmentPlanItem>& lines) {
  Money sum;
  for (const TreatmentPlanItem& line : lines)
    if (line.status != PlanCodes::completed && resolveItemAcceptance(line) == PlanCodes::accepted) sum += line.fee;
  return sum;
}

// Wider than PlanValueSummary::open, which leaves out lines in progress.
Money openValue(const QList<TreatmentPlanItem>& lines) {
  Money sum;
  for (const TreatmentPlanItem& line : lines)
    if (line.status != PlanCodes::completed && resolveItemAcceptance(line) != PlanCodes::declined) sum += line.fee;
  return sum;
}

// Plans of any other status add nothing. Undecided fees follow the plan's own standing: an
// accepted plan with 300 accepted, 100 declined and 50 undecided adds 350 to accepted and 100 to
// declined.
CaseValueRollup rollupCaseValue(const QList<TreatmentPlan>& plans, const QHash<QString, Money>& estimates,
                                const QHash<QString, ItemAcceptanceSummary>& summaries) {
  CaseValueRollup r;
  for (const TreatmentPlan& plan : plans) {
    const bool proposed = plan.status == PlanCodes::proposed;
    const bool accepted = plan.status == PlanCodes::accepted || plan.status == PlanCodes::inProgress ||
                          plan.status == PlanCodes::completed;
    if (!proposed && !accepted) continue;
    // A summary takes precedence over the estimate. Without one the plan counts as a whole, by its
    // entry in estimates or else its totalEstimate.
    if (const auto it = summaries.constFind(plan.id); it != summaries.constEnd()) {
      r.accepted += it->accepted;
      r.declined += it->declined;
      (accepted ? r.accepted : r.proposed) += it->undecided;
    } else {
      (accepted ? r.accepted : r.proposed) += estimates.value(plan.id, plan.totalEstimate);
    }
  }
  return r;
}

// Say the stored line was completed at 10:00 and a write reopens it with an undo stamp of 09:00:
// the undo is older, so the stored triple stays. An undo stamped 10:00 or later goes through.
CompletionTriple planLineAfterWrite(const CompletionTriple& before, const CompletionTriple& after) {
  const std::optional<DateTime> laterCompleted = later(before.completedAt, after.completedAt);
  const std::optional<DateTime> laterUndone = later(before.undoneAt, after.undoneAt);
  const bool wasDone = before.status == PlanCodes::completed;
  // Without a completion stamp on the stored line there is nothing to compare with, so the
  // reopening is let through.
  const bool staleReopening = wasDone && after.status != PlanCodes::completed && before.completedAt &&
                              earlier(laterUndone, *before.completedAt);
  const bool staleCompletion =
      !wasDone && after.status == PlanCodes::completed && before.undoneAt && earlier(laterCompleted, *before.undoneAt);
  // A stale write is dropped whole, its stamps included.
  if (staleReopening || staleCompletion) return before;
  return {laterCompleted, after.status, laterUndone};
}

// With now at 10:00:05.7 and floor at 10:00:05.2, both cut to 10:00:05 and the result is 10:00:06,
// so two stamps within one second still have an order.
DateTime planLineStampAfter(const DateTime& now, const std::optional<DateTime>& floor) {
  const DateTime t = now.truncatedToSeconds();
  if (!floor) return t;
  const DateTime u = floor->truncatedToSeconds().add(std::chrono::seconds(1));
  // The raised stamp takes over the UTC or local form of now, not that of floor.
  return t.isBefore(u) ? (t.isUtc() ? u.toUtc() : u.toLocal()) : t;
}

QList<VisitGroup> groupItemsByVisit(const QList<TreatmentPlanItem>& lines) {
  // The ordered map is what makes the groups come out by ascending visit number.
  std::map<int, QList<TreatmentPlanItem>> byVisit;
  for (const TreatmentPlanItem& line : lines) byVisit[line.visitNumber].append(line);
  QList<VisitGroup> groups;
  groups.reserve(qsizetype(byVisit.size()));
  for (auto& [visit, items] : byVisit) {
    std::stable_sort(items.begin(), items.end(), [](const TreatmentPlanItem& a, const TreatmentPlanItem& b) {
      return a.sequenceOrder < b.sequenceOrder;
    });
    groups.append({visit, std::move(items)});
  }
  return groups;
}

// Counts on from the highest number and fills no gaps: visits 1 and 4 give 5.
int nextVisitNumber(const QList<TreatmentPlanItem>& lines) {
  if (lines.isEmpty()) return 1;
  int highest = lines.front().visitNumber;
  for (const TreatmentPlanItem& line : lines) highest = std::max(highest, line.visitNumber);
  return highest + 1;
}

QMap<int, DateTime> scheduledVisitDates(const QList<Appointment>& appointments, const QString& planId) {
  QMap<int, DateTime> dates;
  for (const Appointment& a : appointments) {
    if (a.planId != planId || !a.visitNumber) continue;
    // The status is normalized first because the comparisons below are exact.
    const QString status = VisitStatus::normalize(a.status);
    if (status == VisitStatus::completed || status == VisitStatus::checkedOut || status == VisitStatus::noShow ||
        status == VisitStatus::cancelled)
      continue;
    const auto it = dates.find(*a.visitNumber);
    if (it == dates.end()) dates.insert(*a.visitNumber, a.startTime);
    else if (a.startTime.isBefore(*it)) *it = a.startTime;
  }
  return dates;
}

QString visitProcedureNote(const QList<TreatmentPlanItem>& lines, bool fa) {
  QList<std::optional<QString>> parts;
  for (const TreatmentPlanItem& line : lines) {
    const QString text = line.description.trimmed();
    // A line with a blank description is left out along with its tooth number.
    if (text.isEmpty()) continue;
    parts.append(line.toothNumber ? text + QStringLiteral(" #") + QString::number(*line.toothNumber) : text);
  }
  return joinParts(parts, fa);
}

int estimateVisitMinutes(const QList<TreatmentPlanItem>& lines) {
  if (lines.isEmpty()) return 60;
  qint64 sum = 0;
  for (const TreatmentPlanItem& line : lines) sum += ProcedureCatalog::builtIn().minutesFor(line.procedureCode);
  // The sum is clamped while still 64 bits wide, so the narrowing to int cannot overflow: 15
  // becomes 30, 300 becomes 240.
  return int(std::clamp<qint64>(sum, 30, 240));
}

QList<RetiredPlanLine> retiredPlanLines(const QList<TreatmentPlanItem>& lines,
                                        const std::vector<ChartedRecord>& history) {
  // These pointers lead into history, which must stay unchanged while they are in use.
  std::vector<const ClinicalRecord*> live;
  for (const ChartedRecord& entry : history)
    if (!entry.removedAt) live.push_back(&entry.record);
  QList<RetiredPlanLine> out;
  for (const TreatmentPlanItem& line : lines) {
    if (!line.toothNumber || line.status != PlanCodes::planned || resolveItemAcceptance(line) == PlanCodes::declined)
      continue;
    // Chart and plan are matched by tooth and by the procedure that the record's condition maps
    // to.
    const auto sameWork = [&](const ClinicalRecord& r) {
      return r.toothNumber == *line.toothNumber && procedureForCondition(r.conditionCode).code == line.procedureCode;
    };
    // A live record of the same work, pending or completed, keeps the line in the plan.
    const bool stillCharted = std::any_of(live.begin(), live.end(), [&](const ClinicalRecord* r) {
      return sameWork(*r) &&
             (ChartPresentation::isPending(*r) || ToothStatus::normalize(r->status) == ToothStatus::completed);
    });
    if (stillCharted) continue;
    const ClinicalRecord* winner = nullptr;
    for (const ChartedRecord& struck : history) {
      if (!struck.removedAt || !sameWork(struck.record)) continue;
      for (const ClinicalRecord* r : live) {
        if (ToothStatus::normalize(r->status) != ToothStatus::completed) continue;
        if (r->dateRecorded.isBefore(struck.record.dateRecorded)) continue;
        if (!retiresPending(*r, struck.record)) continue;
        // The latest qualifying record wins; on equal dates the first one found stays.
        if (!winner || r->dateRecorded.isAfter(winner->dateRecorded)) winner = r;
      }
    }
    if (winner) out.append({line, *winner});
  }
  return out;
}

}  // namespace qiv

namespace qiv {

// A line in progress is open even if stored as declined, because it resolves to accepted.
bool isOpenPlanLine(const TreatmentPlanItem& line) {
  return line.status != PlanCodes::completed && resolveItemAcceptance(line) != PlanCodes::declined;
}

// The list is taken by value, so the caller's lines keep their visit numbers.
QList<TreatmentPlanItem> inVisit(QList<TreatmentPlanItem> lines, int visitNumber) {
  for (TreatmentPlanItem& line : lines) line.visitNumber = visitNumber;
  return lines;
}

// With open lines in visits 2, 2 and 3 and visit 2 booked, the answer is 3; with both booked it is
// 2.
int visitForNewLines(const QList<TreatmentPlanItem>& lines, const QMap<int, DateTime>& scheduledVisits) {
  std::vector<int> open;
  for (const TreatmentPlanItem& line : lines)
    if (isOpenPlanLine(line)) open.push_back(line.visitNumber);
  // Sorting comes first because std::unique drops only neighbouring duplicates, and the loop below
  // relies on ascending order.
  std::sort(open.begin(), open.end());
  open.erase(std::unique(open.begin(), open.end()), open.end());
  for (int visit : open)
    if (!scheduledVisits.contains(visit)) return visit;
  if (!open.empty()) return open.front();
  if (lines.isEmpty()) return 1;
  // From here on every line is either completed or declined.
  const bool anyCompleted = std::any_of(lines.begin(), lines.end(),
                                        [](const TreatmentPlanItem& l) { return l.status == PlanCodes::completed; });
  if (anyCompleted) return nextVisitNumber(lines);
  int lowest = lines.front().visitNumber;
  for (const TreatmentPlanItem& line : lines) lowest = std::min(lowest, line.visitNumber);
  return lowest;
}

bool isUnpricedLine(const TreatmentPlanItem& line) {
  return line.fee == Money() && resolveItemAcceptance(line) != PlanCodes::declined;
}

int unpricedLineCount(const QList<TreatmentPlanItem>& lines) {
  return int(std::count_if(lines.begin(), lines.end(), isUnpricedLine));
}

QList<EstimateLine> planEstimateLines(const QList<TreatmentPlanItem>& lines) {
  QList<EstimateLine> out;
  for (const TreatmentPlanItem& line : lines)
    if (isOpenPlanLine(line)) out.append({line.procedureCode, line.fee.toReal(), QStringLiteral("tp-") + line.id});
  return out;
}

std::optional<std::vector<ClinicalRecord>> planAfterRecords(const std::vector<ClinicalRecord>& findings,
                                                            const QList<TreatmentPlanItem>& lines) {
  QSet<int> teeth;
  // Undecided lines count as well; only declined ones leave their tooth out.
  for (const TreatmentPlanItem& line : lines)
    if (line.toothNumber && resolveItemAcceptance(line) != PlanCodes::declined) teeth.insert(*line.toothNumber);
  const auto onPlanTooth = [&teeth](const ClinicalRecord& f) {
    return ChartPresentation::isPending(f) && teeth.contains(f.toothNumber);
  };
  if (std::none_of(findings.begin(), findings.end(), onPlanTooth)) return std::nullopt;
  std::vector<ClinicalRecord> kept;
  std::vector<ClinicalRecord> elsewhere;
  // Pending findings on other teeth are held back so that plannedAsDone does not turn them into
  // finished work. They are appended afterwards, so the result may be ordered differently from
  // findings.
  for (const ClinicalRecord& f : findings)
    (ChartPresentation::isPending(f) && !teeth.contains(f.toothNumber) ? elsewhere : kept).push_back(f);
  std::vector<ClinicalRecord> after = ChartPresentation::plannedAsDone(kept);
  after.insert(after.end(), elsewhere.begin(), elsewhere.end());
  return after;
}

}  // namespace qiv
