/*
 * Builds the two payment request dialogs in code, opens them on the window of the given widget and
 * suspends until they end. Each confirm button checks its input, shows errors in place and keeps
 * the dialog open until the input passes; only then does it fill a shared answer and accept. The
 * coroutine returns that answer, which is still empty after a dismissal. Nothing is saved here:
 * the values go back to the caller, and the amount field and dialog setup are shared by both
 * questions.
 */
#include "presentation/features/billing/payment_request_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/ledger/payment_request_rules.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/lab_case/lab_date_field.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/payment_receipt_print.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kPaymentRequestDialogsTag = QStringLiteral("PaymentRequestDialogs");

// The amount field of both dialogs: the clinic's symbol before or after it,
// typed digits of any script shown as Latin ones, and its error line.
struct AmountField {
  // Both widgets belong to the dialog through its layout, so the struct owns nothing and can be
  // copied freely into the button handlers.
  QLineEdit* edit;
  ThemedLabel* error;
};

// Appends the label, the row and the error line to `column` in that order. The error line starts
// hidden, and its hidden state later doubles as the sign that the amount has no reported problem.
AmountField amountField(QDialog* dialog, QVBoxLayout* column, bool fa, const QString& label, const QString& initial) {
  column->addWidget(new ThemedLabel(label, &OrvaneText::small, &OrvaneColors::inkMuted));
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(initial);
  edit->setObjectName(QStringLiteral("requestAmount"));
  edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  const AmountAffixes currency = ClinicConfig::instance().amountAffixes(fa);
  // Prefix and suffix are joined so that one label serves a currency with either; the trim drops
  // the spacing meant for running text, as the layout already sets the two apart.
  auto* symbol = new QLabel((currency.prefix + currency.suffix).trimmed());
  symbol->setObjectName(QStringLiteral("requestCurrency"));
  if (ClinicConfig::instance().currencySymbolAfter()) {
    row->addWidget(edit, 1);
    row->addWidget(symbol);
  } else {
    row->addWidget(symbol);
    row->addWidget(edit, 1);
  }
  column->addLayout(row);
  auto* error = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  error->setObjectName(QStringLiteral("requestAmountError"));
  error->setWordWrap(true);
  error->hide();
  column->addWidget(error);
  // textEdited fires for the user's typing and not for setText, so rewriting the text in this
  // handler does not call it again.
  QObject::connect(edit, &QLineEdit::textEdited, dialog, [edit, error](const QString& text) {
    const QString latin = latinDigits(text);
    if (latin != text) {
      // setText moves the cursor to the end, so its place is put back. Typing a Persian 5 after
      // the 1 of 120 gives 1520 with the cursor still after the 5, at position 2.
      const int cursor = edit->cursorPosition();
      edit->setText(latin);
      edit->setCursorPosition(cursor);
    }
    // Any edit withdraws the last error; the amount is judged again when the confirm button is
    // pressed.
    error->hide();
  });
  return {edit, error};
}

// The dialog is a child of the window, not of `context`, so locale and layout direction are copied
// over from `context`. The window owns it and may destroy it early, which is why callers hold it
// in a QPointer. `context` must not be null.
QDialog* newDialog(QWidget* context, const QString& name, const QString& title) {
  auto* dialog = new QDialog(context->window());
  followPagePatient(dialog, context);
  dialog->setObjectName(name);
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  dialog->setWindowTitle(title);
  applyDialogLook(dialog);
  return dialog;
}

}  // namespace

