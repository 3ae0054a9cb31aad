/*
 * Shows one patient's insurance claims as a grid of cards and carries out what the user picks on
 * them. State comes from the cubit: its change signal leads to a redraw from the whole state. An
 * action goes the other way, from the card's callback through dialogs to the cubit, carrying the
 * claim or status as the card showed it so that a stale screen can be refused. The actions are
 * coroutines, and the page may be destroyed while one waits, so they watch it through a QPointer
 * and test that before touching the page again.
 */
#include "presentation/features/claim/claim_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/claim_errors.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/claim/claim_card.h"
#include "presentation/features/claim/claim_paid_dialog.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"

#include "l10n/app_localizations.h"
#include "presentation/shared/records/patient_title.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kClaimPageTag = QStringLiteral("Claims");

// Wraps the text in Unicode's left-to-right isolate and its closing mark, so that a number such as
// 12-345 keeps its order inside a right-to-left Persian line.
QString ltrIsolate(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

// The dialog's parent is the surrounding window rather than the page, so it doesn't go away with
// the page. Callers therefore hold it in a QPointer and call deleteLater once it has ended. It
// comes back empty and not yet opened.
QDialog* newClaimDialog(QWidget* context, const QString& name, const QString& title, bool fa) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(name);
  applyDialogLook(dialog);
  dialog->setWindowTitle(title);
  dialog->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  return dialog;
}

}  // namespace

// Builds the panes once, then connects to the cubit and draws its present state by hand, because
// the signal brings only later changes. Nothing here starts a load. The render call has to stay
// last: it uses the title, the stack, the grid and the add button.
ClaimPage::ClaimPage(ClaimCubit* cubit, ClaimPageDeps deps, QWidget* parent)
    : QWidget(parent), cubit_(cubit), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("claimsPage"));
  // The page takes ownership, so the cubit is destroyed with it. Callbacks that may run later hold
  // the cubit in a QPointer for that reason.
  cubit_->setParent(this);
  // This dependency gets a default, so markPaid can call it without a test. The builder, the PDF
  // export, the patient repository and the delete permission may be left empty and are tested
  // where they are used.
  if (!deps_.askPaid)
    deps_.askPaid = [](QWidget* context, InsuranceClaim claim) { return showClaimPaidDialog(context, claim); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(12);
  auto* header = new DetailHeader(QString());
  header->layout()->setContentsMargins(0, 0, 0, 0);
  title_ = header->titleLabel();
  patientTitle_ =
      new PatientTitle(this, deps_.patients, cubit_->patientId(), [this](const QString& t) { title_->setText(t); });
  column->addWidget(header);
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  // A placeholder without a message, which takes index 1 in the stack. Render swaps in a view with
  // the real text when a load fails.
  error_ = new ErrorView(QString(), [this] { startDetached(cubit_->load(), kClaimPageTag, QStringLiteral("reload")); });
  stack_->addWidget(error_);
  auto* content = new QWidget;
  content->setMaximumWidth(1760);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(16, 16, 16, 88);
  gridHost_ = new QWidget;
  grid_ = new ResponsiveGridLayout(360, 4, 14, 14, gridHost_);
  grid_->setContentsMargins(0, 0, 0, 0);
  list->addWidget(gridHost_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::ledger);
  list->addWidget(empty_);
  list->addStretch(1);
  // The scroll area stretches this outer widget to its own width, while the content inside stops
  // at 1760 pixels. On a wider window the layout centres the content in the space left over.
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addWidget(content, 1);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(centre);
  stack_->addWidget(scroll_);
  column->addLayout(stack_, 1);
  // A direct child of the page that belongs to no layout, so it floats over the panes. Its
  // position must be set by hand, on resize and after a render.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(newClaim(), kClaimPageTag, QStringLiteral("new claim")); }, AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("claims:new"));
  connect(cubit_, &ClaimCubit::stateChanged, this, &ClaimPage::render);
  render(cubit_->state());
}

bool ClaimPage::fa() const { return AppDate::isFa(this); }

QString ClaimPage::titleText() const { return title_->text(); }

// Texts are chosen by language while rendering, so a change of locale or direction draws the last
// state again. Nothing is reloaded.
void ClaimPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render(cubit_->state());
}

void ClaimPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

// Draws the whole state and can be called again with the same one. The error and loading branches
// return before the grid is touched, so the cards outlive a reload and are used again when claims
// arrive.
void ClaimPage::render(const ClaimState& s) {
  const bool isFa = fa();
  patientTitle_->setTitle(pick(isFa, u"Insurance Claims", u"مطالبات بیمه"));
  add_->setText(pick(isFa, u"New claim", u"مطالبهٔ جدید"));
  // Placed (and raised) once the pane is chosen: the stack raises the pane it shows.
  const auto placeAdd = qScopeGuard([this] { placeFloatingButton(add_); });
  // The message and the retry action are constructor arguments, so a new failure needs a new view.
  // The old one goes through deleteLater, since its own retry callback may still be on the call
  // stack. Inserting at index 1 keeps the order of the panes.
  if (s.kind == ClaimState::Kind::error) {
    stack_->removeWidget(error_);
    error_->hide();
    error_->deleteLater();
    const AppException failure(s.error);
    error_ = new ErrorView(
        appErrorMessage(AppLocalizations::of(this), &failure),
        [this] { startDetached(cubit_->load(), kClaimPageTag, QStringLiteral("reload")); },
        pick(isFa, u"Retry", u"تلاش دوباره"));
    stack_->insertWidget(1, error_);
    stack_->setCurrentWidget(error_);
    return;
  }
  if (!s.loaded()) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
  empty_->setTitle(pick(isFa, u"No claims yet.", u"هنوز مطالبه‌ای ثبت نشده."));
  empty_->setMessage(pick(isFa, u"Build a claim from a completed treatment.",
                          u"از یک درمان انجام‌شده، مطالبهٔ بیمه بسازید."));
  empty_->setVisible(s.claims.isEmpty());
  gridHost_->setVisible(!s.claims.isEmpty());
  while (grid_->count() > 0) delete grid_->takeAt(0);
  // Cards are matched to claims by id. Taking a card out of cards_ marks it as still wanted, so
  // whatever remains there after the loop has lost its claim. With cards for A and B and a state
  // holding B and C, B is updated in place, C gets a new card and A is left over for deletion.
  // Emptying the grid beforehand deleted only the layout items, not the cards.
  QHash<QString, ClaimCard*> kept;
  order_.clear();
  for (const InsuranceClaim& c : s.claims) {
    ClaimCard* card = cards_.take(c.id);
    if (!card)
      card = new ClaimCard([this](const QString& id, const QString& code) {
        startDetached(runAction(id, code), kClaimPageTag, QStringLiteral("claim action ") + code);
      });
    // Starts blank for each claim, so a submission or payment that has gone from the state also
    // disappears from a reused card. Without a permission callback, mayDelete is false.
    ClaimCard::View view;
    view.claim = c;
    if (s.submissions.contains(c.id)) view.submission = s.submissions.value(c.id);
    if (s.payments.contains(c.id)) view.payment = s.payments.value(c.id);
    view.takenBack = s.takenBack.value(c.id);
    // A claim that went past its draft stays locked once reopened, as the server keeps it.
    view.mayDelete = deps_.mayDelete && deps_.mayDelete(!ClaimStatus::isEditable(c.status) || c.leftDraft);
    card->setView(std::move(view));
    grid_->addWidget(card);
    card->show();
    kept.insert(c.id, card);
    order_.append(card);
  }
  // Deleted later rather than at once, because an action started from such a card's callback may
  // still be running.
  for (ClaimCard* gone : std::as_const(cards_)) gone->deleteLater();
  cards_ = kept;
  // A claim that went past its draft keeps that mark when reopened, here or on
  // another device; only a filing of this desk the server refused (the claim
  // changed on another device before it reached the clinic) goes back whole,
  // the mark included. So a claim shown filed that reads a draft never filed
  // is this desk's filing that was not kept; a reopened one says nothing.
  for (const InsuranceClaim& c : s.claims) {
    // A filed claim is noted with an empty list and a draft that was never filed with nullopt. A
    // reopened claim matches neither branch and is left out of this pass. Both calls must come
    // before endPass, which gives the verdict for the pass.
    if (!ClaimStatus::isEditable(c.status)) filedShown_.see(c.id, QStringList{});
    else if (!c.leftDraft) filedShown_.see(c.id, std::nullopt);
  }
  if (filedShown_.endPass().takenBack)
    showAppNotice(
        this,
        pick(
            isFa,
            u"A submission was not kept: the claim changed on another device before it reached the clinic. It "
            u"is a draft again, as it now stands: review it and submit it again.",
            u"ارسال نگه داشته نشد: مطالبه پیش از رسیدن ارسال به کلینیک در دستگاهی دیگر تغییر کرده بود. اکنون "
            u"با همان تغییر دوباره پیش‌نویس است؛ آن را بازبینی کنید و دوباره ارسال کنید."));
}

