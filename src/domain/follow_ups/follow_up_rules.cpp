/*
 * Derives the automatic follow-ups from a clinic's plans, visits and patients, as drafts with a
 * stable id, a status, an anchor day and a reason. Each kind has its own builder, and
 * buildFollowUpDrafts runs them in a fixed order: treatment and recall come first because their
 * live drafts cover missed visits, which then need no case of their own. Stored cases that no
 * builder produced get a closing verdict at the end. Days are the clinic's calendar days, looked
 * up through a shared cache of day spans, and wrap-up records are reduced beforehand to one choice
 * per visit and patient.
 */
#include "domain/follow_ups/follow_up_rules.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/patient.h"
#include "domain/entities/status_codes.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/recent_no_shows.h"
#include "domain/reminders/recall_service.h"

#include <QDate>
#include <QMap>
#include <algorithm>

namespace qiv {

namespace {

constexpr int kUnclosedDays = 14;
constexpr int kRecallLeadDays = 30;
constexpr int kRecallStaleDays = 365;
// Used twice: for how far back a miss is looked for, and for how long before its due day a recall
// covers one.
constexpr int kMissedCoverDays = 30;
constexpr int kMissedExpiryDays = 30;
constexpr int kPostOpOldDays = 7;
constexpr int kLabelCount = 3;

const QString kOpen = QStringLiteral("open");
const QString kWaiting = QStringLiteral("waiting");
const QString kDone = QStringLiteral("done");
const QString kClosed = QStringLiteral("closed");
const QString kExpired = QStringLiteral("expired");
const QString kReceptionist = QStringLiteral("receptionist");
const QString kDentist = QStringLiteral("dentist");

// Goes through the span cache shared by the whole run, so `in.days` must be set before any rule is
// called.
QDate clinicDate(const FollowUpInputs& in, const DateTime& instant) { return in.days->dayOf(instant); }
const std::optional<QString>& zoneOf(const FollowUpInputs& in) { return in.days->zone(); }
std::string keyOf(const QDate& day) { return FollowUpCatalog::dayKey(dayFromDate(day)).toStdString(); }

bool visitClosed(const QString& status) {
  return status == VisitStatus::completed || status == VisitStatus::checkedOut || status == VisitStatus::noShow ||
         status == VisitStatus::cancelled;
}
bool completed(const FuVisit& v) { return v.status == VisitStatus::completed || v.status == VisitStatus::checkedOut; }
bool missedOrCancelled(const FuVisit& v) {
  return v.status == VisitStatus::noShow || v.status == VisitStatus::cancelled;
}

bool patientLive(const FollowUpInputs& inputs, const std::optional<QString>& patientId) {
  // No id, an unknown patient and a status outside the working set all count as not live.
  if (!patientId) return false;
  auto it = inputs.patients.constFind(*patientId);
  return it != inputs.patients.cend() && PatientStatus::inWorkingSet(it->status);
}

bool stillComing(const FuVisit& v, const DateTime& today, const std::optional<QString>& zone) {
  // The limit handed over is the start of the clinic's day, not the present moment.
  return visitStillComing(v.confirmationStatus, v.start, ClinicClock::dayStart(today, zone), v.status);
}

// The provider of the latest visit that names one; the first met on equal starts.
std::optional<QString> lastProvider(const QList<FuVisit>& visits, bool completedOnly = false) {
  const FuVisit* best = nullptr;
  for (const FuVisit& v : visits) {
    if (!v.providerId || v.providerId->trimmed().isEmpty() || (completedOnly && !completed(v))) continue;
    if (!best || v.start.isAfter(best->start)) best = &v;
  }
  return best ? best->providerId : std::nullopt;
}

// Rounded half away from zero in the exact amount, not in its double.
double centsOf(Money value) {
  const qint64 u = value.units();
  const qint64 step = Money::kUnitsPerWhole / 100;
  // Half a step is added away from zero before the whole-number division cuts off the rest. With
  // 10'000 units to the whole, say, a step is 100 units: 12'350 gives 124 cents and 1.24, and
  // -12'350 gives -1.24.
  return double((u >= 0 ? u + step / 2 : u - step / 2) / step) / 100.0;
}

Json lineLabel(const FuPlanLine& line) {
  Json label = Json::object();
  label["d"] = line.description.toStdString();
  // Tooth and code are left out when absent, so a reader of the label must not expect the keys.
  if (line.toothNumber) label["t"] = *line.toothNumber;
  if (!line.procedureCode.isEmpty()) label["c"] = line.procedureCode.toStdString();
  return label;
}

Json labelsOf(const QList<const FuPlanLine*>& lines) {
  Json items = Json::array();
  for (const FuPlanLine* line : lines) {
    // Only the first three lines are named; a treatment's reason gives the full number of pending
    // lines separately.
    if (int(items.size()) == kLabelCount) break;
    items.push_back(lineLabel(*line));
  }
  return items;
}

std::optional<QDate> storedDay(const Json& reason, const char* key) {
  // A reason of another shape, a missing key and a malformed day all read as no day, which the
  // verdicts below treat as unknown.
  if (!reason.is_object()) return std::nullopt;
  auto it = reason.find(key);
  if (it == reason.end() || !it->is_string()) return std::nullopt;
  const auto day = FollowUpCatalog::parseDayKey(QString::fromStdString(it->get<std::string>()));
  if (!day) return std::nullopt;
  return calendarDate(*day);
}

FollowUpDraft draftOf(QString id, FollowUpKind kind, const QString& status, const QDate& anchor,
                      std::optional<QString> patientId, std::optional<QString> sourceId, const QString& handler) {
  // Provider, priority and reason keep their defaults here and are filled in by the builder that
  // knows them.
  FollowUpDraft d;
  d.id = std::move(id);
  d.kind = kind;
  d.status = status;
  d.anchor = dayFromDate(anchor);
  d.patientId = std::move(patientId);
  d.sourceId = std::move(sourceId);
  d.handlerRole = handler;
  return d;
}

// A verdict carries the stored case as it is, due today.
FollowUpDraft verdictOf(const FuStoredCase& stored, const DateTime& today, const QString& status,
                        std::optional<QString> closedReason = std::nullopt) {
  FollowUpDraft d;
  d.id = stored.id;
  d.kind = stored.kind;
  d.status = status;
  d.anchor = today;
  d.patientId = stored.patientId;
  d.sourceId = stored.sourceId;
  d.reason = stored.reason;
  d.closedReason = std::move(closedReason);
  return d;
}

const QList<FuVisit>& visitsOf(const FollowUpRules::VisitsByPatient& visits, const QString& patientId) {
  // Returned by reference, so the empty list has to outlive the call. A found list lives only as
  // long as the map.
  static const QList<FuVisit> none;
  auto it = visits.constFind(patientId);
  return it == visits.cend() ? none : *it;
}

}  // namespace

QDate ClinicDaySpans::dayOf(const DateTime& instant) {
  const qint64 t = instant.microsecondsSinceEpoch();
  // Spans are keyed by their start. The one before the upper bound is the last that starts at or
  // before the instant, and it answers only if the instant lies before its end. With spans from
  // hour 0 to 24 and from 48 to 72, hour 30 steps back to the first, fails the end test and is
  // worked out anew.
  auto it = spans_.upper_bound(t);
  if (it != spans_.begin()) {
    --it;
    if (t < it->second.first) return it->second.second;
  }
  const DateTime day = ClinicClock::today(instant, zone_);
  const qint64 start = ClinicClock::dayStart(day, zone_).microsecondsSinceEpoch();
  // The end is the start of the next calendar day, not 24 hours later, so days of 23 or 25 hours
  // are covered exactly.
  const qint64 end = ClinicClock::dayStart(addDays(day, 1), zone_).microsecondsSinceEpoch();
  // A span that does not hold the instant (a zone that skips or repeats
  // midnight) is not kept: the instant is answered alone.
  if (start <= t && t < end) spans_.insert_or_assign(start, std::make_pair(end, calendarDate(day)));
  return calendarDate(day);
}

std::optional<FuWrapup> FuWrapup::ofRecord(const VisitRecord& record) {
  // Only a signed record that is not deleted may steer follow-ups.
  if (!record.isSigned() || record.deleted) return std::nullopt;
  return FuWrapup{record.id,          record.patientId,    record.occurredAt, record.appointmentId,
                  record.postOpCheck, record.recallMonths, record.signedAt};
}

SignedWrapupInputs signedWrapupInputs(const QList<FuWrapup>& wrapups) {
  // Later visit first, then later signature, then having a signature at all, then the greater id.
  // The chain leaves no ties between different ids, so the result does not depend on the order of
  // the records.
  auto later = [](const FuWrapup& a, const FuWrapup& b) {  // a replaces b
    if (a.occurredAt.isAfter(b.occurredAt)) return true;
    if (b.occurredAt.isAfter(a.occurredAt)) return false;
    if (a.signedAt && b.signedAt && !a.signedAt->isAtSameMomentAs(*b.signedAt)) return a.signedAt->isAfter(*b.signedAt);
    if (bool(a.signedAt) != bool(b.signedAt)) return bool(a.signedAt);
    return a.id > b.id;
  };
  QHash<QString, const FuWrapup*> byAppointment;
  QHash<QString, const FuWrapup*> byPatient;
  for (const FuWrapup& w : wrapups) {
    if (w.appointmentId && !w.appointmentId->trimmed().isEmpty()) {
      // A new hash entry starts as a null pointer, which marks a slot nobody holds yet. The slots
      // point into `wrapups`.
      const FuWrapup*& slot = byAppointment[*w.appointmentId];
      if (!slot || later(w, *slot)) slot = &w;
    }
    // Records without a usable interval do not compete, so a later visit that sets no recall
    // leaves an earlier choice in force.
    if (w.recallMonths && *w.recallMonths >= 1 && *w.recallMonths <= 120) {
      const FuWrapup*& slot = byPatient[w.patientId];
      if (!slot || later(w, *slot)) slot = &w;
    }
  }
  SignedWrapupInputs out;
  // The automatic choice is dropped only after the latest record is picked. A later record set to
  // automatic therefore cancels an earlier on or off.
  for (auto it = byAppointment.cbegin(); it != byAppointment.cend(); ++it)
    if ((*it)->postOpCheck != PostOpCheck::auto_) out.postOpChecks.insert(it.key(), (*it)->postOpCheck);
  for (auto it = byPatient.cbegin(); it != byPatient.cend(); ++it)
    out.recallMonths.insert(it.key(), *(*it)->recallMonths);
  return out;
}

namespace FollowUpRules {

VisitsByPatient visitsByPatient(const QList<FuVisit>& visits) {
  VisitsByPatient out;
  for (const FuVisit& v : visits) out[v.patientId].append(v);
  return out;
}

std::optional<DateTime> lastCompletedVisit(const QList<FuVisit>& visits) {
  std::optional<DateTime> last;
  // On equal starts the value is the same, so it does not matter which visit is kept.
  for (const FuVisit& v : visits)
    if (completed(v) && (!last || v.start.isAfter(*last))) last = v.start;
  return last;
}

QList<FollowUpDraft> treatmentDrafts(const FollowUpInputs& inputs, const DateTime& today,
                                     const VisitsByPatient& visits) {
  QHash<QString, QList<const FuPlanLine*>> linesByPlan;
  for (const FuPlanLine& line : inputs.lines) linesByPlan[line.planId].append(&line);
  QList<FollowUpDraft> out;
  for (const FuPlan& plan : inputs.plans) {
    if (!patientLive(inputs, plan.patientId)) continue;
    QList<const FuPlanLine*> relevant;
    for (const FuPlanLine* line : linesByPlan.value(plan.id))
      if (line->isDone() || line->isStarted() || line->acceptance == u"Accepted") relevant.append(line);
    if (relevant.isEmpty()) continue;
    QList<const FuPlanLine*> pending;
    for (const FuPlanLine* line : relevant)
      if (!line->isDone()) pending.append(line);
    // The id depends on the plan alone, so every run addresses the same stored follow-up.
    const QString id = QStringLiteral("treatment:") + plan.id;
    // With nothing left to do the draft is already finished. It completes a stored follow-up, and
    // reconciliation ignores it when there is none.
    if (pending.isEmpty()) {
      out.append(
          draftOf(id, FollowUpKind::treatment, kDone, calendarDate(today), plan.patientId, plan.id, kReceptionist));
      continue;
    }
    QList<FuVisit> planVisits;
    for (const FuVisit& v : visitsOf(visits, plan.patientId))
      if (v.planId == plan.id) planVisits.append(v);

    bool waiting = false;
    for (const FuVisit& v : planVisits) {
      // Only an unfinished visit that carries the number of a pending line makes the plan wait; a
      // booking without a visit number does not.
      if (VisitStatus::isTerminal(v.status) || !v.visitNumber) continue;
      for (const FuPlanLine* line : pending) waiting = waiting || line->visitNumber == *v.visitNumber;
    }
    bool inProgress = false;
    for (const FuPlanLine* line : relevant) inProgress = inProgress || line->isDone() || line->isStarted();

    // Progress starts at the plan's creation and only moves forward, to the latest acceptance of a
    // pending line or the latest completed visit of the plan.
    DateTime lastProgress = plan.createdAt;
    std::optional<DateTime> accepted;
    Money value;
    int nextVisit = pending.front()->visitNumber;
    for (const FuPlanLine* line : pending) {
      if (line->acceptedAt) {
        if (line->acceptedAt->isAfter(lastProgress)) lastProgress = *line->acceptedAt;
        if (!accepted || line->acceptedAt->isBefore(*accepted)) accepted = line->acceptedAt;
      }
      // A fee that cannot be converted or added is left out, and the sum so far is kept.
      if (auto fee = Money::tryFromReal(line->fee)) value = Money::tryAdd(value, *fee).value_or(value);
      nextVisit = std::min(nextVisit, line->visitNumber);
    }
    const FuVisit* lastMiss = nullptr;
    for (const FuVisit& v : planVisits) {
      if (completed(v) && v.start.isAfter(lastProgress)) lastProgress = v.start;
      if (missedOrCancelled(v) && v.start.isBefore(inputs.now) && (!lastMiss || v.start.isAfter(lastMiss->start)))
        lastMiss = &v;
    }
    // Compared only after the loop, because a completed visit found later in the list can still
    // outdate the miss.
    const bool missed = lastMiss && lastMiss->start.isAfter(lastProgress);
    // Last progress on 1 March gives 4 March for a plan not begun and 2 March for one in progress.
    // A miss on 10 March, after that progress, makes the 10th itself the anchor.
    const QDate anchor =
        missed ? clinicDate(inputs, lastMiss->start) : clinicDate(inputs, lastProgress).addDays(inProgress ? 1 : 3);

    FollowUpDraft d = draftOf(id, FollowUpKind::treatment, waiting ? kWaiting : kOpen, anchor, plan.patientId, plan.id,
                              kReceptionist);
    // Only visits of this plan are asked, so a provider seen for something else is not taken.
    d.providerId = lastProvider(planVisits);
    d.priority = inProgress ? 1 : 0;
    d.reason = Json{{"lines", int(pending.size())},
                    {"items", labelsOf(pending)},
                    {"value", centsOf(value)},
                    {"nextVisit", nextVisit},
                    {"inProgress", inProgress}};
    if (accepted) d.reason["acceptedOn"] = keyOf(clinicDate(inputs, *accepted));
    if (missed) d.reason["missedOn"] = keyOf(clinicDate(inputs, lastMiss->start));
    out.append(std::move(d));
  }
  return out;
}

QList<FollowUpDraft> recallDrafts(const FollowUpInputs& inputs, const DateTime& today, const VisitsByPatient& visits) {
  const QDate todayDate = calendarDate(today);
  QSet<QString> storedIds;
  for (const FuStoredCase& s : inputs.stored) storedIds.insert(s.id);
  QList<FollowUpDraft> out;
  for (const FuPatient& patient : inputs.patients) {
    // This asks for the active status itself, not for the working set that patientLive tests.
    if (PatientStatus::normalize(patient.status) != PatientStatus::active) continue;
    const QList<FuVisit>& mine = visitsOf(visits, patient.id);
    const std::optional<DateTime> last = lastCompletedVisit(mine);
    // Without a completed visit there is nothing to count the interval from, so no recall arises.
    if (!last) continue;
    const int own = inputs.recallMonthsByPatient.value(patient.id, 0);
    // The patient's own interval counts from 1 to 120 months; a missing one reads as 0 and falls
    // back to the clinic's.
    const int months = own >= 1 && own <= 120 ? own : inputs.recallMonths;
    const QDate due =
        clinicDate(inputs, RecallService::nextRecallDue(*last, months, inputs.workingDays, zoneOf(inputs)));
    const QDate from = due.addDays(-kRecallLeadDays);
    // For a recall due on 1 May the draft first appears on 1 April.
    if (todayDate < from) continue;
    // The due day is part of the id. When a new visit moves it, the recall becomes another
    // follow-up and the stored one is left to resolveOrphan.
    const QString id = QStringLiteral("recall:") + patient.id + u':' + QString::fromStdString(keyOf(due));
    const bool stale = due.addDays(kRecallStaleDays) < todayDate;
    // A recall more than 365 days late is drafted only to expire a stored case; a new one is not
    // started.
    if (stale && !storedIds.contains(id)) continue;

    bool coming = false;
    std::optional<QDate> missedDay;
    for (const FuVisit& v : mine) {
      coming = coming || stillComing(v, today, zoneOf(inputs));
      // A miss is mentioned only if it is past and later than the last completed visit, and below
      // only if it falls within the lead time or after it.
      if (!missedOrCancelled(v) || !v.start.isBefore(inputs.now) || !v.start.isAfter(*last)) continue;
      const QDate day = clinicDate(inputs, v.start);
      if (day >= from && (!missedDay || day > *missedDay)) missedDay = day;
    }
    // Expiry goes before a coming visit, so a stale recall is not kept waiting.
    FollowUpDraft d = draftOf(id, FollowUpKind::recall, stale ? kExpired : (coming ? kWaiting : kOpen), due, patient.id,
                              patient.id, kReceptionist);
    d.providerId = lastProvider(mine, true);
    d.reason = Json{{"dueOn", keyOf(due)}, {"lastVisit", keyOf(clinicDate(inputs, *last))}};
    if (missedDay) d.reason["missedOn"] = keyOf(*missedDay);
    out.append(std::move(d));
  }
  return out;
}

MissCover MissCover::of(const QList<FollowUpDraft>& drafts, std::optional<QString> zone) {
  MissCover cover;
  cover.zone = std::move(zone);
  for (const FollowUpDraft& d : drafts) {
    // Finished and expired drafts cover nothing, so a visit missed under them can still get its
    // own follow-up.
    if (d.status != kOpen && d.status != kWaiting) continue;
    if (d.kind == FollowUpKind::treatment && d.sourceId) cover.planIds.insert(*d.sourceId);
    if (d.kind == FollowUpKind::recall && d.patientId) cover.recallDue.insert(*d.patientId, d.anchor);
  }
  return cover;
}

bool MissCover::covers(const FuVisit& visit) const {
  if (visit.planId && planIds.contains(*visit.planId)) return true;
  auto due = recallDue.constFind(visit.patientId);
  // A recall due on 1 May covers a miss from 1 April on, with no upper limit. An earlier miss is
  // not covered.
  return due != recallDue.cend() &&
         calendarDate(ClinicClock::today(visit.start, zone)) >= calendarDate(*due).addDays(-kMissedCoverDays);
}

QList<FollowUpDraft> missedDrafts(const FollowUpInputs& inputs, const MissCover& cover) {
  // Only patients with a miss of the last 30 days can have a recent no-show:
  // the selection runs over their visits alone.
  const DateTime cutoff = inputs.now.subtract(std::chrono::hours(24 * kMissedCoverDays));
  // The cutoff is 720 hours before now, not a calendar day, so the time of day counts at the edge.
  QSet<QString> missedLately;
  for (const FuVisit& v : inputs.visits) {
    const bool missed = (v.status == VisitStatus::noShow && !v.start.isAfter(inputs.now)) ||
                        (v.status == VisitStatus::cancelled && v.start.isBefore(inputs.now));
    if (missed && !v.start.isBefore(cutoff)) missedLately.insert(v.patientId);
  }
  QList<NoShowAppt> appointments;
  QHash<QString, const FuVisit*> byId;
  for (const FuVisit& v : inputs.visits) {
    // All visits of such a patient are handed over, not just the missed ones, so the selection
    // sees them in context.
    if (!missedLately.contains(v.patientId) || !patientLive(inputs, v.patientId)) continue;
    // A past cancellation is presented as a no-show so that the selection treats both alike. The
    // reason below reads the visit's real status again to tell them apart.
    const bool pastCancel = v.status == VisitStatus::cancelled && v.start.isBefore(inputs.now);
    appointments.append({v.patientId, v.id, v.start,
                         pastCancel ? QStringLiteral("No-Show") : VisitStatus::toLegacy(v.status),
                         v.confirmationStatus});
    byId.insert(v.id, &v);
  }
  QList<FollowUpDraft> out;
  for (const RecentNoShow& miss : selectRecentNoShows(appointments, inputs.now)) {
    const FuVisit* v = byId.value(miss.appointmentId);
    // Dropped here when an open treatment or recall already asks for the call, so the patient is
    // not listed twice for one miss.
    if (!v || cover.covers(*v)) continue;
    const QDate day = clinicDate(inputs, v->start);
    FollowUpDraft d = draftOf(QStringLiteral("missed:") + v->id, FollowUpKind::missed, kOpen, day, v->patientId, v->id,
                              kReceptionist);
    d.providerId = v->providerId;
    d.reason = Json{{"missedOn", keyOf(day)}, {"cancelled", v->status == VisitStatus::cancelled}};
    out.append(std::move(d));
  }
  return out;
}

QList<FollowUpDraft> postOpDrafts(const FollowUpInputs& inputs, const DateTime& today) {
  const QDate todayDate = calendarDate(today);
  // A plan line names only its plan, so the patient is found through the plan. Lines of a plan not
  // in the inputs are skipped.
  QHash<QString, QString> planPatient;
  for (const FuPlan& plan : inputs.plans) planPatient.insert(plan.id, plan.patientId);
  QHash<QString, QList<const FuPlanLine*>> doneByPatient;
  for (const FuPlanLine& line : inputs.lines) {
    auto patient = planPatient.constFind(line.planId);
    if (line.isDone() && patient != planPatient.cend()) doneByPatient[*patient].append(&line);
  }
  QSet<QString> storedIds;
  for (const FuStoredCase& s : inputs.stored) storedIds.insert(s.id);

  QList<FollowUpDraft> out;
  for (const FuVisit& v : inputs.visits) {
    if (!completed(v) || !patientLive(inputs, v.patientId)) continue;
    const PostOpCheck check = inputs.postOpChecks.value(v.id, PostOpCheck::auto_);
    // Switched off in the wrap-up, the check is dropped even after a procedure that would need
    // one.
    if (check == PostOpCheck::off) continue;
    const QDate day = clinicDate(inputs, v.start);
    if (day > todayDate) continue;
    const QString id = QStringLiteral("postop:") + v.id;
    // A visit on 1 March counts as old from 8 March on. It then gives a draft only where a stored
    // case has to expire.
    const bool old = day <= todayDate.addDays(-kPostOpOldDays);
    if (old && !storedIds.contains(id)) continue;
    QList<const FuPlanLine*> visitLines;
    for (const FuPlanLine* line : doneByPatient.value(v.patientId)) {
      // A done line belongs to the visit if plan and visit number both match, or if it was
      // completed on the same clinic day. The second way catches work done outside the planned
      // visit.
      const bool ofVisit =
          v.planId && line->planId == *v.planId && v.visitNumber && line->visitNumber == *v.visitNumber;
      if (ofVisit || (line->completedAt && clinicDate(inputs, *line->completedAt) == day)) visitLines.append(line);
    }
    QList<const FuPlanLine*> checkIn;
    for (const FuPlanLine* line : visitLines)
      if (inputs.needsCheckIn && inputs.needsCheckIn(line->procedureCode)) checkIn.append(line);
    if (checkIn.isEmpty()) {
      // No line calls for a check by its procedure. The follow-up is then made only if the wrap-up
      // asks for it, and it names whatever was done, possibly nothing.
      if (check != PostOpCheck::on) continue;
      checkIn = visitLines;
    }
    FollowUpDraft d =
        draftOf(id, FollowUpKind::postOp, old ? kExpired : kOpen, day.addDays(1), v.patientId, v.id, kDentist);
    d.providerId = v.providerId;
    d.priority = 1;
    d.reason = Json{{"visitOn", keyOf(day)}, {"items", labelsOf(checkIn)}};
    out.append(std::move(d));
  }
  return out;
}

QList<FollowUpDraft> unclosedDrafts(const QList<FuVisit>& visits, const DateTime& now) {
  // A cache for this call alone, for callers that have none to share.
  ClinicDaySpans days;
  return unclosedDrafts(visits, now, days);
}

QList<FollowUpDraft> unclosedDrafts(const QList<FuVisit>& visits, const DateTime& now, ClinicDaySpans& days) {
  const QDate today = days.dayOf(now);
  const QDate first = today.addDays(-kUnclosedDays);
  // A sorted map, so the drafts come out by day, oldest first.
  QMap<QDate, int> open;
  for (const FuVisit& v : visits) {
    const QDate day = days.dayOf(v.start);
    // Today is left out because its visits may still be running. On 15 March the days from 1 to 14
    // March are looked at.
    if (day < first || day >= today || visitClosed(VisitStatus::normalize(v.status))) continue;
    ++open[day];
  }
  QList<FollowUpDraft> out;
  for (auto it = open.cbegin(); it != open.cend(); ++it) {
    const QString key = QString::fromStdString(keyOf(it.key()));
    // This follow-up has no patient. Its source is the day key, which resolveOrphan parses back to
    // learn how old the case is.
    FollowUpDraft d = draftOf(QStringLiteral("visits_unclosed:") + key, FollowUpKind::visitsUnclosed, kOpen,
                              it.key().addDays(1), std::nullopt, key, kReceptionist);
    d.reason = Json{{"day", key.toStdString()}, {"count", it.value()}};
    out.append(std::move(d));
  }
  return out;
}

std::optional<FollowUpDraft> resolveOrphan(const FuStoredCase& stored, const FollowUpInputs& inputs,
                                           const DateTime& today, const VisitsByPatient& visits) {
  const QDate todayDate = calendarDate(today);
  const QString gone = QStringLiteral("auto_source_gone");
  const QString superseded = QStringLiteral("auto_superseded");
  const QList<FuVisit>& mine = stored.patientId ? visitsOf(visits, *stored.patientId) : visitsOf(visits, QString());
  switch (stored.kind) {
    case FollowUpKind::treatment: {
      bool declined = false;
      if (patientLive(inputs, stored.patientId) && stored.sourceId) {
        const bool planKnown = std::any_of(inputs.plans.cbegin(), inputs.plans.cend(),
                                           [&](const FuPlan& p) { return p.id == *stored.sourceId; });
        // Declined is given as the reason only while the patient is live, the plan is still there
        // and one of its lines is declined. Otherwise the source counts as gone.
        declined = planKnown && std::any_of(inputs.lines.cbegin(), inputs.lines.cend(), [&](const FuPlanLine& l) {
                     return l.planId == *stored.sourceId && l.isDeclined();
                   });
      }
      return verdictOf(stored, today, kClosed, declined ? QStringLiteral("declined") : gone);
    }
    case FollowUpKind::recall: {
      auto patient = stored.patientId ? inputs.patients.constFind(*stored.patientId) : inputs.patients.cend();
      if (patient == inputs.patients.cend() || PatientStatus::normalize(patient->status) != PatientStatus::active)
        return verdictOf(stored, today, kClosed, gone);
      const std::optional<QDate> lastVisit = storedDay(stored.reason, "lastVisit");
      const bool seen = std::any_of(mine.cbegin(), mine.cend(), [&](const FuVisit& v) {
        // A completed visit after the day noted in the reason means the patient came. If no day
        // can be read, any completed visit counts.
        return completed(v) && (!lastVisit || clinicDate(inputs, v.start) > *lastVisit);
      });
      // Without such a visit the case was replaced, for instance because another interval moved
      // the due day and with it the id.
      return seen ? verdictOf(stored, today, kDone) : verdictOf(stored, today, kClosed, superseded);
    }
    case FollowUpKind::missed: {
      if (!patientLive(inputs, stored.patientId)) return verdictOf(stored, today, kClosed, gone);
      const std::optional<QDate> missedOn = storedDay(stored.reason, "missedOn");
      const bool answered = std::any_of(mine.cbegin(), mine.cend(), [&](const FuVisit& v) {
        if (stillComing(v, today, zoneOf(inputs))) return true;
        // A completed visit on the day of the miss counts too, as long as it is not the missed
        // visit itself.
        return missedOn && completed(v) && v.id != stored.sourceId.value_or(QString()) &&
               clinicDate(inputs, v.start) >= *missedOn;
      });
      // An answer is tested before the age, so a case the patient has answered ends as done
      // however old it is.
      if (answered) return verdictOf(stored, today, kDone);
      // A miss of 1 March can still be superseded on 31 March and expires from 1 April.
      if (missedOn && todayDate > missedOn->addDays(kMissedExpiryDays)) return verdictOf(stored, today, kExpired);
      return verdictOf(stored, today, kClosed, superseded);
    }
    case FollowUpKind::postOp: return verdictOf(stored, today, kClosed, gone);
    case FollowUpKind::visitsUnclosed: {
      const auto day = stored.sourceId ? FollowUpCatalog::parseDayKey(*stored.sourceId) : std::nullopt;
      // Days that have left the 14-day window were not checked in this run, so the case expires. A
      // day inside it without a draft has no unclosed visit left and is done.
      if (day && calendarDate(*day) < todayDate.addDays(-kUnclosedDays)) return verdictOf(stored, today, kExpired);
      return verdictOf(stored, today, kDone);
    }
    // Manual follow-ups are left to staff: no rule produces them, so a missing draft says nothing.
    case FollowUpKind::manual: break;
  }
  return std::nullopt;
}

QList<FollowUpDraft> buildFollowUpDrafts(const FollowUpInputs& inputs) {
  const DateTime today = ClinicClock::today(inputs.now, zoneOf(inputs));
  const VisitsByPatient visits = visitsByPatient(inputs.visits);
  QList<FollowUpDraft> drafts;
  // Holds positions, not pointers, because the list may move its elements as it grows.
  QHash<QString, qsizetype> at;
  auto add = [&](QList<FollowUpDraft> list) {
    for (FollowUpDraft& d : list) {
      auto it = at.constFind(d.id);
      if (it != at.cend()) {
        // A later draft with the same id replaces the earlier one in its place, so each id occurs
        // once and the order stays.
        drafts[*it] = std::move(d);
      } else {
        // The id is read here before the next line moves the draft away.
        at.insert(d.id, drafts.size());
        drafts.append(std::move(d));
      }
    }
  };
  add(treatmentDrafts(inputs, today, visits));
  add(recallDrafts(inputs, today, visits));
  // Has to be built after treatment and recall and before the missed visits; earlier it would be
  // empty and every miss would get its own follow-up.
  const MissCover cover = MissCover::of(drafts, zoneOf(inputs));
  add(missedDrafts(inputs, cover));
  add(postOpDrafts(inputs, today));
  add(unclosedDrafts(inputs.visits, inputs.now, *inputs.days));
  for (const FuStoredCase& stored : inputs.stored) {
    // Runs after all builders, since only then does a missing id show that no rule wants the case
    // any more.
    if (at.contains(stored.id)) continue;
    if (auto verdict = resolveOrphan(stored, inputs, today, visits)) add({std::move(*verdict)});
  }
  return drafts;
}

}  // namespace FollowUpRules
}  // namespace qiv
