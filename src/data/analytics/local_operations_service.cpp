/*
 * Answers the operations pages' questions (worklists, recalls, patient states, balances) from the
 * local store and signals when tables behind them change. Methods settle `now` and the settings
 * first, hand copies to a lambda on the database thread, and join, filter and sort the rows there
 * or after resuming. The service can be destroyed while a coroutine waits, so a QPointer is tested
 * before members are used again. One read of the patient list's states can run ahead of the
 * request; `derivedAhead_` holds it until it is taken, replaced or dropped because its tables
 * changed.
 */
#include "data/analytics/local_operations_service.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "core/utils/sync_date.h"
#include "data/analytics/aging_feed.h"
#include "data/analytics/analytics_sql.h"
#include "data/analytics/birthdays_ahead.h"
#include "data/analytics/insurance_expiry_worklist.h"
#include "data/analytics/local_operations_reads.h"
#include "data/analytics/operations_rules.h"
#include "data/clinical_notes/first_recorded_at.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/appointment_requests_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/patient_coverages_table.h"
#include "data/local/tables/payer_contracts_table.h"
#include "data/local/watched_query.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"
#include "domain/follow_ups/recent_no_shows.h"
#include "domain/insurance/coverage_rules.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_search.h"
#include "domain/reminders/birthdays.h"
#include "domain/reminders/reactivation.h"

#include <QDate>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <map>

namespace qiv {

namespace {

// What the patient list's derived states are read from, and how long states
// read ahead stand for the list's own read.
const QSet<QString>& derivedStatesTables() {
  static const QSet<QString> tables{QStringLiteral("patients"), QStringLiteral("appointments"),
                                    QStringLiteral("treatment_plans")};
  return tables;
}
// 60 seconds, in the microseconds that the age of a read is measured in.
constexpr qint64 kDerivedAheadFreshForUs = qint64(60) * 1000 * 1000;

// Appointments grouped by patient in reading order, the patients numbered
// by their ids as first read (no text made per row).
struct VisitsByPatient {
  analytics_sql::SharedTexts ids;
  std::vector<QList<VisitFacts>> visits;  // by patient number

  // The patient's visits; none for a patient without any.
  const QList<VisitFacts>& of(const QString& patientId) const {
    // Static, so that a patient without visits can be answered with a reference too.
    static const QList<VisitFacts> none;
    const qsizetype n = ids.find(patientId.toUtf8());
    return n < 0 ? none : visits[size_t(n)];
  }
};

// Every live visit's facts, with its patient's number in `ids`.
template <typename F>
void eachVisitOfANumberedPatient(Connection& c, analytics_sql::SharedTexts& ids, F&& visit) {
  // `facts.at(r, 1)` is given the index of start_time, so the SELECT has to keep start_time,
  // status, visit_status and confirmation_status together in this order. `numberOf` hands out 0,
  // 1, 2 and so on by first appearance, so a number is at most one above the highest so far; both
  // callers count on that to grow their lists by one.
  VisitFactsReader facts;
  c.query(QStringLiteral("SELECT patient_id, start_time, status, visit_status, confirmation_status "
                         "FROM appointments WHERE deleted = 0"),
          {}, [&](const ResultRow& r) { visit(ids.numberOf(r.utf8(0)), facts.at(r, 1)); });
}

VisitsByPatient visitsByPatient(Connection& c) {
  VisitsByPatient out;
  // Read in one list first and grouped after, each patient's list made at its
  // size: grown row by row, a clinic's lists were copied again and again.
  struct Row {
    qsizetype patient;
    VisitFacts facts;
  };
  std::vector<Row> rows;
  std::vector<qsizetype> counts;  // by patient number
  eachVisitOfANumberedPatient(c, out.ids, [&](qsizetype n, VisitFacts&& facts) {
    // A number equal to the size is a patient not met before. Rows for patients A, B, A get the
    // numbers 0, 1, 0 and leave the counts {2, 1}, so the lists are made for 2 visits and 1.
    if (n == qsizetype(counts.size())) counts.push_back(0);
    ++counts[size_t(n)];
    rows.push_back({n, std::move(facts)});
  });
  out.visits.resize(counts.size());
  for (size_t n = 0; n < counts.size(); ++n) out.visits[n].reserve(counts[n]);
  // Appended in the order of `rows`, which keeps a patient's visits in reading order.
  for (Row& row : rows) out.visits[size_t(row.patient)].append(std::move(row.facts));
  return out;
}

// What the recall rule reads of each patient's visits, gathered as they are
// read: no list of visits is kept for a read that asks only that.
struct RecallVisitsByPatient {
  analytics_sql::SharedTexts ids;
  std::vector<RecallVisits> visits;  // by patient number

