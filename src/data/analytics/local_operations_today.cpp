// The today board of the operations service: the clinic's day read on the
// database thread (visits, birthdays, tags and coverage badges), its stream,
// and the follow-up figures beside it.

#include "data/analytics/local_operations_service.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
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
#include "domain/alerts/alert_view.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"
#include "domain/follow_ups/recent_no_shows.h"
#include "domain/insurance/coverage_rules.h"
#include "domain/interview/urgency_reason.h"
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

// Copies just the fields that the badge rules below are given; a rule that comes to need another
// column has to have it added here, or it will see that field's default.
PatientCoverage coverageOf(const PatientCoverageRow& row) {
  PatientCoverage c;
  c.id = row.id;
  c.patientId = row.patientId;
  c.payerId = row.payerId;
  c.payerNameEn = row.payerNameEn;
  c.payerNameFa = row.payerNameFa;
  c.kind = row.kind;
  c.expiryDate = row.expiryDate;
  c.active = row.active;
  c.coversFamily = row.coversFamily;
  return c;
}

// Inactive contracts are converted too, because the query feeding this filters on deleted alone.
// The active flag must therefore be carried over for the badge rule to tell them apart.
PayerContract contractOf(const PayerContractRow& row) {
  // Only the payer and the active flag decide a badge; the rest stays neutral.
  PayerContract k;
  k.id = row.id;
  k.payerId = row.payerId;
  k.payerNameEn = row.payerNameEn;
  k.payerNameFa = row.payerNameFa;
  k.kind = row.kind;
  k.active = row.active;
  k.updatedAt = row.updatedAt;
  return k;
}

// Patients the board reads once for names, birthdays and households.
struct BoardPatient {
  Patient patient;
  QString name;
};

}  // namespace

// ---- The today board

QCoro::Task<std::optional<FollowUpFigures>> LocalOperationsService::followUpFigures(Now nowArg) {
  // The instant is fixed before the database read, so the time spent waiting does not shift what
  // counts as due.
  const DateTime now = resolveNow(nowArg);
  // Absent while this build has no follow-up rules, whatever the table
  // holds: an empty table is no zero either.
  const FollowUpDueRules* rules = deps_.followUpRules ? deps_.followUpRules() : nullptr;
  // No value means there are no figures to show, which a caller can tell apart from figures of
  // zero.
  if (!rules) co_return std::nullopt;
  // The service may be destroyed while the coroutine is suspended. Members such as deps_ may be
  // touched after a co_await only once this pointer has been checked. The rules pointer is also
  // held across the wait, so its owner has to keep it alive that long.
  QPointer<LocalOperationsService> self(this);
  auto rows = co_await db_.run([](Connection& c) {
    return c.selectRows<FollowUpsTable>(QStringLiteral("WHERE deleted = 0 AND %1 AND status IN ('open', 'waiting')")
                                            .arg(analytics_sql::notDemo(QStringLiteral("patient_id"))));
  });
  if (!self) co_return std::nullopt;
  // With rules present but no open or waiting follow-up, the answer is a default set of figures,
  // not an absent one. The viewer is not asked for in this case.
  if (rows.empty()) co_return FollowUpFigures{};
  QList<FollowUp> list;
  // Each row reaches the domain type through its wire form, so a field has to survive both toWire
  // and fromJson for the rules to see it.
  for (const FollowUpRow& row : rows) list.append(FollowUp::fromJson(row.toWire()));
  // Asked for after the read, so the figures belong to whoever is signed in when the rows arrive.
  const OperationsViewer viewer = deps_.viewer ? deps_.viewer() : OperationsViewer{};
  FollowUpFigures figures;
  figures.due = rules->followUpsDue(list, now, viewer.followUps);
  figures.forMe = rules->followUpsDueForMember(list, now, viewer.followUps);
  figures.patients = rules->patientsWithFollowUps(list, viewer.followUps);
  co_return figures;
}

