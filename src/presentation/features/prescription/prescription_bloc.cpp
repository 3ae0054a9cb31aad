/*
 * Turns the repository's watch of one patient into states and sends each write through a shared
 * gate. load() starts the watch and publishes what it delivers. create(), sign() and remove() each
 * hand a body to gate(), which holds the prescription's id while the body runs and turns an
 * exception into a failed result. A body answers nullopt when the write went through, or the
 * reason it was refused. The bodies leave the state alone, so a finished write does not by itself
 * emit stateChanged.
 */
#include "presentation/features/prescription/prescription_bloc.h"

#include "core/utils/app_logger.h"
#include "data/sync/sync_clock.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_status.h"

#include <QPointer>

namespace qiv {

namespace {

const QString kPrescriptionBlocTag = QStringLiteral("prescription");

// Compares the normalized status, so whatever does not normalize to signed is handled as a draft.
bool isSigned(const Prescription& p) { return RxStatus::normalize(p.status) == RxStatus::signedStatus; }

}  // namespace

PrescriptionBloc::PrescriptionBloc(PrescriptionRepository& repository, RxRules rules, Clock now, QObject* parent)
    : QObject(parent), repository_(repository), rules_(std::move(rules)), now_(std::move(now)) {
  // signBody() calls now_ without testing it, so an empty clock is replaced here.
  if (!now_) now_ = [] { return SyncClock::now(); };
}

PrescriptionBloc::~PrescriptionBloc() { close(); }

// Ends the updates only: the last state stays readable, and writes do not depend on the watch.
void PrescriptionBloc::close() { watch_.reset(); }

void PrescriptionBloc::setState(PrescriptionState next) {
  // An equal state is dropped without a signal, so listeners are not told twice of the same list.
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void PrescriptionBloc::load(const QString& patientId) {
  // Goes first, so the old patient's watch is gone before patientId_ and the state move to the new
  // one.
  watch_.reset();
  patientId_ = patientId;
  loaded_ = false;
  setState({PrescriptionState::Phase::loading, {}, nullptr});
  try {
    watch_ = repository_.watchPrescriptionsForPatient(patientId);
  } catch (const std::exception& e) {
    AppLogger::failure(kPrescriptionBlocTag, QStringLiteral("prescription list failed"), e);
    setState({PrescriptionState::Phase::error, {}, std::current_exception()});
    return;
  }
  ValueWatch<QList<Prescription>>* watch = watch_.get();
  const auto take = [this, watch, patientId] {
    // A list of the patient loaded before never lands on this one.
    if (watch != watch_.get() || patientId_ != patientId || !watch->value()) return;
    loaded_ = true;
    setState({PrescriptionState::Phase::loaded, *watch->value(), nullptr});
  };
  connect(watch, &ValueWatchBase::updated, this, take);
  // The watch may already hold a value, which no later signal would announce. With none yet,
  // take() returns and the state stays loading.
  take();
}

QCoro::Task<RxWriteResult> PrescriptionBloc::gate(QString id,
                                                  std::function<QCoro::Task<std::optional<RxWriteOutcome>>()> body) {
  // A second write for an id still in flight is refused at once, not queued. Writes for other ids
  // pass.
  if (inFlight_.contains(id)) co_return RxWriteResult::refusedAs(RxWriteOutcome::busy);
  inFlight_.insert(id);
  // The bloc can be destroyed while the body is suspended. The result is then still returned, but
  // inFlight_ is no longer touched.
  QPointer<PrescriptionBloc> self(this);
  RxWriteResult result;
  try {
    const auto refused = co_await body();
    result.refused = refused;
  } catch (const std::exception& e) {
    AppLogger::failure(kPrescriptionBlocTag, QStringLiteral("prescription write failed"), e);
    result = RxWriteResult::failed(std::current_exception());
  } catch (...) {
    result = RxWriteResult::failed(std::current_exception());
  }
  if (self) inFlight_.remove(id);
  co_return result;
}

QCoro::Task<RxWriteResult> PrescriptionBloc::create(Prescription prescription, bool mustExist,
                                                    std::optional<Prescription> opened) {
  const QString id = prescription.id;
  co_return co_await gate(
      id, [this, prescription, mustExist, opened] { return storeBody(prescription, mustExist, opened); });
}

QCoro::Task<RxWriteResult> PrescriptionBloc::sign(Prescription reviewed, QString prescriber,
                                                  std::optional<QString> stamped) {
  const QString id = reviewed.id;
  co_return co_await gate(id,
                          [this, reviewed, prescriber, stamped] { return signBody(reviewed, prescriber, stamped); });
}

QCoro::Task<RxWriteResult> PrescriptionBloc::remove(Prescription prescription) {
  const QString id = prescription.id;
  co_return co_await gate(id, [this, prescription] { return removeBody(prescription); });
}

QCoro::Task<std::optional<RxWriteOutcome>> PrescriptionBloc::storeBody(Prescription p, bool mustExist,
                                                                       std::optional<Prescription> opened) {
  if (const auto blocked = rules_.writeBlocker()) co_return blocked;
  if (isSigned(p) && !rules_.canSign()) co_return RxWriteOutcome::writeRefused;
  QPointer<PrescriptionBloc> self(this);
  // The coroutine keeps its own copy, because the check is awaited and rules_ would go away with
  // the bloc.
  const RxRules rules = rules_;
  if (co_await rules.scopeRefusalFor(p.patientId)) co_return RxWriteOutcome::scopeRefused;
  // After each await that is followed by more work on members, a bloc that is gone ends the write
  // with busy, before repository_ is used.
  if (!self) co_return RxWriteOutcome::busy;
  const std::optional<Prescription> current = co_await repository_.getPrescriptionById(p.id);
  if (!self) co_return RxWriteOutcome::busy;
  if (current && isSigned(*current)) co_return RxWriteOutcome::alreadySigned;
  // Without mustExist a missing row is simply a new record, and the checks on the stored one are
  // passed over.
  if (!current && mustExist) co_return RxWriteOutcome::draftGone;
  // A record never moves to another patient.
  if (current && current->patientId != p.patientId) co_return RxWriteOutcome::draftChanged;
  try {
    if (opened) co_await repository_.savePrescriptionEdit(p, *opened);
    else co_await repository_.savePrescription(p);
  } catch (const PrescriptionDraftChangedRefused&) {
    co_return RxWriteOutcome::draftChanged;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<RxWriteOutcome>> PrescriptionBloc::signBody(Prescription reviewed, QString prescriber,
                                                                      std::optional<QString> stamped) {
  if (!rules_.canSign()) co_return RxWriteOutcome::writeRefused;
  QPointer<PrescriptionBloc> self(this);
  const std::optional<Prescription> current = co_await repository_.getPrescriptionById(reviewed.id);
  if (!self) co_return RxWriteOutcome::busy;
  if (!current) co_return RxWriteOutcome::draftGone;
  if (isSigned(*current)) co_return RxWriteOutcome::alreadySigned;
  // Missing notes equal empty ones, so a draft stored with no notes still matches a reviewed one
  // with "". A change to any other field does not stop the signing.
  const bool same = current->medicationsJson == reviewed.medicationsJson &&
                    current->notes.value_or(QString()) == reviewed.notes.value_or(QString()) &&
                    current->patientId == reviewed.patientId;
  if (!same) co_return RxWriteOutcome::draftChanged;
  // Built from the stored row, not the reviewed one, so fields outside the comparison keep their
  // stored values. Medications change only when a stamped text is given.
  Prescription signedCopy = *current;
  signedCopy.doctorName = prescriber;
  if (stamped) signedCopy.medicationsJson = *stamped;
  signedCopy.status = RxStatus::signedStatus;
  signedCopy.signedAt = now_();
  try {
    // Over the draft as it is stored when the signature is written.
    co_await repository_.savePrescriptionEdit(signedCopy, *current);
  } catch (const PrescriptionDraftChangedRefused&) {
    co_return RxWriteOutcome::draftChanged;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<RxWriteOutcome>> PrescriptionBloc::removeBody(Prescription p) {
  if (const auto blocked = rules_.writeBlocker()) co_return blocked;
  QPointer<PrescriptionBloc> self(this);
  const RxRules rules = rules_;
  if (co_await rules.scopeRefusalFor(p.patientId)) co_return RxWriteOutcome::scopeRefused;
  if (!self) co_return RxWriteOutcome::busy;
  const std::optional<Prescription> current = co_await repository_.getPrescriptionById(p.id);
  if (!self) co_return RxWriteOutcome::busy;
  // A row already gone counts as a successful delete.
  if (!current) co_return std::nullopt;
  if (isSigned(*current)) co_return RxWriteOutcome::alreadySigned;
  co_await repository_.deletePrescription(p.id);
  co_return std::nullopt;
}

}  // namespace qiv
