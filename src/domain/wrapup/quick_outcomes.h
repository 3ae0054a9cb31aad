#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct WrapupCatalog;
struct WrapupFacts;

// The quick outcomes the visit bar offers: the profile's, less "as planned"
// when nothing was planned or done (or the visit was called off) and less
// "no clinical work" once something clinical happened, which is offered
// otherwise even when the profile lacks it.
QList<QString> offeredQuickOutcomes(const WrapupCatalog& catalog, const QString& profileId, const WrapupFacts& facts);
// Work done, a prescription, a film, a chart record, a consult or a lab case.
bool hasClinicalEvent(const WrapupFacts& facts);
// The rows a quick outcome writes; picking it again gives the same ids.
// `detail` is the consultation's text, or the id of the not-done reason.
QList<ClinicalEntry> quickOutcomeRows(const QString& detail, bool fa, const WrapupFacts& facts, QuickOutcome outcome,
                                      const VisitRecord& record);
// The consultation's text as its row holds it (the row as the dentist last
// worded it, without the "Consultation: " it was filed under); empty when
// no consultation row stands.
QString consultationDetail(const QList<ClinicalEntry>& rows, const VisitRecord& record);
// The record's outcome when the dentist set none; none when work was
// expected, none is shown and the dentist must choose.
std::optional<VisitOutcome> defaultOutcome(const QList<ClinicalEntry>& rows, const QString& quickCode,
                                           const WrapupFacts* facts = nullptr, const QString& profile = {});
bool workExpected(const WrapupFacts& facts, const QString& profile);
QString defaultProfile(const WrapupCatalog& catalog, const QString& kind, bool between);
bool markDoneByDefault(const WrapupFacts& facts, const QList<ClinicalEntry>& rows);
// "on" or "off" stored under the slot, exactly; none otherwise.
std::optional<bool> storedTick(const WrapupAnswers& answers, const QString& slot);

}  // namespace qiv