std::optional<ClaimCard*> ClaimPage::findCard(const QString& id) const {
  ClaimCard* card = cards_.value(id);
  return card ? std::optional(card) : std::nullopt;
}

// Rethrows the stored exception to get its real type back, which refusalMessage needs to choose a
// sentence. The pointer must hold an exception. An empty result means that the failure is not a
// known refusal.
QString ClaimPage::refusalText(const std::exception_ptr& error, bool fa) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ClaimCubit::refusalMessage(e, fa).value_or(QString());
  }
  return {};
}

// A refusal is told in its own sentence as a notice, and other failures go to the general error
// display.
void ClaimPage::voiceError(const std::exception_ptr& error) {
  const QString text = refusalText(error, fa());
  if (!text.isEmpty()) showAppNotice(this, text);
  else showAppError(this, error);
}

// Ends in one of three ways: the failure recorded by the save callback is voiced, a built claim is
// confirmed, or the user left the builder and nothing is said. The failure is tested first, so a
// save that failed is not announced as saved.
QCoro::Task<> ClaimPage::newClaim() {
  QPointer<ClaimPage> self(this);
  if (!deps_.buildClaim) {
    showAppNotice(this, pick(fa(), u"The claim builder isn't available in this version yet.",
                             u"سازندهٔ مطالبه هنوز در این نسخه در دسترس نیست."));
    co_return;
  }
  auto failure = std::make_shared<std::exception_ptr>();
  const auto built = co_await deps_.buildClaim(this, cubit_->patientId(), std::nullopt, storing(failure));
  if (!self) co_return;
  if (*failure) voiceError(*failure);
  else if (built) showAppNotice(this, pick(fa(), u"Claim saved", u"مطالبهٔ بیمه ذخیره شد"));
}

// Makes the function the builder calls to save. A failure goes back to the builder as a
// SaveFailure and is also recorded in `failure` for the page to voice. ChangedElsewhereRefused is
// only returned, so the page says nothing of it. The record is cleared at the start of an attempt,
// so a success after a failed try leaves none behind. The coroutine reads its captures from the
// function object, which must therefore live until the task has ended.
ClaimSave ClaimPage::storing(std::shared_ptr<std::exception_ptr> failure) {
  QPointer<ClaimCubit> cubit(cubit_);
  return [cubit, failure](InsuranceClaim claim, std::optional<InsuranceClaim> opened) -> QCoro::Task<SaveFailure> {
    *failure = nullptr;
    // A cubit that has gone counts as a failed save, so the builder isn't told that a claim was
    // stored when nothing was written.
    try {
      if (!cubit) throw AppException(QStringLiteral("claims: the page that opened the builder is gone"));
      co_await cubit->save(claim, opened);
    } catch (const ChangedElsewhereRefused&) {
      co_return SaveFailure{std::current_exception()};
    } catch (...) {
      *failure = std::current_exception();
      co_return SaveFailure{*failure};
    }
    co_return SaveFailure{};
  };
}

