/*
 * Shows a day given by its owner and reports the user's choices without applying them. Setters
 * store a value and call refresh(), which rewrites every text, colour and enabled state from the
 * stored fields. A click on the box runs pick(), which waits for a dialog and then emits changed;
 * the shown day stays the old one until the owner answers with setDate().
 */
#include "presentation/features/forms/form_date_field.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_jalali_date_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

FormDateField::FormDateField(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  label_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  label_->hide();
  column->addWidget(label_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  box_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] { startDetached(pick(), QStringLiteral("FormDateField"), QStringLiteral("pick a day")); },
      AppIconKind::eventAvailable);
  // Only asks for the day to be cleared; day_ and the box change when the owner calls setDate()
  // with none.
  clear_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (!readOnly_) Q_EMIT changed(std::nullopt);
  });
  row->addWidget(box_);
  row->addWidget(clear_);
  row->addStretch(1);
  column->addLayout(row);
  required_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  column->addWidget(required_);
  // The muted ink is copied from the theme as a plain colour, so a theme change has to run
  // refresh() again.
  watchTheme(this, [this] { refresh(); });
  refresh();
}

void FormDateField::setLabel(const QString& label) {
  label_->setText(label);
  label_->setVisible(!label.isEmpty());
}

// Doesn't emit changed, so the owner can call it from its own handler of that signal without
// starting a loop.
void FormDateField::setDate(const std::optional<DateTime>& day) {
  day_ = day;
  refresh();
}

void FormDateField::setShowRequired(bool show) {
  showRequired_ = show;
  refresh();
}

void FormDateField::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  refresh();
}

void FormDateField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) refresh();
}

void FormDateField::refresh() {
  const bool fa = AppDate::isFa(this);
  box_->setText(day_ ? AppDate::formatFor(*day_, fa) : pickText(fa, u"Pick a date", u"انتخاب تاریخ"));
  // No colour of its own once a day is set; the muted ink marks the placeholder.
  box_->setLabelColor(day_ ? std::nullopt : std::optional<QColor>(OrvaneThemeX::mc(this).inkMuted));
  box_->setEnabled(!readOnly_);
  clear_->setText(pickText(fa, u"Clear date", u"پاک کردن تاریخ"));
  clear_->setVisible(day_.has_value());
  clear_->setEnabled(!readOnly_);
  required_->setText(pickText(fa, u"Required", u"الزامی"));
  // On the reading side, whatever the script of the label's own text.
  const Qt::Alignment side =
      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  // The side is already worked out from the layout direction; AlignAbsolute stops Qt from
  // mirroring it once more in a right-to-left layout.
  label_->setAlignment(side | Qt::AlignVCenter);
  required_->setAlignment(side | Qt::AlignVCenter);
  required_->setVisible(showRequired_);
}

// With today on 10 March 2025 the bounds are 1 January 1905 and 1 January 2045. A current day in
// 1890 opens the calendar at the first bound, one in 2050 at the last, and no current day opens it
// at today.
FormDateField::Span FormDateField::calendarSpan(const DateTime& today, const std::optional<DateTime>& current) {
  const DateTime first = DateTime::local(today.year() - 120, 1, 1);
  const DateTime last = DateTime::local(today.year() + 20, 1, 1);
  // Drops the time of day, so the comparisons below are between whole days.
  DateTime initial = current ? DateTime::local(current->year(), current->month(), current->day()) : today;
  if (initial < first) initial = first;
  if (last < initial) initial = last;
  return {first, last, initial};
}

QCoro::Task<> FormDateField::pick() {
  // The box is disabled when read-only, but pick() is public and can be called directly.
  if (readOnly_) co_return;
  QPointer<FormDateField> self(this);
  // Read once, so that today and the instant handed to the calendar can't fall on different days
  // around midnight.
  const DateTime now = now_ ? now_() : ClinicClock::now();
  const DateTime today = ClinicClock::today(now);
  std::optional<DateTime> picked;
  if (AppDate::isFa(this)) {
    // A birth date lies decades back: the Jalali day is typed.
    picked = co_await FormJalaliDateDialog::pick(this, day_.value_or(today));
  } else {
    const Span span = calendarSpan(today, day_);
    picked = co_await pickDayWithin(this, span.initial, now, span.first, span.last);
  }
  // The field may be destroyed while the dialog is open, and a cancelled dialog gives no day; in
  // both cases nothing is emitted, so a cancel is never taken for a clear.
  if (!self || !picked) co_return;
  Q_EMIT changed(picked);
}

}  // namespace qiv
