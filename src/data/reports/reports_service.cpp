#include "data/reports/reports_service.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/aging_feed.h"
#include "data/analytics/analytics_service.h"
#include "data/analytics/analytics_sql.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "domain/appointments/visit_rules.h"
#include "domain/ledger/ar_aging.h"

#include <QStringList>
#include <algorithm>

namespace qiv {

namespace {

// A reversed entry is dropped by its id alone, even when its reversal lies
// outside the range. So a charge whose reversal was itself reversed is out
// of production here, while the receivables feed, which pairs reversals
// with what they take back, still counts it.
QSet<QString> reversedIdsWith(Connection& c) {
  QStringList ids;
  c.query(QStringLiteral("SELECT id FROM ledger_entries WHERE deleted = 0 AND substr(id, 1, 4) = 'rev-'"), {},
          [&ids](const ResultRow& r) { ids << r.text(0); });
  return AgingFeed::reversedIds(ids);
}

QHash<QString, ReportProvider> providersWith(Connection& c) {
  QHash<QString, ReportProvider> out;
  c.query(QStringLiteral("SELECT id, name, deleted FROM providers"), {}, [&out](const ResultRow& r) {
    out.insert(r.text(0), ReportProvider{r.isNull(1) ? QString() : r.text(1), r.integer(2) != 0});
  });
  return out;
}

// Live, non-demo charges in [from, to), with the columns a report asks for.
const QString kCharges =
    QStringLiteral("le.deleted = 0 AND %1 AND le.type = 'Charge' AND le.date >= ? AND le.date < ?");

SqlParams rangeParams(const DateTime& from, const DateTime& to) {
  return {analytics_sql::ceilSeconds(from), analytics_sql::ceilSeconds(to)};
}

QString textOr(const ResultRow& r, int i) { return r.isNull(i) ? QString() : r.text(i); }

// A description as a procedure's name: trimmed, without a tooth mark.
QString procedureName(const QString& description) {
  QString name = description.trimmed();
  const QRegularExpressionMatch m = ReportsService::toothSuffix().match(name);
  if (m.hasMatch()) name = m.captured(1).trimmed();
  return name;
}

template <typename Row>
void sortByProduction(QList<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.production != b.production) return b.production < a.production;
    return compareCollated(a.name, b.name) < 0;
  });
}

template <typename Part>
Money sumOf(const QList<ArAgingRow>& rows, Part part) {
  Money sum;
  for (const ArAgingRow& row : rows) sum += part(row);
  return sum;
}

}  // namespace

Money ArAgingReport::totalCurrent() const {
  return sumOf(rows, [](const ArAgingRow& r) { return r.current; });
}
Money ArAgingReport::total30() const {
  return sumOf(rows, [](const ArAgingRow& r) { return r.days30; });
}
Money ArAgingReport::total60() const {
  return sumOf(rows, [](const ArAgingRow& r) { return r.days60; });
}
Money ArAgingReport::total90() const {
  return sumOf(rows, [](const ArAgingRow& r) { return r.days90; });
}
Money ArAgingReport::grandTotal() const {
  return sumOf(rows, [](const ArAgingRow& r) { return r.total(); });
}

