/*
 * Links ledger charges and insurance claim lines in both directions. Going forward,
 * billableSources pairs each charge still standing with its plan line, and lineFor makes the claim
 * line, which keeps the charge id as its source. Going back, a stored claim is decoded and the
 * sources of its lines tell which charges it bills; lines stored without a source are first
 * matched by code, description, fee and tooth. No claim or ledger is changed in place: callers get
 * new lists and decide what to save.
 */
#include "domain/insurance/claim_builder.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/chart_presentation.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/procedures/procedure_catalog.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

bool isCompletionCharge(const LedgerEntry& charge) { return charge.id.startsWith(u"tp-"); }

// The stored name of a completed plan line: the name, a mark, "#" and the tooth.
const QRegularExpression& completionText() {
  // In "Crown - #14" the first group is "Crown" and the second "14". The pattern is anchored at
  // the end, so a "#" earlier in the name does not count as the tooth.
  static const QRegularExpression re(QStringLiteral("^(.*) \\S #(\\d+)$"));
  return re;
}

// The code of the catalog procedure with exactly this English name. When two procedures share the
// name under different codes the answer is empty, because picking either could bill the wrong one;
// the same code listed twice is no conflict.
QString codeNamed(const QString& name, const ProcedureCatalog& catalog) {
  if (name.isEmpty()) return {};
  QString found;
  for (const DentalProcedure& p : catalog.procedures()) {
    if (p.nameEn != name) continue;
    if (!found.isNull() && found != p.code) return {};
    found = p.code;
  }
  return found.isNull() ? QString() : found;
}

QDate clinicDate(const DateTime& instant) { return calendarDate(ClinicClock::today(instant)); }

// A procedure with its code and description trimmed once: two are the same
// line when these and the fee and tooth are equal.
struct Trimmed {
  QString code;
  QString description;
  double fee = 0;
  std::optional<int> tooth;
  explicit Trimmed(const ClaimProcedure& p)
      : code(p.code.trimmed()), description(p.description.trimmed()), fee(p.fee), tooth(p.tooth) {}
  // Fees are compared exactly, so a line whose fee was altered after it was made no longer matches
  // its charge.
  bool operator==(const Trimmed& o) const {
    return fee == o.fee && tooth == o.tooth && code == o.code && description == o.description;
  }
};

// The procedures a line billing the source may carry: its own line, the
// charge as typed, and the plan line behind it. Worked out once per source.
struct SourceShapes {
  Trimmed line;
  Trimmed typed;
  std::optional<Trimmed> planned;
  QDate day;
};

// The result runs parallel to `sources`: entry i describes source i, and attachLegacySources
// relies on that when it indexes both. The typed shape has neither code nor tooth, just the
// charge's own text and amount, while the planned one carries the plan line's fee, which may
// differ from the charged amount.
std::vector<SourceShapes> shapesOf(const QList<ClaimSource>& sources, const ProcedureCatalog& catalog) {
  std::vector<SourceShapes> out;
  out.reserve(size_t(sources.size()));
  for (const ClaimSource& s : sources)
    out.push_back({Trimmed(ClaimBuilder::lineFor(s, catalog).procedure),
                   Trimmed(ClaimProcedure{QString(), s.charge.description, s.charge.amount.toReal(), {}}),
                   s.item ? std::optional(Trimmed(ClaimBuilder::fromTreatmentPlanItem(*s.item))) : std::nullopt,
                   clinicDate(s.charge.date)});
  return out;
}

bool isLineOf(const Trimmed& procedure, const SourceShapes& shapes) {
  return procedure == shapes.line || procedure == shapes.typed || (shapes.planned && procedure == *shapes.planned);
}

