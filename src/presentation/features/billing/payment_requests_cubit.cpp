/*
 * Keeps the requests and ledger of one patient as a state that is published on change, and carries
 * out the operations on those requests. Operations on an existing request go through `exclusive`,
 * which lets one run per request id, turns exceptions into a failed result and refreshes the state
 * afterwards. The jobs read the request again from the repository instead of relying on the state
 * on screen, and work on a copied Ops, so a write can finish after the cubit is gone. `load` reads
 * once and then opens the watches that keep the state current.
 */
#include "presentation/features/billing/payment_requests_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/messaging/comms_sender.h"
#include "data/messaging/email_reminder_service.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_clock.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_message_language.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "uikit/pdf/within_limit.h"

#include <QPointer>
#include <QUuid>

namespace qiv {

namespace {

const QString kPaymentRequestsCubitTag = QStringLiteral("PaymentRequests");

// The other fields stay empty; an operation fills in the request, remainder, error or head where
// it has one.
PrResult outcome(PrOutcome o) { return PrResult{o, std::nullopt, nullptr, std::nullopt, Money()}; }

// The outcome of a request that is not pending, for an operation that takes only pending ones.
PrOutcome notPending(const std::optional<PaymentRequest>& r) {
  // Call this only for a request known not to be pending: whatever is neither missing nor paid is
  // answered as alreadyCancelled, a pending one included.
  if (!r) return PrOutcome::gone;
  return r->status == kRequestPaid ? PrOutcome::alreadyPaid : PrOutcome::alreadyCancelled;
}

}  // namespace

PaymentRequestsCubit::PaymentRequestsCubit(QString patientId, PaymentRequestsDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {}

PaymentRequestsCubit::~PaymentRequestsCubit() { close(); }

DateTime PaymentRequestsCubit::now() const { return deps_.now ? deps_.now() : SyncClock::now(); }
// Ops has a clock of its own so that a running job does not need the cubit to tell the time.
DateTime PaymentRequestsCubit::Ops::now() const { return deps.now ? deps.now() : SyncClock::now(); }

// An equal state is dropped without a signal. After closing, state_ is no longer changed here,
// which `exclusive` has to allow for when it releases an id.
void PaymentRequestsCubit::publish(PaymentRequestsState next) {
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Can be called more than once; the destructor calls it again. Resetting the watches ends their
// updates.
void PaymentRequestsCubit::close() {
  closed_ = true;
  requestsWatch_.reset();
  ledgerWatch_.reset();
}

QCoro::Task<QList<LedgerEntry>> PaymentRequestsCubit::Ops::readLedger() const {
  const std::vector<LedgerEntry> read = co_await deps.ledger->getLedgerForPatient(patientId);
  co_return QList<LedgerEntry>(read.begin(), read.end());
}

// Both reads finish before state_ is copied, so a busy id or loading flag changed during them is
// not overwritten with an old value. A failed read is thrown to the caller.
QCoro::Task<> PaymentRequestsCubit::refresh() {
  QPointer<PaymentRequestsCubit> self(this);
  const QList<PaymentRequest> requests = co_await deps_.requests->getForPatient(patientId_);
  if (!self) co_return;
  const QList<LedgerEntry> ledger = co_await ops().readLedger();
  if (!self) co_return;
  PaymentRequestsState next = state_;
  next.requests = requests;
  next.ledger = ledger;
  publish(next);
}

// A failed read is logged and still ends the loading state, and the watches are opened even then,
// so the lists can fill in later. Calling it again repeats the reads but keeps the existing
// watches.
QCoro::Task<> PaymentRequestsCubit::load() {
  QPointer<PaymentRequestsCubit> self(this);
  PaymentRequestsState next = state_;
  next.loading = true;
  publish(next);
  try {
    const std::optional<Patient> patient =
        deps_.patients ? co_await deps_.patients->getPatientById(patientId_) : std::nullopt;
    // `self` has to be tested first, since closed_ is a member of the object that may be gone.
    if (!self || closed_) co_return;
    // Taken afresh after the suspension; the copy made before it may miss changes published
    // meanwhile.
    next = state_;
    next.patientName = patient ? patient->firstName + u' ' + patient->lastName : QString();
    next.patientMissing = !patient;
    publish(next);
    co_await refresh();
  } catch (const std::exception& e) {
    if (self) AppLogger::failure(kPaymentRequestsCubitTag, QStringLiteral("load failed"), e);
  }
  if (!self || closed_) co_return;
  next = state_;
  next.loading = false;
  publish(next);
  if (!requestsWatch_) {
    requestsWatch_ = deps_.requests->watchForPatient(patientId_);
    ValueWatch<QList<PaymentRequest>>* watch = requestsWatch_.get();
    // The raw `watch` is captured without a guard because the signal comes from that same object,
    // so the handler cannot run once it is destroyed.
    connect(watch, &ValueWatchBase::updated, this, [this, watch] {
      if (!watch->value()) return;
      PaymentRequestsState s = state_;
      s.requests = *watch->value();
      s.loading = false;
      publish(s);
    });
    // A failed watch is only logged, and the last list stays in the state.
    connect(watch, &ValueWatchBase::failed, this,
            [](std::exception_ptr) { AppLogger::info(kPaymentRequestsCubitTag, QStringLiteral("watch failed")); });
  }
  if (!ledgerWatch_) {
    ledgerWatch_ = deps_.ledger->watchLedgerForPatient(patientId_);
    ValueWatch<QList<LedgerEntry>>* watch = ledgerWatch_.get();
    connect(watch, &ValueWatchBase::updated, this, [this, watch] {
      if (!watch->value()) return;
      PaymentRequestsState s = state_;
      s.ledger = *watch->value();
      publish(s);
    });
    connect(watch, &ValueWatchBase::failed, this, [](std::exception_ptr) {
      AppLogger::info(kPaymentRequestsCubitTag, QStringLiteral("ledger watch failed"));
    });
  }
}

// Runs `job` while the request's id is in busyIds. The job is held by value in this coroutine's
// frame, which keeps the lambda's captures alive while the job is suspended.
QCoro::Task<PrResult> PaymentRequestsCubit::exclusive(QString requestId, std::function<QCoro::Task<PrResult>()> job) {
  // No suspension lies between this test and the insert below, so a second call for the same id
  // finds it held and gets inFlight.
  if (state_.busyIds.contains(requestId)) co_return outcome(PrOutcome::inFlight);
  QPointer<PaymentRequestsCubit> self(this);
  PaymentRequestsState busy = state_;
  busy.busyIds.insert(requestId);
  publish(busy);
  // Closing still ends the guard: no later operation may find the id held.
  PrResult result;
  try {
    result = co_await job();
  } catch (...) {
    result = outcome(PrOutcome::failed);
    result.error = std::current_exception();
  }
  // The result is returned even when the cubit is gone, since the job may already have written its
  // change.
  if (!self) co_return result;
  PaymentRequestsState free = state_;
  free.busyIds.remove(requestId);
  // publish ignores a closed cubit, so the id is taken out of state_ directly.
  if (closed_) state_.busyIds.remove(requestId);
  publish(free);
  // A refresh that fails does not alter the result: the job has ended, and its outcome stands
  // whatever the reading does.
  try {
    co_await refresh();
  } catch (const std::exception&) {
  }
  co_return result;
}

// Runs outside `exclusive`, as there is no request id to hold until one is picked here.
QCoro::Task<PrResult> PaymentRequestsCubit::create(std::optional<Money> amount, QString note) {
  if (checkRequestAmount(amount)) co_return outcome(PrOutcome::invalidAmount);
  QPointer<PaymentRequestsCubit> self(this);
  try {
    // The reference is derived from the id, so the id is picked against the references already
    // taken.
    const QSet<QString> used = co_await deps_.requests->referencesInUse();
    PaymentRequest r;
    r.id = pickRequestId(used, newUuid);
    r.patientId = patientId_;
    r.amount = *amount;
    r.reference = paymentReference(r.id);
    r.note = note.trimmed();
    r.status = kRequestPending;
    r.createdAt = now();
    co_await deps_.requests->save(r);
    if (self) co_await refresh();
  } catch (...) {
    PrResult failed = outcome(PrOutcome::failed);
    failed.error = std::current_exception();
    co_return failed;
  }
  co_return outcome(PrOutcome::done);
}

std::optional<DateTime> PaymentRequestsCubit::clinicReceivedAt(const DateTime& day, const DateTime& now) {
  // The rule reads `now` on the clinic's clock and answers an instant.
  return receivedAtFor(day, now);
}

// Accepts a pending request, and a cancelled one only if a stray payment for it is on the ledger.
// All checks come before the single write, so a refusal leaves both request and ledger untouched.
QCoro::Task<PrResult> PaymentRequestsCubit::markReceived(QString requestId, DateTime day, std::optional<Money> amount) {
  co_return co_await exclusive(requestId, [ops = ops(), requestId, day, amount]() -> QCoro::Task<PrResult> {
    const std::optional<PaymentRequest> request = co_await ops.deps.requests->getById(requestId);
    if (!request) co_return outcome(PrOutcome::gone);
    const QList<LedgerEntry> ledger = co_await ops.readLedger();
    const std::optional<LedgerEntry> stray = strayRequestPayment(*request, ledger);
    if (request->status != kRequestPending && !(request->status == kRequestCancelled && stray))
      co_return outcome(notPending(request));
    if (checkReceivedAmount(amount, request->amount)) co_return outcome(PrOutcome::invalidAmount);
    const std::optional<DateTime> receivedAt = clinicReceivedAt(day, ops.now());
    if (!receivedAt) co_return outcome(PrOutcome::futureDate);
    QSet<QString> ids;
    for (const LedgerEntry& e : ledger) ids.insert(e.id);
    // A payment of the request posted without its mark stays as posted: this
    // receipt takes it back by its reversal and posts under the next id, so
    // it is never counted twice.
    std::optional<LedgerEntry> strayReversal;
    if (stray) {
      strayReversal = ledgerReversalOf(*stray, *receivedAt);
      // The reversal is not on the ledger yet, so its id is added by hand for the round to take it
      // into account.
      ids.insert(strayReversal->id);
    }
    const QString entryId =
        paymentEntryIdFor(request->id, paymentRound(request->id, ids, co_await ops.deps.ledger->entryIdsInUse()));
    PaymentRequest paid = *request;
    paid.status = kRequestPaid;
    paid.ledgerEntryId = entryId;
    paid.paidAt = *receivedAt;
    LedgerEntry payment = ledgerPaymentForRequest(*request, entryId, *receivedAt, *amount);
    // The money goes with the work it pays for, the stray payment taken back first.
    QList<LedgerEntry> standing = ledger;
    if (strayReversal) standing.append(*strayReversal);
    payment.providerId = settledChargeProvider(standing);
    try {
      // Request, payment and reversal are handed over together, with the status they were based
      // on. A request that changed since then is answered as `changed`, not as a failure.
      co_await ops.deps.together->receive(
          {.received = paid, .fromStatus = request->status, .payment = payment, .strayReversal = strayReversal});
    } catch (const PaymentRequestChanged&) {
      co_return outcome(PrOutcome::changed);
    }
    PrResult done = outcome(PrOutcome::done);
    // This is the request as it was before the receipt, not the paid copy.
    done.request = request;
    const Money left = request->amount - *amount;
    // For 100 asked and 60 received the remainder is 40. A difference of kHalfCent or less counts
    // as nothing left.
    done.remainder = left > kHalfCent ? left : Money();
    co_return done;
  });
}

// An admin's undo voids the payment itself; otherwise a reversal is posted against it, if
// `mayReverse` allows. takeBack gets either the id to void or the reversal, and the reopened
// request goes with it in both cases.
QCoro::Task<PrResult> PaymentRequestsCubit::Ops::takeBackAndReopen(PaymentRequest request, LedgerEntry payment,
                                                                   bool mayReverse) const {
  if (isAdmin()) {
    try {
      co_await deps.together->takeBack(reopenedRequest(request), payment.id, std::nullopt);
      co_return outcome(PrOutcome::voided);
    } catch (const LedgerVoidNeedsAdmin&) {
      // The member's role changed meanwhile: a reversal instead, where one is allowed.
    }
  }
  // Reached by members who are not admins and by an admin whose void was refused. Returning here
  // leaves the request paid and the ledger as it was.
  if (!mayReverse) co_return outcome(PrOutcome::legacyPaymentLocked);
  co_await deps.together->takeBack(reopenedRequest(request), std::nullopt, ledgerReversalOf(payment, now()));
  co_return outcome(PrOutcome::reversed);
}

// `expected` is the payment's standing as the caller knew it. If the ledger now says otherwise the
// undo stops with `changed`, so the member does not confirm one effect and get another.
QCoro::Task<PrResult> PaymentRequestsCubit::undoReceived(QString requestId, RequestPaymentStanding expected) {
  co_return co_await exclusive(requestId, [ops = ops(), requestId, expected]() -> QCoro::Task<PrResult> {
    const std::optional<PaymentRequest> request = co_await ops.deps.requests->getById(requestId);
    if (!request) co_return outcome(PrOutcome::gone);
    if (!canUndoReceived(request->status)) co_return outcome(PrOutcome::notPaid);
    const QList<LedgerEntry> ledger = co_await ops.readLedger();
    const RequestPaymentStanding standing = requestPaymentStanding(*request, ledger);
    if (standing != expected) co_return outcome(PrOutcome::changed);
    if (undoReceivedLocked(*request, standing, ops.isAdmin())) co_return outcome(PrOutcome::legacyPaymentLocked);
    PrResult result;
    // onLedger means that the linked entry is among those just read. The loop relies on this:
    // without a match `payment` would stay a default entry.
    if (standing == RequestPaymentStanding::onLedger) {
      LedgerEntry payment;
      for (const LedgerEntry& e : ledger)
        if (e.id == request->ledgerEntryId) payment = e;
      // A linked legacy payment may be voided by an admin but not reversed, hence the negation.
      result = co_await ops.takeBackAndReopen(*request, payment, !linksLegacyPayment(*request));
      // Nothing was written in this case, so the result goes back without the request attached.
      if (result.outcome == PrOutcome::legacyPaymentLocked) co_return result;
    } else {
      // With no payment standing on the ledger there is no money to take back, and only the
      // request is saved.
      co_await ops.deps.requests->save(reopenedRequest(*request));
      result = outcome(PrOutcome::reopenedOnly);
    }
    result.request = request;
    co_return result;
  });
}

QCoro::Task<PrResult> PaymentRequestsCubit::cancel(QString requestId) {
  co_return co_await exclusive(requestId, [ops = ops(), requestId]() -> QCoro::Task<PrResult> {
    const std::optional<PaymentRequest> request = co_await ops.deps.requests->getById(requestId);
    if (!request || request->status != kRequestPending) co_return outcome(notPending(request));
    // A request whose payment is already on the ledger is not cancelled; the money would otherwise
    // stand beside a request that says it is no longer wanted.
    if (strayRequestPayment(*request, co_await ops.readLedger())) co_return outcome(PrOutcome::hasLedgerPayment);
    PaymentRequest cancelled = *request;
    cancelled.status = kRequestCancelled;
    co_await ops.deps.requests->save(cancelled);
    PrResult done = outcome(PrOutcome::done);
    done.request = request;
    co_return done;
  });
}

QCoro::Task<PrResult> PaymentRequestsCubit::reopen(QString requestId) {
  co_return co_await exclusive(requestId, [ops = ops(), requestId]() -> QCoro::Task<PrResult> {
    const std::optional<PaymentRequest> request = co_await ops.deps.requests->getById(requestId);
    if (!request) co_return outcome(PrOutcome::gone);
    if (request->status == kRequestPaid) co_return outcome(PrOutcome::alreadyPaid);
    // Already pending (reopened elsewhere): nothing to write, and it stands as asked.
    if (request->status != kRequestCancelled) co_return outcome(PrOutcome::done);
    // Only the status changes, so the request keeps its id, reference and amount.
    PaymentRequest pending = *request;
    pending.status = kRequestPending;
    co_await ops.deps.requests->save(pending);
    co_return outcome(PrOutcome::done);
  });
}

// A paid request is kept along with its receipt, and one with a stray payment is kept as well.
// Pending and cancelled requests have to pass both tests before they are removed.
QCoro::Task<PrResult> PaymentRequestsCubit::remove(QString requestId) {
  co_return co_await exclusive(requestId, [ops = ops(), requestId]() -> QCoro::Task<PrResult> {
    const std::optional<PaymentRequest> request = co_await ops.deps.requests->getById(requestId);
    if (!request) co_return outcome(PrOutcome::gone);
    if (!canDelete(request->status)) co_return outcome(PrOutcome::paidKeepsReceipt);
    if (strayRequestPayment(*request, co_await ops.readLedger())) co_return outcome(PrOutcome::hasLedgerPayment);
    co_await ops.deps.requests->remove(request->id);
    PrResult done = outcome(PrOutcome::done);
    // The whole removed request is returned; `restore` takes such a copy to put it back.
    done.request = request;
    co_return done;
  });
}

QCoro::Task<PrResult> PaymentRequestsCubit::restore(PaymentRequest request) {
  const QString id = request.id;
  co_return co_await exclusive(id, [ops = ops(), request]() -> QCoro::Task<PrResult> {
    // Saved only if the id is absent, so restoring twice does not overwrite a request that is back
    // and may have changed since.
    if (!co_await ops.deps.requests->getById(request.id)) co_await ops.deps.requests->save(request);
    co_return outcome(PrOutcome::done);
  });
}

// Holds the request's id during work done outside this class, so other operations on it are
// refused meanwhile. An exception from the job comes back as a failed result.
QCoro::Task<PrResult> PaymentRequestsCubit::whileBusy(QString requestId, std::function<QCoro::Task<>()> job) {
  co_return co_await exclusive(requestId, [job]() -> QCoro::Task<PrResult> {
    co_await job();
    co_return outcome(PrOutcome::done);
  });
}

QCoro::Task<RequestPrefill> PaymentRequestsCubit::newRequestPrefill() {
  QPointer<PaymentRequestsCubit> self(this);
  QList<InsuranceClaim> claims;
  // Claims that cannot be read are logged and treated as none, so the dialog can still open with
  // an amount worked out from the rest.
  if (deps_.claims) {
    try {
      claims = co_await deps_.claims(patientId_);
    } catch (const std::exception& e) {
      AppLogger::info(kPaymentRequestsCubitTag, QStringLiteral("claims unreadable for prefill: ") + e.what());
    }
  }
  if (!self) co_return RequestPrefill{};
  co_return RequestPrefill::of(claims, state_.ledger, patientId_, state_.requests, state_.balance());
}

// Without a sender the message goes through the email service, so when the active channel is not
// email the patient's own address is used directly. In the other cases the family is consulted,
// provided both repositories are present; if not, the patient alone decides.
QCoro::Task<std::optional<CommsRecipient>> PaymentRequestsCubit::Ops::recipientOf(Patient patient) const {
  if (!deps.sender && PatientComms::active() != PatientChannel::email) {
    const QString email = patient.email.value_or(QString()).trimmed();
    if (email.isEmpty()) co_return std::nullopt;
    co_return CommsRecipient{email, std::nullopt};
  }
  if (deps.families && deps.patients)
    co_return co_await PatientComms::resolve(patient, *deps.families, *deps.patients, now());
  co_return PatientComms::recipientFor(patient, now());
}

// The entry is filed under the patient even when the message went to the head of household, who is
// then named in an added line. A failed log write is only logged, because the message has already
// been dealt with.
QCoro::Task<> PaymentRequestsCubit::Ops::logMessage(bool sms, QString subject, QString text,
                                                    std::optional<Patient> head, bool fa, bool sent) const {
  if (!deps.log) co_return;
  QStringList lines{text};
  if (head) {
    const QString name = (head->firstName.trimmed() + u' ' + head->lastName.trimmed()).trimmed();
    if (!name.isEmpty())
      lines.append(fa ? QStringLiteral("به ") + isolatedText(name) + QStringLiteral("، سرپرست خانواده")
                      : QStringLiteral("To ") + isolatedText(name) + QStringLiteral(", head of household"));
  }
  CommunicationEntry entry;
  entry.id = newUuid();
  entry.patientId = patientId;
  entry.channel = sms ? QStringLiteral("sms") : QStringLiteral("email");
  entry.subject = subject;
  entry.body = lines.join(u'\n');
  entry.status = sent ? QStringLiteral("sent") : QStringLiteral("failed");
  entry.sentAt = SyncClock::now();
  try {
    co_await deps.log->log(entry);
  } catch (const std::exception& e) {
    AppLogger::info(kPaymentRequestsCubitTag, QStringLiteral("communication log write failed: ") + e.what());
  }
}

QCoro::Task<PrResult> PaymentRequestsCubit::emailRequest(QString requestId) {
  // Refused here, not only left out of the menu.
  if (!deps_.mayContact || !deps_.mayContact()) co_return outcome(PrOutcome::notAllowed);
  // `this` is captured besides `ops` because the message needs the patient's name from the state;
  // `self` guards that use.
  co_return co_await exclusive(requestId, [this, ops = ops(), requestId]() -> QCoro::Task<PrResult> {
    QPointer<PaymentRequestsCubit> self(this);
    const std::optional<Patient> patient =
        ops.deps.patients ? co_await ops.deps.patients->getPatientById(ops.patientId) : std::nullopt;
    if (patient && !PatientComms::isReachable(*patient))
      co_return outcome(isDemoId(patient->id) ? PrOutcome::demoPatient : PrOutcome::patientArchived);
    const std::optional<CommsRecipient> to =
        patient ? co_await ops.recipientOf(*patient) : std::optional<CommsRecipient>();
    if (!to) co_return outcome(PrOutcome::noPatientEmail);
    const std::optional<PaymentRequest> request = co_await ops.deps.requests->getById(requestId);
    if (!request || request->status != kRequestPending) co_return outcome(notPending(request));
    // A patient whose payment is already on the ledger must not be asked to pay it again.
    if (strayRequestPayment(*request, co_await ops.readLedger())) co_return outcome(PrOutcome::hasLedgerPayment);
    const bool fa = co_await patientMessagesFa(
        ops.deps.contactPrefs, ops.deps.defaultLocale ? ops.deps.defaultLocale() : QString(), ops.patientId);
    // Tested after the last suspension before state_ is read. If the cubit is gone, the job ends
    // here with nothing sent.
    if (!self) co_return outcome(PrOutcome::gone);
    const QString amountText = ClinicConfig::instance().isolatedMoney(fa, request->amount.toReal());
    const PaymentRequestMessage message =
        paymentRequestEmailPayload(amountText, fa, request->note, state_.patientName, request->reference);
    CommsSender* sender = ops.deps.sender;
    EmailReminderService* email = ops.deps.email;
    const bool sms = sender != nullptr;
    const QString address = to->address;
    Json template_ = message.templateData;
    // The sender gets the amount as a plain number, in place of the formatted text used for email.
    if (sms) template_["amount"] = request->amount.toReal();
    const QString subject = message.subject;
    // The lambda holds copies rather than references, since the sending may go on after the limit
    // has passed and this job has returned.
    const std::optional<CommsSendResult> answer = co_await withinLimit<CommsSendResult>(
        [sender, email, subject, template_, address]() -> QCoro::Task<CommsSendResult> {
          if (sender) co_return co_await sendWithOutcome(*sender, subject, template_, address);
          if (!email) co_return CommsSendResult::failed(CommsFailure::notConfigured);
          const bool sent = co_await email->send(subject, template_, address);
          co_return sent ? CommsSendResult{} : CommsSendResult::failed(CommsFailure::other);
        },
        ops.deps.sendLimit);
    // No answer in time: the message may still go out; nothing is logged or marked.
    if (!answer) co_return outcome(PrOutcome::emailNoAnswer);
    // The log keeps the text the sender reports as sent; without such a report it falls back to
    // the template's message, or to an empty text.
    const QString text =
        answer->sentText.value_or(QString::fromStdString(message.templateData.value("message", std::string())));
    co_await ops.logMessage(sms, subject, text, to->head, fa, answer->ok());
    if (!answer->ok()) co_return outcome(PrOutcome::emailFailed);
    // Reached only after a successful send. A failed one is logged above but does not mark the
    // request as emailed.
    co_await ops.deps.requests->markEmailed(requestId, ops.now());
    PrResult done = outcome(PrOutcome::done);
    done.head = to->head;
    co_return done;
  });
}

}  // namespace qiv
