#pragma once

// How charged work becomes claim lines: which ledger charges can be billed,
// the line each one makes, the service days they group into, which charges
// other claims already bill (older claims' lines found again by matching),
// the claim line JSON, and the split a claim stores. Pure rules.

#include "core/utils/date_time.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/ledger_entry.h"
#include "domain/insurance/claim_procedure.h"
#include "domain/insurance/insurance_estimator.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class ProcedureCatalog;

// A claim line under construction and the ledger charge it bills (none for a line typed by hand).
struct ClaimLine {
  ClaimProcedure procedure;
  std::optional<QString> source;
  friend bool operator==(const ClaimLine&, const ClaimLine&) = default;
};

// A billable charge and the plan line whose completion posted it.
struct ClaimSource {
  LedgerEntry charge;
  std::optional<TreatmentPlanItem> item;
  const QString& id() const { return charge.id; }
  friend bool operator==(const ClaimSource&, const ClaimSource&) = default;
};

// The billable charges of one clinic day.
struct ClaimSourceDay {
  DateTime day;  // midnight
  QList<ClaimSource> sources;
  bool isSelected = false;
  friend bool operator==(const ClaimSourceDay&, const ClaimSourceDay&) = default;
};

// The shares stored with a claim; the empty split has neither.
struct ClaimSplit {
  std::optional<double> insurerShare;
  std::optional<double> patientShare;
  friend bool operator==(const ClaimSplit&, const ClaimSplit&) = default;
};

class ClaimBuilder {
 public:
  // The ledger's charges that no reversal cancels, in ledger order.
  static QList<LedgerEntry> billableCharges(const QList<LedgerEntry>& ledger);
  // One source per billable charge; a "tp-" charge with the plan line behind it.
  static QList<ClaimSource> billableSources(const QList<LedgerEntry>& ledger,
                                            const QList<TreatmentPlanItem>& planItems);
  static ClaimLine lineFor(const ClaimSource& source, const ProcedureCatalog& catalog);
  static ClaimProcedure fromLedgerCharge(const LedgerEntry& charge, const ProcedureCatalog& catalog,
                                         const std::optional<TreatmentPlanItem>& item);
  static ClaimProcedure fromTreatmentPlanItem(const TreatmentPlanItem& item);

  // The lines of a claim's `proceduresList`, with their sources; unreadable text gives none.
  static QList<ClaimLine> decodeLines(const QString& text);
  // With `shares` (one per line, as the claim's split was estimated), each
  // line carries its part of the split: the claim's insurer and patient
  // shares are the sums of its lines', so that lines two desks changed apart
  // merge with the shares that go with them.
  static QString encodeLines(const QList<ClaimLine>& lines, const QList<LineEstimate>& shares = {});
  // The lines' parts of the split, one per line; none unless every line carries its part.
  static QList<LineEstimate> lineSharesOf(const QString& text);
  static QSet<QString> sourceIdsOf(const InsuranceClaim& claim);
  // Sources attached to the lines that lack one where exactly one unused
  // source matches (narrowed to the service day when several do).
  static QList<ClaimLine> withLegacySources(const QList<ClaimLine>& lines, const QList<ClaimSource>& sources,
                                            const ProcedureCatalog& catalog, const std::optional<DateTime>& serviceDay);
  static QSet<QString> billedSourceIds(const InsuranceClaim& claim, const QList<ClaimSource>& sources,
                                       const ProcedureCatalog& catalog);
  // The claims besides `exceptClaimId` that bill the source.
  static QList<InsuranceClaim> claimsBilling(const QString& sourceId, const QList<InsuranceClaim>& claims,
                                             const ProcedureCatalog& catalog,
                                             const std::optional<QString>& exceptClaimId,
                                             const QList<ClaimSource>& sources);
  // The same for every source at once, each claim's lines decoded and
  // matched once: source id to the ids of the claims (in the given order)
  // that bill it. What a screen listing many charges reads.
  static QHash<QString, QStringList> claimsBillingEach(const QList<InsuranceClaim>& claims,
                                                       const ProcedureCatalog& catalog,
                                                       const std::optional<QString>& exceptClaimId,
                                                       const QList<ClaimSource>& sources);
  // The clinic day of the first line's charge among the sources.
  static std::optional<DateTime> serviceDayOf(const QList<ClaimLine>& lines, const QList<ClaimSource>& sources);
  // By clinic day: the selected day first, then newest first; each day's charges oldest first.
  static QList<ClaimSourceDay> byDay(const QList<ClaimSource>& sources, const std::optional<DateTime>& selectedDay);
  // A typed fee or referral cap: finite and not negative, else none.
  static std::optional<double> customLineFee(const QString& text);
  static ClaimSplit splitToSave(const std::optional<InsuranceEstimate>& estimate,
                                const std::optional<InsuranceClaim>& claim, const QList<ClaimProcedure>& procedures,
                                const std::optional<QString>& payerId, const std::optional<double>& referralCeiling);
  // The catalog payer of a typed insurer name (case, spacing and letter forms ignored).
  static std::optional<QString> catalogPayerIdForName(const QString& name);
  // The lines whose charge is no longer billable (reversed or voided since).
  static QList<ClaimLine> linesTakenBack(const QList<ClaimLine>& lines, const QList<LedgerEntry>& ledger);
  static QList<ClaimLine> claimLinesTakenBack(const InsuranceClaim& claim, const QList<LedgerEntry>& ledger);

  // The name a completed plan line's charge is stored under: the catalog's
  // English name, else the line's description, else its code.
  static QString serviceNameOf(const TreatmentPlanItem& item, const ProcedureCatalog& catalog);
};

}  // namespace qiv