// Gives a source to a line only when the choice is certain; a line that stays ambiguous keeps
// none. `shapes` must come from shapesOf for the same `sources` in the same order.
QList<ClaimLine> attachLegacySources(const QList<ClaimLine>& lines, const QList<ClaimSource>& sources,
                                     const std::vector<SourceShapes>& shapes,
                                     const std::optional<DateTime>& serviceDay) {
  QList<ClaimLine> out = lines;
  if (sources.isEmpty() || std::all_of(out.begin(), out.end(), [](const ClaimLine& l) { return l.source.has_value(); }))
    return out;
  QSet<QString> used;
  // A charge that some line already names is out of the running, so one claim never gets the same
  // charge attached twice.
  for (const ClaimLine& l : out)
    if (l.source) used.insert(*l.source);
  // The service day is already a calendar day and is read as it stands, while the charges'
  // instants were turned into clinic days in shapesOf.
  const std::optional<QDate> day = serviceDay ? std::optional(calendarDate(*serviceDay)) : std::nullopt;
  bool attached = true;
  // Each attachment can settle another line, so passes repeat until one attaches nothing. If line
  // A fits charges 1 and 2 and line B fits only 2, the first pass skips A and gives 2 to B; the
  // second finds only 1 left for A. The loop ends because each further pass needs a newly used
  // source.
  while (attached) {
    attached = false;
    for (ClaimLine& line : out) {
      if (line.source) continue;
      const Trimmed procedure(line.procedure);
      QList<qsizetype> candidates;
      for (qsizetype i = 0; i < sources.size(); ++i)
        if (!used.contains(sources[i].id()) && isLineOf(procedure, shapes[size_t(i)])) candidates.append(i);
      // The day is consulted only to break a tie; a single match is taken whatever its day. When
      // no tied charge falls on that day the list becomes empty and the line is left alone.
      if (candidates.size() >= 2 && day) {
        QList<qsizetype> sameDay;
        for (qsizetype i : candidates)
          if (shapes[size_t(i)].day == *day) sameDay.append(i);
        candidates = sameDay;
      }
      if (candidates.size() != 1) continue;
      line.source = sources[candidates.front()].id();
      used.insert(*line.source);
      attached = true;
    }
  }
  return out;
}

// Both the typed name and the catalog names must go through this key, or the comparison in
// catalogPayerIdForName would fail on spacing alone.
QString payerKey(const QString& name) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  return collationKey(QString(name).replace(spaces, QStringLiteral(" ")).trimmed());
}

}  // namespace

QString ClaimBuilder::serviceNameOf(const TreatmentPlanItem& item, const ProcedureCatalog& catalog) {
  if (const auto p = catalog.byCode(item.procedureCode); p && !p->nameEn.isEmpty()) return p->nameEn;
  if (!item.description.isEmpty()) return item.description;
  return item.procedureCode;
}

// Reversal pairs are removed over the whole ledger before the type filter, so that entries of
// other types can still take part in the pairing.
QList<LedgerEntry> ClaimBuilder::billableCharges(const QList<LedgerEntry>& ledger) {
  QList<LedgerEntry> out;
  for (const LedgerEntry& e : withoutReversalPairs(ledger))
    if (e.type == u"Charge") out.append(e);
  return out;
}

QList<ClaimSource> ClaimBuilder::billableSources(const QList<LedgerEntry>& ledger,
                                                 const QList<TreatmentPlanItem>& planItems) {
  // The map points into `planItems`, which outlives it; the chosen item is copied into its source
  // below. Of two items with one id the first is kept.
  QHash<QString, const TreatmentPlanItem*> byLineId;
  for (const TreatmentPlanItem& item : planItems)
    if (!byLineId.contains(item.id)) byLineId.insert(item.id, &item);
  // A charge names its line by its id: "tp-" + the line id, or after a voided
  // completion the same with "~" and its round.
  const auto lineOf = [&byLineId](const QString& chargeId) -> const TreatmentPlanItem* {
    // The whole rest of the id is tried first, so a line id that itself contains "~" is still
    // found. "tp-a1" finds line "a1" directly; an id with a round falls through to the reconciler,
    // which gives back the line id.
    if (const auto* item = byLineId.value(chargeId.mid(3))) return item;
    const auto cut = ToothChartReconciler::lineIdOfLaterCharge(chargeId);
    return cut ? byLineId.value(*cut) : nullptr;
  };
  QList<ClaimSource> out;
  for (const LedgerEntry& charge : billableCharges(ledger)) {
    ClaimSource source{charge, std::nullopt};
    if (isCompletionCharge(charge))
      if (const auto* item = lineOf(charge.id)) source.item = *item;
    out.append(std::move(source));
  }
  return out;
}

