/*
 * Carries a payment through a chain of awaited steps: find the ledger, decide the right, read the
 * totals, ask for the amount, write the entry, offer the receipt. The two visit changes share one
 * routine and differ only in the status they write. A widget can be destroyed during an await, so
 * screens are held in QPointer and checked before they are used again. A failed read of the totals
 * or the name does not stop a payment, while a failed write ends the action with false.
 */
#include "presentation/features/navigation/patient_quick_actions.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/status_codes.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/ledger/statement_totals.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/money_input.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

const QString kPatientQuickActionsTag = QStringLiteral("QuickActions");

// A null context drops the message silently, so coroutines can pass a QPointer that was cleared
// while they waited.
void tell(QWidget* context, const QString& text, int ms = 4000) {
  if (context) showAppNotice(context, text, std::nullopt, std::nullopt, ms);
}

}  // namespace

PatientQuickActions::PatientQuickActions(Services services) : services_(std::move(services)) {
  // Filled in once here, so takePayment can call askAmount without testing it.
  if (!services_.askAmount) services_.askAmount = &PatientQuickActions::askAmountDialog;
}

std::optional<Money> PatientQuickActions::suggestedAmount(Money balance, Money awaiting) {
  // Nothing due gives no suggestion, which leaves the dialog's field empty with its placeholder
  // showing.
  const Money due = StatementTotals{balance, awaiting}.due();
  return due.isZero() ? std::nullopt : std::optional<Money>(due);
}

Money PatientQuickActions::shownAwaiting(Money balance, Money awaiting) {
  // A patient in credit gets zero, and the dialog then leaves the insurance line out: balance -20
  // with 50 awaiting gives 0, balance 0 with 50 awaiting gives 50. The small tolerance keeps a
  // rounding remainder just below zero from counting as credit.
  return balance >= -kHalfCent ? awaiting : Money();
}

// Goes from the cheapest test to the dearest and reads appointments only for a scoped member. A
// repository error passes to the caller, which treats it as a refusal.
QCoro::Task<bool> PatientQuickActions::mayTakePayment(QString patientId) {
  if (!services_.permissions) co_return false;
  const MemberRights rights = services_.permissions->rights();
  // Asks first whether the right is held for anyone at all; the scope is weighed in the steps
  // below.
  if (!rights.can(PaymentLedger::kWriteRight, {.ignoreScope = true})) co_return false;
  if (!rights.narrowedByDoctorScope(PaymentLedger::kWriteRight)) co_return true;
  // A scoped member may take payments only from patients of an admitted dentist.
  if (!services_.appointments) co_return false;
  const QList<Appointment> visits = co_await services_.appointments->getAppointmentsForPatient(patientId);
  // One admitted provider is enough: with visits to A and then B and a member admitted only to B,
  // the loop passes A and answers true at B. A patient without visits is refused.
  for (const Appointment& a : visits)
    if (rights.can(PaymentLedger::kWriteRight, {.providerId = a.providerId})) co_return true;
  co_return false;
}