namespace {

// What the today board reads of the clinic's day, worked out on the
// database thread.
struct TodayDayRead {
  QList<TodayAppointment> appointments;
  int birthdaysSoon = 0;
  QHash<QString, QList<PatientTag>> tagsByPatient;
  // A patient for whom no badge was worked out has no entry here.
  QHash<QString, CoverageBadge> coverageBadges;
};

// Gathers the coverages that could matter, then the contracts and the households, and only then
// settles each patient's badge in memory. The number of queries follows the number of id slices,
// not one set per patient.
QHash<QString, CoverageBadge> todayCoverageBadges(Connection& c, const QStringList& todayPatients,
                                                  const DateTime& day) {
  QHash<QString, CoverageBadge> out;
  QList<PatientCoverage> coverages;
  const QDate today = calendarDate(day);
  auto keep = [&](const PatientCoverageRow& row) {
    // The expiry day itself still counts: a policy expiring on 10 May is kept on 10 May and
    // dropped on 11 May. One without an expiry date is always kept.
    if (row.expiryDate && calendarDate(SyncDate::nearestDay(*row.expiryDate)) < today) return;
    coverages.append(coverageOf(row));
  };
  // Family policies are read for the whole clinic, since the holder may be a relative who has no
  // visit today. The personal ones below are needed only for today's patients. The two queries
  // split on covers_family, so no row is appended twice.
  for (const auto& row :
       c.selectRows<PatientCoveragesTable>(QStringLiteral("WHERE deleted = 0 AND active = 1 AND covers_family = 1")))
    keep(row);
  analytics_sql::inSlices(todayPatients, [&](const QStringList& slice) {
    SqlParams params;
    // One parameter is bound for each placeholder of the slice; the two counts have to stay equal.
    for (const QString& id : slice) params.push_back(id);
    for (const auto& row : c.selectRows<PatientCoveragesTable>(
             QStringLiteral("WHERE deleted = 0 AND active = 1 AND covers_family = 0 AND patient_id IN (%1)")
                 .arg(analytics_sql::placeholders(slice.size())),
             params))
      keep(row);
  });
  // Without a usable coverage no badge can come out, so the contracts and households are not read.
  if (coverages.isEmpty()) return out;
  QList<PayerContract> contracts;
  for (const auto& row : c.selectRows<PayerContractsTable>(QStringLiteral("WHERE deleted = 0")))
    contracts.append(contractOf(row));
  // The households of every patient in one: a family's policy reaches its members.
  QHash<QString, std::optional<QString>> families;
  c.query(QStringLiteral("SELECT id, family_id FROM patients WHERE deleted = 0 AND family_id IS NOT NULL"), {},
          [&families](const ResultRow& r) { families.insert(r.text(0), analytics_sql::optionalTextAt(r, 1)); });
  QStringList familyIds;
  // Keeps each family once: five members sharing one family id lead to a single id in the query
  // for heads.
  for (auto it = families.cbegin(); it != families.cend(); ++it)
    if (it.value() && !it.value()->isEmpty() && !familyIds.contains(*it.value())) familyIds.append(*it.value());
  QHash<QString, std::optional<QString>> heads;
  analytics_sql::inSlices(familyIds, [&](const QStringList& slice) {
    SqlParams params;
    for (const QString& id : slice) params.push_back(id);
    c.query(QStringLiteral("SELECT id, head_of_household_patient_id FROM families WHERE deleted = 0 "
                           "AND id IN (%1)")
                .arg(analytics_sql::placeholders(slice.size())),
            params, [&heads](const ResultRow& r) { heads.insert(r.text(0), analytics_sql::optionalTextAt(r, 1)); });
  });
  // Answers with the holder's family only if the household rule accepts that holder given the
  // family's head, and with nothing otherwise. A family missing from heads, a deleted one for
  // instance, is put to the rule as having no head.
  const HeadFamilyOf headFamilyOf = [&](const QString& holder) -> std::optional<QString> {
    const std::optional<QString> family = nonEmptyId(families.value(holder));
    if (!family || !familyPolicyReachesHousehold(heads.value(*family), holder)) return std::nullopt;
    return family;
  };
  for (const QString& patientId : todayPatients) {
    // The full coverage list is passed for every patient; effectiveCoverages picks those that
    // apply, using the patient's own family and the lookup above.
    const auto applicable =
        effectiveCoverages(coverages, nonEmptyId(families.value(patientId)), headFamilyOf, patientId);
    if (auto badge = coverageBadgeFor(applicable, contracts)) out.insert(patientId, *badge);
  }
  return out;
}

// Runs on the database thread and returns plain values. Providers and visit types have to be read
// before the appointments, because the appointment callback resolves both while it goes through
// the rows.
TodayDayRead readTodayDay(Connection& c, const DateTime& dayStart, const DateTime& nextStart, const DateTime& day,
                          const DateTime& now, bool jalali) {
  TodayDayRead out;
  // The birthdays ahead, over the few patients whose birthday may fall in
  // the month ahead: the whole roster is read once, by the patient list.
  out.birthdaysSoon = int(upcomingBirthdays(patientsBornNearTheMonthAhead(c, now), jalali, now).size());

  // Providers, visit types and the day's appointments.
  QHash<QString, QString> providers;
  c.query(QStringLiteral("SELECT id, name FROM providers WHERE deleted = 0"), {},
          [&providers](const ResultRow& r) { providers.insert(r.text(0), r.text(1)); });
  QList<AppointmentType> stored;
  c.query(QStringLiteral("SELECT id, code, kind, name_en, name_fa, color, active, created_at, updated_at "
                         "FROM appointment_types WHERE deleted = 0"),
          {}, [&stored](const ResultRow& r) {
            AppointmentType t;
            t.id = r.text(0);
            t.code = r.text(1);
            t.kind = fromCode<AppointmentKind>(r.text(2));
            t.nameEn = r.text(3);
            t.nameFa = r.text(4);
            t.color = quint32(r.integer(5));
            t.active = r.integer(6) != 0;
            t.createdAt = analytics_sql::instantAt(r, 7);
            t.updatedAt = analytics_sql::instantAt(r, 8);
            // A fixed value: the query selects no duration for the type.
            t.defaultMinutes = 30;
            stored.append(std::move(t));
          });
  const QList<AppointmentType> types = resolveAppointmentTypes(stored);
  // The range is half-open: a visit starting exactly at nextStart belongs to the next day, so it
  // cannot appear on two boards. Status is not filtered; each row carries its status on to the
  // board.
  c.query(QStringLiteral("SELECT id, patient_id, operatory_id, status, start_time, visit_status, "
                         "confirmation_status, arrived_at, provider_id, series_id, type_code FROM appointments "
                         "WHERE deleted = 0 AND start_time >= ? AND start_time < ? ORDER BY start_time"),
          {analytics_sql::ceilSeconds(dayStart), analytics_sql::ceilSeconds(nextStart)}, [&](const ResultRow& r) {
            TodayAppointment a;
            a.id = r.text(0);
            a.patientId = r.text(1);
            a.operatoryId = analytics_sql::optionalTextAt(r, 2);
            a.status = r.text(3);
            a.startTime = analytics_sql::instantAt(r, 4);
            a.visitStatus = analytics_sql::optionalTextAt(r, 5);
            a.confirmationStatus = analytics_sql::optionalTextAt(r, 6);
            a.arrivedAt = analytics_sql::optionalInstantAt(r, 7);
            const auto provider = analytics_sql::optionalTextAt(r, 8);
            // Deleted providers were not loaded, so a visit still pointing at one keeps its place
            // on the board without a provider name.
            if (provider && providers.contains(*provider)) a.providerName = providers.value(*provider);
            a.seriesId = analytics_sql::optionalTextAt(r, 9);
            a.type = appointmentTypeFor(analytics_sql::optionalTextAt(r, 10), types);
            out.appointments.append(std::move(a));
          });

  // Names, tags and insurance badges of today's patients.
  QStringList todayPatients;
  // A patient with two visits today is listed once, so the id is bound once in the queries below
  // and their tags are not appended twice.
  for (const TodayAppointment& a : out.appointments)
    if (!todayPatients.contains(a.patientId)) todayPatients.append(a.patientId);
  if (todayPatients.isEmpty()) return out;
  QHash<QString, QString> names;
  // The callback finds the id in column 0, ahead of the two columns asked for here, so first and
  // last name are 1 and 2.
  eachPatientAmong(
      c, todayPatients, QStringLiteral("first_name, last_name"), QStringLiteral("deleted = 0 AND "),
      [&names](const ResultRow& r) { names.insert(r.text(0), OperationsRules::displayName(r.text(1), r.text(2))); });
  // A patient the name query left out, such as a deleted one, is shown by id instead of a blank.
  for (TodayAppointment& a : out.appointments) a.patientName = names.value(a.patientId, a.patientId);
  analytics_sql::inSlices(todayPatients, [&](const QStringList& slice) {
    SqlParams params;
    for (const QString& id : slice) params.push_back(id);
    c.query(QStringLiteral("SELECT id, patient_id, label, color, created_at FROM patient_tags "
                           "WHERE deleted = 0 AND patient_id IN (%1)")
                .arg(analytics_sql::placeholders(slice.size())),
            params, [&out](const ResultRow& r) {
              out.tagsByPatient[r.text(1)].append({r.text(0), r.text(1), r.text(2), analytics_sql::optionalTextAt(r, 3),
                                                   analytics_sql::instantAt(r, 4)});
            });
  });
  out.coverageBadges = todayCoverageBadges(c, todayPatients, day);
  return out;
}

}  // namespace

