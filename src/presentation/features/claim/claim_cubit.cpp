/*
 * Keeps one patient's claims, with their latest filings and ledger payments, as a single state and
 * carries out the changes to them. read() joins the three sources and load() publishes the result
 * through emitState(). Apart from restore(), a change first rereads the stored claim and compares
 * it with what the user saw, then writes, then loads again. Status moves and deletions hand the
 * ledger change to the repository in the same call as the claim's, so payment and status travel
 * together. Refusals are thrown as exceptions, which refusalMessage() turns into text for those it
 * knows.
 */
#include "presentation/features/claim/claim_cubit.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "data/insurance/offline_claim_submission_repository.h"
#include "data/session/clinic_session.h"
#include "domain/charting/plan_ports.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/claim_errors.h"
#include "domain/insurance/filed_content.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_receivables.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/ledger_entry_check.h"

#include <QPointer>
#include <QUuid>
#include <cmath>

namespace qiv {
namespace {

QList<ClaimProcedure> proceduresOf(const QList<ClaimLine>& lines) {
  QList<ClaimProcedure> out;
  for (const ClaimLine& l : lines) out.append(l.procedure);
  return out;
}

}  // namespace

// The repositories, the service and the session are held by reference and must outlive this
// object. The first load starts here, without waiting for a caller.
ClaimCubit::ClaimCubit(LedgerRepository& ledger, QString patientId, ClaimRepository& claims,
                       ClaimSubmissionRepository& submissions, TaminClaimService& tamin, ClinicSession& session,
                       QObject* parent)
    : QObject(parent),
      ledger_(ledger),
      patientId_(std::move(patientId)),
      claims_(claims),
      submissions_(submissions),
      tamin_(tamin),
      session_(session) {
  watch_ = claims_.watchClaimsForPatient(patientId_);
  if (watch_)
    connect(watch_.get(), &ValueWatchBase::updated, this, [this] {
      // Until a first read has succeeded, an update starts no reread of its own.
      if (state_.loaded())
        startDetached(refresh(), QStringLiteral("Claims"), QStringLiteral("read the changed claims"));
    });
  startDetached(load(), QStringLiteral("Claims"), QStringLiteral("load the claims"));
}

// A state equal to the present one is dropped, so a reread that found nothing new does not make
// listeners rebuild.
void ClaimCubit::emitState(ClaimState next) {
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Reads the repository at each call, so a change to a payment is worked out from the ledger as it
// is stored now, not from the shown state.
QCoro::Task<QList<LedgerEntry>> ClaimCubit::ledgerEntries() {
  const auto entries = co_await ledger_.getLedgerForPatient(patientId_);
  co_return QList<LedgerEntry>(entries.begin(), entries.end());
}

// Finds the claim's payment that no reversal cancels, the first in ledger order. A claim's
// payments carry the base id X, or X~2, X~3 and so on for later ones. The test includes the tilde
// so that "X~2" matches while "X2", which may belong to something else, does not.
std::optional<LedgerEntry> ClaimCubit::inForce(const QString& claimId, const QList<LedgerEntry>& ledger) {
  const QString id = ledgerEntryIdFor(claimId);
  const QSet<QString> reversed = reversedLedgerIds(ledger);
  for (const LedgerEntry& e : ledger)
    if ((e.id == id || e.id.startsWith(id + u'~')) && !reversed.contains(e.id)) return e;
  return std::nullopt;
}

// Gives the payment now in force and the id for the next one. idsInUse adds ids that the ledger
// list may not show.
ClaimCubit::PaymentsOf ClaimCubit::paymentsOf(const QString& claimId, const QList<LedgerEntry>& ledger,
                                              const QSet<QString>& idsInUse) {
  const QString id = ledgerEntryIdFor(claimId);
  // A voided payment keeps its id: a later payment written over it would bring the voided row back.
  QSet<QString> taken = idsInUse;
  for (const LedgerEntry& e : ledger) taken.insert(e.id);
  QString next = id;
  // With X and X~2 taken, the loop tries X, then X~2, and stops at X~3. Counting starts at 2
  // because the bare id stands for the first payment.
  for (int n = 2; taken.contains(next); ++n) next = id + u'~' + QString::number(n);
  return {inForce(claimId, ledger), next};
}

// Works out how to take the payment in force off the ledger but writes nothing; the caller passes
// the result on with the claim's change. An admin's change voids the entry, anyone else's adds a
// reversing entry and leaves the original in place. With no payment in force the result is empty,
// so callers need not ask first.
ClaimCubit::TakeOff ClaimCubit::takePaymentOff(const QString& claimId, const QList<LedgerEntry>& ledger) const {
  const auto current = inForce(claimId, ledger);
  if (!current) return {};
  TakeOff out;
  if (session_.isAdmin()) {
    out.ledger.voidEntryId = current->id;
    out.change = ClaimPaymentChange::removed;
  } else {
    out.ledger.reversal = ledgerReversalOf(*current, DateTime::now());
    out.change = ClaimPaymentChange::reversed;
  }
  return out;
}

// Builds a whole new state and leaves state_ alone, so a failure halfway publishes nothing. A
// patient without claims returns early, before the filings and the ledger are read.
QCoro::Task<ClaimState> ClaimCubit::read() {
  ClaimState s;
  s.kind = ClaimState::Kind::loaded;
  s.claims = co_await claims_.getClaimsForPatient(patientId_);
  if (s.claims.isEmpty()) co_return s;
  QStringList ids;
  for (const InsuranceClaim& c : s.claims) ids.append(c.id);
  s.submissions = co_await submissions_.latestByClaim(ids);
  const QList<LedgerEntry> ledger = co_await ledgerEntries();
  QSet<QString> paidOnce;
  for (const LedgerEntry& e : ledger)
    if (const auto of = claimIdOfPayment(ledgerOriginalId(e))) paidOnce.insert(*of);
  // Claims are taken by reference: leftDraft is set on this state's copy, and nothing is stored.
  // payments and takenBack get an entry where there is something to tell, so a missing key means
  // none.
  for (InsuranceClaim& c : s.claims) {
    // A payment of the claim, even one taken back, says it was paid once.
    if (paidOnce.contains(c.id)) c.leftDraft = true;
    if (auto payment = inForce(c.id, ledger)) s.payments.insert(c.id, *payment);
    const auto taken = ClaimBuilder::claimLinesTakenBack(c, ledger);
    if (!taken.isEmpty()) s.takenBack.insert(c.id, proceduresOf(taken));
  }
  co_return s;
}

// The first load shows a fresh state while it waits and turns a failure into an error state. Once
// claims are shown they stay during a reread, and a failure is thrown to the caller instead of
// wiping them.
QCoro::Task<> ClaimCubit::load() {
  QPointer self(this);
  const bool wasLoaded = state_.loaded();
  if (!wasLoaded) emitState(ClaimState{});
  try {
    ClaimState next = co_await read();
    // The object may have been destroyed during the wait. The pointer is null then, and state_
    // must not be touched.
    if (!self) co_return;
    emitState(std::move(next));
  } catch (const std::exception& e) {
    if (!self) co_return;
    if (wasLoaded) throw;
    ClaimState failed;
    failed.kind = ClaimState::Kind::error;
    failed.error = errorText(e);
    emitState(std::move(failed));
  }
}

// A load whose failure is dropped. Callers run it just before throwing a refusal, and an error of
// the reread must not take the refusal's place.
QCoro::Task<> ClaimCubit::refresh() {
  try {
    co_await load();
  } catch (const std::exception&) {
  }
}

// Asks the repository, not state_.claims, because the shown list may lag behind a change from
// another device.
QCoro::Task<std::optional<InsuranceClaim>> ClaimCubit::find(QString claimId) {
  for (const InsuranceClaim& c : co_await claims_.getClaimsForPatient(patientId_))
    if (c.id == claimId) co_return c;
  co_return std::nullopt;
}

// The guard in front of status moves, payments and deletion: gives the stored claim if it still
// has the status the user saw. Otherwise it refreshes, so the page shows the present state, and
// throws. An exception without a status means the claim is gone. Statuses are compared here, not
// contents.
QCoro::Task<InsuranceClaim> ClaimCubit::current(QString claimId, QString shownStatus) {
  const auto stored = co_await find(claimId);
  if (!stored) {
    co_await refresh();
    throw ClaimChangedException(std::nullopt);
  }
  if (stored->statusKey() == ClaimStatus::normalize(shownStatus)) co_return *stored;
  co_await refresh();
  throw ClaimChangedException(stored->statusKey());
}

// Handles a new claim and an edit. An edit whose claim is no longer stored is refused, so that
// saving does not bring a deleted claim back, and so is a claim whose stored status can't be
// edited any more.
QCoro::Task<> ClaimCubit::save(InsuranceClaim claim, std::optional<InsuranceClaim> opened) {
  const auto stored = co_await find(claim.id);
  if (!stored && opened) {
    co_await refresh();
    throw ClaimChangedException(std::nullopt);
  }
  if (stored && !ClaimStatus::isEditable(stored->status)) {
    co_await refresh();
    throw ClaimChangedException(stored->statusKey());
  }
  // The status comes from the store, not from the form, so a save can't move a claim; a new one
  // starts as a draft.
  claim.status = stored ? stored->status : QStringLiteral("draft");
  // An edit passes along the claim as it was opened, which gives the repository the values the
  // user started from.
  if (opened) co_await claims_.saveClaimEdit(claim, *opened);
  else co_await claims_.saveClaim(claim);
  co_await load();
}

// Moves a claim to any status but paid and takes a payment in force off the ledger with it.
// Returns what happened to that payment, or nothing if there was none or the status was already
// the wanted one.
QCoro::Task<std::optional<ClaimPaymentChange>> ClaimCubit::updateStatus(QString claimId, QString status,
                                                                        QString shownStatus,
                                                                        std::optional<InsuranceClaim> shown) {
  const QString to = ClaimStatus::normalize(status);
  // Paid is kept out because it may need an amount, a date and a new ledger entry, which this
  // method does not receive.
  if (to == u"paid") throw AppException(QStringLiteral("status: a claim is marked paid by markPaid()"));
  const InsuranceClaim claim = co_await current(claimId, shownStatus);
  const QString from = claim.statusKey();
  if (from == to) co_return std::nullopt;
  if (!ClaimStatus::canMove(from, to)) throw ClaimMoveRefused(from, to);
  const TakeOff off = takePaymentOff(claimId, co_await ledgerEntries());
  bool moved = false;
  // The exception is kept and thrown again further down because co_await is not allowed inside a
  // catch handler, and the refresh has to come first.
  std::exception_ptr changed;
  try {
    // Given the claim as shown, the repository gets its content as well as its id; otherwise the
    // id alone names the claim.
    moved = shown ? co_await claims_.moveShownClaim(*shown, to, off.ledger)
                  : co_await claims_.updateClaimStatus(claimId, to, off.ledger);
  } catch (const ClaimContentChanged&) {
    changed = std::current_exception();
  }
  if (changed) {
    co_await refresh();
    std::rethrow_exception(changed);
  }
  if (!moved) {
    co_await refresh();
    throw ClaimChangedException(std::nullopt);
  }
  co_await load();
  co_return off.change;
}

// Passes no shown claim, so the status is checked but not the content. A payment in force is taken
// off as with any other move.
QCoro::Task<std::optional<ClaimPaymentChange>> ClaimCubit::reopen(QString claimId, QString shownStatus) {
  co_return co_await updateStatus(std::move(claimId), QStringLiteral("draft"), std::move(shownStatus));
}

// Marks the claim paid, posting a payment when an amount is given. Without one the status moves
// alone, and a payment still in force is taken off.
QCoro::Task<ClaimPaidResult> ClaimCubit::markPaid(QString claimId, std::optional<double> amount, QString description,
                                                  QString shownStatus, DateTime receivedAt) {
  const InsuranceClaim claim = co_await current(claimId, shownStatus);
  if (!ClaimStatus::canMove(claim.status, QStringLiteral("paid")))
    throw ClaimMoveRefused(claim.statusKey(), QStringLiteral("paid"));
  // No amount is allowed here although paidAmountProblem() calls it missing, hence the first test.
  if (amount && paidAmountProblem(claim, amount)) throw AppException(QStringLiteral("amount: not a paid amount"));
  const QList<LedgerEntry> ledger = co_await ledgerEntries();
  const auto taken = ClaimBuilder::claimLinesTakenBack(claim, ledger);
  // A claim that bills a reversed or removed charge is not marked paid. The refusal carries the
  // lines concerned.
  if (!taken.isEmpty()) {
    co_await refresh();
    throw ClaimChargesTakenBack(claimId, proceduresOf(taken));
  }
  ClaimPaidResult result;
  ClaimLedgerChange ledgerChange;
  if (!amount) {
    TakeOff off = takePaymentOff(claimId, ledger);
    ledgerChange = off.ledger;
    result.change = off.change;
  } else {
    const PaymentsOf payments = paymentsOf(claimId, ledger, co_await ledger_.entryIdsInUse());
    // A payment still in force (the claim was set back while it stood) stays
    // as it was posted: it is taken off as any other, and the new amount and
    // day are a new entry under the claim's next id.
    const TakeOff off = takePaymentOff(claimId, ledger);
    ledgerChange = off.ledger;
    // replaced tells what became of the older payment, change what happened in this call. Say X
    // over 100 is in force and 80 is entered: X is voided or reversed, X~2 is posted with 80, and
    // change reads posted.
    result.replaced = off.change;
    LedgerEntry entry;
    entry.id = payments.nextId;
    entry.patientId = claim.patientId;
    entry.type = QStringLiteral("Payment");
    // Rounded as in paidAmountProblem(), so the amount posted is the one that was checked.
    entry.amount = roundMoney(Money::fromReal(*amount));
    entry.date = receivedAt;
    entry.description = description;
    // The provider is carried over from the payment being replaced; with none in force it is left
    // unset.
    if (payments.current) entry.providerId = payments.current->providerId;
    ledgerChange.post = entry;
    result.change = ClaimPaymentChange::posted;
    result.payment = entry;
  }
  // The status, the removal of the old payment and the new entry go in one call. False means that
  // no claim was moved, and nothing is reported as posted.
  if (!co_await claims_.updateClaimStatus(claimId, QStringLiteral("paid"), ledgerChange)) {
    co_await refresh();
    throw ClaimChangedException(std::nullopt);
  }
  co_await load();
  co_return result;
}

// A paid claim must leave that status first. Other claims can still have a payment in force, so it
// is looked up and taken off together with the deletion.
QCoro::Task<std::optional<ClaimPaymentChange>> ClaimCubit::deleteClaim(QString claimId, QString shownStatus) {
  const InsuranceClaim claim = co_await current(claimId, shownStatus);
  if (claim.statusKey() == u"paid") throw ClaimPaidDeleteRefused(claimId);
  const TakeOff off = takePaymentOff(claimId, co_await ledgerEntries());
  co_await claims_.deleteClaim(claimId, off.ledger);
  co_await load();
  co_return off.change;
}

// The list is read again whether or not the repository restored anything, and its answer is passed
// on.
QCoro::Task<bool> ClaimCubit::restore(QString claimId) {
  const bool restored = co_await claims_.restoreClaim(std::move(claimId));
  co_await load();
  co_return restored;
}

// Files the claim in fixed steps: compare with what was shown, record a pending filing, deliver
// that record, then submit. The filing is recorded before anything is sent, so a failed
// transmission still leaves a record of the attempt.
QCoro::Task<TaminSubmitResult> ClaimCubit::submitToTamin(QString claimId, std::optional<InsuranceClaim> shown) {
  QPointer<ClaimCubit> self(this);
  const auto stored = co_await find(claimId);
  if (!self) co_return TaminSubmitResult{};
  if (!stored) {
    co_await refresh();
    throw ClaimChangedException(std::nullopt);
  }
  // Compares content, not just status, so that the user does not file something other than what
  // was on screen.
  if (shown && !sameFiledContent(*stored, *shown)) {
    co_await refresh();
    throw ClaimContentChanged(claimId);
  }
  // The server files the claim it holds: it is told what this desk files, so
  // that it refuses where another device changed the claim since this desk
  // read it (a change not pulled here yet).
  const QString filed = filedContentDigest(shown.value_or(*stored));
  const ClaimSubmission filing{newUuid(), claimId, QString::fromLatin1(PayerCatalog::kTaminId), std::nullopt,
                               QStringLiteral("pending")};
  co_await submissions_.createPending(filing);
  if (!self) co_return TaminSubmitResult{};
  TaminSubmitResult result;
  // The submission refers to the filing by its id, so it runs after that record was delivered. If
  // delivery fails, the result says "not_sent" and the service is not called.
  if (co_await submissions_.deliver(filing)) result = co_await tamin_.submit(claimId, filing.id, filed);
  else result.error = QStringLiteral("not_sent");
  if (!self) co_return result;
  // The server holds a different content than the digest describes. The filing's refusal is read
  // and the claims refreshed before the exception asks the user to look again.
  if (result.changedElsewhere) {
    co_await submissions_.readRefused(filing);
    if (!self) co_return result;
    co_await refresh();
    throw ClaimContentChanged(claimId);
  }
  co_await load();
  co_return result;
}

// For a total of 500, 500 passes, 600 is over the total, 0 is not positive, and NaN or no amount
// is missing. A claim whose total is zero has no upper limit.
std::optional<ClaimPaidAmountProblem> ClaimCubit::paidAmountProblem(const InsuranceClaim& claim,
                                                                    std::optional<double> amount) {
  if (!amount || !std::isfinite(*amount)) return ClaimPaidAmountProblem::missing;
  const auto money = Money::tryFromReal(*amount);
  if (!money) return ClaimPaidAmountProblem::missing;
  const Money paid = roundMoney(*money);
  if (paid <= Money()) return ClaimPaidAmountProblem::notPositive;
  // Both sides are rounded before the comparison, so a stray fraction in the stored total does not
  // refuse a payment in full.
  if (claim.totalAmount > 0 && paid > roundMoney(Money::fromReal(claim.totalAmount)))
    return ClaimPaidAmountProblem::overTotal;
  return std::nullopt;
}

// A status other than the three tested reads as Draft.
QString ClaimCubit::statusLabel(const QString& status, bool fa) {
  const QString s = ClaimStatus::normalize(status);
  if (s == u"submitted") return fa ? QStringLiteral("ارسال‌شده") : QStringLiteral("Submitted");
  if (s == u"paid") return fa ? QStringLiteral("پرداخت‌شده") : QStringLiteral("Paid");
  if (s == u"denied") return fa ? QStringLiteral("ردشده") : QStringLiteral("Denied");
  return fa ? QStringLiteral("پیش‌نویس") : QStringLiteral("Draft");
}

// Posted and no change both give no text, so the caller words a posted payment itself.
std::optional<QString> ClaimCubit::paymentChangeMessage(std::optional<ClaimPaymentChange> change, bool fa) {
  if (change == ClaimPaymentChange::removed)
    return fa ? QStringLiteral("پرداخت بیمه از دفتر مالی بیمار برداشته شد.")
              : QStringLiteral("The insurance payment was taken off the patient's ledger.");
  if (change == ClaimPaymentChange::reversed)
    return fa ? QStringLiteral(
                    "پرداخت بیمه در دفتر مالی بیمار برگشت خورد؛ یک تراکنش برگشتی آن را خنثی می‌کند. "
                    "فقط مالک یا مدیر می‌تواند پرداختی را از دفتر مالی بردارد.")
              : QStringLiteral(
                    "The insurance payment was reversed on the patient's ledger: a reversing entry cancels "
                    "it. Only an owner or a manager can take a payment off the ledger.");
  return std::nullopt;
}

// Takes the replaced field of a paid result. The wording speaks of the earlier payment, as a new
// one was posted in the same step.
std::optional<QString> ClaimCubit::replacedPaymentMessage(std::optional<ClaimPaymentChange> replaced, bool fa) {
  if (replaced == ClaimPaymentChange::removed)
    return fa ? QStringLiteral(
                    "پرداخت بیمه‌ای که پیش‌تر برای این مطالبه ثبت شده بود از دفتر مالی بیمار برداشته شد.")
              : QStringLiteral(
                    "The insurance payment posted for this claim before was taken off the patient's ledger.");
  if (replaced == ClaimPaymentChange::reversed)
    return fa ? QStringLiteral(
                    "پرداخت بیمه‌ای که پیش‌تر برای این مطالبه ثبت شده بود با یک تراکنش برگشتی در دفتر مالی بیمار "
                    "خنثی شد.")
              : QStringLiteral(
                    "The insurance payment posted for this claim before was reversed on the patient's ledger.");
  return std::nullopt;
}

// Returns nothing for an error it has no words for, such as ClaimMoveRefused, so the caller needs
// a text of its own for those.
std::optional<QString> ClaimCubit::refusalMessage(const std::exception& error, bool fa) {
  if (const auto* changed = dynamic_cast<const ClaimChangedException*>(&error)) {
    // No status in the exception stands for a claim that was not found, which is worded as
    // deleted.
    if (!changed->status())
      return fa ? QStringLiteral("این مطالبه در دستگاه دیگری حذف شده است. اینجا چیزی تغییر نکرد.")
                : QStringLiteral("This claim was deleted on another device. Nothing was changed here.");
    const QString label = statusLabel(*changed->status(), fa);
    return fa ? QStringLiteral("این مطالبه در دستگاه دیگری تغییر کرده و اکنون «") + label +
                    QStringLiteral("» است. اینجا چیزی تغییر نکرد؛ دوباره آن را ببینید.")
              : QStringLiteral("This claim was changed on another device and is now ") + label +
                    QStringLiteral(". Nothing was changed here: look at it again.");
  }
  if (dynamic_cast<const ClaimContentChanged*>(&error))
    return fa ? QStringLiteral(
                    "این مطالبه پس از نمایش در دستگاه دیگری تغییر کرده است. چیزی ارسال نشد؛ مطالبه را همان‌طور که "
                    "اکنون هست بررسی کنید و دوباره ارسال کنید.")
              : QStringLiteral(
                    "This claim was changed on another device since it was shown. Nothing was submitted: check "
                    "the claim as it stands now, then submit it again.");
  if (dynamic_cast<const ClaimPaidDeleteRefused*>(&error))
    return fa ? QStringLiteral(
                    "مطالبهٔ پرداخت‌شده حذف نمی‌شود. اول آن را از «پرداخت‌شده» خارج کنید؛ این کار پرداختش را "
                    "از دفتر مالی بیمار برمی‌دارد.")
              : QStringLiteral(
                    "A paid claim can't be deleted. Move it off Paid first: that takes its payment off the "
                    "patient's ledger.");
  if (dynamic_cast<const ClaimChargesTakenBack*>(&error))
    return fa ? QStringLiteral(
                    "یکی از هزینه‌های این مطالبه در دفتر مالی بیمار برگشت خورده یا برداشته شده است. پیش از "
                    "ثبت پرداخت، مطالبه را به پیش‌نویس برگردانید و آن ردیف را حذف کنید.")
              : QStringLiteral(
                    "A charge on this claim was reversed or taken off the patient's ledger. Reopen the "
                    "claim as a draft and remove that line before marking it paid.");
  return std::nullopt;
}

QString ClaimCubit::paymentDescription(const InsuranceClaim& claim, bool fa) {
  const QString payer = claimPayerName(claim, fa);
  if (payer.isEmpty()) return fa ? QStringLiteral("پرداخت بیمه") : QStringLiteral("Insurance payment");
  return (fa ? QStringLiteral("پرداخت بیمه — ") : QStringLiteral("Insurance payment — ")) + payer;
}

// The last text covers each failure other than a server not set up, including "not_sent". Both
// failure texts say queued because the filing was recorded before sending.
QString ClaimCubit::filingMessage(const TaminSubmitResult& result, bool fa) {
  if (result.ok)
    return fa ? QStringLiteral("به تأمین‌اجتماعی ارسال شد.")
              : QStringLiteral("Submitted to Social Security.");
  if (result.notConfigured)
    return fa ? QStringLiteral(
                    "در صف ثبت شد؛ ارسال الکترونیکی مطالبات هنوز روی سرور راه‌اندازی نشده است.")
              : QStringLiteral("Queued — e-claims submission isn't configured on the server yet.");
  return fa ? QStringLiteral("در صف ثبت شد، اما ارسال ناموفق بود؛ بعداً دوباره امتحان کنید.")
            : QStringLiteral("Queued, but transmission failed — try again later.");
}

}  // namespace qiv