// Answers true only once the payment is recorded; refusal, cancelling, a vanished screen before
// the question and a failed write all give false. The ids are taken by value because the coroutine
// runs on after the caller's arguments are gone, and this object must outlive the task, since
// services_ is read between the waits.
QCoro::Task<bool> PatientQuickActions::takePayment(QWidget* context, QString patientId) {
  QPointer<QWidget> screen(context);
  // Read before the first await, so later messages need no live widget to choose their language.
  const bool fa = AppDate::isFa(context);
  PaymentLedger* ledger = services_.ledger ? services_.ledger() : nullptr;
  if (!ledger) {
    tell(screen,
         pick(fa, u"Payments can't be recorded on this device yet.", u"ثبت پرداخت در این دستگاه هنوز ممکن نیست."));
    co_return false;
  }
  // Starts as refused, so an exception while deciding the right ends in the refusal below.
  bool allowed = false;
  try {
    allowed = co_await mayTakePayment(patientId);
  } catch (const std::exception& e) {
    AppLogger::info(kPatientQuickActionsTag, QStringLiteral("payment right not decided: ") + e.what());
  }
  if (!allowed) {
    tell(
        screen,
        pick(
            fa, u"Your role can't take payments for this patient. Ask an owner or manager.",
            u"نقش شما نمی‌تواند برای این بیمار پرداخت ثبت کند. از مالک یا مدیر بخواهید."));
    co_return false;
  }
  Money balance, awaiting;
  std::optional<QString> provider;
  try {
    balance = co_await ledger->patientBalance(patientId);
    awaiting = co_await ledger->awaitingInsurance(patientId);
    // The money is the production of whoever did the work it pays for.
    provider = co_await ledger->paymentProvider(patientId);
  } catch (const std::exception& e) {
    AppLogger::info(kPatientQuickActionsTag, QStringLiteral("totals not read: ") + e.what());
    // Both totals are cleared together, so a balance that was read is never paired with an
    // awaiting sum that was not. The provider stays empty unless its own read succeeded.
    balance = awaiting = Money();
  }
  QString patientName;
  if (services_.patients) {
    try {
      if (const std::optional<Patient> patient = co_await services_.patients->getPatientById(patientId))
        patientName = patient->fullName().trimmed();
    } catch (const std::exception& e) {
      AppLogger::info(kPatientQuickActionsTag, QStringLiteral("patient's name not read: ") + e.what());
    }
  }
  // Without a screen there is nobody to ask, and nothing has been written yet.
  if (!screen) co_return false;
  const std::optional<Money> amount = co_await services_.askAmount(screen, suggestedAmount(balance, awaiting),
                                                                   shownAwaiting(balance, awaiting), patientName);
  if (!amount) co_return false;
  LedgerEntry entry;
  entry.id = newUuid();
  entry.patientId = patientId;
  entry.type = QStringLiteral("Payment");
  // Rounded here as well because askAmount can be replaced, and a replacement need not round as
  // the built-in dialog does.
  entry.amount = roundMoney(*amount);
  entry.date = SyncClock::now();
  entry.providerId = provider;
  try {
    // A settlement is asked before the ledger is touched. If it answers notRecorded, the action
    // ends with nothing taken.
    DeskRequestSettlement* settlement = services_.settlement ? services_.settlement() : nullptr;
    DeskPayment recorded;
    if (settlement && screen) recorded = co_await settlement->settle(screen, entry);
    if (recorded.way == DeskPayment::Way::notRecorded) co_return false;
    // For a request, the settlement's entry replaces the local one and the direct write is
    // skipped, so the same payment is not added twice. The receipt is then printed from that
    // entry.
    if (recorded.way == DeskPayment::Way::request) entry = recorded.entry;
    else co_await ledger->addLedgerEntry(entry);
  } catch (const std::exception& e) {
    if (screen) showAppError(screen, &e);
    co_return false;
  }
  // The payment stands even if the screen has gone meanwhile; only the receipt offer is lost.
  if (screen) offerReceipt(screen, entry);
  co_return true;
}

QString PatientQuickActions::receiptsNotAvailable(bool fa) {
  return pick(fa, u"Receipts can't be printed on this device yet.", u"چاپ رسید هنوز در این دستگاه ممکن نیست.");
}