// Builds the board in steps, each waiting for the one before. The same instant is handed to the
// nested worklists, so a board begun just before midnight does not mix two days. If the service
// goes away midway, the board is returned as far as it was filled, with defaults for the rest.
QCoro::Task<TodayBoard> LocalOperationsService::today(Now nowArg) {
  const DateTime now = resolveNow(nowArg);
  const OperationsSettings s = settings();
  const DateTime day = ClinicClock::today(now);
  const DateTime dayStart = ClinicClock::dayStart(day);
  // Taken as the start of the next calendar day, not as dayStart plus 24 hours, so the range does
  // not assume a fixed day length.
  const DateTime nextStart = ClinicClock::dayStart(daysAfter(day, 1));
  QPointer<LocalOperationsService> self(this);
  TodayBoard board;
  board.dayStart = dayStart;

  // 1-4 and 9-12. The day's visits with their patients' names, tags and
  // insurance badges, and the birthdays ahead: worked out where they are
  // read, on the database thread, which alone holds the whole roster (the
  // page's thread only takes the day's rows).
  const bool jalali = jalaliBirthdays(s.defaultLocale);
  // Everything is captured by value and the service is left out, so the work on the database
  // thread does not touch its members.
  auto dayRead = co_await db_.run([dayStart, nextStart, day, now, jalali](Connection& c) {
    return readTodayDay(c, dayStart, nextStart, day, now, jalali);
  });
  if (!self) co_return board;
  board.appointments = std::move(dayRead.appointments);
  board.birthdaysSoon = dayRead.birthdaysSoon;
  board.tagsByPatient = std::move(dayRead.tagsByPatient);
  board.coverageBadges = std::move(dayRead.coverageBadges);

  // 5-7. Reminders, requests and stock.
  const QSet<QString> skip = co_await notOnWorklists();
  if (!self) co_return board;
  struct Counters {
    QList<DateTime> reminderDue;
    int waiting = 0, urgent = 0, lowStock = 0, urgentInterviews = 0, urgentInterviewsNow = 0;
  };
  // The viewer is asked here, before the work is handed over, and only the resulting member
  // travels to the database thread.
  const AlertMember member = deps_.viewer ? deps_.viewer().alerts : AlertMember{};
  auto counters = co_await db_.run([skip, now, member](Connection& c) {
    Counters out;
    // A pending email or sms reminder whose email_sent_at is set is left out; one on another
    // channel, a phone call say, counts even with that field set. Only the due dates are brought
    // back, to be sorted into today and overdue below.
    c.query(QStringLiteral("SELECT due_date FROM reminders WHERE deleted = 0 AND status = 'pending' AND %1 "
                           "AND NOT (channel IN ('email', 'sms') AND email_sent_at IS NOT NULL)")
                .arg(analytics_sql::notDemo(QStringLiteral("patient_id"))),
            {}, [&out](const ResultRow& r) { out.reminderDue.append(analytics_sql::instantAt(r, 0)); });
    c.query(QStringLiteral("SELECT patient_id, priority FROM appointment_requests WHERE deleted = 0 "
                           "AND status = 'waiting'"),
            {}, [&](const ResultRow& r) {
              const QString patientId = r.text(0);
              // A request without a patient id still counts, as there is no patient to exclude.
              if (!patientId.isEmpty() && skip.contains(patientId)) return;
              ++out.waiting;
              // Urgent requests are part of the waiting total, not added to it: three waiting with
              // one urgent gives 3 and 1.
              if (r.text(1) == u"urgent") ++out.urgent;
            });
    // Counted as the member's alerts page lists them: open, of today and
    // reaching the member, by tier.
    c.query(QStringLiteral("SELECT args_json FROM alerts WHERE deleted = 0 AND kind = 'interview_urgent' "
                           "AND resolved_at IS NULL"),
            {}, [&out, &now, &member](const ResultRow& r) {
              Alert alert;
              alert.kind = AlertKind::interviewUrgent;
              alert.args = jsonObjectOrEmpty(r.text(0));
              if (isAlertStale(alert, now) || !alertReachesMember(alert, member)) return;
              ++out.urgentInterviews;
              if (fromCode<UrgencyTier>(jsonString(alert.args, "tier")) == UrgencyTier::emergency)
                ++out.urgentInterviewsNow;
            });
    // An item at its reorder level is already low: quantity 5 with level 5 counts. Level 0 keeps
    // an item out of the count, even when its quantity is 0.
    c.query(QStringLiteral("SELECT COUNT(*) FROM inventory_items WHERE deleted = 0 AND reorder_level >= 1 "
                           "AND quantity <= reorder_level"),
            {}, [&out](const ResultRow& r) { out.lowStock = int(r.integer(0)); });
    return out;
  });
  if (!self) co_return board;
  const ReminderCounts reminders = OperationsRules::reminderCounts(counters.reminderDue, now);
  board.remindersDueToday = reminders.dueToday;
  board.overdueReminders = reminders.overdue;
  board.waitingRequests = counters.waiting;
  board.urgentRequests = counters.urgent;
  board.urgentInterviews = counters.urgentInterviews;
  board.urgentInterviewsNow = counters.urgentInterviewsNow;
  board.lowStockItems = counters.lowStock;

  // 8. The worklists' counts.
  const QList<RecallCandidate> recalls = co_await recallsDue(false, now);
  if (!self) co_return board;
  // Candidates already being chased stay in the recall list but not in this number, so the two can
  // differ.
  board.recallsDue =
      int(std::count_if(recalls.begin(), recalls.end(), [](const RecallCandidate& r) { return !r.chasing; }));
  const QList<UnconfirmedAppointment> unconfirmed = co_await upcomingUnconfirmed(now);
  if (!self) co_return board;
  board.unconfirmedSoon = int(unconfirmed.size());
  // Declined visits are a subset of unconfirmedSoon, so adding the two figures would count them
  // twice.
  board.declinedSoon = int(std::count_if(unconfirmed.begin(), unconfirmed.end(), [](const UnconfirmedAppointment& u) {
    return u.confirmation == u"declined";
  }));
  const QList<LabCaseDue> labs = co_await labCasesDue(now);
  if (!self) co_return board;
  board.labCasesDue = int(labs.size());

  // 13. Expiring insurance.
  InsuranceExpiryWorklist expiring(db_);
  // Storing into the board before the check is fine, since the board lives in the coroutine and
  // not in the service.
  board.insuranceExpiring = int((co_await expiring.list(dayStart)).size());
  if (!self) co_return board;

  // 14-15. Follow-ups and wrap-ups.
  board.followUps = co_await followUpFigures(now);
  if (!self) co_return board;
  // Nothing of the service is used after this last wait, so no further check follows.
  board.wrapupsDue = int((co_await wrapupBacklogForMe(now)).size());
  co_return board;
}