ClaimLine ClaimBuilder::lineFor(const ClaimSource& source, const ProcedureCatalog& catalog) {
  return {fromLedgerCharge(source.charge, catalog, source.item), source.charge.id};
}

// Three cases, from best known to least. With a plan line, code, name and tooth come from it but
// the fee stays the charged amount. A charge that completed no plan line keeps its text and has no
// code. A completion charge whose plan line is not at hand has its name and tooth read out of the
// description, and its code looked up by that name.
ClaimProcedure ClaimBuilder::fromLedgerCharge(const LedgerEntry& charge, const ProcedureCatalog& catalog,
                                              const std::optional<TreatmentPlanItem>& item) {
  const double fee = charge.amount.toReal();
  if (item) return {item->procedureCode, serviceNameOf(*item, catalog), fee, item->toothNumber};
  if (!isCompletionCharge(charge)) return {QString(), charge.description, fee, std::nullopt};
  QString name = charge.description.trimmed();
  std::optional<int> tooth;
  if (const auto m = completionText().match(charge.description); m.hasMatch()) {
    name = m.captured(1).isNull() ? charge.description.trimmed() : m.captured(1).trimmed();
    bool ok = false;
    const int n = m.captured(2).toInt(&ok);
    // Digits too long for an int leave the tooth empty, though the name is still cut off before
    // the mark.
    if (ok) tooth = n;
  }
  return {codeNamed(name, catalog), name, fee, tooth};
}

// Uses the plan line's own description and fee, unlike fromLedgerCharge, which prefers the catalog
// name and the charged amount. shapesOf needs this form to recognize lines billed straight from
// the plan.
ClaimProcedure ClaimBuilder::fromTreatmentPlanItem(const TreatmentPlanItem& item) {
  return {item.procedureCode, item.description, item.fee.toReal(), item.toothNumber};
}

QList<ClaimLine> ClaimBuilder::decodeLines(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  const auto parsed = tryParseJson(text);
  if (!parsed || !parsed->is_array()) return {};
  QList<ClaimLine> lines;
  try {
    for (const Json& element : *parsed) {
      ClaimLine line{ClaimProcedure::fromJson(element), std::nullopt};
      // A source that is absent or not a string leaves the line without one, and withLegacySources
      // may find it later.
      if (element.is_object())
        if (const auto it = element.find("source"); it != element.end() && it->is_string())
          line.source = it->get<QString>();
      lines.append(std::move(line));
    }
  } catch (const std::exception&) {
    // One element that cannot be read drops the whole list, so callers never work on part of a
    // claim.
    return {};
  }
  return lines;
}

QString ClaimBuilder::encodeLines(const QList<ClaimLine>& lines, const QList<LineEstimate>& shares) {
  Json array = Json::array();
  // Shares are paired with lines by position, so a list of another length is ignored altogether
  // rather than written against the wrong lines.
  const bool shared = !shares.isEmpty() && shares.size() == lines.size();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const ClaimLine& line = lines[i];
    Json j = line.procedure.toJson();
    if (line.source) j["source"] = *line.source;
    if (shared) {
      j["insurer_share"] = shares[i].insurer.toReal();
      j["patient_share"] = shares[i].patient.toReal();
    }
    array.push_back(std::move(j));
  }
  return toJsonText(array);
}

QList<LineEstimate> ClaimBuilder::lineSharesOf(const QString& text) {
  const auto parsed = tryParseJson(text);
  if (!parsed || !parsed->is_array()) return {};
  QList<LineEstimate> out;
  for (const Json& element : *parsed) {
    const auto part = [&element](const char* key) -> std::optional<Money> {
      const auto it = element.is_object() ? element.find(key) : element.end();
      if (!element.is_object() || it == element.end() || !it->is_number()) return std::nullopt;
      return Money::tryFromReal(it->get<double>());
    };
    const auto insurer = part("insurer_share"), patient = part("patient_share");
    // One line without both shares voids the result, since a shorter list would no longer line up
    // with the lines.
    if (!insurer || !patient) return {};
    out.append({*insurer, *patient});
  }
  return out;
}