// Runs one action by its code, and a code without a branch does nothing. Parameters are taken by
// value because they must survive the suspensions. Exceptions from the branches meet in one
// handler and are voiced at the end, if the page still exists.
QCoro::Task<> ClaimPage::runAction(QString claimId, QString code) {
  QPointer<ClaimPage> self(this);
  ClaimCard* card = cards_.value(claimId);
  if (!card) co_return;
  // A copy, because a render during a wait can update or delete the card. It also fixes what the
  // user saw, and the cubit compares the stored claim with that.
  const ClaimCard::View view = card->view();
  const InsuranceClaim claim = view.claim;
  const QString status = claim.statusKey();
  const bool isFa = fa();
  std::exception_ptr failed;
  try {
    if (code == u"edit") {
      if (!deps_.buildClaim) {
        showAppNotice(this, pick(isFa, u"The claim builder isn't available in this version yet.",
                                 u"سازندهٔ مطالبه هنوز در این نسخه در دسترس نیست."));
        co_return;
      }
      auto failure = std::make_shared<std::exception_ptr>();
      const auto built = co_await deps_.buildClaim(this, cubit_->patientId(), claim, storing(failure));
      if (!self) co_return;
      // Sends a failure recorded during the save down the same path as one thrown by the cubit.
      if (*failure) std::rethrow_exception(*failure);
      if (built) showAppNotice(this, pick(isFa, u"Claim saved", u"مطالبهٔ بیمه ذخیره شد"));
    } else if (code == u"details") {
      // The details dialog may return the code of a follow-up action, "reopen" or "status", which
      // is run as if chosen on the card. That nested run reads the card again and voices its own
      // failures.
      const auto chosen = co_await showDetails(card);
      if (self && chosen) co_await runAction(claimId, *chosen);
    } else if (code == u"status") {
      // The claim read before the dialog opened is passed along, not the card's newer one. A
      // change that arrives while the dialog is open is then noticed instead of being taken as
      // seen.
      const auto chosen = co_await askStatus(status);
      if (self && chosen && *chosen != status) co_await moveTo(claimId, *chosen, claim);
    } else if (code == u"reopen") {
      const bool reopen = co_await confirmLeavePaid(
          claim, view.payment,
          pick(
              isFa, u"Reopen this claim as a draft? It can then be edited, and must be submitted to the insurer again.",
              u"این مطالبه به پیش‌نویس برگردد؟ پس از آن قابل ویرایش است و باید دوباره برای بیمه ارسال شود."));
      if (!reopen || !self) co_return;
      const auto change = co_await cubit_->reopen(claimId, status);
      if (self)
        if (const auto text = ClaimCubit::paymentChangeMessage(change, isFa)) showAppNotice(this, *text);
    } else if (code == u"tamin") {
      const TaminSubmitResult result = co_await cubit_->submitToTamin(claimId, claim);
      if (self) showAppNotice(this, ClaimCubit::filingMessage(result, isFa));
    } else if (code == u"pdf") {
      // Handled apart from the outer catch, so that a failed patient lookup or export is told as
      // an export failure.
      try {
        const auto patient = deps_.patients ? co_await deps_.patients->getPatientById(claim.patientId) : std::nullopt;
        if (patient && deps_.exportPdf) co_await deps_.exportPdf(claim, *patient, isFa);
      } catch (...) {
        if (self) showAppNotice(this, pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
      }
    } else if (code == u"delete") {
      // Throws when the stored claim is no longer as shown, before anything is asked or removed.
      // The test for "paid" below can then rely on the status read from the card.
      co_await cubit_->current(claimId, status);
      if (!self) co_return;
      if (status == u"paid") {
        showAppNotice(this, *ClaimCubit::refusalMessage(ClaimPaidDeleteRefused(claimId), isFa));
        co_return;
      }
      // Shared with the removal callback, which fills it in while this coroutine waits. The
      // callbacks hold the cubit weakly, so the undo does nothing once the page and its cubit are
      // gone.
      auto change = std::make_shared<std::optional<ClaimPaymentChange>>();
      QPointer<ClaimCubit> cubit(cubit_);
      const bool deleted = co_await RecordDelete::run(
          this,
          [cubit, claimId, status, change]() -> QCoro::Task<> {
            if (cubit) *change = co_await cubit->deleteClaim(claimId, status);
          },
          [cubit, claimId]() -> QCoro::Task<> {
            // The claim as it stands now comes back, with what another desk changed of it.
            if (cubit) co_await cubit->restore(claimId);
          },
          false);
      if (self && deleted)
        if (const auto text = ClaimCubit::paymentChangeMessage(*change, isFa)) showAppNotice(this, *text);
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (self && failed) voiceError(failed);
}

// Moves a claim to the chosen status. "paid" is handed to markPaid, since it needs an amount and a
// date. Without `asShown`, the card's present claim stands for what the user saw.
QCoro::Task<> ClaimPage::moveTo(QString claimId, QString chosen, std::optional<InsuranceClaim> asShown) {
  QPointer<ClaimPage> self(this);
  ClaimCard* card = cards_.value(claimId);
  if (!card) co_return;
  if (chosen == u"paid") {
    co_await markPaid(card);
    co_return;
  }
  const ClaimCard::View view = card->view();
  const InsuranceClaim shown = asShown.value_or(view.claim);
  const QString current = shown.statusKey();
  // Only leaving "paid" asks for confirmation, as it can take a payment off the ledger. The page
  // is tested after the dialog has ended, because it may have been destroyed in the meantime.
  if (current == u"paid" && (!co_await confirmLeavePaid(shown, view.payment, std::nullopt) || !self)) co_return;
  std::exception_ptr failed;
  try {
    // Filed as the card shows it: a change pulled since is shown first.
    const auto change = co_await cubit_->updateStatus(claimId, chosen, current, shown);
    if (self)
      if (const auto text = ClaimCubit::paymentChangeMessage(change, fa())) showAppNotice(this, *text);
  } catch (...) {
    failed = std::current_exception();
  }
  if (self && failed) voiceError(failed);
}

// The card pointer is used only before the first wait, where its view is copied, since a later
// render may delete the card.
QCoro::Task<> ClaimPage::markPaid(ClaimCard* card) {
  QPointer<ClaimPage> self(this);
  const ClaimCard::View view = card->view();
  const bool isFa = fa();
  // Refused before the dialog opens, so the user isn't asked for an amount when lines of the claim
  // are no longer billable.
  if (!view.takenBack.isEmpty()) {
    showAppNotice(this, *ClaimCubit::refusalMessage(ClaimChargesTakenBack(view.claim.id, view.takenBack), isFa));
    co_return;
  }
  const auto input = co_await deps_.askPaid(this, view.claim);
  if (!self || !input) co_return;
  std::exception_ptr failed;
  try {
    // The description is stored with the ledger entry, so it stays in the language the page had
    // when the payment was made.
    const ClaimPaidResult result =
        co_await cubit_->markPaid(view.claim.id, input->amount, ClaimCubit::paymentDescription(view.claim, isFa),
                                  view.claim.statusKey(), input->receivedAt);
    if (!self) co_return;
    // A posted payment is told with the amount and date of the ledger entry returned, not those
    // typed in. Without one, a change such as a removed payment gets its own notice. If there was
    // no change either, the last branch says that the claim is paid and nothing was posted.
    if (result.payment) {
      const QString amount = ClinicConfig::instance().isolatedMoney(isFa, result.payment->amount.toReal());
      const QString day = AppDate::formatAtFor(result.payment->date, isFa);
      QString text =
          isFa ? amount + QStringLiteral(" از بیمه به تاریخ ") + day + QStringLiteral(" در دفتر مالی بیمار ثبت شد.")
               : amount + QStringLiteral(" from the insurer was posted to the patient's ledger, dated ") + day +
                     QStringLiteral(".");
      if (const auto replaced = ClaimCubit::replacedPaymentMessage(result.replaced, isFa)) text += u' ' + *replaced;
      showAppNotice(this, text);
    } else if (const auto text = ClaimCubit::paymentChangeMessage(result.change, isFa)) {
      showAppNotice(this, *text);
    } else {
      showAppNotice(
          this,
          pick(isFa, u"Marked paid. Nothing was posted to the patient's ledger.",
               u"«پرداخت‌شده» ثبت شد. چیزی در دفتر مالی بیمار ثبت نشد."));
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (self && failed) voiceError(failed);
}

// `lead` also selects the wording: with it the dialog speaks of reopening, without it of moving
// off Paid. The payment line appears only for a paid claim, so reopening a claim in another status
// shows just the lead. A paid claim with no payment in force gets the received line for "none"
// instead of an amount.
QCoro::Task<bool> ClaimPage::confirmLeavePaid(InsuranceClaim claim, std::optional<LedgerEntry> payment,
                                              std::optional<QString> lead) {
  const bool isFa = fa();
  QPointer<QDialog> dialog =
      newClaimDialog(this, QStringLiteral("claimLeavePaid"),
                     lead ? pick(isFa, u"Reopen as draft", u"بازگرداندن به پیش‌نویس")
                          : pick(isFa, u"Move this claim off Paid?",
                                 u"این مطالبه از «پرداخت‌شده» خارج شود؟"),
                     isFa);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(new QLabel(dialog->windowTitle(), dialog));
  if (lead) {
    auto* l = new QLabel(*lead, dialog);
    l->setWordWrap(true);
    column->addWidget(l);
  }
  if (claim.statusKey() == u"paid") {
    const QString text =
        payment ? (isFa ? QStringLiteral("پرداخت بیمه به مبلغ ") + claimPageMoney(isFa, payment->amount.toReal()) +
                              QStringLiteral(" هم از دفتر مالی بیمار برداشته می‌شود.")
                        : QStringLiteral("The insurer's payment of ") + claimPageMoney(isFa, payment->amount.toReal()) +
                              QStringLiteral(" comes off the patient's ledger with it."))
                : claimReceivedLine(std::nullopt, isFa);
    auto* l = new QLabel(text, dialog);
    l->setWordWrap(true);
    column->addWidget(l);
  }
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(pick(isFa, u"Cancel", u"انصراف"), QDialogButtonBox::RejectRole);
  QPushButton* confirm =
      buttons->addButton(lead ? pick(isFa, u"Reopen as draft", u"بازگرداندن به پیش‌نویس")
                              : pick(isFa, u"Confirm", u"تأیید"),
                         QDialogButtonBox::AcceptRole);
  confirm->setObjectName(QStringLiteral("claimLeavePaid:confirm"));
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Opening returns at once, and the coroutine then waits for the end without a nested event loop.
  // Only an accepted dialog counts as yes, so Cancel or closing the window leaves the claim alone.
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> ClaimPage::askStatus(QString current) {
  const bool isFa = fa();
  QPointer<QDialog> dialog =
      newClaimDialog(this, QStringLiteral("claimStatusDialog"), pick(isFa, u"Change status", u"تغییر وضعیت"), isFa);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(new QLabel(dialog->windowTitle(), dialog));
  // The present status is checked but disabled, so it serves as a reference and can't be picked.
  auto* shown = new QRadioButton(ClaimCubit::statusLabel(current, isFa), dialog);
  shown->setChecked(true);
  shown->setEnabled(false);
  column->addWidget(shown);
  // Stays empty unless a row is clicked, so closing the dialog returns no choice. Shared ownership
  // keeps it valid for the click handlers as well as for this coroutine.
  auto chosen = std::make_shared<std::optional<QString>>();
  for (const QString& to : ClaimStatus::movesFrom(current)) {
    auto* row = new QRadioButton(ClaimCubit::statusLabel(to, isFa), dialog);
    row->setObjectName(QStringLiteral("claimStatus:") + to);
    // Keeps the row out of the automatic exclusive group, so clicking it does not uncheck the
    // present status. A click is the whole answer: it stores the choice and accepts the dialog.
    row->setAutoExclusive(false);
    connect(row, &QRadioButton::clicked, dialog, [dialog, chosen, to] {
      *chosen = to;
      dialog->accept();
    });
    column->addWidget(row);
  }
  dialog->open();
  co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return *chosen;
}

// Shows the claim read-only and returns the code of the follow-up button pressed, or nothing when
// closed. The caller runs that action after the dialog has ended.
QCoro::Task<std::optional<QString>> ClaimPage::showDetails(ClaimCard* card) {
  const bool isFa = fa();
  // A copy held by the coroutine, with `c` referring into it. Both stay valid during the wait even
  // if a render deletes the card.
  const ClaimCard::View view = card->view();
  const InsuranceClaim& c = view.claim;
  const ClinicConfig& config = ClinicConfig::instance();
  const QString payer = claimPayerName(c, isFa);
  QPointer<QDialog> dialog =
      newClaimDialog(this, QStringLiteral("claimDetails"),
                     payer.isEmpty() ? pick(isFa, u"Insurance claim", u"مطالبهٔ بیمه") : payer, isFa);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(
      new QLabel(dialog->windowTitle() + QStringLiteral(" — ") + ClaimCubit::statusLabel(c.status, isFa), dialog));
  auto* note = new QLabel(
      pick(
          isFa, u"Only a draft can be changed. Reopen this claim as a draft to edit it.",
          u"فقط پیش‌نویس را می‌توان تغییر داد. برای ویرایش، این مطالبه را به پیش‌نویس برگردانید."),
      dialog);
  note->setWordWrap(true);
  column->addWidget(note);
  auto* form = new QFormLayout;
  const auto row = [&](const QString& label, const QString& value) { form->addRow(label, new QLabel(value, dialog)); };
  row(pick(isFa, u"Date of service", u"تاریخ ارائهٔ خدمت"),
      c.dateOfService ? AppDate::formatFor(*c.dateOfService, isFa) : QStringLiteral("—"));
  row(pick(isFa, u"Claim date", u"تاریخ مطالبه"), AppDate::formatFor(c.claimDate, isFa));
  // A missing number and one made only of spaces are treated alike, and the row is left out.
  if (const QString m = c.memberId.value_or(QString()).trimmed(); !m.isEmpty())
    row(pick(isFa, u"Member ID", u"شمارهٔ بیمه"), ltrIsolate(m));
  if (const QString r = c.referralNumber.value_or(QString()).trimmed(); !r.isEmpty())
    row(pick(isFa, u"Referral letter no.", u"شماره معرفی‌نامه"), ltrIsolate(r));
  if (c.referralCeiling)
    row(pick(isFa, u"Approved amount (referral)", u"مبلغ تأییدشدهٔ معرفی‌نامه"),
        config.money(isFa, *c.referralCeiling));
  form->addRow(new QLabel(pick(isFa, u"Procedures", u"خدمات"), dialog));
  for (const ClaimProcedure& p : c.procedures()) {
    QList<std::optional<QString>> parts{p.code, p.description};
    if (p.tooth) parts.append(pick(isFa, u"Tooth", u"دندان") + u' ' + config.tooth(p.tooth, isFa));
    row(joinParts(parts, isFa), config.money(isFa, p.fee));
  }
  row(pick(isFa, u"Total", u"جمع"), config.money(isFa, c.totalAmount));
  // Both share rows depend on the insurer's share being known. If it is known but the patient's
  // share is not, the patient's row shows zero.
  if (c.insurerShare) {
    row(pick(isFa, u"Insurer pays", u"سهم بیمه‌گر"), config.money(isFa, *c.insurerShare));
    row(pick(isFa, u"Patient pays", u"سهم بیمار"), config.money(isFa, c.patientShare.value_or(0)));
  }
  column->addLayout(form);
  if (c.statusKey() == u"paid") column->addWidget(new QLabel(claimReceivedLine(view.payment, isFa), dialog));
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(pick(isFa, u"Close", u"بستن"), QDialogButtonBox::RejectRole);
  auto chosen = std::make_shared<std::optional<QString>>();
  // The code names the button, as in "claimDetails:reopen", and is also what runAction receives,
  // so it must match one of the branches there. The helper captures by reference and is used only
  // before the wait, while the click handler keeps copies.
  const auto add = [&](const QString& code, const QString& label) {
    QPushButton* b = buttons->addButton(label, QDialogButtonBox::ActionRole);
    b->setObjectName(QStringLiteral("claimDetails:") + code);
    connect(b, &QPushButton::clicked, dialog, [dialog, chosen, code] {
      *chosen = code;
      dialog->accept();
    });
  };
  // The status rules decide which buttons appear, so for some claims Close may be the only one.
  if (ClaimStatus::canReopen(c.status))
    add(QStringLiteral("reopen"), pick(isFa, u"Reopen as draft", u"بازگرداندن به پیش‌نویس"));
  if (!ClaimStatus::movesFrom(c.status).isEmpty())
    add(QStringLiteral("status"), pick(isFa, u"Change status", u"تغییر وضعیت"));
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  dialog->open();
  co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return *chosen;
}

}  // namespace qiv
