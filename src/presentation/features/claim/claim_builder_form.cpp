/*
 * Turns the loaded records and the user's input into the claim builder's lists, estimate and final
 * claim. loadClaimBuilder() awaits the repositories and returns one bundle; apply() installs it,
 * indexes the charges, fits an edited claim's lines and payer to it and prepares the display
 * texts. From then on the const methods work from that bundle and the current input at each call,
 * mostly through selectedCoverage() and selectedContract(), on which the ceiling, estimate, split
 * and warnings depend. claim() gathers the same answers into the record to store, and saveCheck()
 * tells whether the input is ready for that.
 */
#include "presentation/features/claim/claim_builder_form.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/plan_ports.h"
#include "domain/insurance/coverage_rules.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "presentation/features/ledger/ledger_labels.h"

#include <QUuid>
#include <algorithm>

namespace qiv {
namespace {

// A payer key is one of these prefixes followed by an id, or kOther. The prefix tells which kind
// of id follows, and the rest is cut off by the prefix's length.
const QString kCov = QStringLiteral("cov:");
const QString kPayer = QStringLiteral("payer:");

// Input as it is stored: Latin digits, no outer spaces, and nothing at all for a blank field. "
// ۱۲۳ " becomes "123".
std::optional<QString> kept(const QString& text) {
  const QString t = latinDigits(text).trimmed();
  return t.isEmpty() ? std::nullopt : std::optional(t);
}

QString coverageName(const PatientCoverage& c, bool fa) {
  const QString name = c.nameFor(fa);
  return name.isEmpty() ? c.nameFor(!fa) : name;
}

// The status is normalized before comparing, and whatever is not submitted, paid or denied reads
// as a draft.
QString statusLabel(const QString& status, bool fa) {
  const QString s = ClaimStatus::normalize(status);
  if (s == u"submitted") return pick(fa, u"Submitted", u"ارسال‌شده");
  if (s == u"paid") return pick(fa, u"Paid", u"پرداخت‌شده");
  if (s == u"denied") return pick(fa, u"Denied", u"ردشده");
  return pick(fa, u"Draft", u"پیش‌نویس");
}

}  // namespace

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle once it suspends. The repositories behind the pointers in `reads` must still live until
// it finishes.
QCoro::Task<ClaimBuilderLoaded> loadClaimBuilder(ClaimBuilderReads reads, QString patientId,
                                                 std::optional<InsuranceClaim> edited) {
  ClaimBuilderLoaded out;
  QList<TreatmentPlanItem> items;
  for (const TreatmentPlan& plan : co_await reads.plans->getPlansForPatient(patientId))
    for (const TreatmentPlanItem& item : co_await reads.plans->getItemsForPlan(plan.id)) items.append(item);
  const std::vector<LedgerEntry> ledger = co_await reads.ledger->getLedgerForPatient(patientId);
  const QList<PatientCoverage> effective = co_await reads.coverages->getEffectiveForPatient(patientId);
  out.contracts = co_await reads.contracts->getAll();
  out.patientClaims = co_await reads.claims->getClaimsForPatient(patientId);

  // The household: its head and members; a failed family read keeps the members.
  QList<Patient> members;
  // Two nested guards: losing the family record costs only the head, while losing the patient or
  // the member list clears both. With no members, the later household reads are skipped and
  // householdClaims holds the patient's own claims.
  try {
    const auto patient = co_await reads.patients->getPatientById(patientId);
    if (patient && patient->familyId && !patient->familyId->isEmpty()) {
      members = co_await reads.patients->getPatientsByFamily(patient->familyId);
      try {
        if (const auto family = co_await reads.families->getFamily(*patient->familyId))
          out.headId = family->headOfHouseholdPatientId;
      } catch (const std::exception&) {
        out.headId.reset();
      }
    }
  } catch (const std::exception&) {
    members.clear();
    out.headId.reset();
  }

  // The family policy an edited claim was billed under, when it no longer reaches the patient.
  QList<PatientCoverage> ownPolicy;
  // A match among the active coverages that already reach the patient makes the search through the
  // other members needless.
  const bool billedUnderEffective =
      edited && std::any_of(effective.begin(), effective.end(),
                            [&](const PatientCoverage& c) { return c.active && claimBilledUnder(*edited, c, false); });
  // Without a usable member number on the claim the members' policies are not searched.
  if (edited && !memberNumberKey(edited->memberId).isEmpty() && !billedUnderEffective) {
    try {
      for (const Patient& m : members) {
        if (m.id == patientId) continue;
        // The first matching policy ends both loops, so ownPolicy holds one coverage at most.
        bool found = false;
        for (const PatientCoverage& c : co_await reads.coverages->getForPatient(m.id))
          if (c.active && c.coversFamily && claimBilledUnder(*edited, c, false)) {
            ownPolicy.append(c);
            found = true;
            break;
          }
        if (found) break;
      }
    } catch (const std::exception&) {
      ownPolicy.clear();
    }
  }

  QList<PatientCoverage> all = effective;
  all.append(ownPolicy);
  const bool family = std::any_of(all.begin(), all.end(), [](const PatientCoverage& c) { return c.coversFamily; });
  // Starts from the patient's own claims; the other members' are read only if some coverage is a
  // family one, as no other kind draws on them.
  out.householdClaims = out.patientClaims;
  if (family && !members.isEmpty())
    for (const Patient& m : members)
      if (m.id != patientId) out.householdClaims.append(co_await reads.claims->getClaimsForPatient(m.id));
  for (const PatientCoverage& c : all) {
    // One read per payer, however many coverages share it. Coverages without a usable member
    // number are passed over, and a later value() lookup for such a payer gives an empty list.
    if (!c.active || memberNumberKey(c.memberId).isEmpty() || out.claimsByPayer.contains(c.payerId)) continue;
    out.claimsByPayer.insert(c.payerId, co_await reads.claims->getClaimsForPayer(c.payerId));
  }

  out.sources = ClaimBuilder::billableSources(QList<LedgerEntry>(ledger.begin(), ledger.end()), items);
  // Two passes over the same list put the patient's own coverages first and those of relatives
  // after them; policies no longer shared come last.
  for (const PatientCoverage& c : effective)
    if (c.active && c.patientId == patientId) out.coverages.append(c);
  for (const PatientCoverage& c : effective)
    if (c.active && c.patientId != patientId) out.coverages.append(c);
  for (const PatientCoverage& c : ownPolicy) {
    out.coverages.append(c);
    out.notSharedNow.insert(c.id);
  }
  co_return out;
}

ClaimBuilderForm::ClaimBuilderForm(QString patientId, std::optional<InsuranceClaim> edited, ProcedureCatalog catalog,
                                   bool fa, DateTime today)
    : patientId_(std::move(patientId)),
      edited_(std::move(edited)),
      catalog_(std::move(catalog)),
      fa_(fa),
      newId_(newUuid()),
      claimDate_(today) {
  // A new claim keeps the defaults: today as its date, no payer, no lines, and a service day that
  // follows the lines.
  if (!edited_) return;
  claimDate_ = edited_->claimDate;
  dateOfService_ = edited_->dateOfService;
  // A stored service day is held fixed; an edited claim without one lets the next added or removed
  // charge set it.
  dayFollowsLines_ = !dateOfService_;
  const QString payer = edited_->payerId.value_or(QString());
  const QString name = edited_->payerName.value_or(QString()).trimmed();
  if (!payer.isEmpty()) {
    // Provisional: the coverages are not known yet, so the claim points at the bare payer until
    // apply() can swap in the coverage it was billed under.
    payerKey_ = kPayer + payer;
  } else if (!name.isEmpty()) {
    payerKey_ = kOther;
    insurerName = name;
  }
  memberId = edited_->memberId.value_or(QString());
  referralNumber = edited_->referralNumber.value_or(QString());
  referralCap = edited_->referralCeiling ? formatAmount(*edited_->referralCeiling) : QString();
  lines_ = ClaimBuilder::decodeLines(edited_->proceduresList);
}

// The index must be rebuilt from the new sources before anything looks a charge up, and it stays
// right only while loaded_.sources keeps its order.
void ClaimBuilderForm::apply(ClaimBuilderLoaded loaded) {
  loaded_ = std::move(loaded);
  sourceIds_.clear();
  sourceIndex_.clear();
  for (qsizetype i = 0; i < loaded_.sources.size(); ++i) {
    sourceIds_.insert(loaded_.sources[i].id());
    sourceIndex_.insert(loaded_.sources[i].id(), i);
  }
  lines_ = ClaimBuilder::withLegacySources(lines_, loaded_.sources, catalog_, dateOfService_);
  // Keys for a coverage or for the typed insurer are left as they are. If no coverage fits the
  // claim, the bare payer stays selected.
  if (edited_ && payerKey_ && payerKey_->startsWith(kPayer))
    if (const auto billed = billedCoverageOf(*edited_, loaded_.coverages)) payerKey_ = kCov + billed->id;
  loading_ = false;
  failed_ = false;
  prepareSourceTexts();
}

void ClaimBuilderForm::loadFailed() {
  loading_ = false;
  failed_ = true;
}

void ClaimBuilderForm::setFa(bool fa) {
  if (fa == fa_) return;
  fa_ = fa;
  // During loading there is nothing to translate yet; apply() prepares the texts in whatever
  // language is set by then.
  if (!loading_) prepareSourceTexts();
}

// Fills five lists that run parallel to loaded_.sources and are read by the position in
// sourceIndex_. Each source must add exactly one entry to each list, which is why a missing title
// becomes a dash and a missing note an empty string: skipping one would shift all that follow.
void ClaimBuilderForm::prepareSourceTexts() {
  const MoneyContext money(fa_);
  const ClinicConfig& config = ClinicConfig::instance();
  const qsizetype n = loaded_.sources.size();
  sourceLines_.clear();
  sourceLines_.reserve(size_t(n));
  sourceTitles_.clear();
  sourceDetails_.clear();
  sourceAmounts_.clear();
  billingNotes_.clear();
  for (const ClaimSource& s : loaded_.sources) {
    const ClaimLine line = ClaimBuilder::lineFor(s, catalog_);
    sourceLines_.push_back(line);
    QString title = catalog_.displayName(line.procedure.code, fa_, line.procedure.description).trimmed();
    // The ledger's own title stands in when the catalog has no name for the code and the line has
    // no description.
    if (title.isEmpty()) title = ledgerEntryTitle(s.charge, fa_).trimmed();
    sourceTitles_.append(title.isEmpty() ? QStringLiteral("—") : title);
    QList<std::optional<QString>> parts{line.procedure.code};
    if (line.procedure.tooth)
      parts.append(pick(fa_, u"Tooth", u"دندان") + u' ' + config.tooth(line.procedure.tooth, fa_));
    parts.append(AppDate::formatAtFor(s.charge.date, fa_));
    sourceDetails_.append(money.joinParts(parts));
    sourceAmounts_.append(config.money(fa_, s.charge.amount.toReal()));
  }
  // Each other claim decoded and matched once; the note of every charge it bills follows.
  const QHash<QString, QStringList> billing = ClaimBuilder::claimsBillingEach(
      loaded_.patientClaims, catalog_, edited_ ? std::optional(edited_->id) : std::nullopt, loaded_.sources);
  QHash<QString, QString> entryOf;
  for (const InsuranceClaim& c : std::as_const(loaded_.patientClaims)) {
    // A payer known to the catalog is named in the current language, another one by the name
    // stored on the claim.
    const QString payer = c.payerId && PayerCatalog::byId(*c.payerId) ? claimPayerName(c, fa_)
                                                                      : c.payerName.value_or(QString()).trimmed();
    entryOf.insert(c.id, joinParts({payer, AppDate::formatFor(c.dateOfService.value_or(c.claimDate), fa_),
                                    statusLabel(c.status, fa_)},
                                   fa_));
  }
  for (const ClaimSource& s : loaded_.sources) {
    const QStringList ids = billing.value(s.id());
    QStringList entries;
    for (const QString& id : ids)
      if (const QString e = entryOf.value(id); !e.isEmpty()) entries.append(e);
    billingNotes_.append(ids.isEmpty() ? QString()
                                       : pick(fa_, u"Already on a claim: ", u"در مطالبهٔ دیگری هم آمده است: ") +
                                             entries.join(fa_ ? QStringLiteral("؛ ") : QStringLiteral("; ")));
  }
}

const ClaimSource* ClaimBuilderForm::sourceById(const QString& id) const {
  const auto at = sourceIndex_.constFind(id);
  return at == sourceIndex_.constEnd() ? nullptr : &loaded_.sources[*at];
}

// Selects a payer and decides which member number goes with it. Picking the same key again changes
// nothing, and the typed text comes straight back.
QString ClaimBuilderForm::pickPayer(const QString& key, const QString& typedMember) {
  if (payerKey_ == key) return typedMember;
  // Must be read before payerKey_ changes, since it depends on that key.
  const std::optional<PatientCoverage> before = selectedCoverage();
  payerKey_ = key;
  // The referral number and approved amount belonged to the former payer.
  referralNumber.clear();
  referralCap.clear();
  const QString typed = typedMember.trimmed();
  const QString previous = before ? before->memberId.value_or(QString()).trimmed() : QString();
  // Text that differs from the former coverage's number is the user's own and is kept. With "111"
  // on the old coverage, a field still showing "111" is replaced by the new coverage's number,
  // while "222" survives the switch.
  if (!typed.isEmpty() && typed != previous) memberId = typedMember;
  else if (const auto now = selectedCoverage()) memberId = now->memberId.value_or(QString());
  else memberId.clear();
  return memberId;
}

void ClaimBuilderForm::setDateOfService(const DateTime& day) {
  dateOfService_ = day;
  dayFollowsLines_ = false;
}

void ClaimBuilderForm::followLines() {
  // Does nothing once the day was picked by hand or came with the edited claim.
  if (dayFollowsLines_) dateOfService_ = ClaimBuilder::serviceDayOf(lines_, loaded_.sources);
}

bool ClaimBuilderForm::addSource(const QString& sourceId) {
  // A charge can be on the claim once. Ids not among the loaded sources are refused below, so
  // until the load is applied no charge can be added.
  if (billedHere().contains(sourceId)) return false;
  const auto at = sourceIndex_.constFind(sourceId);
  if (at == sourceIndex_.constEnd()) return false;
  lines_.append(sourceLines_[size_t(*at)]);
  followLines();
  return true;
}

// With no source behind it, a custom line can be added repeatedly, and the service day is not
// worked out again.
void ClaimBuilderForm::addCustomLine(const ClaimProcedure& procedure) { lines_.append({procedure, std::nullopt}); }

void ClaimBuilderForm::removeLine(int index) {
  if (index < 0 || index >= lines_.size()) return;
  lines_.removeAt(index);
  followLines();
}

// Falls back to the claim date, so the checks on coverage, contract and ceiling have a day to work
// with even when none is set.
DateTime ClaimBuilderForm::serviceDay() const { return dateOfService_.value_or(claimDate_); }

std::optional<PatientCoverage> ClaimBuilderForm::selectedCoverage() const {
  if (!payerKey_ || !payerKey_->startsWith(kCov)) return std::nullopt;
  const QString id = payerKey_->mid(kCov.size());
  for (const PatientCoverage& c : loaded_.coverages)
    if (c.id == id) return c;
  return std::nullopt;
}

std::optional<PayerContract> ClaimBuilderForm::selectedContract() const {
  const auto coverage = selectedCoverage();
  // The coverage must be in force on the service day, not today. Moving that day can therefore
  // drop the contract, and with it the estimate, the referral ceiling and the missing-code
  // warnings.
  if (!coverage || !coverageInForce(*coverage, serviceDay())) return std::nullopt;
  return resolveContract(*coverage, loaded_.contracts);
}

// Coverages come first in their loaded order, then the remaining payers sorted by label, then the
// entry for another insurer.
QList<ClaimPayerItem> ClaimBuilderForm::payerItems() const {
  QList<ClaimPayerItem> out;
  QSet<QString> keys, coveredPayers;
  const DateTime day = serviceDay();
  for (const PatientCoverage& c : loaded_.coverages) {
    QList<std::optional<QString>> parts{coverageName(c, fa_)};
    if (c.patientId != patientId_) parts.append(pick(fa_, u"Family", u"خانواده"));
    if (loaded_.notSharedNow.contains(c.id)) parts.append(pick(fa_, u"not shared now", u"اکنون مشترک نیست"));
    if (c.active && !CoverageExpiry::isExpired(c.expiryDate, day)) {
      if (resolveContract(c, loaded_.contracts)) parts.append(pick(fa_, u"Contracted", u"طرف قرارداد"));
    } else {
      parts.append(pick(fa_, u"Expired", u"منقضی"));
    }
    out.append({kCov + c.id, joinParts(parts, fa_)});
    keys.insert(out.back().key);
    // A payer the patient already has through a coverage is not offered a second time without it.
    coveredPayers.insert(c.payerId);
  }
  QList<ClaimPayerItem> others;
  for (const char* kind : {"basic", "supplementary"})
    for (const PayerInfo& p : PayerCatalog::offered(QString::fromLatin1(kind)))
      if (!coveredPayers.contains(p.id)) others.append({kPayer + p.id, fa_ ? p.nameFa : p.nameEn});
  for (const PayerContract& k : loaded_.contracts) {
    // Contracts add only custom payers here, as the catalog's own come from the loop above.
    if (!k.active || !PayerCatalog::isCustom(k.payerId) || coveredPayers.contains(k.payerId)) continue;
    const QString name = k.nameFor(fa_).isEmpty() ? k.nameFor(!fa_) : k.nameFor(fa_);
    others.append({kPayer + k.payerId, name});
  }
  std::stable_sort(others.begin(), others.end(), [](const ClaimPayerItem& a, const ClaimPayerItem& b) {
    return compareCollated(a.label, b.label) < 0;
  });
  for (const ClaimPayerItem& item : others) {
    // Two contracts with the same custom payer yield one entry.
    if (keys.contains(item.key)) continue;
    keys.insert(item.key);
    out.append(item);
  }
  // The selected key needs an entry even if its payer is no longer offered, or the field could not
  // show the current choice. The label is the edited claim's payer name, or the bare key if there
  // is none.
  if (payerKey_ && *payerKey_ != kOther && !keys.contains(*payerKey_)) {
    const QString name = edited_ ? claimPayerName(*edited_, fa_) : QString();
    out.prepend({*payerKey_, name.isEmpty() ? *payerKey_ : name});
  }
  out.append({kOther, pick(fa_, u"Other insurer…", u"بیمه‌گر دیگر…")});
  return out;
}

std::optional<QString> ClaimBuilderForm::payerId() const {
  if (!payerKey_) return std::nullopt;
  // A typed name that the catalog recognizes gives that payer's id, so the claim is linked to it
  // as if picked from the list.
  if (*payerKey_ == kOther) return ClaimBuilder::catalogPayerIdForName(insurerName);
  if (payerKey_->startsWith(kPayer)) return payerKey_->mid(kPayer.size());
  if (const auto c = selectedCoverage()) return c->payerId;
  return std::nullopt;
}

// The name is stored in English where the catalog knows the payer, whatever the display language,
// so the record does not depend on who saved it.
std::optional<QString> ClaimBuilderForm::payerNameToStore() const {
  if (!payerKey_) return std::nullopt;
  const auto nonBlank = [](const QString& t) {
    return t.trimmed().isEmpty() ? std::nullopt : std::optional(t.trimmed());
  };
  if (*payerKey_ == kOther) {
    if (const auto id = ClaimBuilder::catalogPayerIdForName(insurerName))
      if (const auto p = PayerCatalog::byId(*id)) return p->nameEn;
    return nonBlank(insurerName);
  }
  if (payerKey_->startsWith(kCov)) {
    const auto c = selectedCoverage();
    return c ? nonBlank(c->nameFor(false)) : std::nullopt;
  }
  const QString id = payerKey_->mid(kPayer.size());
  if (const auto p = PayerCatalog::byId(id)) return p->nameEn;
  // For a payer outside the catalog, its contract gives the name; failing that, the name already
  // on the edited claim is kept.
  for (const PayerContract& k : loaded_.contracts)
    if (k.payerId == id) return nonBlank(k.nameFor(false));
  return edited_ ? nonBlank(edited_->payerName.value_or(QString())) : std::nullopt;
}

QList<ClaimProcedure> ClaimBuilderForm::procedures() const {
  QList<ClaimProcedure> out;
  out.reserve(lines_.size());
  for (const ClaimLine& l : lines_) out.append(l.procedure);
  return out;
}

double ClaimBuilderForm::total() const { return InsuranceClaim::totalOf(procedures()).toReal(); }

bool ClaimBuilderForm::reachesHousehold(const PatientCoverage& coverage) const {
  if (!coverage.coversFamily) return false;
  // A family policy held by someone else is on this list because it is shared with the patient.
  // The patient's own still has to pass the check against the head of the household.
  if (coverage.patientId != patientId_) return true;
  return familyPolicyReachesHousehold(loaded_.headId, patientId_);
}

std::optional<Money> ClaimBuilderForm::ceilingBefore() const {
  const auto coverage = selectedCoverage();
  if (!coverage) return std::nullopt;
  // True when the patient holds this coverage and no other loaded one has the same payer: with two
  // coverages from one payer the count is 2 and this is false.
  const bool sole = coverage->patientId == patientId_ &&
                    std::count_if(loaded_.coverages.begin(), loaded_.coverages.end(),
                                  [&](const PatientCoverage& c) { return c.payerId == coverage->payerId; }) == 1;
  return remainingCeiling(serviceDay(), clinicPolicyCalendar(),
                          reachesHousehold(*coverage) ? loaded_.householdClaims : loaded_.patientClaims, *coverage,
                          loaded_.claimsByPayer.value(coverage->payerId), sole,
                          edited_ ? std::optional(edited_->id) : std::nullopt);
}

std::optional<double> ClaimBuilderForm::referralCeiling() const {
  // Without a contract the text is ignored rather than rejected; referralCapInvalid() tests the
  // same condition, so leftover text does not block saving after a change of payer.
  if (!selectedContract() || referralCap.trimmed().isEmpty()) return std::nullopt;
  return ClaimBuilder::customLineFee(referralCap.trimmed());
}

bool ClaimBuilderForm::referralCapInvalid() const {
  if (!selectedContract() || referralCap.trimmed().isEmpty()) return false;
  return !ClaimBuilder::customLineFee(referralCap.trimmed());
}

std::optional<InsuranceEstimate> ClaimBuilderForm::estimate() const {
  const auto contract = selectedContract();
  if (!contract || lines_.isEmpty()) return std::nullopt;
  QList<EstimateLine> fees;
  fees.reserve(lines_.size());
  // Kept in line order, because claim() passes the estimate's lines to encodeLines() beside
  // lines_.
  for (const ClaimLine& l : lines_) fees.append({l.procedure.code, l.procedure.fee});
  const auto left = ceilingBefore();
  return estimateClaim(fees, ContractTerms::fromContract(*contract),
                       left ? std::optional(left->toReal()) : std::nullopt, referralCeiling());
}

bool ClaimBuilderForm::billedAlone() const {
  // Counts the contracted coverages on the service day: one gives false, two give true, because
  // the claim is billed to a single one of them.
  return contractedPairs(loaded_.coverages, loaded_.contracts, serviceDay()).size() > 1;
}

ClaimSplit ClaimBuilderForm::split() const {
  return ClaimBuilder::splitToSave(estimate(), edited_, procedures(), payerId(), referralCeiling());
}

// The insurer share stored on the edited claim that saving now would remove, because split() no
// longer gives one. Paid claims report nothing here.
std::optional<double> ClaimBuilderForm::splitToClear() const {
  if (!edited_ || !edited_->insurerShare || edited_->statusKey() == u"paid") return std::nullopt;
  if (split().insurerShare) return std::nullopt;
  return edited_->insurerShare;
}

QSet<QString> ClaimBuilderForm::billedHere() const {
  QSet<QString> out;
  for (const ClaimLine& l : lines_)
    if (l.source) out.insert(*l.source);
  return out;
}

QString ClaimBuilderForm::sourceTitle(const QString& sourceId) const {
  const auto at = sourceIndex_.constFind(sourceId);
  // apply() fills the index before the titles, so a position is checked against the titles as
  // well.
  if (at == sourceIndex_.constEnd() || *at >= sourceTitles_.size()) return {};
  return sourceTitles_[*at];
}

QList<ClaimSourceRow> ClaimBuilderForm::sourceRows() const {
  QList<ClaimSourceRow> rows;
  if (loading_) return rows;
  const QSet<QString> here = billedHere();
  const QString serviceMark = pick(fa_, u" — date of service", u"، تاریخ ارائهٔ خدمت");
  const QString onThis = pick(fa_, u"On this claim", u"در همین مطالبه");
  for (const ClaimSourceDay& day : ClaimBuilder::byDay(loaded_.sources, dateOfService_)) {
    ClaimSourceRow header;
    header.header = true;
    header.dayText = AppDate::formatFor(day.day, fa_) + (day.isSelected ? serviceMark : QString());
    rows.append(header);
    for (const ClaimSource& s : day.sources) {
      // The grouped sources come from loaded_.sources, so each has an index entry and a text at
      // that position.
      const qsizetype i = sourceIndex_.value(s.id());
      ClaimSourceRow row;
      row.sourceId = s.id();
      row.title = sourceTitles_[i];
      row.details = sourceDetails_[i];
      row.amount = sourceAmounts_[i];
      row.onClaim = here.contains(s.id());
      // Being on this claim takes precedence over a note about other claims billing the same
      // charge.
      row.note = row.onClaim ? onThis : billingNotes_[i];
      rows.append(row);
    }
  }
  return rows;
}

QList<ClaimLineRow> ClaimBuilderForm::lineRows() const {
  const MoneyContext money(fa_);
  const ClinicConfig& config = ClinicConfig::instance();
  const bool contracted = selectedContract().has_value();
  QList<ClaimLineRow> out;
  for (const ClaimLine& l : lines_) {
    ClaimLineRow row;
    QString title = catalog_.displayName(l.procedure.code, fa_, l.procedure.description).trimmed();
    if (title.isEmpty() && l.source) title = sourceTitle(*l.source);
    row.title = title.isEmpty() ? QStringLiteral("—") : title;
    QList<std::optional<QString>> parts{l.procedure.code};
    if (l.procedure.tooth) parts.append(pick(fa_, u"Tooth", u"دندان") + u' ' + config.tooth(l.procedure.tooth, fa_));
    row.details = money.joinParts(parts);
    row.fee = config.money(fa_, l.procedure.fee);
    if (contracted && l.procedure.code.trimmed().isEmpty())
      row.warning =
          pick(fa_, u"No service code — contract rules not applied", u"بدون کد خدمت؛ قواعد قرارداد اعمال نشد");
    // sourceIds_ is filled only by a successful load. Without the first two tests, each line with
    // a charge would be marked as reversed while loading or after a failure.
    if (!loading_ && !failed_ && l.source && !sourceIds_.contains(*l.source))
      row.danger = pick(fa_, u"This charge was reversed or taken off the patient's ledger — remove the line.",
                        u"این هزینه در دفتر مالی بیمار برگشت خورده یا برداشته شده است؛ این ردیف را حذف کنید.");
    out.append(row);
  }
  return out;
}

// The first obstacle wins. Loading is tested first because apply() can still change the lines and
// the payer.
ClaimBuilderForm::SaveCheck ClaimBuilderForm::saveCheck() const {
  if (loading_) return SaveCheck::loading;
  if (lines_.isEmpty()) return SaveCheck::noLines;
  if (referralCapInvalid()) return SaveCheck::badReferral;
  return SaveCheck::ok;
}

InsuranceClaim ClaimBuilderForm::claim() const {
  InsuranceClaim c;
  // newId_ is made once in the constructor, so repeated calls for a new claim describe the same
  // record and a second try at saving does not create another.
  c.id = edited_ ? edited_->id : newId_;
  c.patientId = patientId_;
  c.claimDate = claimDate_;
  c.status = edited_ ? edited_->status : QStringLiteral("draft");
  c.totalAmount = total();
  const ClaimSplit s = split();
  // Each line carries its part of the split saved: the estimate's, or the
  // claim's own where its split is kept over the same lines.
  QList<LineEstimate> shares;
  // The estimate's line shares are used only if they add up to the share being saved. With a kept
  // share of 500 and a fresh estimate of 450, the shares come from the edited claim's own lines
  // instead; with no share saved, the list stays empty.
  if (s.insurerShare) {
    if (const auto e = estimate(); e && e->insurerTotal.toReal() == *s.insurerShare) shares = e->lines;
    else if (edited_) shares = ClaimBuilder::lineSharesOf(edited_->proceduresList);
  }
  c.proceduresList = ClaimBuilder::encodeLines(lines_, shares);
  c.payerName = payerNameToStore();
  c.memberId = kept(memberId);
  // Stored as it is, possibly empty, and not through serviceDay(): otherwise the fallback to the
  // claim date would be saved as a real service day.
  c.dateOfService = dateOfService_;
  c.payerId = payerId();
  c.insurerShare = s.insurerShare;
  c.patientShare = s.patientShare;
  c.referralNumber = kept(referralNumber);
  c.referralCeiling = referralCeiling();
  return c;
}

}  // namespace qiv
