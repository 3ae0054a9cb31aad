#pragma once

// The practice reports, read from the local store: what was charged, by
// provider and by procedure. Each read is a fresh snapshot of plain values;
// nothing is written or sent. Ranges are half open, [from, to), and the
// caller cuts them at the clinic's midnight: the service applies no zone.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/plans/plan_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

class Database;

struct ProviderProductionRow {
  QString providerId;  // empty for charges without a provider
  // "Unassigned" without a provider id; empty when no provider row has the id.
  QString name;
  Money production;
  int chargeCount = 0;
  // The provider row is deleted or missing; never for "Unassigned".
  bool removed = false;

  friend bool operator==(const ProviderProductionRow&, const ProviderProductionRow&) = default;
};

struct ProcedureProductionRow {
  QString name;  // as charged, without the tooth; "—" when nothing names it
  QString code;  // empty without a plan line or for a custom one
  Money production;
  int chargeCount = 0;

  friend bool operator==(const ProcedureProductionRow&, const ProcedureProductionRow&) = default;
};

// The figures of one clinic day.
struct DailyProductionReport {
  DateTime day;    // the calendar date, at local midnight
  int visits = 0;  // every outcome but cancelled
  int completed = 0;
  int noShows = 0;
  int cancelled = 0;
  Money production;
  Money collections;
  int newPatients = 0;

  friend bool operator==(const DailyProductionReport&, const DailyProductionReport&) = default;
};

// What one patient still owes, by age.
struct ArAgingRow {
  QString patientId;
  QString name;   // the first and last names, trimmed
  Money current;  // 0 to 30 days old
  Money days30;   // 31 to 60
  Money days60;   // 61 to 90
  Money days90;   // more than 90

  Money total() const { return current + days30 + days60 + days90; }
  friend bool operator==(const ArAgingRow&, const ArAgingRow&) = default;
};

struct ArAgingReport {
  QList<ArAgingRow> rows;  // the highest total first, equal ones by name collated
  DateTime asOf;

  Money totalCurrent() const;
  Money total30() const;
  Money total60() const;
  Money total90() const;
  Money grandTotal() const;
};

// How the appointments of a period turned out.
struct AppointmentOutcomes {
  int booked = 0;  // every outcome, cancelled ones too
  int completed = 0;
  int noShows = 0;
  int cancelled = 0;
  int pastOpen = 0;  // still scheduled or in progress after their start

  // No-shows over the appointments whose time has come; 0 without any.
  double noShowRate() const;
  friend bool operator==(const AppointmentOutcomes&, const AppointmentOutcomes&) = default;
};

struct ProviderUtilizationRow {
  QString providerId;  // empty for appointments without a provider
  QString name;        // named as the production rows are
  int booked = 0;      // not cancelled
  int completed = 0;
  int noShows = 0;
  int due = 0;  // completed, no-shows and the open ones whose start has passed
  bool removed = false;

  friend bool operator==(const ProviderUtilizationRow&, const ProviderUtilizationRow&) = default;
};

// How the recall reminders due in a period turned into visits:
// recalls = booked + pending + dismissed.
struct RecallEffectiveness {
  int recalls = 0;
  int booked = 0;
  int pending = 0;
  int dismissed = 0;

  friend bool operator==(const RecallEffectiveness&, const RecallEffectiveness&) = default;
};

// The stretch in which a visit answers a recall: [from, to).
struct BookingWindow {
  DateTime from;
  DateTime to;

  friend bool operator==(const BookingWindow&, const BookingWindow&) = default;
};

struct CaseAcceptanceReport {
  int plans = 0;  // plans dated in the period
  ItemAcceptanceSummary summary;

  friend bool operator==(const CaseAcceptanceReport&, const CaseAcceptanceReport&) = default;
};

struct ReferralSourceRow {
  QString source;  // as first written, spaces tidied; empty when none was given
  int newPatients = 0;

