/*
 * Turns one snapshot of clinic facts into the alerts that should be open. Each rule filters its
 * own input, builds a draft whose dedupe key starts with the kind's code, and fills in flat args;
 * buildAlertDrafts runs the rules and joins their lists. Nothing is read from a clock or kept
 * between calls: time comes in as `now`, and days are judged on the clinic's calendar. Keys and
 * args must come out the same for the same facts, because differsFrom compares a draft with the
 * stored alert to tell whether it needs rewriting.
 */
#include "domain/alerts/alert_rules.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"

#include <QDate>
#include <QSet>
#include <algorithm>

namespace qiv {

// Anything stored that is not a JSON object counts as empty, so null args and {} do not differ.
bool AlertDraft::differsFrom(const Json& storedArgs, const QString& storedLabel) const {
  if (storedLabel != label) return true;
  const Json stored = storedArgs.is_object() ? storedArgs : Json::object();
  const Json own = args.is_object() ? args : Json::object();
  // With equal sizes, finding each own key on the stored side is enough; no second pass for extra
  // stored keys is needed.
  if (stored.size() != own.size()) return true;
  for (auto it = own.begin(); it != own.end(); ++it) {
    auto found = stored.find(it.key());
    if (found == stored.end() || *found != it.value()) return true;
  }
  return false;
}

namespace alert_rules {
namespace {

constexpr Micros kDay = std::chrono::hours(24);

QString code(AlertKind kind) { return AlertCatalog::of(kind).codeText(); }

AlertDraft draft(AlertKind kind, const QString& keyTail, std::optional<QString> entityId,
                 std::optional<QString> patientId, QString label) {
  AlertDraft d;
  d.kind = kind;
  // The tail decides how many alerts of a kind can be open: one per tail, or a single one for the
  // kind when the tail is empty.
  d.dedupeKey = keyTail.isEmpty() ? code(kind) : code(kind) + u':' + keyTail;
  d.entityId = std::move(entityId);
  d.patientId = std::move(patientId);
  d.label = std::move(label);
  return d;
}

DateTime nextDay(const DateTime& day) {
  const auto f = day.fields();
  // The calendar day is stepped, not 24 hours, since a day with a clock change is shorter or
  // longer. Month ends rely on DateTime::local carrying the day over: 31 January asks for 32
  // January.
  return DateTime::local(f.year, f.month, f.day + 1);
}

bool inDayWindow(const DateTime& instant, const DateTime& day) {
  // The window is half open: the instant at which the next day starts belongs to that next day.
  return !instant.isBefore(ClinicClock::dayStart(day)) && instant.isBefore(ClinicClock::dayStart(nextDay(day)));
}

// The ISO text of a clinic day: its local midnight, no zone suffix.
QString dayIso(const DateTime& day) {
  const auto f = day.fields();
  return DateTime::local(f.year, f.month, f.day).toIso8601String();
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString t = text->trimmed();
  // Blank text counts as absent, so callers have one case to test instead of two.
  return t.isEmpty() ? std::nullopt : std::optional(t);
}

void putTrimmed(Json& args, const char* key, const QString& text) {
  const QString t = text.trimmed();
  // A blank value leaves the key out altogether, so readers must expect it to be missing.
  if (!t.isEmpty()) args[key] = t;
}

void append(std::vector<AlertDraft>& out, std::vector<AlertDraft> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

QString dateKey(const DateTime& day) {
  const auto f = day.fields();
  return QStringLiteral("%1-%2-%3")
      .arg(f.year, 4, 10, QLatin1Char('0'))
      .arg(f.month, 2, 10, QLatin1Char('0'))
      .arg(f.day, 2, 10, QLatin1Char('0'));
}

std::vector<AlertDraft> lowStockAlerts(const std::vector<LowStockInput>& items) {
  std::vector<AlertDraft> out;
  for (const LowStockInput& item : items) {
    // A level of 0 or less switches the rule off for the item. Reaching the level already alerts:
    // with level 5, a quantity of 5 gives a draft and 6 does not.
    if (item.reorderLevel <= 0 || item.quantity > item.reorderLevel) continue;
    AlertDraft d = draft(AlertKind::lowStock, item.itemId, item.itemId, std::nullopt, item.name);
    d.args["quantity"] = item.quantity;
    d.args["reorderLevel"] = item.reorderLevel;
    putTrimmed(d.args, "unit", item.unit);
    // The flag is written only when true. Stock going from 2 to 0 changes the args under the same
    // key, so the alert is updated, not doubled.
    if (item.quantity <= 0) d.args["critical"] = true;
    out.push_back(std::move(d));
  }
  return out;
}

bool slotRefilled(const CancelledVisitInput& cancelled, const std::vector<BookedSlotInput>& booked) {
  const QString chair = cancelled.operatoryId.trimmed();
  // Without a chair no booking can be matched, so the visit counts as not refilled and its alert
  // stays.
  if (chair.isEmpty()) return false;
  // An end that is not after the start is replaced by one minute of length. A visit stored as
  // 10:00 to 10:00 becomes 10:00 to 10:01, so a booking that starts at 10:00 still overlaps it.
  const DateTime end = cancelled.endTime.isAfter(cancelled.startTime)
                           ? cancelled.endTime
                           : cancelled.startTime.add(std::chrono::seconds(60));
  // A partial overlap is enough, but touching is not: for a visit from 10:00 to 11:00, a booking
  // that ends at 10:00 or starts at 11:00 does not refill it.
  return std::any_of(booked.begin(), booked.end(), [&](const BookedSlotInput& b) {
    return b.operatoryId.trimmed() == chair && b.startTime.isBefore(end) && b.endTime.isAfter(cancelled.startTime);
  });
}

std::vector<AlertDraft> cancelledVisitAlerts(const std::vector<CancelledVisitInput>& cancelled,
                                             const std::vector<BookedSlotInput>& booked, const DateTime& now) {
  std::vector<AlertDraft> out;
  const DateTime horizon = now.add(14 * kDay);
  for (const CancelledVisitInput& visit : cancelled) {
    // A visit starting exactly now is left out, one starting exactly 14 days from now is kept.
    if (!visit.startTime.isAfter(now) || visit.startTime.isAfter(horizon)) continue;
    if (slotRefilled(visit, booked)) continue;
    AlertDraft d = draft(AlertKind::appointmentCancelled, visit.appointmentId, visit.appointmentId, visit.patientId,
                         visit.patientName);
    d.args["startIso"] = visit.startTime.toIso8601String();
    const QTime wall = ClinicClock::timeOf(visit.startTime);
    // Minutes since midnight on the clinic's wall clock: 14:30 gives 14 * 60 + 30 = 870.
    d.args["minutes"] = wall.hour() * 60 + wall.minute();
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> doubleBookedAlerts(const std::vector<ChairVisitInput>& visits, const DateTime& now) {
  // The pointers refer into `visits`, which must stay unchanged until the drafts are built.
  std::vector<const ChairVisitInput*> live;
  for (const ChairVisitInput& v : visits)
    if (!v.operatoryId.trimmed().isEmpty() && v.endTime.isAfter(now)) live.push_back(&v);
  // The inner loop below needs this order: visits of one chair side by side, earliest start first.
  // The id settles equal starts, so the input's order does not change the result.
  std::sort(live.begin(), live.end(), [](const ChairVisitInput* a, const ChairVisitInput* b) {
    if (a->operatoryId.trimmed() != b->operatoryId.trimmed())
      return a->operatoryId.trimmed() < b->operatoryId.trimmed();
    if (a->startTime != b->startTime) return a->startTime.isBefore(b->startTime);
    return a->appointmentId < b->appointmentId;
  });
  std::vector<AlertDraft> out;
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = i + 1; j < live.size(); ++j) {
      const ChairVisitInput& a = *live[i];
      const ChairVisitInput& b = *live[j];
      // Stopping here is right only because starts ascend within a chair: once one visit starts at
      // or after the end of `a`, the later ones do too. With `a` from 9:00 to 10:00, a start at
      // 9:30 clashes and one at 10:00 ends the scan.
      if (a.operatoryId.trimmed() != b.operatoryId.trimmed() || !b.startTime.isBefore(a.endTime)) break;
      // A clash the member was asked about and booked anyway was meant.
      if (a.clashesAccepted.contains(b.appointmentId) || b.clashesAccepted.contains(a.appointmentId)) continue;
      // The key follows the ids, not the times, so it stays the same when a visit is moved and the
      // two swap their order in time. The names below still follow the start times.
      const bool ordered = a.appointmentId < b.appointmentId;
      const ChairVisitInput& first = ordered ? a : b;
      const ChairVisitInput& second = ordered ? b : a;
      AlertDraft d = draft(AlertKind::doubleBooked, first.appointmentId + u':' + second.appointmentId,
                           first.appointmentId, std::nullopt, a.operatoryId.trimmed());
      d.args["startIso"] = b.startTime.toIso8601String();
      putTrimmed(d.args, "first", a.patientName);
      putTrimmed(d.args, "second", b.patientName);
      out.push_back(std::move(d));
    }
  return out;
}

std::vector<AlertDraft> urgentRequestAlerts(const std::vector<UrgentRequestInput>& requests) {
  std::vector<AlertDraft> out;
  // There is no filter here: each request handed in yields a draft, so the input must hold only
  // requests that are still to be alerted.
  for (const UrgentRequestInput& r : requests) {
    AlertDraft d = draft(AlertKind::urgentRequest, r.requestId, r.requestId, r.patientId, r.name);
    d.args["waitingSinceIso"] = r.createdAt.toIso8601String();
    putTrimmed(d.args, "reason", r.reason);
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> labCaseLateAlerts(const std::vector<LabCaseDueInput>& cases, const DateTime& now) {
  std::vector<AlertDraft> out;
  const QDate today = calendarDate(ClinicClock::today(now));
  for (const LabCaseDueInput& c : cases) {
    // Once the visit has begun, the case no longer alerts, even if it is overdue.
    if (!c.nextVisitStart.isAfter(now)) continue;
    const QDate expected = calendarDate(c.expectedReturnDate);
    const QDate visitDay = calendarDate(ClinicClock::today(c.nextVisitStart));
    const bool overdue = expected < today;
    // Whole days are compared, so a case expected today or on the visit's own day is in time. With
    // today the 10th and the visit on the 14th, the 9th is overdue, the 12th and 14th are fine,
    // and the 16th is too late for the visit.
    if (!(expected > visitDay) && !overdue) continue;
    AlertDraft d = draft(AlertKind::labCaseLate, c.labCaseId, c.labCaseId, c.patientId, c.patientName);
    d.args["expectedIso"] = c.expectedReturnDate.toIso8601String();
    d.args["appointmentIso"] = c.nextVisitStart.toIso8601String();
    putTrimmed(d.args, "lab", c.labName);
    if (overdue) d.args["overdue"] = true;
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<DateTime> nextWorkingDay(const DateTime& now, const WorksOn& worksOn) {
  const auto today = ClinicClock::today(now).fields();
  // Today is never a candidate. For a clinic working Monday to Friday, a Friday skips Saturday and
  // Sunday and finds Monday at i = 3.
  for (int i = 1; i <= 3; ++i) {
    const DateTime day = DateTime::local(today.year, today.month, today.day + i);
    // Without a schedule each day counts as worked, so the answer is tomorrow.
    if (!worksOn || worksOn(day.weekday())) return day;
  }
  return std::nullopt;
}

std::vector<AlertDraft> unconfirmedTomorrowAlerts(const std::vector<UnconfirmedVisitInput>& visits, const DateTime& now,
                                                  const WorksOn& worksOn) {
  if (visits.empty()) return {};
  const auto day = nextWorkingDay(now, worksOn);
  if (!day) return {};
  // Visits on other days may be in the input; only those inside the chosen day are counted.
  const qint64 count = std::count_if(visits.begin(), visits.end(),
                                     [&](const UnconfirmedVisitInput& v) { return inDayWindow(v.startTime, *day); });
  if (count == 0) return {};
  // One summary covers all the visits, so it names no entity or patient. The day in the key gives
  // each working day its own alert, while a changed count only changes the args.
  AlertDraft d = draft(AlertKind::unconfirmedTomorrow, dateKey(*day), std::nullopt, std::nullopt, QString());
  d.args["count"] = count;
  d.args["dateIso"] = dayIso(*day);
  return {std::move(d)};
}

QStringList orderMedicalFlags(const std::vector<MedicalFlagInput>& flags) {
  // Unknown severities rank lowest but are kept; only "info" is dropped below.
  auto rank = [](const QString& severity) { return severity == u"critical" ? 2 : severity == u"warning" ? 1 : 0; };
  std::vector<std::pair<int, QString>> kept;
  for (const MedicalFlagInput& f : flags) {
    const QString label = f.label.trimmed();
    if (label.isEmpty() || f.severity == u"info") continue;
    kept.emplace_back(rank(f.severity), label);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  });
  QStringList out;
  // Sorting came first, so the copy of a repeated label that is kept is its most severe one. A
  // warning "Asthma", a critical "Latex" and a warning "Latex" give Latex, Asthma.
  for (const auto& [r, label] : kept)
    if (!out.contains(label)) out.append(label);
  return out;
}

std::vector<AlertDraft> medicalAlertTodayAlerts(const std::vector<MedicalAlertInput>& inputs, const DateTime& now) {
  std::vector<AlertDraft> out;
  const DateTime today = ClinicClock::today(now);
  const QString key = dateKey(today);
  QSet<QString> done;
  for (const MedicalAlertInput& input : inputs) {
    const QStringList labels = orderMedicalFlags(input.flags);
    // A patient is marked as done only after passing these tests, so a visit on another day does
    // not hide today's. With two visits today, the first in the input supplies the time and the
    // flags.
    if (labels.isEmpty() || !inDayWindow(input.startTime, today) || done.contains(input.patientId)) continue;
    done.insert(input.patientId);
    AlertDraft d = draft(AlertKind::medicalAlertToday, key + u':' + input.patientId, input.patientId, input.patientId,
                         input.patientName);
    d.args["alerts"] = labels.join(QStringLiteral(" \u00B7 "));
    d.args["startIso"] = input.startTime.toIso8601String();
    if (std::any_of(input.flags.begin(), input.flags.end(), [](const auto& f) { return f.isCritical(); }))
      d.args["critical"] = true;
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> interviewUrgentAlerts(const std::vector<InterviewUrgentInput>& interviews,
                                              const DateTime& now) {
  std::vector<AlertDraft> out;
  const DateTime startOfToday = ClinicClock::dayStart(ClinicClock::today(now));
  for (const InterviewUrgentInput& i : interviews) {
    // Compared with the start of the clinic's day, not with 24 hours ago: an interview from late
    // yesterday is dropped just after midnight.
    if (i.startedAt.isBefore(startOfToday)) continue;
    const QString tier = i.emergency ? QStringLiteral("emergency") : QStringLiteral("today");
    AlertDraft d =
        draft(AlertKind::interviewUrgent, i.interviewId + u':' + tier, i.interviewId, i.patientId, i.patientName);
    d.args["tier"] = tier;
    d.args["startIso"] = i.startedAt.toIso8601String();
    if (i.emergency) d.args["critical"] = true;
    if (auto provider = trimmedOrNone(i.providerId)) d.args["providerId"] = *provider;
    // Copied last, so a key in the reason that matches one set above replaces its value.
    if (i.reason && i.reason->is_object())
      for (auto it = i.reason->begin(); it != i.reason->end(); ++it) d.args[it.key()] = it.value();
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> interviewProblemAlerts(const std::vector<InterviewProblemInput>& problems,
                                               const DateTime& now) {
  std::vector<AlertDraft> out;
  const DateTime startOfToday = ClinicClock::dayStart(ClinicClock::today(now));
  for (const InterviewProblemInput& p : problems) {
    if (p.reportedAt.isBefore(startOfToday)) continue;
    // Keyed by the turn, so two problems in one interview give two alerts, both pointing to that
    // interview.
    AlertDraft d = draft(AlertKind::interviewProblem, p.turnId, p.interviewId, p.patientId, p.patientName);
    d.args["category"] = p.category;
    d.args["startIso"] = p.reportedAt.toIso8601String();
    if (auto provider = trimmedOrNone(p.providerId)) d.args["providerId"] = *provider;
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> orphanedRxAlerts(const std::vector<OrphanedRxInput>& drafts) {
  if (drafts.empty()) return {};
  QStringList ids;
  for (const OrphanedRxInput& d : drafts)
    for (const QString& id : d.providerIds) {
      const QString t = id.trimmed();
      if (!t.isEmpty() && !ids.contains(t)) ids.append(t);
    }
  // Sorting makes the joined text independent of the order in which drafts were read; otherwise
  // differsFrom would report a change where nothing changed.
  ids.sort();
  // With no key tail there is one such alert for the whole clinic. Its count is of drafts, not of
  // providers.
  AlertDraft d = draft(AlertKind::orphanedRxDrafts, QString(), std::nullopt, std::nullopt, QString());
  d.args["count"] = qint64(drafts.size());
  if (!ids.isEmpty()) d.args["providerIds"] = ids.join(u',');
  return {std::move(d)};
}

std::vector<AlertDraft> followUpOverdueAlerts(const std::vector<FollowUpAlertInput>& followUps, const DateTime& now) {
  const qint64 count =
      std::count_if(followUps.begin(), followUps.end(), [](const FollowUpAlertInput& f) { return f.overdue; });
  if (count == 0) return {};
  const DateTime today = ClinicClock::today(now);
  // A single alert per day: further overdue follow-ups raise the count under the same key, and the
  // next day starts a new one.
  AlertDraft d = draft(AlertKind::followUpsOverdue, dateKey(today), std::nullopt, std::nullopt, QString());
  d.args["count"] = count;
  d.args["dateIso"] = dayIso(today);
  return {std::move(d)};
}

std::vector<AlertDraft> followUpProblemAlerts(const std::vector<FollowUpAlertInput>& followUps) {
  std::vector<AlertDraft> out;
  for (const FollowUpAlertInput& f : followUps) {
    // Judged apart from `overdue`: a follow-up with both flags is counted in the daily summary and
    // also gets its own alert here.
    if (!f.problem) continue;
    AlertDraft d = draft(AlertKind::followUpProblem, f.followUpId, f.followUpId, f.patientId, f.patientName);
    if (auto provider = trimmedOrNone(f.providerId)) d.args["providerId"] = *provider;
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> supportReplyAlerts(const std::vector<SupportReplyInput>& replies, const DateTime& now) {
  std::vector<AlertDraft> out;
  const DateTime oldest = now.subtract(7 * kDay);
  for (const SupportReplyInput& r : replies) {
    // A reply exactly seven days old still counts, which agrees with isAlertStale, where only an
    // age above 604800 seconds is stale.
    if (!r.fromTeam || r.sentAt.isBefore(oldest)) continue;
    // The key holds the message and the entity is the ticket, so a newer reply on the same ticket
    // raises a new alert.
    AlertDraft d = draft(AlertKind::supportReply, r.messageId, r.ticketId, std::nullopt, r.ticketTitle);
    if (r.ticketNumber) d.args["number"] = *r.ticketNumber;
    d.args["startIso"] = r.sentAt.toUtc().toIso8601String();
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> overdueBalanceAlerts(const std::vector<OverdueBalanceInput>& overdue,
                                             const QHash<QString, QString>& names, int days) {
  std::vector<AlertDraft> out;
  for (const OverdueBalanceInput& o : overdue) {
    // The test uses the exact amount before rounding: 199999 is skipped although it would round to
    // 20.00.
    if (o.amountTenThousandths < kOverdueThresholdTenThousandths) continue;
    // A patient missing from `names` gets an empty label, not a skipped alert.
    AlertDraft d = draft(AlertKind::overdueBalance, o.patientId, o.patientId, o.patientId, names.value(o.patientId));
    // Cents, half away from zero (the amount is positive here).
    const qint64 cents = (o.amountTenThousandths + 50) / 100;
    // An amount of 1234567 gives 12346 cents and is stored as 123.46.
    d.args["amount"] = double(cents) / 100.0;
    d.args["days"] = days;
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<AlertDraft> buildAlertDrafts(const AlertFacts& f, const WorksOn& worksOn) {
  // The rules do not see each other's drafts, so one patient may appear in several of them.
  std::vector<AlertDraft> out;
  append(out, lowStockAlerts(f.lowStock));
  append(out, cancelledVisitAlerts(f.cancelled, f.booked, f.now));
  append(out, urgentRequestAlerts(f.urgentRequests));
  append(out, labCaseLateAlerts(f.labCases, f.now));
  append(out, unconfirmedTomorrowAlerts(f.unconfirmed, f.now, worksOn));
  append(out, medicalAlertTodayAlerts(f.medical, f.now));
  append(out, interviewUrgentAlerts(f.urgentInterviews, f.now));
  append(out, interviewProblemAlerts(f.interviewProblems, f.now));
  append(out, orphanedRxAlerts(f.orphanedRx));
  append(out, followUpOverdueAlerts(f.followUps, f.now));
  append(out, followUpProblemAlerts(f.followUps));
  append(out, supportReplyAlerts(f.supportReplies, f.now));
  append(out, doubleBookedAlerts(f.chairVisits, f.now));
  append(out, overdueBalanceAlerts(f.overdue, f.patientNames, f.overdueDays));
  return out;
}

}  // namespace alert_rules
}  // namespace qiv
