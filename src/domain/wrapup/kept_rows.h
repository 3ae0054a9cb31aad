#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/wrapup_facts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

// The rows of a record that count: confirmed and live, without the rows a
// live voiding or correcting addendum names, and without voiding addenda.
// Every text, check, carry-over and write of a record starts from these.
QList<ClinicalEntry> keptRows(const QList<ClinicalEntry>& rows);
// Kept steps with text, by ord.
QList<ClinicalEntry> keptSteps(const QList<ClinicalEntry>& rows);
QList<ClinicalEntry> treatmentSteps(const QList<ClinicalEntry>& rows);

// Whether an earlier record's visit took place; absent, nothing is pending.
using VisitHeld = std::function<bool(const VisitRecord&)>;
using EntriesByRecord = QHash<QString, QList<ClinicalEntry>>;

// What carries from the patient's signed records (the newest visit and the
// between-visits records after it) and from an earlier visit that took place
// but is not signed yet; none when nothing can carry. The record being
// wrapped up is never a source.
std::optional<CarryOver> carryOver(const VisitHeld& counts, const std::optional<QString>& recordId,
                                   const QList<VisitRecord>& records, const EntriesByRecord& entriesByRecord);
// The records whose rows carryOver reads: the sources oldest first, then the
// pending visit.
QList<QString> carryOverRecordIds(const QList<VisitRecord>& records, const std::optional<QString>& recordId,
                                  const VisitHeld& counts);

// None: no wrap-up is owed. False: owed and no record. True: owed, a draft exists.
std::optional<bool> needsWrapup(const QString& kindName, bool clinicalEvent, const std::optional<VisitRecord>& record,
                                bool completed);
bool wrapupClinicalEvent(bool draftExists, const std::optional<QString>& planId);

struct WrapupDuty {
  bool involved = false;
  bool owed = false;
  friend bool operator==(const WrapupDuty&, const WrapupDuty&) = default;
};
WrapupDuty wrapupDuty(bool canSign, const std::optional<QString>& memberProviderId, bool providerMaySign,
                      const std::optional<QString>& providerId);

}  // namespace qiv
