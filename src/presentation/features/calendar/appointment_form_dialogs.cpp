/*
 * Builds two window-modal questions for the booking form and turns their answers into coroutine
 * results, plus a digit filter for number fields. Each dialog is parented to the page's window,
 * shown with open() so the event loop keeps running, and awaited through dialogEnd. The result
 * code carries the answer: accepted or not for the series, the number of minutes itself for the
 * length.
 */
#include "presentation/features/calendar/appointment_form_dialogs.h"

#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiv {

// Typing "4x5" leaves "45", in the digits of the chosen language. textEdited fires for the user's
// edits and not for setText, so writing the cleaned text back does not call this handler again.
void keepBookingDigits(QLineEdit* field, bool fa) {
  QObject::connect(field, &QLineEdit::textEdited, field, [field, fa](const QString& text) {
    const QString clean = MoneyContext(fa).localDigits(digitsOnly(latinDigits(text)));
    if (clean != text) field->setText(clean);
  });
}

QCoro::Task<bool> confirmSeriesCancel(QWidget* page, bool fa) {
  // The guarded pointer turns null if the window takes the dialog down with it during the wait,
  // which is why deleteLater is preceded by a test.
  QPointer<QDialog> dialog = new QDialog(page->window());
  dialog->setObjectName(QStringLiteral("cancel-series-dialog"));
  dialog->setLocale(page->locale());
  dialog->setLayoutDirection(page->layoutDirection());
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  auto* text = new QLabel(
      pick(
          fa,
          u"Cancel the remaining future appointments in this series? Past and completed visits are "
          u"kept.",
          u"نوبت‌های آیندهٔ باقی‌مانده از این سری لغو شوند؟ ویزیت‌های گذشته و انجام‌شده دست‌نخورده "
          u"می‌مانند."),
      dialog);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* no = new QPushButton(pick(fa, u"Cancel", u"انصراف"), dialog);
  no->setObjectName(QStringLiteral("cancel"));
  auto* yes = new QPushButton(pick(fa, u"Cancel series", u"لغو کل سری"), dialog);
  yes->setObjectName(QStringLiteral("confirm"));
  QObject::connect(no, &QPushButton::clicked, dialog.data(), &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog.data(), &QDialog::accept);
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  dialog->setWindowTitle(pick(fa, u"Cancel series", u"لغو کل سری"));
  dialog->open();
  const int answer = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  // Closing the window or pressing Escape rejects the dialog, so it counts as a no.
  co_return answer == QDialog::Accepted;
}

QCoro::Task<int> askBookingLength(QWidget* page, int minutes, bool fa) {
  QPointer<QDialog> dialog = new QDialog(page->window());
  dialog->setObjectName(QStringLiteral("duration-dialog"));
  dialog->setLayoutDirection(page->layoutDirection());
  dialog->setWindowTitle(pick(fa, u"Duration", u"مدت"));
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  auto* field = new QLineEdit(MoneyContext(fa).localDigits(QString::number(minutes)), dialog);
  field->setObjectName(QStringLiteral("minutes"));
  field->setPlaceholderText(pick(fa, u"Minutes", u"دقیقه"));
  keepBookingDigits(field, fa);
  column->addWidget(field);
  auto* error = new QLabel(pick(fa, u"Enter a valid number", u"عدد معتبر وارد کنید"), dialog);
  error->hide();
  column->addWidget(error);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* no = new QPushButton(pick(fa, u"Cancel", u"انصراف"), dialog);
  auto* yes = new QPushButton(pick(fa, u"Save", u"ذخیره"), dialog);
  yes->setObjectName(QStringLiteral("save"));
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  // The minutes travel as the dialog's result code: "45" ends it with 45. Zero is refused here
  // because 0 already means dismissed; it is also the code of QDialog::Rejected, so Escape and the
  // Cancel button give the same answer.
  const auto accept = [dialog, field, error] {
    const auto n = AppointmentFormPage::parseCount(field->text());
    if (n && *n >= 1) dialog->done(*n);
    else error->show();
  };
  QObject::connect(no, &QPushButton::clicked, dialog.data(), [dialog] { dialog->done(0); });
  QObject::connect(yes, &QPushButton::clicked, dialog.data(), accept);
  QObject::connect(field, &QLineEdit::returnPressed, dialog.data(), accept);
  // The error goes away with the next keystroke and returns only if another attempt to save fails.
  QObject::connect(field, &QLineEdit::textEdited, error, &QLabel::hide);
  dialog->open();
  field->setFocus();
  const int chosen = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return chosen;
}

}  // namespace qiv
