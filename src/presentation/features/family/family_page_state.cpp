/*
 * Keeps one patient's household state up to date and tells listeners about each change by sending
 * the whole state. Control starts at the patient's watch: its report names the household, which
 * starts watches for the household row, the row's state and the members, and the member list in
 * turn decides whose ledgers and claims are followed. All of these write into one shared state,
 * from which the head, the totals and the readiness of the balance are worked out on request.
 * Dropping a watch and dropping the data it brought go together, so one household's figures don't
 * show up under another.
 */
#include "presentation/features/family/family_page_state.h"

#include "domain/patients/household_sources.h"
#include "domain/patients/patient_repository.h"

#include <QSet>

namespace qiv {

// Gives nothing for a missing household, an empty head id, or an id that no listed member has.
// With head "B" and members A and C the result is empty, so a head who left the household isn't
// reported.
std::optional<QString> FamilyPageState::validHead() const {
  if (!family) return std::nullopt;
  const std::optional<QString> head = nonEmptyId(family->headOfHouseholdPatientId);
  if (!head) return std::nullopt;
  for (const Patient& p : members)
    if (p.id == *head) return head;
  return std::nullopt;
}

// A member whose ledger hasn't arrived is left out rather than counted as zero. Claims that
// haven't arrived count as an empty list, so a total can change once they do.
QHash<QString, StatementTotals> FamilyPageState::totals() const {
  QHash<QString, StatementTotals> out;
  for (const Patient& p : members) {
    const auto it = ledgers.constFind(p.id);
    if (it == ledgers.constEnd()) continue;
    out.insert(p.id, StatementTotals::of(*it, claims.value(p.id), p.id));
  }
  return out;
}

// True for an empty member list as well, so it says nothing about whether the members themselves
// have loaded.
bool FamilyPageState::balanceReady() const {
  for (const Patient& p : members)
    if (!ledgers.contains(p.id)) return false;
  return true;
}

FamilyPageBloc::FamilyPageBloc(QString patientId, PatientRepository& patients, FamilyRepository& families,
                               PatientLedgerSource* ledger, PatientClaimSource* claims, QObject* parent)
    : QObject(parent),
      patientId_(std::move(patientId)),
      patients_(patients),
      families_(families),
      ledger_(ledger),
      claims_(claims) {
  state_.ledgerAvailable = ledger_ != nullptr;
  state_.claimsAvailable = claims_ != nullptr;
  patientWatch_ = patients_.watchPatientById(patientId_);
  connect(patientWatch_.get(), &ValueWatchBase::updated, this, &FamilyPageBloc::onPatient);
  // A watch may already hold its value when it is connected, so that value is taken here instead
  // of waiting for a signal.
  if (patientWatch_->value()) onPatient();
}

FamilyPageBloc::~FamilyPageBloc() = default;

void FamilyPageBloc::onPatient() {
  const std::optional<Patient>& p = *patientWatch_->value();
  const std::optional<QString> id = p ? nonEmptyId(p->familyId) : std::nullopt;
  state_.patient = p;
  state_.patientLoaded = true;
  // A patient edit that leaves the household unchanged just sends the new state and keeps the
  // running watches and their data. The other branch sends the state itself, from watchFamily.
  if (id != state_.familyId || (id && !familyWatch_)) watchFamily(id);
  else emitState();
}

void FamilyPageBloc::unwatchFamily() {
  familyWatch_.reset();
  rowStateWatch_.reset();
  membersWatch_.reset();
  ledgerWatches_.clear();
  claimWatches_.clear();
  state_.ledgers.clear();
  state_.claims.clear();
}

void FamilyPageBloc::watchFamily(std::optional<QString> id) {
  unwatchFamily();
  state_.familyId = id;
  state_.family.reset();
  state_.rowState.reset();
  state_.members.clear();
  // Without a household there is nothing to wait for, so both flags count as loaded at once.
  state_.familyLoaded = state_.membersLoaded = !id;
  // Sent before the new watches start, so the previous household's members leave the page right
  // away.
  emitState();
  if (!id) return;
  // Each watch belongs to this household only: a new household replaces them
  // all, so a late report of the old one never arrives here.
  familyWatch_ = families_.watchFamily(*id);
  connect(familyWatch_.get(), &ValueWatchBase::updated, this, [this] {
    state_.family = *familyWatch_->value();
    state_.familyLoaded = true;
    emitState();
  });
  rowStateWatch_ = families_.watchFamilyRowState(*id);
  connect(rowStateWatch_.get(), &ValueWatchBase::updated, this, [this] {
    state_.rowState = *rowStateWatch_->value();
    emitState();
  });
  membersWatch_ = patients_.watchPatientsByFamily(*id);
  connect(membersWatch_.get(), &ValueWatchBase::updated, this, [this] {
    const QList<Patient> members = *membersWatch_->value();
    // Runs before the state is sent, so ledgers and claims already at hand go out together with
    // the new member list.
    followMembers(members);
    state_.members = members;
    state_.membersLoaded = true;
    emitState();
  });
}

// Changes only the difference between the old and new lists. Going from A and B to B and C drops
// A's watches and data, leaves B's running and starts C's.
void FamilyPageBloc::followMembers(const QList<Patient>& members) {
  QSet<QString> ids;
  for (const Patient& p : members) ids.insert(p.id);
  for (auto it = ledgerWatches_.begin(); it != ledgerWatches_.end();) {
    if (ids.contains(it->first)) {
      ++it;
      continue;
    }
    state_.ledgers.remove(it->first);
    state_.claims.remove(it->first);
    claimWatches_.erase(it->first);
    it = ledgerWatches_.erase(it);
  }
  for (const QString& id : ids) {
    if (ledger_ && !ledgerWatches_.count(id)) {
      auto watch = ledger_->watchLedgerForPatient(id);
      // The map takes ownership of the watch below, so the handler keeps a plain pointer; the
      // connection ends when the map entry is erased.
      auto* w = watch.get();
      connect(w, &ValueWatchBase::updated, this, [this, w, id] {
        state_.ledgers.insert(id, *w->value());
        emitState();
      });
      ledgerWatches_.emplace(id, std::move(watch));
    }
    // Claims are watched too, so an awaited insurer share never goes stale.
    if (claims_ && !claimWatches_.count(id)) {
      auto watch = claims_->watchClaimsForPatient(id);
      auto* w = watch.get();
      connect(w, &ValueWatchBase::updated, this, [this, w, id] {
        state_.claims.insert(id, *w->value());
        emitState();
      });
      claimWatches_.emplace(id, std::move(watch));
    }
  }
  // Watches that already hold a value report it now.
  for (const auto& [id, w] : ledgerWatches_)
    if (w->value()) state_.ledgers.insert(id, *w->value());
  for (const auto& [id, w] : claimWatches_)
    if (w->value()) state_.claims.insert(id, *w->value());
}

void FamilyPageBloc::emitState() { Q_EMIT stateChanged(state_); }

}  // namespace qiv
