#pragma once

// The practice reports, read from the local store: what was charged, by
// provider and by procedure. Each read is a fresh snapshot of plain values;
// nothing is written or sent. Ranges are half open, [from, to), and the
// caller cuts them at the clinic's midnight: the service applies no zone.

#include "core/utils/date_time.h"
#include "core/utils/money.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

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
  QString name;   // the patient id when no live patient row has it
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

struct ReportProvider {
  QString name;
  bool removed = false;
};

class ReportsService {
 public:
  explicit ReportsService(Database& db) : db_(db) {}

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

  // The ids of the entries a live reversal takes back, whatever its date.
  QCoro::Task<QSet<QString>> reversedIds();
  // Every provider row, deleted ones too, by id.
  QCoro::Task<QHash<QString, ReportProvider>> providers();

  // A charge's description ending in a tooth mark: " · #14".
  static const QRegularExpression& toothSuffix();
  static const QRegularExpression& spaces();

 private:
  Database& db_;
};

}  // namespace qiv