// `awaiting` and `requested` only add explanatory lines and do not change the amount. An empty
// `initial` leaves the field blank instead of showing a zero.
QCoro::Task<std::optional<std::pair<Money, QString>>> askNewRequestDialog(QWidget* context,
                                                                          std::optional<Money> initial, Money awaiting,
                                                                          Money requested) {
  const bool fa = AppDate::isFa(context);
  QPointer<QDialog> dialog =
      newDialog(context, QStringLiteral("newPaymentRequest"), pick(fa, u"New payment request", u"درخواست پرداخت جدید"));
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(new ThemedLabel(dialog->windowTitle(), &OrvaneText::title, &OrvaneColors::ink));
  const AmountField amount = amountField(dialog, column, fa, pick(fa, u"Amount", u"مبلغ"),
                                         initial ? formatAmount(initial->toReal()) : QString());
  const ClinicConfig& config = ClinicConfig::instance();
  if (awaiting > Money()) {
    auto* line = new ThemedLabel(
        config.isolatedMoney(fa, awaiting.toReal()) + pick(fa, u" is awaiting insurance and is not included.",
                                                           u" در انتظار پرداخت بیمه است و در این مبلغ نیامده است."),
        &OrvaneText::small, &OrvaneColors::inkMuted);
    line->setWordWrap(true);
    column->addWidget(line);
  }
  if (requested > Money()) {
    auto* line = new ThemedLabel(
        config.isolatedMoney(fa, requested.toReal()) +
            pick(
                fa, u" is already asked for in pending requests and is not included.",
                u" پیش‌تر در درخواست‌های در انتظار خواسته شده است و در این "
                u"مبلغ نیامده است."),
        &OrvaneText::small, &OrvaneColors::inkMuted);
    line->setWordWrap(true);
    column->addWidget(line);
  }
  column->addWidget(
      new ThemedLabel(pick(fa, u"For (optional)", u"بابت (اختیاری)"), &OrvaneText::small, &OrvaneColors::inkMuted));
  auto* note = new QLineEdit;
  note->setObjectName(QStringLiteral("requestNote"));
  column->addWidget(note);
  // Shared between this coroutine and the button's handler, so it can still be read after the
  // dialog is destroyed. It holds no value unless the create button accepts.
  auto answer = std::make_shared<std::optional<std::pair<Money, QString>>>();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // A raw pointer is enough here: the button is a child of the dialog and cannot be clicked after
  // the dialog is gone.
  buttons->addWidget(new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"),
                                      [d = dialog.data()] { d->reject(); }));
  auto* create =
      new OrvaneButton(OrvaneButton::Variant::filled, pick(fa, u"Create request", u"ثبت درخواست"),
                       [d = dialog.data(), amount, note, answer, fa] {
                         const std::optional<Money> typed = parseMoney(amount.edit->text());
                         // A value from the check means refusal. The dereference of `typed` below
                         // relies on the check also refusing text that gave no amount.
                         if (checkRequestAmount(typed)) {
                           amount.error->setText(pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"));
                           amount.error->show();
                           return;
                         }
                         *answer = std::pair(*typed, note->text().trimmed());
                         d->accept();
                       });
  create->setObjectName(QStringLiteral("requestCreate"));
  buttons->addWidget(create);
  column->addLayout(buttons);
  // open() returns at once and leaves the event loop running; the wait is the co_await on
  // dialogEnd.
  dialog->open();
  amount.edit->setFocus();
  co_await dialogEnd(dialog);
  // The pointer is null when the window took the dialog with it. deleteLater puts the deletion off
  // to the event loop, as the coroutine may resume inside a signal of the dialog.
  if (dialog) dialog->deleteLater();
  co_return *answer;
}