const QRegularExpression& ReportsService::toothSuffix() {
  static const QRegularExpression pattern(QStringLiteral("^(.*) \\S #(\\d+)$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

const QRegularExpression& ReportsService::spaces() {
  static const QRegularExpression pattern(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

QCoro::Task<QSet<QString>> ReportsService::reversedIds() {
  co_return co_await db_.run([](Connection& c) { return reversedIdsWith(c); });
}

QCoro::Task<QHash<QString, ReportProvider>> ReportsService::providers() {
  co_return co_await db_.run([](Connection& c) { return providersWith(c); });
}

QCoro::Task<QList<ProviderProductionRow>> ReportsService::providerProduction(DateTime from, DateTime to) {
  co_return co_await db_.run([from, to](Connection& c) {
    struct Charge {
      QString id, providerId;
      Money amount;
    };
    QList<Charge> charges;
    c.query(QStringLiteral("SELECT le.id, le.provider_id, le.amount FROM ledger_entries le WHERE %1")
                .arg(kCharges.arg(analytics_sql::notDemo(QStringLiteral("le.patient_id")))),
            rangeParams(from, to), [&charges](const ResultRow& r) {
              charges.append(Charge{r.text(0), textOr(r, 1), Money::fromReal(r.real(2))});
            });
    const QHash<QString, ReportProvider> providers = providersWith(c);
    const QSet<QString> reversed = reversedIdsWith(c);
    QList<ProviderProductionRow> rows;
    QHash<QString, qsizetype> rowOf;
    for (const Charge& charge : charges) {
      if (reversed.contains(charge.id)) continue;
      auto at = rowOf.constFind(charge.providerId);
      if (at == rowOf.cend()) {
        ProviderProductionRow row;
        row.providerId = charge.providerId;
        if (charge.providerId.isEmpty()) {
          row.name = QStringLiteral("Unassigned");
        } else {
          const auto p = providers.constFind(charge.providerId);
          row.name = p == providers.cend() ? QString() : p->name;
          row.removed = p == providers.cend() || p->removed;
        }
        at = rowOf.insert(charge.providerId, rows.size());
        rows.append(row);
      }
      ProviderProductionRow& row = rows[*at];
      row.production += charge.amount;
      ++row.chargeCount;
    }
    sortByProduction(rows);
    return rows;
  });
}

QCoro::Task<QList<ProcedureProductionRow>> ReportsService::productionByProcedure(DateTime from, DateTime to) {
  co_return co_await db_.run([from, to](Connection& c) {
    struct Charge {
      QString id, description, code, lineDescription;
      Money amount;
    };
    QList<Charge> charges;
    // A completed plan line's charge is "tp-" and the line's id; the line is
    // joined whether or not it was deleted since. The first charge of a group
    // names it, so charges come in the order they were made.
    c.query(QStringLiteral("SELECT le.id, le.description, le.amount, i.procedure_code, i.description FROM "
                           "ledger_entries le LEFT JOIN treatment_plan_items i ON substr(le.id, 1, 3) = 'tp-' AND "
                           "i.id = substr(le.id, 4) WHERE %1 ORDER BY le.date, le.id")
                .arg(kCharges.arg(analytics_sql::notDemo(QStringLiteral("le.patient_id")))),
            rangeParams(from, to), [&charges](const ResultRow& r) {
              charges.append(Charge{r.text(0), textOr(r, 1), textOr(r, 3), textOr(r, 4), Money::fromReal(r.real(2))});
            });
    const QSet<QString> reversed = reversedIdsWith(c);
    QList<ProcedureProductionRow> rows;
    QHash<QString, qsizetype> rowOf;
    for (const Charge& charge : charges) {
      if (reversed.contains(charge.id)) continue;
      QString code = charge.code.trimmed();
      if (code == u"CUSTOM") code.clear();
      QString name = procedureName(charge.description);
      if (name.isEmpty()) name = procedureName(charge.lineDescription);
      if (name.isEmpty()) name = QStringLiteral("—");
      // Without a code, charges group by name whatever its case or letter forms.
      const QString key =
          code.isEmpty() ? QStringLiteral("name:") + collationKey(name) : QStringLiteral("code:") + code;
      auto at = rowOf.constFind(key);
      if (at == rowOf.cend()) {
        at = rowOf.insert(key, rows.size());
        rows.append(ProcedureProductionRow{name, code, Money(), 0});
      }
      ProcedureProductionRow& row = rows[*at];
      row.production += charge.amount;
      ++row.chargeCount;
    }
    sortByProduction(rows);
    return rows;
  });
}

QCoro::Task<DailyProductionReport> ReportsService::dailyProduction(DateTime day, DateTime from, DateTime to) {
  co_return co_await db_.run([day, from, to](Connection& c) {
    DailyProductionReport report;
    report.day = ClinicClock::dayOf(day);
    const VisitTally tally = LocalAnalyticsService::visitTally(c, from, to, to);
    report.visits = int(tally.visits());
    report.completed = int(tally.completed);
    report.noShows = int(tally.noShow);
    report.cancelled = int(tally.cancelled);
    struct Entry {
      QString id, type;
      Money amount;
    };
    QList<Entry> entries;
    c.query(QStringLiteral("SELECT le.id, le.type, le.amount FROM ledger_entries le WHERE le.deleted = 0 AND %1 AND "
                           "le.date >= ? AND le.date < ?")
                .arg(analytics_sql::notDemo(QStringLiteral("le.patient_id"))),
            rangeParams(from, to), [&entries](const ResultRow& r) {
              entries.append(Entry{r.text(0), r.text(1), Money::fromReal(r.real(2))});
            });
    const QSet<QString> reversed = reversedIdsWith(c);
    // A reversed payment and the payment that reverses it both stay out.
    for (const Entry& e : entries) {
      if (e.id.startsWith(u"rev-") || reversed.contains(e.id)) continue;
      if (e.type == u"Charge") report.production += e.amount;
      else if (e.type == u"Payment") report.collections += e.amount;
    }
    report.newPatients = LocalAnalyticsService::newPatientsIn(c, from, to);
    return report;
  });
}

QCoro::Task<ArAgingReport> ReportsService::arAging(DateTime asOf) {
  // Demo patients are named too: the feed has already left them out.
  const QHash<QString, QString> names = co_await db_.run([](Connection& c) {
    QHash<QString, QString> out;
    c.query(QStringLiteral("SELECT id, first_name, last_name FROM patients WHERE deleted = 0"), {},
            [&out](const ResultRow& r) { out.insert(r.text(0), (textOr(r, 1) + u' ' + textOr(r, 2)).trimmed()); });
    return out;
  });
  const QList<ArResidue> residues = co_await AgingFeed::residues(db_, asOf);
  ArAgingReport report;
  report.asOf = asOf;
  for (const ArPatientAging& aged : ageReceivablesByPatient(residues)) {
    // A patient deleted since the names were read is still listed, by id.
    const auto name = names.constFind(aged.patientId);
    report.rows.append(ArAgingRow{aged.patientId, name == names.cend() ? aged.patientId : *name, aged.buckets.current,
                                  aged.buckets.days31to60, aged.buckets.days61to90, aged.buckets.over90});
  }
  std::stable_sort(report.rows.begin(), report.rows.end(), [](const ArAgingRow& a, const ArAgingRow& b) {
    if (a.total() != b.total()) return b.total() < a.total();
    return compareCollated(a.name, b.name) < 0;
  });
  co_return report;
}

}  // namespace qiv