// Only the sources stored in the claim; billedSourceIds also counts those found by matching.
QSet<QString> ClaimBuilder::sourceIdsOf(const InsuranceClaim& claim) {
  QSet<QString> out;
  for (const ClaimLine& line : decodeLines(claim.proceduresList))
    if (line.source) out.insert(*line.source);
  return out;
}

QList<ClaimLine> ClaimBuilder::withLegacySources(const QList<ClaimLine>& lines, const QList<ClaimSource>& sources,
                                                 const ProcedureCatalog& catalog,
                                                 const std::optional<DateTime>& serviceDay) {
  // Checked before shapesOf, so that claims whose lines all have sources skip the work of shaping
  // every charge.
  if (sources.isEmpty() ||
      std::all_of(lines.begin(), lines.end(), [](const ClaimLine& l) { return l.source.has_value(); }))
    return lines;
  return attachLegacySources(lines, sources, shapesOf(sources, catalog), serviceDay);
}

QSet<QString> ClaimBuilder::billedSourceIds(const InsuranceClaim& claim, const QList<ClaimSource>& sources,
                                            const ProcedureCatalog& catalog) {
  QSet<QString> out;
  for (const ClaimLine& line :
       withLegacySources(decodeLines(claim.proceduresList), sources, catalog, claim.dateOfService))
    if (line.source) out.insert(*line.source);
  return out;
}

QList<InsuranceClaim> ClaimBuilder::claimsBilling(const QString& sourceId, const QList<InsuranceClaim>& claims,
                                                  const ProcedureCatalog& catalog,
                                                  const std::optional<QString>& exceptClaimId,
                                                  const QList<ClaimSource>& sources) {
  QList<InsuranceClaim> out;
  for (const InsuranceClaim& claim : claims) {
    if (exceptClaimId && claim.id == *exceptClaimId) continue;
    if (billedSourceIds(claim, sources, catalog).contains(sourceId)) out.append(claim);
  }
  return out;
}

QHash<QString, QStringList> ClaimBuilder::claimsBillingEach(const QList<InsuranceClaim>& claims,
                                                            const ProcedureCatalog& catalog,
                                                            const std::optional<QString>& exceptClaimId,
                                                            const QList<ClaimSource>& sources) {
  QHash<QString, QStringList> out;
  std::optional<std::vector<SourceShapes>> shapes;  // made once, when an older claim needs them
  for (const InsuranceClaim& claim : claims) {
    if (exceptClaimId && claim.id == *exceptClaimId) continue;
    QList<ClaimLine> lines = decodeLines(claim.proceduresList);
    if (!sources.isEmpty() && std::any_of(lines.begin(), lines.end(), [](const ClaimLine& l) { return !l.source; })) {
      if (!shapes) shapes = shapesOf(sources, catalog);
      lines = attachLegacySources(lines, sources, *shapes, claim.dateOfService);
    }
    // A set, so a claim with two lines on one charge is listed once under that charge.
    QSet<QString> billed;
    for (const ClaimLine& line : lines)
      if (line.source) billed.insert(*line.source);
    for (const QString& id : billed) out[id].append(claim.id);
  }
  return out;
}

// Lines typed by hand, and lines whose charge is not among `sources`, are passed over until one is
// found; with none there is no service day.
std::optional<DateTime> ClaimBuilder::serviceDayOf(const QList<ClaimLine>& lines, const QList<ClaimSource>& sources) {
  for (const ClaimLine& line : lines) {
    if (!line.source) continue;
    for (const ClaimSource& s : sources)
      if (s.id() == *line.source) return ClinicClock::dayOf(s.charge.date);
  }
  return std::nullopt;
}