// With a `stray` payment the dialog starts from that payment's amount and day, otherwise from the
// requested amount and today. Both can be changed before saving. The parameters are values, so
// they last through the suspension.
QCoro::Task<std::optional<std::pair<Money, DateTime>>> askReceivedDialog(QWidget* context, PaymentRequest request,
                                                                         std::optional<LedgerEntry> stray) {
  const bool fa = AppDate::isFa(context);
  const MoneyContext money(fa);
  QPointer<QDialog> dialog =
      newDialog(context, QStringLiteral("markReceived"), pick(fa, u"Mark received", u"ثبت دریافت"));
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(new ThemedLabel(dialog->windowTitle(), &OrvaneText::title, &OrvaneColors::ink));
  column->addWidget(
      new ThemedLabel(money.joinParts({pick(fa, u"Payment request", u"درخواست پرداخت"), request.reference}),
                      &OrvaneText::body, &OrvaneColors::inkSoft));
  column->addWidget(new ThemedLabel(pick(fa, u"Requested: ", u"مبلغ درخواست: ") + money.money(request.amount.toReal()),
                                    &OrvaneText::body, &OrvaneColors::inkSoft));
  if (stray) {
    const QString amountText = money.money(stray->amount.toReal());
    const QString date = AppDate::formatAtFor(stray->date, fa);
    auto* line = new ThemedLabel(
        fa ? QStringLiteral("پرداختی به مبلغ ") + amountText + QStringLiteral(" در تاریخ ") + date +
                 QStringLiteral(" برای این درخواست از قبل در دفتر مالی هست. «ثبت دریافت» آن را تطبیق "
                                "می‌دهد و دو بار حساب نمی‌شود.")
           : QStringLiteral("A payment of ") + amountText + QStringLiteral(" from ") + date +
                 QStringLiteral(" for this request is already on the ledger. Marking it received matches it — it is "
                                "not counted twice."),
        &OrvaneText::small, &OrvaneColors::warnDeep);
    line->setWordWrap(true);
    column->addWidget(line);
  }
  const AmountField amount = amountField(dialog, column, fa, pick(fa, u"Amount received", u"مبلغ دریافتی"),
                                         formatAmount((stray ? stray->amount : request.amount).toReal()));
  auto* left = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  left->setObjectName(QStringLiteral("receivedLeft"));
  column->addWidget(left);
  // Tells how much of the request would stay unpaid. For a request of 100 and 60 typed it names
  // 40; for 100 typed, or a gap no larger than kHalfCent, the line is hidden.
  const auto showLeft = [amount, left, request, fa] {
    const std::optional<Money> typed = parseMoney(amount.edit->text());
    // isHidden reads the error label's own flag, so the test also works for the first call, made
    // before the dialog is open.
    const bool shows = amount.error->isHidden() && typed && *typed > Money() && request.amount - *typed > kHalfCent;
    left->setVisible(shows);
    if (shows)
      left->setText(MoneyContext(fa).money((request.amount - *typed).toReal()) +
                    pick(fa, u" stays on the patient's balance.",
                         u" روی ماندهٔ حساب بیمار باقی می‌ماند."));
  };
  // Qt calls slots in the order they were connected. The handler from amountField therefore runs
  // first, and the digits are already Latin and the old error hidden when this one reads them.
  QObject::connect(amount.edit, &QLineEdit::textEdited, dialog, showLeft);
  showLeft();

  // One day shared by the clear button, the picker and the save button. It is held by shared_ptr
  // because the picker's coroutine can outlast the dialog.
  auto day = std::make_shared<DateTime>(stray ? ClinicClock::dayOf(stray->date) : ClinicClock::today());
  auto* date = new LabDateField(AppIconKind::eventAvailable);
  date->setObjectName(QStringLiteral("receivedDate"));
  date->setLabel(pick(fa, u"Date received", u"تاریخ دریافت"));
  date->setDayText(AppDate::formatFor(*day, fa));
  QPointer<LabDateField> dateGuard(date);
  // Clearing the day goes back to today on the clinic's clock.
  auto* clear = new IconButton(
      AppIconKind::close,
      [dateGuard, day, fa] {
        if (!dateGuard) return;
        *day = ClinicClock::today();
        dateGuard->setDayText(AppDate::formatFor(*day, fa));
        dateGuard->setError(std::nullopt);
      },
      pick(fa, u"Clear date", u"پاک کردن تاریخ"));
  clear->setObjectName(QStringLiteral("receivedDateClear"));
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(date, 1);
  dateRow->addWidget(clear, 0, Qt::AlignBottom);
  column->addLayout(dateRow);
  // The detached coroutine takes its values as parameters, not captures: parameters are copied
  // into the coroutine frame, while captures would die with the temporary lambda at the first
  // suspension.
  QObject::connect(date, &QAbstractButton::clicked, dialog, [dialog = dialog.data(), dateGuard, day, fa] {
    startDetached(
        [](QPointer<QDialog> dialog, QPointer<LabDateField> field, std::shared_ptr<DateTime> day,
           bool fa) -> QCoro::Task<> {
          // The limits follow the clinic's wall clock: in the year 2030 they run from the start of
          // 1910 to the end of 2050. Days ahead can be picked here and are turned down on saving.
          const DateTime wall = ClinicClock::wall(Clock::now());
          const DateTime today = DateTime::local(wall.year(), wall.month(), wall.day());
          const auto chosen = co_await pickDayWithin(dialog, *day, wall, DateTime::local(wall.year() - 120, 1, 1),
                                                     DateTime::local(wall.year() + 20, 12, 31));
          // Dialog and field may be gone by the time the picker answers. When it answers without a
          // day, the field goes back to `today`.
          if (!dialog || !field) co_return;
          *day = chosen ? *chosen : today;
          field->setDayText(AppDate::formatFor(*day, fa));
          field->setError(std::nullopt);
        }(dialog, dateGuard, day, fa),
        kPaymentRequestDialogsTag, QStringLiteral("pick the day received"));
  });
  auto answer = std::make_shared<std::optional<std::pair<Money, DateTime>>>();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"),
                                      [d = dialog.data()] { d->reject(); }));
  // Amount and day are both checked before returning, so two mistakes show their errors in one go.
  auto* save = new OrvaneButton(
      OrvaneButton::Variant::filled, pick(fa, u"Mark received", u"ثبت دریافت"),
      [d = dialog.data(), amount, date, day, request, answer, fa, showLeft] {
        const std::optional<Money> typed = parseMoney(amount.edit->text());
        const std::optional<AmountProblem> problem = checkReceivedAmount(typed, request.amount);
        // The rule takes an instant, as the cubit that records the payment does.
        const bool future = !receivedAtFor(*day, Clock::now());
        const QString requested = MoneyContext(fa).money(request.amount.toReal());
        if (problem == AmountProblem::invalid) {
          amount.error->setText(pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"));
          amount.error->show();
        } else if (problem == AmountProblem::overRequested) {
          // For a request of 100, an entry of 120 is refused here instead of being cut down: a
          // request takes no more than it asks for.
          amount.error->setText(fa ? QStringLiteral("بیشتر از مبلغ این درخواست (") + requested +
                                         QStringLiteral(") است. مبلغ اضافه را با «دریافت پرداخت» ثبت کنید.")
                                   : QStringLiteral("More than this request asks for (") + requested +
                                         QStringLiteral("). Record the extra with Take payment."));
          amount.error->show();
        } else {
          amount.error->hide();
        }
        date->setError(
            future ? std::optional(pick(fa, u"The date received can't be in the future.",
                                        u"تاریخ دریافت نمی‌تواند در آینده باشد."))
                   : std::nullopt);
        // Has to follow the error updates above, because showLeft hides its line while the amount
        // error is showing.
        showLeft();
        // The dialog stays open on either problem. Past this point `typed` is dereferenced, which
        // relies on checkReceivedAmount reporting an amount that could not be read.
        if (problem || future) return;
        *answer = std::pair(*typed, *day);
        d->accept();
      });
  save->setObjectName(QStringLiteral("receivedSave"));
  buttons->addWidget(save);
  column->addLayout(buttons);
  dialog->open();
  amount.edit->setFocus();
  co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return *answer;
}

}  // namespace qiv
