/*
 * Builds the ledger charge for a completed plan line, picks the provider to credit, and turns
 * stored descriptions back into display text. The description written by procedureCharge is taken
 * apart again by the pattern in displayLedgerDescription, so the two have to change together. The
 * id set by completionCharge matters there as well, since its prefix marks entries whose text may
 * be translated without a procedure code.
 */
#include "domain/plans/completion_charge.h"

#include "core/utils/text_helpers.h"
#include "domain/charting/chart_presentation.h"
#include "domain/entities/status_codes.h"
#include "domain/ledger/ledger_balance.h"

#include <QRegularExpression>
#include <QSet>

namespace qiv {

QString storedServiceName(const TreatmentPlanItem& line, const ProcedureCatalog& catalog) {
  return catalog.displayName(line.procedureCode, false, line.description);
}

// The amount is taken as given; the test for a fee above zero is in completionCharge. A name
// "Crown" with tooth 16 is stored as "Crown · #16".
LedgerEntry procedureCharge(const ProcedureCatalog& catalog, const QString& code, const QString& name,
                            std::optional<int> tooth, const Money& amount, const DateTime& at) {
  QString description = catalog.displayName(code, false, name);
  if (tooth) description += QStringLiteral(" · #") + QString::number(*tooth);
  LedgerEntry charge;
  charge.type = QStringLiteral("Charge");
  charge.amount = amount;
  charge.date = at;
  charge.description = description;
  // Its code names it on every screen and paper in their own language.
  if (catalog.byCode(code)) charge.procedureCode = code;
  return charge;
}

std::optional<LedgerEntry> completionCharge(const DateTime& at, const ProcedureCatalog& catalog,
                                            const TreatmentPlanItem& line, const QString& patientId,
                                            const std::optional<QString>& providerId) {
  if (line.fee <= Money()) return std::nullopt;
  LedgerEntry charge = procedureCharge(catalog, line.procedureCode, line.description, line.toothNumber, line.fee, at);
  // The id is derived from the line rather than made at random, so building the charge again for
  // the same line gives the same id.
  charge.id = ToothChartReconciler::chargeIdFor(line.id);
  charge.patientId = patientId;
  charge.providerId = providerId;
  return charge;
}

std::optional<QString> signedWorkProvider(bool betweenVisits, const std::optional<QString>& visitProvider,
                                          const std::optional<QString>& signerProvider) {
  // An id that is empty or only spaces counts as no provider, and one that passes is returned
  // trimmed.
  const auto named = [](const std::optional<QString>& id) {
    const QString text = id.value_or(QString()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  };
  // Between visits the visit's provider is ignored even when one is passed in.
  if (betweenVisits) return named(signerProvider);
  if (const auto visit = named(visitProvider)) return visit;
  return named(signerProvider);
}

std::optional<QString> completionProvider(const TreatmentPlanItem& line, const QList<Appointment>& appointments,
                                          const DateTime& at, const std::optional<QString>& fallbackProviderId) {
  // Finds the latest appointment that passes the test, among those that have a provider and whose
  // patient arrived. The comparison is strict, so of two with the same start the earlier one in
  // the list is kept. The pointer refers into the caller's list and is used only during this call.
  const auto latest = [&](const auto& test) -> const Appointment* {
    const Appointment* best = nullptr;
    for (const Appointment& a : appointments) {
      if (!a.providerId || !VisitStatus::hasArrived(a.status) || !test(a)) continue;
      if (!best || a.startTime.isAfter(best->startTime)) best = &a;
    }
    return best;
  };
  // A match on plan and visit number wins over the fallback, and its day does not have to be the
  // day of completion.
  if (const Appointment* visit =
          latest([&](const Appointment& a) { return a.planId == line.planId && a.visitNumber == line.visitNumber; }))
    return visit->providerId;
  if (fallbackProviderId && !fallbackProviderId->isEmpty()) return fallbackProviderId;
  // Tried only when there is no usable fallback, since being seen on the same day does not tie an
  // appointment to this line.
  if (const Appointment* sameDay = latest([&](const Appointment& a) {
        return a.startTime.year() == at.year() && a.startTime.month() == at.month() && a.startTime.day() == at.day();
      }))
    return sameDay->providerId;
  return std::nullopt;
}

QString displayStoredService(const QString& name, std::optional<int> tooth, const ProcedureCatalog& catalog, bool fa,
                             const std::function<QString(int)>& toothLabel) {
  // Only the name is known here, so the code is searched for by exact English name. If two codes
  // share that name the choice would be a guess, and the stored text is shown instead; the set
  // keeps a repeated code from counting twice.
  QSet<QString> codes;
  for (const DentalProcedure& p : catalog.procedures())
    if (p.nameEn == name) codes.insert(p.code);
  const QString shown = codes.size() == 1 ? catalog.displayName(*codes.begin(), fa, name) : name;
  QList<std::optional<QString>> parts{shown};
  if (tooth) parts.append(QStringLiteral("#") + toothLabel(*tooth));
  return joinParts(parts, fa);
}

QString displayLedgerDescription(const LedgerEntry& entry, const ProcedureCatalog& catalog, bool fa,
                                 const std::function<QString(int)>& toothLabel) {
  const QString text = entry.description.trimmed();
  // The first group is greedy, so the split falls at the last separator and number. "Crown · #16"
  // gives "Crown" and "16", with any single non-space character accepted where the dot stands.
  static const QRegularExpression stored(QStringLiteral("^(.*) \\S #(\\d+)$"));
  // A line of a catalog procedure: the catalog's name in the reader's
  // language, the tooth as it was posted.
  if (entry.procedureCode && catalog.byCode(*entry.procedureCode)) {
    const auto m = stored.match(text);
    bool ok = false;
    const int tooth = m.hasMatch() ? m.captured(2).toInt(&ok) : 0;
    QList<std::optional<QString>> parts{
        catalog.displayName(*entry.procedureCode, fa, m.hasMatch() ? m.captured(1).trimmed() : text)};
    // Digits too long for an int leave ok false, and the entry is then shown without a tooth.
    if (ok) parts.append(QStringLiteral("#") + toothLabel(tooth));
    return joinParts(parts, fa);
  }
  // Without a catalog procedure, only entries whose original id has the completion prefix are
  // interpreted. Other text that happens to end in " · #16" stays as written, apart from trimming.
  if (text.isEmpty() || !ledgerOriginalId(entry).startsWith(u"tp-")) return text;
  const auto m = stored.match(text);
  // With no tooth at the end, the whole text is taken as the service name.
  if (!m.hasMatch()) return displayStoredService(text, std::nullopt, catalog, fa, toothLabel);
  bool ok = false;
  const int tooth = m.captured(2).toInt(&ok);
  return displayStoredService(m.captured(1).trimmed(), ok ? std::optional<int>(tooth) : std::nullopt, catalog, fa,
                              toothLabel);
}

}  // namespace qiv