  const RecallVisits& of(const QString& patientId) const {
    static const RecallVisits none;
    const qsizetype n = ids.find(patientId.toUtf8());
    return n < 0 ? none : visits[size_t(n)];
  }
};

// `dayStart` goes into what `add` gathers, so the result serves that one day. `recallsWith` has to
// be given the same `now` that `dayStart` was taken from.
RecallVisitsByPatient recallVisitsByPatient(Connection& c, const DateTime& dayStart) {
  RecallVisitsByPatient out;
  eachVisitOfANumberedPatient(c, out.ids, [&](qsizetype n, const VisitFacts& facts) {
    if (n == qsizetype(out.visits.size())) out.visits.emplace_back();
    out.visits[size_t(n)].add(facts, dayStart);
  });
  return out;
}

// A patient as the recall lists read them: live and not a demo row.
struct RecallPatient {
  QString id, firstName, lastName, status;
  // Made for the patients a list shows, not for every one read.
  QString name() const { return OperationsRules::displayName(firstName, lastName); }
};

// No status is filtered out here, archived included: `recallDueFor` is handed the status, and the
// reactivation list tests it itself.
std::vector<RecallPatient> recallPatientsWith(Connection& c) {
  std::vector<RecallPatient> patients;
  c.query(QStringLiteral("SELECT id, first_name, last_name, status FROM patients WHERE deleted = 0 AND %1")
              .arg(analytics_sql::notDemo(QStringLiteral("id"))),
          {}, [&patients](const ResultRow& r) {
            patients.push_back({r.text(0), r.text(1), r.text(2), r.text(3)});
          });
  return patients;
}

// The patients whose recall is due, soonest first, over patients and visits
// already read (the reactivation list reads them once for its own test too).
template <typename Visits>
QList<RecallCandidate> recallsWith(Connection& c, const std::vector<RecallPatient>& patients, const Visits& visits,
                                   const OperationsSettings& s, const DateTime& now, bool includeInactive) {
  // Due dates of the pending recall reminders by patient. `chasing` gets them beside the recall's
  // own due date; a patient without reminders gives it an empty list.
  QHash<QString, QList<DateTime>> reminders;
  c.query(QStringLiteral("SELECT patient_id, due_date FROM reminders WHERE deleted = 0 AND status = 'pending' "
                         "AND type = 'recall'"),
          {}, [&reminders](const ResultRow& r) {
            if (!r.text(0).isEmpty()) reminders[r.text(0)].append(analytics_sql::instantAt(r, 1));
          });
  QList<RecallCandidate> out;
  const ClinicToday today = ClinicToday::at(now);
  for (const RecallPatient& p : patients) {
    // `visits` may be either of the two by-patient types: `of` gives a list of visits or the
    // gathered facts, and `recallDueFor` takes both.
    const auto due = OperationsRules::recallDueFor(visits.of(p.id), s.recallIntervalMonths, today, p.status,
                                                   s.workingDays, includeInactive);
    if (!due) continue;
    out.append({p.id, p.name(), due->lastVisit, due->recallDue,
                OperationsRules::chasing(reminders.value(p.id), due->recallDue)});
  }
  // Stable, so patients due at the same instant stay in reading order.
  std::stable_sort(out.begin(), out.end(),
                   [](const RecallCandidate& a, const RecallCandidate& b) { return a.recallDue < b.recallDue; });
  return out;
}

QHash<QString, QString> namesWith(Connection& c) {
  QHash<QString, QString> names;
  c.query(
      QStringLiteral("SELECT id, first_name, last_name FROM patients WHERE deleted = 0"), {},
      [&names](const ResultRow& r) { names.insert(r.text(0), OperationsRules::displayName(r.text(1), r.text(2))); });
  return names;
}

// Deleted rows are read too, because a deleted patient has to be in this set to be kept off a
// list. An id with no row at all is not in it, so a caller has to settle that case itself, as
// `unscheduledTreatment` does through the missing name.
QSet<QString> notOnWorklistsWith(Connection& c) {
  QSet<QString> out;
  c.query(QStringLiteral("SELECT id, status, deleted FROM patients"), {}, [&out](const ResultRow& r) {
    const QString id = r.text(0);
    if (r.integer(2) != 0 || !PatientStatus::inWorkingSet(r.text(1)) || isDemoId(id)) out.insert(id);
  });
  return out;
}

LabCase labCaseOf(const LabCaseRow& row) {
  LabCase l;
  l.id = row.id;
  l.patientId = row.patientId;
  l.labName = row.labName;
  l.sentDate = row.sentDate;
  l.expectedReturnDate = row.expectedReturnDate;
  l.status = row.status;
  l.notes = row.notes;
  l.createdAt = row.createdAt;
  l.createdBy = row.createdBy;
  return l;
}

}  // namespace

LocalOperationsService::LocalOperationsService(Database& database, OperationsDeps deps, QObject* parent)
    : OperationsService(parent), db_(database), deps_(std::move(deps)) {
  // One write can raise several signals, as each set of tables is tested on its own. A read that
  // starts to use another table needs that table in the matching set, or its page is not told of
  // changes there. With `this` as the context, the connection ends with the service.
  connect(&db_, &Database::tablesChanged, this, [this](const QSet<QString>& tables) {
    if (tables.intersects(homeTables())) Q_EMIT homeChanged();
    if (tables.intersects(patientListTables())) Q_EMIT patientListChanged();
    if (tables.intersects(patientProfileTables())) Q_EMIT patientProfileChanged();
    // States read ahead of a write to what they are read from are not handed out.
    if (derivedAhead_ && tables.intersects(derivedStatesTables())) derivedAhead_.reset();
  });
}

// Asked anew at each call, with the defaults of OperationsSettings when no callback was given.
// Reads that need the settings on the database thread take a copy first, so the callback is not
// called from there.
OperationsSettings LocalOperationsService::settings() const {
  return deps_.settings ? deps_.settings() : OperationsSettings{};
}

// ---- Shared reads

QCoro::Task<QHash<QString, QString>> LocalOperationsService::patientNames() {
  co_return co_await db_.run([](Connection& c) { return namesWith(c); });
}

QCoro::Task<QSet<QString>> LocalOperationsService::notOnWorklists() {
  co_return co_await db_.run([](Connection& c) { return notOnWorklistsWith(c); });
}

// Names of the live patients among `ids`. An id that is deleted or unknown is missing from the
// answer, and callers treat the gap in their own ways: an empty name, the id shown instead, or the
// row left out. An empty list is answered without a trip to the database thread.
QCoro::Task<QHash<QString, QString>> LocalOperationsService::patientNames(QStringList ids) {
  ids.removeDuplicates();
  if (ids.isEmpty()) co_return {};
  co_return co_await db_.run([ids](Connection& c) {
    QHash<QString, QString> names;
    eachPatientAmong(
        c, ids, QStringLiteral("first_name, last_name"), QStringLiteral("deleted = 0 AND "),
        [&names](const ResultRow& r) { names.insert(r.text(0), OperationsRules::displayName(r.text(1), r.text(2))); });
    return names;
  });
}

QCoro::Task<QSet<QString>> LocalOperationsService::notOnWorklists(QStringList ids) {
  ids.removeDuplicates();
  if (ids.isEmpty()) co_return {};
  co_return co_await db_.run([ids](Connection& c) {
    QSet<QString> out;
    // `where` is empty, unlike in `patientNames`: deleted patients are among those to report, so
    // their rows must be read. After the id, column 1 is the status and column 2 the deleted mark.
    eachPatientAmong(c, ids, QStringLiteral("status, deleted"), QString(), [&out](const ResultRow& r) {
      const QString id = r.text(0);
      if (r.integer(2) != 0 || !PatientStatus::inWorkingSet(r.text(1)) || isDemoId(id)) out.insert(id);
    });
    return out;
  });
}

// The pairs of plan id and visit number that an appointment already stands for. One with a
// terminal status does not count: if that is the sole appointment for visit 2 of a plan,
// `unscheduledTreatment` goes on counting the planned lines of visit 2.
QCoro::Task<QSet<QPair<QString, qint64>>> LocalOperationsService::bookedPlanVisits() {
  co_return co_await db_.run([](Connection& c) {
    QSet<QPair<QString, qint64>> booked;
    c.query(QStringLiteral("SELECT plan_id, visit_number, status FROM appointments WHERE deleted = 0 "
                           "AND plan_id IS NOT NULL AND visit_number IS NOT NULL"),
            {}, [&booked](const ResultRow& r) {
              if (!VisitStatus::isTerminal(r.text(2))) booked.insert({r.text(0), r.integer(1)});
            });
    return booked;
  });
}

std::unique_ptr<ValueWatch<QSet<QString>>> LocalOperationsService::watchSignedVisits() {
  // Two watches in a chain: the inner one reads the signed visits' ids from the store, the outer
  // one is what the caller holds and passes on changes.
  auto query = std::make_unique<WatchedQuery<QSet<QString>>>(
      db_, QSet<QString>{QStringLiteral("visit_records")}, [](Connection& c) {
        QSet<QString> ids;
        c.query(QStringLiteral("SELECT appointment_id FROM visit_records WHERE status = 'signed' AND deleted = 0 "
                               "AND appointment_id IS NOT NULL"),
                {}, [&ids](const ResultRow& r) { ids.insert(r.text(0)); });
        return ids;
      });
  // Only a set that differs from the last one is announced.
  auto out = std::make_unique<ValueWatch<QSet<QString>>>();
  ValueWatch<QSet<QString>>* to = out.get();
  WatchedQuery<QSet<QString>>* from = query.release();
  // The outer watch owns the inner one as its QObject parent, which is why the unique_ptr gave it
  // up. Deleting the returned watch deletes the query as well, and the raw pointers in the lambda
  // go out of use with it, as `to` is the connection's context.
  from->setParent(to);
  QObject::connect(from, &ValueWatchBase::updated, to, [from, to] {
    // Nothing is passed on until the query has a value. The first value is published even when it
    // is an empty set, since `to` has none yet to compare it with.
    if (!from->value()) return;
    if (to->value() && *to->value() == *from->value()) return;
    to->publish(*from->value());
  });
  return out;
}

// ---- Lab cases due and unconfirmed visits

QCoro::Task<QList<LabCaseDue>> LocalOperationsService::labCasesDue(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  // Tested with a plain "before", so the list takes in what is overdue and the next seven days.
  // With 3 June as today the bound is 11 June: a case expected on 10 June is listed, one expected
  // on 11 June is not.
  const QDate bound = calendarDate(daysAfter(ClinicClock::today(now), 8));
  // The service may be gone when a co_await resumes. `self` is then null, and the method leaves
  // before it touches a member or calls another method. After the last wait just locals are used,
  // so no test follows it.
  QPointer<LocalOperationsService> self(this);
  // The SQL drops three states by their exact spelling to keep the read small. `normalize` has the
  // last word below, where a case goes on just when its state comes out as "Sent".
  auto rows = co_await db_.run([](Connection& c) {
    return c.selectRows<LabCasesTable>(
        QStringLiteral("WHERE deleted = 0 AND status NOT IN ('Received', 'Seated', 'Completed')"));
  });
  if (!self) co_return {};
  QStringList patientIds;
  for (const LabCaseRow& row : rows) patientIds.append(row.patientId);
  const QHash<QString, QString> names = co_await patientNames(patientIds);
  if (!self) co_return {};
  const QSet<QString> skip = co_await notOnWorklists(patientIds);
  QList<LabCaseDue> out;
  for (const LabCaseRow& row : rows) {
    if (LabCaseStatus::normalize(row.status) != u"Sent") continue;
    if (calendarDate(row.expectedReturnDate) >= bound) continue;
    if (skip.contains(row.patientId)) continue;
    out.append({labCaseOf(row), names.value(row.patientId)});
  }
  // Cases expected on the same day are ordered by id, so the list does not change from one read to
  // the next.
  std::stable_sort(out.begin(), out.end(), [](const LabCaseDue& a, const LabCaseDue& b) {
    const QDate da = calendarDate(a.labCase.expectedReturnDate), dbb = calendarDate(b.labCase.expectedReturnDate);
    if (da != dbb) return da < dbb;
    return a.labCase.id < b.labCase.id;
  });
  co_return out;
}

QCoro::Task<QList<UnconfirmedAppointment>> LocalOperationsService::upcomingUnconfirmed(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  // The start of the fourth day after today, as an open end: asked on a Monday, the list runs from
  // now through Thursday and stops where Friday begins.
  const DateTime end = ClinicClock::dayStart(daysAfter(ClinicClock::today(now), 4));
  struct Row {
    QString id, patientId;
    VisitFacts visit;
  };
  QPointer<LocalOperationsService> self(this);
  auto rows = co_await db_.run([now, end](Connection& c) {
    std::vector<Row> out;
    VisitFactsReader facts;
    // Starts are stored in whole seconds, hence the floor: with `now` at 10.5 s the bound is 10,
    // so a visit at 11 s is in and one at 10 s is out. The reader's index 2 is start_time, after
    // the two ids.
    c.query(QStringLiteral("SELECT id, patient_id, start_time, status, visit_status, confirmation_status "
                           "FROM appointments WHERE deleted = 0 AND %1 AND start_time > ? AND start_time < ?")
                .arg(analytics_sql::notDemo(QStringLiteral("patient_id"))),
            {analytics_sql::floorSeconds(now), analytics_sql::ceilSeconds(end)}, [&](const ResultRow& r) {
              out.push_back({r.text(0), r.text(1), facts.at(r, 2)});
            });
    return out;
  });
  if (!self) co_return {};
  QStringList patientIds;
  for (const Row& row : rows) patientIds.append(row.patientId);
  patientIds.removeDuplicates();
  const QHash<QString, QString> names = co_await patientNames(patientIds);
  if (!self) co_return {};
  // A phone number of nothing but blanks is left out of the map, so it ends up as std::nullopt
  // like a missing one.
  const auto phones = co_await db_.run([patientIds](Connection& c) {
    QHash<QString, QString> out;
    eachPatientAmong(c, patientIds, QStringLiteral("phone_number"),
                     QStringLiteral("deleted = 0 AND phone_number IS NOT NULL AND "), [&out](const ResultRow& r) {
                       const QString phone = r.text(1).trimmed();
                       if (!phone.isEmpty()) out.insert(r.text(0), phone);
                     });
    return out;
  });
  QList<UnconfirmedAppointment> out;
  for (const Row& row : rows) {
    const QString state = OperationsRules::visitState(row.visit);
    // A visit that is over or whose patient has arrived needs no confirming, whatever its
    // confirmation says.
    if (VisitStatus::isTerminal(state) || VisitStatus::hasArrived(state)) continue;
    QString confirmation = ConfirmationStatus::normalize(row.visit.confirmation);
    // A visit state of confirmed fills in for a confirmation that is neither "confirmed" nor
    // "declined", and the visit then drops off the list. An explicit "declined" wins over the
    // state: such a visit stays listed, shown as declined.
    if (confirmation != u"declined" && confirmation != u"confirmed" && state == VisitStatus::confirmed)
      confirmation = QStringLiteral("confirmed");
    if (confirmation == u"confirmed") continue;
    const auto phone = phones.constFind(row.patientId);
    out.append({row.id, row.patientId, names.value(row.patientId), row.visit.start, confirmation,
                phone == phones.cend() ? std::nullopt : std::optional<QString>(*phone)});
  }
  std::stable_sort(out.begin(), out.end(), [](const UnconfirmedAppointment& a, const UnconfirmedAppointment& b) {
    return a.startTime < b.startTime;
  });
  co_return out;
}

// ---- Wrap-up backlog

QCoro::Task<QList<WrapupDue>> LocalOperationsService::wrapupBacklogForMe(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  const OperationsViewer viewer = deps_.viewer ? deps_.viewer() : OperationsViewer{};
  // The backlog is work for somebody who can sign, so other viewers get an empty list before
  // anything is read.
  if (!viewer.canSignVisits) co_return {};
  std::optional<QString> mine = viewer.providerId;
  if (mine) *mine = mine->trimmed();
  QPointer<LocalOperationsService> self(this);
  // Visits before this instant are not asked for, and without one the list is empty.
  const std::optional<DateTime> first = co_await firstRecordedAtIn(db_);
  if (!self || !first) co_return {};
  const DateTime today = ClinicClock::today(now);
  // Thirty calendar days with today as the last: on 30 June the window opens at the start of 1
  // June and closes at the start of 1 July, so visits later today are inside. A first record later
  // than 1 June moves the opening forward to it.
  const DateTime windowStart = std::max(*first, ClinicClock::dayStart(daysAfter(today, -29)));
  const DateTime windowEnd = ClinicClock::dayStart(daysAfter(today, 1));
  struct Visit {
    QString id, patientId;
    VisitFacts facts;
    std::optional<QString> providerId, typeCode, planId;
  };
  // ORDER BY start_time sets the order of the final list, oldest first; `visits`, `kept` and `due`
  // are passed along without another sort.
  auto visits = co_await db_.run([windowStart, windowEnd](Connection& c) {
    std::vector<Visit> out;
    VisitFactsReader facts;
    c.query(QStringLiteral("SELECT id, patient_id, start_time, status, visit_status, confirmation_status, "
                           "provider_id, type_code, plan_id FROM appointments WHERE deleted = 0 AND %1 "
                           "AND start_time >= ? AND start_time < ? ORDER BY start_time")
                .arg(analytics_sql::notDemo(QStringLiteral("patient_id"))),
            {analytics_sql::ceilSeconds(windowStart), analytics_sql::ceilSeconds(windowEnd)}, [&](const ResultRow& r) {
              out.push_back({r.text(0), r.text(1), facts.at(r, 2), analytics_sql::optionalTextAt(r, 6),
                             analytics_sql::optionalTextAt(r, 7), analytics_sql::optionalTextAt(r, 8)});
            });
    return out;
  });
  if (!self) co_return {};
  const MemberRoster roster = co_await MemberRoster::read(db_);
  if (!self) co_return {};
  std::vector<Visit> kept;
  QStringList keptIds;
  for (Visit& v : visits) {
    const QString state = OperationsRules::visitState(v.facts);
    if (state != VisitStatus::completed && state != VisitStatus::checkedOut) continue;
    // A visit is the viewer's own when its provider id is set and equals theirs. Another visit is
    // kept just when the roster says its provider may not sign, so that somebody who can sign sees
    // it; if the provider may sign, it is left to them.
    const bool own = v.providerId && !v.providerId->isEmpty() && mine && *v.providerId == *mine;
    if (!own && roster.providerMaySign(v.providerId, deps_.memberRule)) continue;
    // The id is copied first, as the move on the next line takes the visit's strings away.
    keptIds.append(v.id);
    kept.push_back(std::move(v));
  }
  if (kept.empty()) co_return {};
  auto records = co_await db_.run([keptIds](Connection& c) {
    QHash<QString, bool> signedById;  // appointment id -> signed
    analytics_sql::inSlices(keptIds, [&](const QStringList& slice) {
      SqlParams params;
      for (const QString& id : slice) params.push_back(id);
      c.query(QStringLiteral("SELECT appointment_id, status FROM visit_records WHERE deleted = 0 "
                             "AND appointment_id IN (%1)")
                  .arg(analytics_sql::placeholders(slice.size())),
              params, [&signedById](const ResultRow& r) {
                // operator[] makes a missing entry as false, so an unsigned record leaves a trace
                // too: an entry means a record was begun, true means one is signed. A draft and a
                // signed record for the same visit give true in either order.
                bool& s = signedById[r.text(0)];
                s = s || r.text(1) == u"signed";
              });
    });
    return signedById;
  });
  if (!self) co_return {};
  auto kinds = co_await db_.run([](Connection& c) {
    QHash<QString, QString> out;
    // `insert` replaces an earlier entry, so of several rows with one code the last updated wins.
    // The id settles equal times.
    c.query(QStringLiteral("SELECT code, kind FROM appointment_types WHERE deleted = 0 ORDER BY updated_at, id"), {},
            [&out](const ResultRow& r) { out.insert(r.text(0), r.text(1)); });
    return out;
  });
  if (!self) co_return {};
  static const QSet<QString> dueKinds{QStringLiteral("exam"), QStringLiteral("treatment"), QStringLiteral("postOp"),
                                      QStringLiteral("recall"), QStringLiteral("emergency")};
  std::vector<Visit> due;
  QStringList patientIds;
  for (Visit& v : kept) {
    const auto record = records.constFind(v.id);
    if (record != records.cend() && *record) continue;
    // A finished visit without a signed record is due for one of three reasons: its kind is in
    // `dueKinds`, a record was begun, or it belongs to a plan. A visit of another kind with no
    // plan is therefore due just once it has an unsigned record.
    const bool started = record != records.cend();
    if (dueKinds.contains(OperationsRules::kindOf(v.typeCode, kinds)) || started ||
        (v.planId && !v.planId->isEmpty())) {
      if (!patientIds.contains(v.patientId)) patientIds.append(v.patientId);
      due.push_back(std::move(v));
    }
  }
  if (due.empty()) co_return {};
  // Read without a test of `deleted`, unlike `patientNames`, so a visit still to be signed shows
  // its patient's name after the patient was deleted.
  auto names = co_await db_.run([patientIds](Connection& c) {
    QHash<QString, QString> out;
    analytics_sql::inSlices(patientIds, [&](const QStringList& slice) {
      SqlParams params;
      for (const QString& id : slice) params.push_back(id);
      c.query(QStringLiteral("SELECT id, first_name, last_name FROM patients WHERE id IN (%1)")
                  .arg(analytics_sql::placeholders(slice.size())),
              params, [&out](const ResultRow& r) {
                out.insert(r.text(0), OperationsRules::displayName(r.text(1), r.text(2)));
              });
    });
    return out;
  });
  QList<WrapupDue> out;
  for (const Visit& v : due) out.append({v.id, v.patientId, names.value(v.patientId), v.facts.start});
  co_return out;
}

// ---- Waitlist and leads

QCoro::Task<QList<WaitlistEntry>> LocalOperationsService::waitlist() {
  // One trip to the store's thread, and only the waiting requests' patients
  // read: a clinic of 20,000 patients has a few hundred waiting, and each
  // of its names and states was read to show them.
  co_return co_await db_.run([](Connection& c) {
    const auto rows =
        c.selectRows<AppointmentRequestsTable>(QStringLiteral("WHERE deleted = 0 AND status = 'waiting'"));
    QStringList ids;
    // A request with an empty patient id has no row to look up and is shown by its contact name or
    // reason.
    for (const AppointmentRequestRow& r : rows)
      if (!r.patientId.isEmpty()) ids.append(r.patientId);
    ids.removeDuplicates();
    QHash<QString, QString> names;
    QSet<QString> skip;
    // One read gives both answers, as a row lands either in `skip` or in `names`. Deleted rows are
    // read on purpose: left out in the SQL, a deleted patient would look like an unknown id, and
    // the request would be listed. The columns count on from the id: names at 1 and 2, status at
    // 3, deleted at 4.
    eachPatientAmong(c, ids, QStringLiteral("first_name, last_name, status, deleted"), QString(),
                     [&names, &skip](const ResultRow& r) {
                       const QString id = r.text(0);
                       if (r.integer(4) != 0 || !PatientStatus::inWorkingSet(r.text(3)) || isDemoId(id))
                         skip.insert(id);
                       else names.insert(id, OperationsRules::displayName(r.text(1), r.text(2)));
                     });
    QList<WaitlistEntry> out;
    for (const AppointmentRequestRow& r : rows) {
      if (!r.patientId.isEmpty() && skip.contains(r.patientId)) continue;
      QString display;
      // A patient id without a row is shown as the id itself. A request without a patient shows
      // its contact name, or the reason when that is empty.
      if (!r.patientId.isEmpty()) display = names.value(r.patientId, r.patientId);
      else display = r.contactName.isEmpty() ? r.reason : r.contactName;
      out.append({r.id, r.patientId, r.contactName, r.contactInfo, display, r.reason, r.preferredDate,
                  r.priority == u"urgent", r.source == u"public"});
    }
    OperationsRules::sortWaitlist(out, true);
    return out;
  });
}

// Waiting requests from the public source with no patient attached. `waitlist` lists them too, as
// it does not test the source. The `true` that ends an entry is what the WHERE clause has already
// settled.
QCoro::Task<QList<WaitlistEntry>> LocalOperationsService::leads() {
  auto rows = co_await db_.run(DbLane::screen, [](Connection& c) {
    return c.selectRows<AppointmentRequestsTable>(
        QStringLiteral("WHERE deleted = 0 AND status = 'waiting' AND source = 'public' AND patient_id = ''"));
  });
  QList<WaitlistEntry> out;
  for (const AppointmentRequestRow& r : rows)
    out.append({r.id, r.patientId, r.contactName, r.contactInfo, r.contactName.isEmpty() ? r.reason : r.contactName,
                r.reason, r.preferredDate, r.priority == u"urgent", true});
  OperationsRules::sortWaitlist(out, false);
  co_return out;
}

// ---- Recalls and derived states

QCoro::Task<QList<RecallCandidate>> LocalOperationsService::recallsDue(bool includeInactive, Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  // Taken before the trip and copied into the lambda, which runs on the database thread and does
  // not reach back into the service.
  const OperationsSettings s = settings();
  co_return co_await db_.run([s, now, includeInactive](Connection& c) {
    const std::vector<RecallPatient> patients = recallPatientsWith(c);
    const RecallVisitsByPatient visits = recallVisitsByPatient(c, ClinicToday::at(now).start);
    return recallsWith(c, patients, visits, s, now, includeInactive);
  });
}

QCoro::Task<PatientDerivedFlags> LocalOperationsService::derivedStateFor(QString patientId, Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  const OperationsSettings s = settings();
  // The rules of `readPatientDerivedStates` for a single patient. A change to one has to be made
  // in the other, or a patient's own flags and the list's will disagree.
  co_return co_await db_.run([s, now, patientId](Connection& c) {
    PatientDerivedFlags flags;
    std::optional<std::pair<QString, DateTime>> patient;  // status, created
    c.query(QStringLiteral("SELECT status, created_at FROM patients WHERE id = ? AND deleted = 0"), {patientId},
            [&patient](const ResultRow& r) {
              patient = {r.text(0), analytics_sql::instantAt(r, 1)};
            });
    // Without a live row the flags go back at their defaults.
    if (!patient) return flags;
    QList<VisitFacts> visits;
    VisitFactsReader facts;
    c.query(QStringLiteral("SELECT start_time, status, visit_status, confirmation_status FROM appointments "
                           "WHERE patient_id = ? AND deleted = 0"),
            {patientId}, [&](const ResultRow& r) { visits.append(facts.at(r, 0)); });
    const ClinicToday today = ClinicToday::at(now);
    bool completed = false, upcoming = false;
    // Both facts are gathered over all the visits and handed to `isNewPatient`. The list's read
    // does not ask it about a patient with a completed visit, so the two agree as long as it
    // answers false when `completed` is set.
    for (const VisitFacts& v : visits) {
      completed = completed || v.completed;
      upcoming = upcoming || OperationsRules::isUpcoming(v, today.start);
    }
    c.query(QStringLiteral("SELECT status FROM treatment_plans WHERE patient_id = ? AND deleted = 0"), {patientId},
            [&flags](const ResultRow& r) {
              flags.inTreatment = flags.inTreatment || OperationsRules::planUnderway(r.text(0));
            });
    // Called without `includeInactive`, so that parameter's default holds, here as in the list's
    // read.
    flags.recallDue =
        OperationsRules::recallDueFor(visits, s.recallIntervalMonths, today, patient->first, s.workingDays).has_value();
    flags.isNew = PatientSegments::isNewPatient(patient->second, completed, upcoming, now);
    return flags;
  });
}

// A read of the list's states under way or done, shared by the service and by whoever takes it.
struct LocalOperationsService::DerivedAhead {
  // None when the read failed: the list's own read runs then.
  Completer<std::optional<PatientDerivedStates>> read;
  // What the read was made with. `patientDerivedStates` holds both against the present settings
  // and time before it uses the result.
  OperationsSettings settings;
  DateTime at;
};

// Starts the list's read before the list asks for it and leaves it in `derivedAhead_` for one
// taker. A second call replaces the entry; a read already begun still ends in its own completer,
// which its coroutine holds.
void LocalOperationsService::readPatientDerivedStatesAhead() {
  auto ahead = std::make_shared<DerivedAhead>();
  ahead->settings = settings();
  ahead->at = Clock::now();
  // Set before the read starts, so a write to one of its tables that is announced while it runs
  // drops the entry.
  derivedAhead_ = ahead;
  // Captures nothing on purpose: the captures of a coroutine lambda live in the lambda object,
  // which is gone once this method returns, while parameters are kept in the coroutine's frame. So
  // the read and the completer are passed in.
  auto keep = [](QCoro::Task<PatientDerivedStates> read,
                 Completer<std::optional<PatientDerivedStates>> done) -> QCoro::Task<> {
    std::optional<PatientDerivedStates> states;
    try {
      states = co_await std::move(read);
    } catch (...) {
      // Read again when asked.
    }
    // Reached after a failure too, then with an empty optional. Otherwise a list already waiting
    // on this read would get no answer.
    done.complete(std::move(states));
  };
  startDetached(keep(readPatientDerivedStates(ahead->settings, ahead->at), ahead->read), QStringLiteral("Operations"),
                QStringLiteral("read the patient list's derived states ahead"));
}

QCoro::Task<PatientDerivedStates> LocalOperationsService::patientDerivedStates(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  const OperationsSettings s = settings();
  // Takes the entry out whether or not it fits, so a read ahead serves at most one call and the
  // next one reads afresh.
  const std::shared_ptr<DerivedAhead> ahead = std::exchange(derivedAhead_, nullptr);
  const qint64 age = ahead ? now.microsecondsSinceEpoch() - ahead->at.microsecondsSinceEpoch() : -1;
  // The read ahead stands in when the caller named no instant, it is at most 60 seconds old, and
  // the two settings the read uses are unchanged. The clinic's day must be the same as well:
  // states read at 23:59:50 and asked for at 00:00:10 are 20 seconds old but belong to yesterday,
  // so they are read again.
  if (ahead && !nowArg && age >= 0 && age <= kDerivedAheadFreshForUs &&
      ahead->settings.recallIntervalMonths == s.recallIntervalMonths && ahead->settings.workingDays == s.workingDays &&
      ClinicClock::today(ahead->at) == ClinicClock::today(now)) {
    QPointer<LocalOperationsService> self(this);
    const std::optional<std::optional<PatientDerivedStates>> read = co_await ahead->read.future();
    // The inner optional is empty when the read failed, and the call then goes on to read for
    // itself. The result is handed out before `self` is tested because it needs no member; the
    // read below does.
    if (read && *read) co_return PatientDerivedStates(**read);
    if (!self) co_return {};
  }
  co_return co_await readPatientDerivedStates(s, now);
}

QCoro::Task<PatientDerivedStates> LocalOperationsService::readPatientDerivedStates(const OperationsSettings& s,
                                                                                   const DateTime& now) {
  // Not a coroutine itself: the lambda copies `s` and `now` before this method returns, so the
  // references need not outlive the call. That lets callers pass values from their own frame or
  // from a DerivedAhead.
  return db_.run(DbLane::screen, [s, now](Connection& c) {
    struct P {
      QString id, status;
      DateTime createdAt;
    };
    std::vector<P> patients;
    c.query(QStringLiteral("SELECT id, status, created_at FROM patients WHERE deleted = 0"), {},
            [&patients](const ResultRow& r) {
              patients.push_back({r.text(0), r.text(1), analytics_sql::instantAt(r, 2)});
            });
    // The visits are read once and looked up by patient, in place of one query for each patient on
    // the list.
    const VisitsByPatient visits = visitsByPatient(c);
    const ClinicToday today = ClinicToday::at(now);
    PatientDerivedStates out;
    for (const P& p : patients) {
      const QList<VisitFacts>& own = visits.of(p.id);
      bool completed = false, upcoming = false;
      for (const VisitFacts& v : own) {
        // A completed visit is not tested as upcoming. `upcoming` is used below just for a patient
        // with no completed visit, so nothing is lost.
        if (v.completed) completed = true;
        else if (OperationsRules::isUpcoming(v, today.start)) upcoming = true;
      }
      if (!completed && PatientSegments::isNewPatient(p.createdAt, false, upcoming, now)) out.newIds.insert(p.id);
      if (own.isEmpty()) continue;  // never completed a visit: never due
      if (OperationsRules::recallDueFor(own, s.recallIntervalMonths, today, p.status, s.workingDays))
        out.recallDueIds.insert(p.id);
    }
    // Goes by the plans alone: one plan underway is enough, and a patient with several still has
    // one entry in the set.
    c.query(QStringLiteral("SELECT patient_id, status FROM treatment_plans WHERE deleted = 0"), {},
            [&out](const ResultRow& r) {
              if (OperationsRules::planUnderway(r.text(1))) out.inTreatmentIds.insert(r.text(0));
            });
    return out;
  });
}

// ---- Treatment backlog, no-shows, reactivation

QCoro::Task<QList<TreatmentBacklog>> LocalOperationsService::unscheduledTreatment() {
  QPointer<LocalOperationsService> self(this);
  struct Item {
    QString planId;
    double fee;
    QString acceptance;
    qint64 visitNumber;
  };
  // Two reads in one trip: `first` maps the live plans to their patients, `second` holds the lines
  // still planned, which name a plan but no patient.
  auto read = co_await db_.run([](Connection& c) {
    std::pair<QHash<QString, QString>, std::vector<Item>> out;
    c.query(QStringLiteral("SELECT id, patient_id FROM treatment_plans WHERE deleted = 0"), {},
            [&out](const ResultRow& r) { out.first.insert(r.text(0), r.text(1)); });
    c.query(QStringLiteral("SELECT plan_id, fee, acceptance, visit_number FROM treatment_plan_items "
                           "WHERE deleted = 0 AND status = 'Planned'"),
            {}, [&out](const ResultRow& r) {
              out.second.push_back({r.text(0), r.real(1), r.text(2), r.integer(3)});
            });
    return out;
  });
  if (!self) co_return {};
  const auto booked = co_await bookedPlanVisits();
  if (!self) co_return {};
  struct Sum {
    Money value, accepted;
    QSet<QString> plans;
  };
  // Patients in the order their first counted line was read.
  QStringList order;
  QHash<QString, Sum> sums;
  for (const Item& item : read.second) {
    const auto plan = read.first.constFind(item.planId);
    // A line whose plan is deleted finds no patient and is left out. So are declined lines and
    // those whose plan visit is already booked.
    if (plan == read.first.cend()) continue;
    if (item.acceptance == u"Declined") continue;
    if (booked.contains({item.planId, item.visitNumber})) continue;
    auto it = sums.find(*plan);
    if (it == sums.end()) {
      order.append(*plan);
      it = sums.insert(*plan, {});
    }
    const Money fee = Money::fromReal(item.fee);
    it->value += fee;
    // `value` sums the counted lines, `accepted` the accepted ones among them, and `plans` holds
    // the plans with an accepted line. Lines of 300 accepted, 200 undecided and 100 declined in
    // one plan give a value of 500, 300 accepted and 1 plan.
    if (item.acceptance == u"Accepted") {
      it->accepted += fee;
      it->plans.insert(item.planId);
    }
  }
  const QHash<QString, QString> names = co_await patientNames(order);
  if (!self) co_return {};
  const QSet<QString> skip = co_await notOnWorklists(order);
  QList<TreatmentBacklog> out;
  for (const QString& id : order) {
    const auto name = names.constFind(id);
    // No name means no live row. That case has to be tested here, since `notOnWorklists` does not
    // report an id without any row.
    if (name == names.cend() || skip.contains(id)) continue;
    const Sum& s = sums[id];
    out.append({id, *name, s.value, s.accepted, int(s.plans.size())});
  }
  // By accepted value, then by the whole value, both from the largest down. Ties keep the order in
  // which the patients' lines were read.
  std::stable_sort(out.begin(), out.end(), [](const TreatmentBacklog& a, const TreatmentBacklog& b) {
    if (a.acceptedValue != b.acceptedValue) return a.acceptedValue > b.acceptedValue;
    return a.value > b.value;
  });
  co_return out;
}

QCoro::Task<QList<NoShowCandidate>> LocalOperationsService::recentNoShows(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  QPointer<LocalOperationsService> self(this);
  // There is no bound on start_time: `selectRecentNoShows` gets the live appointments of all
  // dates, later ones included, and picks the misses itself.
  auto appointments = co_await db_.run([](Connection& c) {
    QList<NoShowAppt> out;
    c.query(QStringLiteral("SELECT patient_id, id, start_time, status, confirmation_status FROM appointments "
                           "WHERE deleted = 0 AND %1")
                .arg(analytics_sql::notDemo(QStringLiteral("patient_id"))),
            {}, [&out](const ResultRow& r) {
              out.append({r.text(0), r.text(1), analytics_sql::instantAt(r, 2), r.text(3),
                          analytics_sql::optionalTextAt(r, 4)});
            });
    return out;
  });
  if (!self) co_return {};
  const QList<RecentNoShow> misses = selectRecentNoShows(appointments, now);
  const QHash<QString, QString> names = co_await patientNames();
  QList<NoShowCandidate> out;
  // A patient without a live row gets an empty name here and stays on the list.
  for (const RecentNoShow& m : misses) out.append({m.patientId, names.value(m.patientId), m.missedDate});
  co_return out;
}

QCoro::Task<QList<ReactivationCandidate>> LocalOperationsService::reactivationCandidates(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  const OperationsSettings s = settings();
  QPointer<LocalOperationsService> self(this);
  // Patients who could come back: active or inactive, no demo rows, and no
  // visit still coming. The recalls are worked out over the same read of the
  // patients and their visits.
  struct Read {
    QHash<QString, QString> eligible;
    QList<RecallCandidate> recalls;
  };
  const auto read = co_await db_.run([s, now](Connection& c) {
    const DateTime dayStart = OperationsRules::clinicTodayStart(now);
    // Full lists of visits, not the gathered recall facts, because `stillComing` has to look at
    // single visits. `recallsWith` then works from the same lists, which saves a second pass over
    // the appointments.
    const VisitsByPatient visits = visitsByPatient(c);
    const std::vector<RecallPatient> patients = recallPatientsWith(c);
    Read out;
    for (const RecallPatient& p : patients) {
      if (!PatientStatus::inWorkingSet(p.status)) continue;
      bool coming = false;
      for (const VisitFacts& v : visits.of(p.id)) coming = coming || OperationsRules::stillComing(v, dayStart);
      if (!coming) out.eligible.insert(p.id, p.name());
    }
    // `true` lets inactive patients in, in step with the eligibility test above. A recall for
    // somebody not eligible is dropped later, in `merge`.
    out.recalls = recallsWith(c, patients, visits, s, now, true);
    return out;
  });
  const QHash<QString, QString>& eligible = read.eligible;
  if (!self) co_return {};
  const QList<TreatmentBacklog> backlog = co_await unscheduledTreatment();
  if (!self) co_return {};
  // The settled `now` is passed on, so balances and recalls are aged from the same instant.
  const QList<BalanceDue> pastDue = co_await pastDueBalances(now);
  if (!self) co_return {};
  // The open amounts of eligible patients; one with both a backlog and a balance gives two
  // entries. `recallVisitValueFor` turns them and the two fees into one value that all the
  // candidates share.
  QList<Money> values;
  for (const TreatmentBacklog& b : backlog)
    if (eligible.contains(b.patientId)) values.append(b.value);
  for (const BalanceDue& b : pastDue)
    if (eligible.contains(b.patientId)) values.append(b.amount);
  const Money recallValue = recallVisitValueFor(s.cleaningFee, s.examFee, values);

  QStringList order;
  QHash<QString, ReactivationCandidate> candidates;
  // Adds one finding to a patient's candidate, made at the first finding; patients not in
  // `eligible` are dropped. Amounts add up, while a recall of 0 means "none" and leaves the field
  // alone. A backlog of 400, a balance of 150 and a recall 35 days late make one candidate with
  // 400, 150 and 35.
  auto merge = [&](const QString& patientId, Money unscheduled, Money balance, int recall) {
    const auto name = eligible.constFind(patientId);
    if (name == eligible.cend()) return;
    auto it = candidates.find(patientId);
    if (it == candidates.end()) {
      order.append(patientId);
      it = candidates.insert(patientId, {patientId, *name, Money(), Money(), 0, recallValue});
    }
    it->unscheduled += unscheduled;
    it->balance += balance;
    if (recall != 0) it->recall = recall;
  };
  // The order of these three loops is the order in which candidates reach `rankReactivation`:
  // backlog first, then balances, then patients with a recall alone.
  for (const TreatmentBacklog& b : backlog) merge(b.patientId, b.value, Money(), 0);
  for (const BalanceDue& b : pastDue) merge(b.patientId, Money(), b.amount, 0);
  for (const RecallCandidate& r : read.recalls) {
    const qint64 late = r.overdueDays(now);
    // A recall due today or ahead is no reason to write, so just late ones count. The days are cut
    // to 1,000,000 before they are narrowed to int, so the cast cannot overflow.
    if (late > 0) merge(r.patientId, Money(), Money(), int(std::min<qint64>(late, 1'000'000)));
  }
  QList<ReactivationCandidate> ordered;
  for (const QString& id : order) ordered.append(candidates.value(id));
  co_return rankReactivation(ordered);
}

// ---- Balances

QCoro::Task<QList<BalanceDue>> LocalOperationsService::overdueBalances() {
  QPointer<LocalOperationsService> self(this);
  // The feed's sums, in its order (patients by id); exact.
  const QList<AgingOwed> owed = co_await AgingFeed::owed(db_);
  if (!self) co_return {};
  QStringList owing;
  for (const AgingOwed& o : owed) owing.append(o.patientId);
  const QHash<QString, QString> names = co_await patientNames(owing);
  // One hundredth of a whole unit. An amount has to be above it, so 0.01 owed is not listed and
  // 0.02 is.
  const Money cent = Money::fromUnits(Money::kUnitsPerWhole / 100);
  QList<BalanceDue> out;
  for (const AgingOwed& o : owed) {
    const auto name = names.constFind(o.patientId);
    if (o.amount > cent && name != names.cend()) out.append({o.patientId, *name, o.amount});
  }
  // Largest first; patients who owe the same stay in the feed's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const BalanceDue& a, const BalanceDue& b) { return a.amount > b.amount; });
  co_return out;
}

QCoro::Task<QList<BalanceDue>> LocalOperationsService::pastDueBalances(Now nowArg, std::optional<int> olderThanDays) {
  const DateTime now = resolveNow(nowArg);
  // A caller's own limit goes before the one in the settings. It is settled ahead of the first
  // wait, as `settings` uses a member.
  const int days = olderThanDays.value_or(settings().overdueBalanceDays);
  QPointer<LocalOperationsService> self(this);
  const QList<ArResidue> residues = co_await AgingFeed::residues(db_, now);
  if (!self) co_return {};
  const QList<ArPatientOverdue> overdue = overdueByPatient(residues, days);
  QStringList owing;
  for (const ArPatientOverdue& o : overdue) owing.append(o.patientId);
  const QHash<QString, QString> names = co_await patientNames(owing);
  if (!self) co_return {};
  QList<BalanceDue> out;
  // A patient without a live row is still listed, with the id in place of the name, while
  // `overdueBalances` leaves such a patient out.
  for (const ArPatientOverdue& o : overdue) out.append({o.patientId, names.value(o.patientId, o.patientId), o.amount});
  std::stable_sort(out.begin(), out.end(),
                   [](const BalanceDue& a, const BalanceDue& b) { return a.amount > b.amount; });
  co_return out;
}

}  // namespace qiv