  friend bool operator==(const ReferralSourceRow&, const ReferralSourceRow&) = default;
};

struct PatientTagCountRow {
  QString label;  // as first written, trimmed
  int patients = 0;
  std::optional<QString> color;  // of the label's first tag row

  friend bool operator==(const PatientTagCountRow&, const PatientTagCountRow&) = default;
};

struct PatientTagReport {
  QList<PatientTagCountRow> rows;
  int taggedPatients = 0;  // each patient once

  friend bool operator==(const PatientTagReport&, const PatientTagReport&) = default;
};

struct InventoryUsageRow {
  QString name;  // empty when the item row is missing
  QString unit;
  qint64 consumed = 0;  // uses less returns in the period
  qint64 onHand = 0;    // the item row's stored quantity

  friend bool operator==(const InventoryUsageRow&, const InventoryUsageRow&) = default;
};

struct ReportProvider {
  QString name;
  bool removed = false;
};

class ReportsService {
 public:
  using Now = std::optional<DateTime>;
  // `recallIntervalMonths` gives the clinic's recall interval (6 without it).
  explicit ReportsService(Database& db, std::function<int()> recallIntervalMonths = {})
      : db_(db), recallIntervalMonths_(std::move(recallIntervalMonths)) {}

  // Highest production first; equal amounts by name, collated.
  QCoro::Task<QList<ProviderProductionRow>> providerProduction(DateTime from, DateTime to);
  // Charges grouped by their plan line's code, or by name without one.
  // Highest production first; equal amounts by name, collated.
  QCoro::Task<QList<ProcedureProductionRow>> productionByProcedure(DateTime from, DateTime to);

  // `day` names the clinic day whose bounds are [from, to); every visit of
  // it counts as past.
  QCoro::Task<DailyProductionReport> dailyProduction(DateTime day, DateTime from, DateTime to);

  // Every patient who owes more than half a cent at `asOf`, aged.
  QCoro::Task<ArAgingReport> arAging(DateTime asOf);

  // Appointments starting in [from, to); past when they start before now.
  QCoro::Task<AppointmentOutcomes> appointmentOutcomes(DateTime from, DateTime to, Now now = std::nullopt);
  // The same per provider, the most booked first, equal ones by name collated.
  QCoro::Task<QList<ProviderUtilizationRow>> providerUtilizationRange(DateTime from, DateTime to,
                                                                      Now now = std::nullopt);
  // The recall reminders (not e-mails) due in [from, to): booked when done or
  // answered by a visit inside the recall's booking window.
  QCoro::Task<RecallEffectiveness> recallEffectiveness(DateTime from, DateTime to);
  // From 30 calendar days before `due` to the next recall after it, both on
  // the clinic's wall clock.
  static BookingWindow recallBookingWindow(const DateTime& due, int months);

  // The plans dated in [from, to) and their lines' fees by acceptance.
  QCoro::Task<CaseAcceptanceReport> caseAcceptance(DateTime from, DateTime to);
  // Where the period's new patients came from, the most first; among equal
  // counts the empty source last, the others collated.
  QCoro::Task<QList<ReferralSourceRow>> referralSources(DateTime from, DateTime to);
  // Patients per tag, of every patient not archived, deleted or demo.
  QCoro::Task<PatientTagReport> patientTagBreakdown();
  // Net use of each stock item in [from, to), the most used first.
  QCoro::Task<QList<InventoryUsageRow>> inventoryUsage(DateTime from, DateTime to);

  // The ids of the entries a live reversal takes back, whatever its date.
  QCoro::Task<QSet<QString>> reversedIds();
  // Every provider row, deleted ones too, by id.
  QCoro::Task<QHash<QString, ReportProvider>> providers();

  // A charge's description ending in a tooth mark: " · #14".
  static const QRegularExpression& toothSuffix();
  static const QRegularExpression& spaces();

 private:
  Database& db_;
  std::function<int()> recallIntervalMonths_;
};

}  // namespace qiv