QList<ClaimSourceDay> ClaimBuilder::byDay(const QList<ClaimSource>& sources,
                                          const std::optional<DateTime>& selectedDay) {
  QList<QDate> order;
  QHash<QDate, QList<ClaimSource>> groups;
  for (const ClaimSource& s : sources) {
    const QDate d = clinicDate(s.charge.date);
    if (!groups.contains(d)) order.append(d);
    groups[d].append(s);
  }
  const std::optional<QDate> selected = selectedDay ? std::optional(calendarDate(*selectedDay)) : std::nullopt;
  std::sort(order.begin(), order.end(), [&](const QDate& a, const QDate& b) {
    // The selected day goes ahead of the others, and the rest compare by date. With days 1, 2 and
    // 3 and day 2 selected, the order is 2, 3, 1.
    if (selected && (a == *selected) != (b == *selected)) return a == *selected;
    return a > b;
  });
  QList<ClaimSourceDay> out;
  for (const QDate& d : order) {
    QList<ClaimSource> list = groups.value(d);
    std::stable_sort(list.begin(), list.end(), [](const ClaimSource& a, const ClaimSource& b) {
      if (a.charge.date.isBefore(b.charge.date)) return true;
      if (b.charge.date.isBefore(a.charge.date)) return false;
      // Charges of the same instant are ordered by id, so the list does not depend on the order of
      // the input.
      return a.id() < b.id();
    });
    out.append({DateTime::local(d.year(), d.month(), d.day()), std::move(list), selected && d == *selected});
  }
  return out;
}

// Zero is accepted: "0" gives a fee of 0, while "-5" or text that is no amount gives none.
std::optional<double> ClaimBuilder::customLineFee(const QString& text) {
  const auto amount = parseAmount(text);
  if (!amount || !std::isfinite(*amount) || *amount < 0) return std::nullopt;
  return amount;
}

// A fresh estimate wins. Without one, the claim's stored split is kept only while payer, referral
// ceiling and procedures are unchanged, because it was worked out for exactly those; otherwise the
// split is empty.
ClaimSplit ClaimBuilder::splitToSave(const std::optional<InsuranceEstimate>& estimate,
                                     const std::optional<InsuranceClaim>& claim,
                                     const QList<ClaimProcedure>& procedures, const std::optional<QString>& payerId,
                                     const std::optional<double>& referralCeiling) {
  if (estimate) return {estimate->insurerTotal.toReal(), estimate->patientTotal.toReal()};
  // The stored list is decoded and encoded again before comparing, so that both sides are in the
  // same written form.
  if (claim && claim->insurerShare && claim->payerId == payerId && claim->referralCeiling == referralCeiling &&
      InsuranceClaim::encodeProcedures(InsuranceClaim::decodeProcedures(claim->proceduresList)) ==
          InsuranceClaim::encodeProcedures(procedures))
    return {claim->insurerShare, claim->patientShare};
  return {};
}

std::optional<QString> ClaimBuilder::catalogPayerIdForName(const QString& name) {
  const QString key = payerKey(name);
  // A blank name must stop here, or it would match a catalog payer that lacks a name in one of the
  // two languages.
  if (key.isEmpty()) return std::nullopt;
  for (const PayerInfo& p : PayerCatalog::all())
    if (payerKey(p.nameEn) == key || payerKey(p.nameFa) == key) return p.id;
  return std::nullopt;
}

// Lines without a source are never reported, as they have no charge that could be reversed. Older
// claims' lines therefore need withLegacySources first if they are to be checked.
QList<ClaimLine> ClaimBuilder::linesTakenBack(const QList<ClaimLine>& lines, const QList<LedgerEntry>& ledger) {
  QSet<QString> billable;
  for (const LedgerEntry& e : billableCharges(ledger)) billable.insert(e.id);
  QList<ClaimLine> out;
  for (const ClaimLine& line : lines)
    if (line.source && !billable.contains(*line.source)) out.append(line);
  return out;
}

QList<ClaimLine> ClaimBuilder::claimLinesTakenBack(const InsuranceClaim& claim, const QList<LedgerEntry>& ledger) {
  return linesTakenBack(decodeLines(claim.proceduresList), ledger);
}

}  // namespace qiv