// The context must not be null, as its window is looked up at once.
void PatientQuickActions::offerReceipt(QWidget* context, const LedgerEntry& payment) {
  const bool fa = AppDate::isFa(context);
  // The notice stays on the window when the screen that took the payment goes
  // (a sheet over the page, closed once the payment is in): its print is the window's.
  QPointer<QWidget> screen(context->window());
  // Copied so that the notice's callback does not capture this object, which may be gone when the
  // button is pressed.
  auto print = services_.printReceipt;
  NoticeAction action{
      pick(fa, u"Print receipt", u"چاپ رسید"), [screen, print, payment, fa] {
        if (!screen) return;
        if (!print) {
          tell(screen, receiptsNotAvailable(fa));
          return;
        }
        // The coroutine lambda captures nothing and gets its data as parameters. Parameters are
        // copied into the coroutine frame, whereas captures would live in the temporary lambda
        // object and dangle after the first suspension.
        startDetached(
            [](QPointer<QWidget> screen, decltype(print) print, LedgerEntry payment, bool fa) -> QCoro::Task<> {
              try {
                co_await print(screen, payment);
              } catch (const std::exception& e) {
                AppLogger::info(kPatientQuickActionsTag, QStringLiteral("receipt not printed: ") + e.what());
                tell(screen, pick(fa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
              }
            }(screen, print, payment, fa),
            kPatientQuickActionsTag, QStringLiteral("receipt"));
      }};
  // A missing callback counts as not kept here.
  const bool keptHere = services_.keepsChangesHere && services_.keepsChangesHere();
  showAppNotice(context, paymentRecordedText(fa, keptHere), std::move(action), std::nullopt, 6000);
}

QCoro::Task<bool> PatientQuickActions::confirmAppointment(QWidget* context, QString appointmentId) {
  return setVisit(context, std::move(appointmentId), false);
}

QCoro::Task<bool> PatientQuickActions::markNoShow(QWidget* context, QString appointmentId) {
  return setVisit(context, std::move(appointmentId), true);
}

QCoro::Task<bool> PatientQuickActions::setVisit(QWidget* context, QString appointmentId, bool noShow) {
  QPointer<QWidget> screen(context);
  const bool fa = AppDate::isFa(context);
  // The order matters: each pointer is tested before anything uses it, and a missing service is
  // refused with the same message as a missing right.
  if (!services_.permissions || !services_.permissions->can(Capability::schedulingWrite) || !services_.appointments) {
    tell(
        screen,
        pick(
            fa,
            u"Your role can see the schedule but not change it. Ask an owner or manager to book, move or "
            u"cancel.",
            u"نقش شما می‌تواند برنامهٔ زمانی را ببیند اما نمی‌تواند آن را تغییر دهد. برای رزرو، "
            u"جابه‌جایی یا لغو نوبت از مالک یا مدیر بخواهید."));
    co_return false;
  }
  bool written = false;
  try {
    written = noShow ? co_await services_.appointments->setVisitStatus(appointmentId, VisitStatus::noShow)
                     : co_await services_.appointments->setConfirmationStatus(appointmentId, VisitStatus::confirmed);
  } catch (const std::exception& e) {
    if (screen) showAppError(screen, &e);
    co_return false;
  }
  // False from the repository is not an error but a visit that no longer exists, so it gets its
  // own message; failures arrive as exceptions above.
  if (written)
    tell(screen, noShow ? pick(fa, u"Marked as no-show", u"نوبت ازدست‌رفته ثبت شد")
                        : pick(fa, u"Appointment confirmed", u"نوبت تأیید شد"));
  else
    tell(screen,
         pick(fa, u"This visit has been deleted. Nothing was changed.", u"این نوبت حذف شده است. چیزی تغییر نکرد."));
  co_return written;
}

QCoro::Task<std::optional<Money>> PatientQuickActions::askAmountDialog(QWidget* context, std::optional<Money> suggested,
                                                                       Money awaitingInsurance, QString patientName) {
  const bool fa = AppDate::isFa(context);
  // The window owns the dialog and may destroy it during the wait, hence the QPointer.
  QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("paymentDialog"));
  // Whose record the money goes into, in the window's title and on the dialog.
  dialog->setProperty(kNamesItsPatient, true);
  dialog->setWindowTitle(titleNaming(pick(fa, u"Record payment", u"ثبت پرداخت"), patientName));
  // A dialog is a window of its own and does not inherit locale or direction from its parent
  // widget, so both are set explicitly.
  if (context) dialog->setLocale(context->locale());
  dialog->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  auto* column = new QVBoxLayout(dialog);
  auto* title = new QLabel(dialog->windowTitle(), dialog);
  auto* field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("paymentAmount"));
  field->setPlaceholderText(pick(fa, u"Amount", u"مبلغ"));
  if (suggested) {
    // Only a fraction loses its trailing zeros ("70.50" reads 70.5): a whole 40 stays 40.
    QString shown = formatAmount(suggested->toReal());
    // The pattern turns 70.00 into 70 and 70.50 into 70.5. Without the test for a dot it would
    // also cut 40 down to 4.
    if (shown.contains(u'.')) shown.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    field->setText(shown);
  }
  // Grouped in the screen's digits as typed, either script read.
  showMoneyInput(field);
  auto* error = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, dialog);
  error->setObjectName(QStringLiteral("paymentError"));
  error->hide();
  column->addWidget(title);
  column->addWidget(field);
  column->addWidget(error);
  if (awaitingInsurance > Money())
    column->addWidget(new QLabel(ClinicConfig::instance().isolatedMoney(fa, awaitingInsurance.toReal()) +
                                     pick(fa, u" is awaiting insurance and is not included.",
                                          u" در انتظار پرداخت بیمه است و در این مبلغ نیامده است."),
                                 dialog));
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(pick(fa, u"Cancel", u"انصراف"), QDialogButtonBox::RejectRole);
  QPushButton* save = buttons->addButton(pick(fa, u"Save", u"ذخیره"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("paymentSave"));
  column->addWidget(buttons);
  // Shared between the submit handler and this coroutine, so the result stays readable even if the
  // dialog is destroyed first. It stays empty unless a valid amount is submitted.
  auto amount = std::make_shared<std::optional<Money>>();
  const auto submit = [dialog, field, error, amount, fa] {
    const std::optional<double> value = parseAmount(field->text());
    // Read once into Money, rounded to cents; an amount that rounds to nothing is no payment.
    std::optional<Money> typed = value ? Money::tryFromReal(*value) : std::nullopt;
    // Rounding comes before the comparison with zero: 0.004 becomes 0 and is refused, where the
    // reverse order would accept it and return a payment of nothing.
    if (typed) typed = roundMoney(*typed);
    if (typed && *typed > Money()) {
      *amount = typed;
      dialog->accept();
    } else {
      error->setText(pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"));
      error->show();
    }
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
  QObject::connect(field, &QLineEdit::textEdited, error, &QWidget::hide);
  // Returns at once; the coroutine is suspended at dialogEnd until the dialog closes.
  dialog->open();
  field->setFocus();
  co_await dialogEnd(dialog);
  // Deletion waits for the event loop, so handlers of the dialog still on the stack can return
  // first.
  if (dialog) dialog->deleteLater();
  co_return *amount;
}

}  // namespace qiv
