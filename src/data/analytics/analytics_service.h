#pragma once

// The practice's key figures from the local store, as one snapshot: what was
// charged and collected this month, the same stretch of last month, today
// and each of the last six months; receivables and their age; new patients
// of the month; case acceptance of the month's plans. Exact sums (Money).
// Reads only; every call is a fresh snapshot, and a failed read fails it.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "core/utils/value_watch.h"
#include "data/local/sql_value.h"
#include "domain/appointments/visit_rules.h"
#include "domain/ledger/ar_aging.h"
#include "domain/plans/plan_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <memory>

namespace qiv {

class Connection;
class Database;
class OperationsService;

// One month of the production chart, in the calendar the months were cut by.
struct MonthBucket {
  int year = 0;
  int month = 0;
  Money production;
  Money collections;
  bool jalali = false;
  DateTime start;  // local midnight of the month's first day

  friend bool operator==(const MonthBucket&, const MonthBucket&) = default;
};

struct DashboardData {
  // Patients neither deleted nor demo whose status is active or inactive.
  int totalPatients = 0;
  int newPatients = 0;
  // Every appointment of today, whatever its status.
  int appointmentsToday = 0;
  // Visit outcomes of the last 30 days through the end of today.
  VisitTally tally;
  double noShowRate = 0;
  Money productionMtd;
  Money collectionsMtd;
  Money productionPriorMtd;
  Money collectionsPriorMtd;
  Money productionToday;
  Money outstandingAr;
  ArAging aging;
  // Six months, oldest first, the current month last.
  QList<MonthBucket> months;
  ItemAcceptanceSummary acceptance;
  double acceptanceRate = 0;
  // The recall worklist's length; none unless asked for, or while this build
  // has no worklist to ask.
  std::optional<int> recallsDue;
  // Lab cases at the lab now.
  int labCasesOut = 0;
  bool jalali = false;

  friend bool operator==(const DashboardData&, const DashboardData&) = default;
};

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // `jalali` cuts the months by the Jalali calendar, else the Gregorian one;
  // days begin at midnight of the clinic's zone. `withRecallsDue` also
  // counts the recall worklist (the reporting dashboard; the home does not).
  virtual QCoro::Task<DashboardData> compute(bool jalali, DateTime now, bool withRecallsDue = false) = 0;

  // The setup figures. More than one member active or invited (the owner
  // and someone else).
  virtual QCoro::Task<bool> teamStarted() = 0;
  // Patients neither deleted nor demo, of any status.
  virtual QCoro::Task<int> clinicPatientCount() = 0;
  // The trimmed, non-empty procedure codes of live plan lines of live plans
  // of real patients, each once, in the order first met.
  virtual QCoro::Task<QStringList> procedureCodesInUse() = 0;
  // The chair names stored appointments use (any date and status, demo
  // patients' too; deleted ones not), each once.
  virtual QCoro::Task<QSet<QString>> operatoriesInUse() = 0;
  // `updated` after every write, local or pulled, of the plans, plan lines,
  // providers, patients or clinic members; it carries nothing but the news.
  virtual std::unique_ptr<ValueWatchBase> watchChecklistInputs() = 0;
};

// A new patient of a range: the first visit and where the patient came from.
struct NewPatientRow {
  DateTime firstVisit;
  QString patientId;
  std::optional<QString> referralSource;

  friend bool operator==(const NewPatientRow&, const NewPatientRow&) = default;
};

class LocalAnalyticsService : public AnalyticsService {
 public:
  // Without `operations` the recalls due stay unknown.
  explicit LocalAnalyticsService(Database& db, OperationsService* operations = nullptr)
      : db_(db), operations_(operations) {}
  QCoro::Task<DashboardData> compute(bool jalali, DateTime now, bool withRecallsDue = false) override;
  QCoro::Task<bool> teamStarted() override;
  QCoro::Task<int> clinicPatientCount() override;
  QCoro::Task<QStringList> procedureCodesInUse() override;
  QCoro::Task<QSet<QString>> operatoriesInUse() override;
  std::unique_ptr<ValueWatchBase> watchChecklistInputs() override;

  // The windows of one snapshot as instants, each [from, to): today, the
  // month to date (monthStart to tomorrow), the same stretch of the month
  // before, and the six months (their first days, oldest first, then the
  // first day of the next month; `monthDays` holds the same as wall days).
  struct Windows {
    DateTime dayStart, tomorrow;
    // The clinic's wall time of now, 30 calendar days back.
    DateTime trailing30Start;
    DateTime monthStart;
    DateTime priorFrom, priorTo;
    QList<DateTime> monthStarts;
    QList<DateTime> monthDays;
  };
  static Windows windowsAt(const DateTime& now, bool jalali);

  // Reads the reports share, inside one unit of the store's work.
  // Patients whose first visit (neither a no-show nor a cancellation, at
  // any date) starts in [from, to), by first visit, then id.
  static QList<NewPatientRow> newPatientsIn(Connection& c, const DateTime& from, const DateTime& to);
  // The SQL test that an appointment (`alias`) is a visit: neither column
  // spells a no-show or a cancellation as stored; its values go to `params`.
  static QString visitCondition(Connection& c, const QString& alias, SqlParams& params);
  // Fees of the live lines of live, non-demo plans dated in [from, to), by
  // acceptance.
  static ItemAcceptanceSummary acceptanceIn(Connection& c, const DateTime& from, const DateTime& to);
  // The outcomes of the appointments starting in [from, to); one is past
  // when it starts before `now`.
  static VisitTally visitTally(Connection& c, const DateTime& from, const DateTime& now, const DateTime& to);

 private:
  Database& db_;
  OperationsService* operations_;
};

}  // namespace qiv
