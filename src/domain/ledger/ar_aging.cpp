#include "domain/ledger/ar_aging.h"

#include <QHash>

namespace qiv {
namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

struct PatientLines {
  QList<const ArLedgerEntry*> charges;
  Money credit;
};

}  // namespace

QList<ArResidue> arResidues(const QList<ArLedgerEntry>& entries, const DateTime& asOf) {
  QStringList order;
  QHash<QString, PatientLines> byPatient;
  for (const ArLedgerEntry& e : entries) {
    auto it = byPatient.find(e.patientId);
    if (it == byPatient.end()) {
      order.append(e.patientId);
      it = byPatient.insert(e.patientId, {});
    }
    if (e.type == u"Charge" && e.amount >= Money()) it->charges.append(&e);
    else it->credit += e.type == u"Charge" ? -e.amount : e.amount;
  }
  QList<ArResidue> out;
  for (const QString& patientId : order) {
    PatientLines& lines = byPatient[patientId];
    std::stable_sort(lines.charges.begin(), lines.charges.end(),
                     [](const ArLedgerEntry* a, const ArLedgerEntry* b) { return a->date < b->date; });
    Money credit = lines.credit;
    for (const ArLedgerEntry* charge : lines.charges) {
      Money rest = charge->amount;
      if (credit > Money()) {
        const Money used = std::min(credit, rest);
        rest -= used;
        credit -= used;
      }
      if (rest > kArHalfCent) out.append({patientId, rest, asOf.difference(charge->date).count() / kMicrosPerDay});
    }
  }
  return out;
}

QList<ArPatientAging> ageReceivablesByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf) {
  QStringList order;
  QHash<QString, ArPatientAging> byPatient;
  for (const ArResidue& r : arResidues(entries, asOf)) {
    auto it = byPatient.find(r.patientId);
    if (it == byPatient.end()) {
      order.append(r.patientId);
      it = byPatient.insert(r.patientId, {r.patientId, {}, {}, {}, {}});
    }
    if (r.days <= 30) it->current += r.amount;
    else if (r.days <= 60) it->days31to60 += r.amount;
    else if (r.days <= 90) it->days61to90 += r.amount;
    else it->over90 += r.amount;
  }
  QList<ArPatientAging> out;
  for (const QString& id : order)
    if (byPatient.value(id).total() > kArHalfCent) out.append(byPatient.value(id));
  return out;
}

QList<ArPatientOverdue> overdueByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf, int olderThanDays) {
  QStringList order;
  QHash<QString, Money> sums;
  for (const ArResidue& r : arResidues(entries, asOf)) {
    if (r.days <= olderThanDays) continue;
    if (!sums.contains(r.patientId)) order.append(r.patientId);
    sums[r.patientId] += r.amount;
  }
  QList<ArPatientOverdue> out;
  for (const QString& id : order)
    if (sums.value(id) > kArHalfCent) out.append({id, sums.value(id)});
  return out;
}

}  // namespace qiv
