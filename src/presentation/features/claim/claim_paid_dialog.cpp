/*
 * Runs the whole mark-paid question as one coroutine: it builds the widgets, wires their signals,
 * opens the dialog, suspends until the dialog ends and returns what was stored. The chosen day,
 * the result and the closing flag sit in shared pointers, because the signal handlers read and
 * write them while the coroutine is suspended. Only the submit handler fills the result, after its
 * checks pass, so any other way of closing the dialog returns none.
 */
#include "presentation/features/claim/claim_paid_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/ledger/ledger_balance.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/claim/claim_cubit.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qiv {
namespace {

// For amounts inside a label's sentence only. The amount field is filled by formatAmount instead,
// since its text is read back by parseAmount.
QString inlineMoney(bool fa, double amount) { return ClinicConfig::instance().isolatedMoney(fa, amount); }

}  // namespace

// `context` is used only before the first suspension, to find the language and the parent window.
// The claim is taken by value, so it lives in the coroutine's frame for as long as the dialog is
// open.
QCoro::Task<std::optional<ClaimPaidInput>> showClaimPaidDialog(QWidget* context, InsuranceClaim claim,
                                                               std::function<DateTime()> now) {
  if (!now) now = [] { return DateTime::now(); };
  const bool fa = AppDate::isFa(context);
  // The parent is the top-level window, so the dialog dies with that window even while this
  // coroutine waits. The QPointer then turns null, which the code after the wait checks.
  QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("claimPaidDialog"));
  applyDialogLook(dialog);
  dialog->setWindowTitle(pick(fa, u"What did the insurer pay?", u"بیمه چه مبلغی پرداخت کرد؟"));
  dialog->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(new QLabel(dialog->windowTitle(), dialog));
  column->addWidget(new QLabel(pick(fa, u"Billed: ", u"مبلغ مطالبه: ") + inlineMoney(fa, claim.totalAmount), dialog));
  // An absent share and a share of 0 are treated alike: the hint says none was estimated and the
  // amount field starts empty.
  const double share = claim.insurerShare.value_or(0);
  auto* hint = new QLabel(
      share > 0
          ? (fa ? QStringLiteral("سهم برآوردی بیمه‌گر: ") + inlineMoney(fa, share) +
                      QStringLiteral(". مبلغی را که بیمه واقعاً پرداخت کرد، پس از کسورات، وارد کنید.")
                : QStringLiteral("Estimated insurer share: ") + inlineMoney(fa, share) +
                      QStringLiteral(". Enter what the insurer actually paid, after any deductions."))
          : pick(
                fa, u"No insurer share was estimated for this claim. Enter what the insurer actually paid.",
                u"برای این مطالبه سهم بیمه‌گر برآورد نشده است. مبلغی را که بیمه واقعاً پرداخت کرد وارد کنید."),
      dialog);
  hint->setWordWrap(true);
  column->addWidget(hint);
  auto* toClinic = new QRadioButton(pick(fa, u"Paid to the clinic", u"به مطب پرداخت شد"), dialog);
  toClinic->setObjectName(QStringLiteral("claimPaid:toClinic"));
  auto* toPatient = new QRadioButton(pick(fa, u"Paid to the patient", u"به بیمار پرداخت شد"), dialog);
  toPatient->setObjectName(QStringLiteral("claimPaid:toPatient"));
  toClinic->setChecked(true);
  column->addWidget(toClinic);
  column->addWidget(toPatient);

  auto* clinicPart = new QWidget(dialog);
  auto* clinicColumn = new QVBoxLayout(clinicPart);
  clinicColumn->setContentsMargins(0, 0, 0, 0);
  auto* amount = new QLineEdit(clinicPart);
  amount->setObjectName(QStringLiteral("claimPaid:amount"));
  amount->setPlaceholderText(pick(fa, u"Amount received", u"مبلغ دریافتی"));
  if (share > 0) amount->setText(formatAmount(share));
  auto* amountError = new QLabel(clinicPart);
  amountError->setObjectName(QStringLiteral("claimPaid:amountError"));
  amountError->setWordWrap(true);
  amountError->hide();
  // The day starts as the clinic's today, read once on opening. A dialog opened late on the 4th
  // and saved after midnight still holds the 4th unless the member picks another day.
  auto day = std::make_shared<DateTime>(ClinicClock::today(now()));
  auto* dayButton = new QPushButton(clinicPart);
  dayButton->setObjectName(QStringLiteral("claimPaid:day"));
  const auto showDay = [dayButton, day, fa] {
    dayButton->setText(pick(fa, u"Date received: ", u"تاریخ دریافت: ") + AppDate::formatFor(*day, fa));
  };
  showDay();
  auto* dayError = new QLabel(clinicPart);
  dayError->setObjectName(QStringLiteral("claimPaid:dayError"));
  dayError->hide();
  clinicColumn->addWidget(amount);
  clinicColumn->addWidget(amountError);
  clinicColumn->addWidget(dayButton);
  clinicColumn->addWidget(dayError);
  column->addWidget(clinicPart);
  auto* patientNote = new QLabel(
      pick(
          fa, u"Nothing is posted to the patient's ledger: the clinic received no money from the insurer.",
          u"چیزی در دفتر مالی بیمار ثبت نمی‌شود؛ مطب پولی از بیمه دریافت نکرده است."),
      dialog);
  patientNote->setWordWrap(true);
  // Hidden by hand because the "to the clinic" choice was checked before the handler below was
  // connected, so no signal sets the first state.
  patientNote->hide();
  column->addWidget(patientNote);
  // Watching one radio button is enough: the two exclude each other, so choosing the clinic again
  // unchecks this one and the handler runs with false. The hidden amount and day keep their values
  // for a switch back.
  QObject::connect(toPatient, &QRadioButton::toggled, dialog, [clinicPart, patientNote](bool patient) {
    clinicPart->setVisible(!patient);
    patientNote->setVisible(patient);
  });

  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(pick(fa, u"Cancel", u"انصراف"), QDialogButtonBox::RejectRole);
  QPushButton* save = buttons->addButton(pick(fa, u"Mark paid", u"ثبت پرداخت"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("claimPaid:save"));
  column->addWidget(buttons);

  auto result = std::make_shared<std::optional<ClaimPaidInput>>();
  // Enter in the amount field can reach submit twice, once through returnPressed and once through
  // the dialog's default button. The flag makes the second call return before it touches the
  // result.
  auto closing = std::make_shared<bool>(false);
  const auto submit = [=] {
    if (*closing) return;
    // The clock is read once per attempt, so the future check and the stored date rest on the same
    // instant.
    const DateTime at = now();
    // When the patient was paid, the amount and day fields are not checked at all: the result
    // carries no amount and the present moment.
    if (toPatient->isChecked()) {
      *closing = true;
      *result = ClaimPaidInput{std::nullopt, at};
      dialog->accept();
      return;
    }
    const std::optional<double> typed = parseAmount(amount->text());
    QString amountText;
    // The limits come from ClaimCubit; this switch only picks the wording. No problem becomes -1,
    // which matches no case and leaves the text empty, and an empty text is what lets the save go
    // on below.
    switch (ClaimCubit::paidAmountProblem(claim, typed).value_or(ClaimPaidAmountProblem(-1))) {
      case ClaimPaidAmountProblem::missing:
        amountText = pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید");
        break;
      case ClaimPaidAmountProblem::notPositive:
        amountText = pick(
            fa, u"An insurer that paid nothing denied the claim: mark it Denied instead.",
            u"اگر بیمه چیزی پرداخت نکرده، مطالبه رد شده است؛ به‌جای آن «ردشده» را انتخاب کنید.");
        break;
      case ClaimPaidAmountProblem::overTotal:
        amountText = fa ? QStringLiteral("بیشتر از مبلغ این مطالبه (") + inlineMoney(fa, claim.totalAmount) +
                              QStringLiteral(") است.")
                        : QStringLiteral("More than this claim bills (") + inlineMoney(fa, claim.totalAmount) +
                              QStringLiteral(").");
        break;
    }
    const DateTime wallNow = ClinicClock::wall(at);
    const bool future = isFutureLedgerDay(*day, wallNow);
    // Both errors are set before the early return, so a wrong amount and a future day show
    // together after one press, and an error already put right disappears.
    amountError->setText(amountText);
    amountError->setVisible(!amountText.isEmpty());
    dayError->setText(pick(fa, u"An entry can't be dated in the future.",
                           u"تاریخ تراکنش نمی‌تواند در آینده باشد."));
    dayError->setVisible(future);
    if (!amountText.isEmpty() || future) return;
    *closing = true;
    *result = ClaimPaidInput{typed, ledgerEntryDate(*day, at)};
    dialog->accept();
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(amount, &QLineEdit::returnPressed, dialog, submit);
  // The old error goes away as soon as the member types; the amount is judged again only on the
  // next submit.
  QObject::connect(amount, &QLineEdit::textEdited, amountError, &QWidget::hide);
  // Digits typed in Persian are swapped for Latin ones as they arrive, so "۱۲" reads "12".
  // textEdited fires only for the user's edits, so the setText here doesn't call this handler
  // again. setText also moves the cursor to the end, hence its position is saved and put back for
  // edits in the middle.
  QObject::connect(amount, &QLineEdit::textEdited, amount, [amount](const QString& text) {
    const QString latin = latinDigits(text);
    if (latin == text) return;
    const int cursor = amount->cursorPosition();
    amount->setText(latin);
    amount->setCursorPosition(cursor);
  });
  QObject::connect(dayButton, &QPushButton::clicked, dialog, [dialog, day, showDay, dayError, now] {
    // The inner coroutine takes all it needs as parameters and captures nothing, because the
    // lambda object is gone once this click handler returns while the picker may still be open.
    auto picking = [](QPointer<QDialog> d, std::shared_ptr<DateTime> chosen, std::function<void()> shown, QLabel* error,
                      DateTime wall) -> QCoro::Task<> {
      const auto picked = co_await pickAppointmentDate(d, *chosen, wall);
      // The dialog can be gone by the time the picker answers. The day button and the error label
      // are its children, so this test must come before either is touched; a cancelled picker
      // leaves the day as it was.
      if (!d || !picked) co_return;
      *chosen = *picked;
      shown();
      error->hide();
    };
    startDetached(picking(dialog, day, showDay, dayError, ClinicClock::wall(now())), QStringLiteral("Claims"),
                  QStringLiteral("pick the day received"));
  });
  // open() returns at once, so the focus can be set before the coroutine suspends.
  dialog->open();
  amount->setFocus();
  co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return *result;
}

}  // namespace qiv