// The stream recomputes the whole board on each refresh, set off either by a write to one of the
// board's tables or by a change in the signed visits.
std::unique_ptr<TodayBoardStream> LocalOperationsService::watchToday() {
  QPointer<LocalOperationsService> service(this);
  // The stream belongs to the caller and may outlive the service, hence the guarded pointer: a
  // read after that throws instead of reaching a destroyed object. Calling today() without an
  // instant makes each refresh use the time of that moment.
  auto stream = std::make_unique<TodayBoardStream>([service]() -> QCoro::Task<TodayBoard> {
    if (!service) throw NotAvailableYetException(QStringLiteral("The operations service"));
    co_return co_await service->today();
  });
  TodayBoardStream* s = stream.get();
  // The stream is the context object of the connection, so Qt drops the connection when the stream
  // is destroyed and the raw pointer in the lambda is not used after that.
  s->holdConnection(connect(&db_, &Database::tablesChanged, s, [s](const QSet<QString>& tables) {
    if (tables.intersects(todayBoardTables())) s->refresh();
  }));
  // The first set only says where things stand; a later one means a visit was signed.
  auto signedVisits = watchSignedVisits();
  // Ownership passes from the unique_ptr to the stream as Qt parent. Without the release the watch
  // would be deleted when this function returns.
  auto* watch = signedVisits.release();
  watch->setParent(s);
  // The flag is shared because it has to outlive this function and keep its change between calls
  // of the handler.
  auto first = std::make_shared<bool>(true);
  s->holdConnection(connect(watch, &ValueWatchBase::updated, s, [s, first] {
    if (*first) {
      *first = false;
      return;
    }
    s->refresh();
  }));
  return stream;
}

}  // namespace qiv
