/*
 * Builds a window-modal dialog of three number fields and turns what they hold into a day. Each
 * edit drops the last error and redraws the line under the fields, which shows either an error or
 * the day the three texts give. Done parses the same texts again and closes the dialog only if
 * they give a day. pick() wraps this in a coroutine that opens the dialog, waits for its end,
 * reads the day and disposes of the dialog.
 */
#include "presentation/features/forms/form_jalali_date_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/intake/intake_screen_setup.h"
#include "presentation/features/patients/dob_entry.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

FormJalaliDateDialog::FormJalaliDateDialog(const DateTime& initial, QWidget* parent) : QDialog(parent) {
  // A dialog is a window of its own, and Qt does not hand a parent's locale or layout direction
  // down to windows, so both are copied here.
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  setObjectName(QStringLiteral("form-jalali-date"));
  applyDialogLook(this);
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pickText(fa, u"Pick a date", u"انتخاب تاریخ"));
  const JalaliDialogStart start = JalaliDialogStart::of(initial);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->addWidget(new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  const auto field = [&](const QString& value, const QString& label, int stretch) {
    auto* box = new QVBoxLayout;
    box->addWidget(new ThemedLabel(label, &OrvaneText::small, &OrvaneColors::inkSoft));
    auto* edit = new QLineEdit(value);
    edit->setAlignment(Qt::AlignCenter);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    screenDigitsOnly(edit, fa);
    // Connected after the edit has its starting text: refresh() reads all three fields and line_,
    // which are not set yet at this point.
    connect(edit, &QLineEdit::textChanged, this, [this] {
      error_.clear();
      refresh();
    });
    box->addWidget(edit);
    row->addLayout(box, stretch);
    return edit;
  };
  y_ = field(start.year, pickText(fa, u"Year", u"سال"), 3);
  m_ = field(start.month, pickText(fa, u"Month", u"ماه"), 2);
  d_ = field(start.day, pickText(fa, u"Day", u"روز"), 2);
  column->addLayout(row);
  line_ = new QLabel;
  line_->setObjectName(QStringLiteral("form-jalali-date-line"));
  column->addWidget(line_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(
      new OrvaneButton(OrvaneButton::Variant::text, pickText(fa, u"Cancel", u"انصراف"), [this] { reject(); }));
  done_ = new OrvaneButton(OrvaneButton::Variant::filled, pickText(fa, u"Done", u"انجام شد"), [this] { confirm(); });
  buttons->addWidget(done_);
  column->addLayout(buttons);
  fitInWindow(this, QSize(380, 240));
  refresh();
}

QString FormJalaliDateDialog::previewText() const {
  const auto date = parseJalaliDay(y_->text(), m_->text(), d_->text());
  return date ? AppDate::format(this, *date) : QString();
}

void FormJalaliDateDialog::refresh() {
  // An error takes the line over from the preview, so it must be cleared before refresh() can show
  // a day again.
  if (!error_.isEmpty()) {
    line_->setText(error_);
    line_->setStyleSheet(QStringLiteral("color: %1;").arg(OrvaneThemeX::mc(this).danger.name()));
    return;
  }
  line_->setStyleSheet(QString());
  line_->setText(previewText());
}

void FormJalaliDateDialog::confirm() {
  // Assigned on failure too: month 13 leaves picked_ empty, sets the error and keeps the dialog
  // open.
  picked_ = parseJalaliDay(y_->text(), m_->text(), d_->text());
  if (picked_) {
    accept();
    return;
  }
  error_ = pickText(AppDate::isFa(this), u"Invalid date", u"تاریخ نامعتبر است");
  refresh();
}

QCoro::Task<std::optional<DateTime>> FormJalaliDateDialog::pick(QWidget* context, DateTime initial) {
  auto* dialog = new FormJalaliDateDialog(initial, context);
  closeWithPage(dialog, context);
  // The dialog can be destroyed during the wait, so it is touched afterwards only through this
  // pointer.
  QPointer<FormJalaliDateDialog> alive(dialog);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int code = co_await dialogEnd(dialog);
  std::optional<DateTime> out;
  if (alive && code == QDialog::Accepted) out = alive->picked();
  if (alive) alive->deleteLater();
  co_return out;
}

}  // namespace qiv
