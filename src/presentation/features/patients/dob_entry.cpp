/*
 * Turns typed or clicked dates of birth into checked values and shows them in a form field.
 * Clicking the field opens a Jalali dialog on a Persian screen and a Gregorian one otherwise. Each
 * dialog parses its text in confirm(), stores the result in picked_ and accepts only when there is
 * one. The field then copies that date through setValue() and emits changed. Both parsers end in
 * the same plausibility test, and each of the three widgets redraws its text from its stored
 * state.
 */
#include "presentation/features/patients/dob_entry.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/jalali.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/patient_identity.h"
#include "presentation/shared/visits/clinic_week_look.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

// Empty text, stray characters and values too large for an int give none, so callers need no
// separate check for a blank part.
std::optional<int> number(const QString& text) {
  bool ok = false;
  const int n = latinDigits(text).trimmed().toInt(&ok);
  return ok ? std::optional(n) : std::nullopt;
}

bool jalaliLeap(int year) {
  // A year is leap when Esfand has 30 days: the next year's first day comes 366 days later.
  return JalaliDate{year + 1, 1, 1}.julianDay() - JalaliDate{year, 1, 1}.julianDay() == 366;
}

}  // namespace

void screenDigitsOnly(QLineEdit* field, bool fa) {
  const auto clean = [fa](const QString& text) {
    QString digits;
    // isDigit() is also true for digits of other scripts, so the ASCII bound drops whatever
    // latinDigits() left unconverted.
    for (const QChar c : latinDigits(text))
      if (c.isDigit() && c.unicode() < 128) digits += c;
    return fa ? faDigits(digits) : digits;
  };
  field->setText(clean(field->text()));
  // textEdited fires only for the user's edits, so the setText() inside the handler does not call
  // it again. It does emit textChanged, which other listeners on the field will see.
  QObject::connect(field, &QLineEdit::textEdited, field, [field, clean](const QString& text) {
    const QString shown = clean(text);
    if (shown == text) return;
    // setText() moves the cursor to the end, so the position is read first and then restored, cut
    // to the new length. Typing "a" in the middle of "1370" gives "13a70" with the cursor at 3;
    // the cleaned "1370" keeps it at 3.
    const int cursor = field->cursorPosition();
    field->setText(shown);
    field->setCursorPosition(std::min<int>(cursor, int(shown.size())));
  });
}

std::optional<DateTime> parseJalaliDay(const QString& year, const QString& month, const QString& day) {
  const auto y = number(year), m = number(month), d = number(day);
  if (!y || !m || !d) return std::nullopt;
  // The month must be in range before its length is worked out below, since that expression would
  // treat a 13 as month 12.
  if (*y < 1200 || *y > 1500 || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  // Months 1 to 6 have 31 days, 7 to 11 have 30, and month 12 has 30 only in a leap year,
  // otherwise 29. So 31 is accepted in month 6 and refused in month 7.
  const int length = *m <= 6 ? 31 : *m <= 11 ? 30 : (jalaliLeap(*y) ? 30 : 29);
  if (*d > length) return std::nullopt;
  return JalaliDate{*y, *m, *d}.toDateTime();
}

// The preview and confirm() both go through here, so a date that shows a preview is judged by the
// same rule when "Done" is pressed.
std::optional<DateTime> parseJalaliDob(const QString& year, const QString& month, const QString& day) {
  const std::optional<DateTime> date = parseJalaliDay(year, month, day);
  if (!date || !isPlausibleDob(*date)) return std::nullopt;
  return date;
}

std::optional<DateTime> parseGregorianDob(const QString& text, const QDate& today) {
  // \d matches only ASCII digits here, which is why the text goes through latinDigits() first. The
  // anchors refuse a three-digit year, and the two separators need not be the same.
  static const QRegularExpression form(
      QStringLiteral("^\\s*(\\d{1,2})\\s*[/.-]\\s*(\\d{1,2})\\s*[/.-]\\s*(\\d{2}|\\d{4})\\s*$"));
  const QRegularExpressionMatch m = form.match(latinDigits(text));
  if (!m.hasMatch()) return std::nullopt;
  const int month = m.captured(1).toInt(), day = m.captured(2).toInt();
  int year = m.captured(3).toInt();
  // Steps back from today's year by 0 to 99 years. With today in 2025, "25" gives a step of 0 and
  // 2025, while "26" gives (1999 % 100) = 99 and 1926. Adding 100 before the last remainder keeps
  // the step from going negative.
  if (m.capturedLength(3) == 2) year = today.year() - ((today.year() - year) % 100 + 100) % 100;
  // An impossible day is refused, never moved to a neighbouring one.
  if (!QDate::isValid(year, month, day)) return std::nullopt;
  const DateTime date = DateTime::local(year, month, day);
  if (!isPlausibleDob(date)) return std::nullopt;
  return date;
}

QString dobAgeText(const DateTime& dateOfBirth, bool fa) {
  const int age = ageInYears(dateOfBirth);
  if (fa) return faDigits(QString::number(age)) + QStringLiteral(" سال");
  return age == 1 ? QStringLiteral("1 yr") : QLocale().toString(age) + QStringLiteral(" yrs");
}

JalaliDobDialog::JalaliDobDialog(const std::optional<DateTime>& initial, QWidget* parent) : QDialog(parent) {
  // A dialog is a window of its own: it takes its owner's language and direction.
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  const bool fa = AppDate::isFa(this);
  setWindowTitle(qiv::pick(fa, "Date of Birth", QStringLiteral("تاریخ تولد")));
  applyDialogLook(this);
  const JalaliDate start = initial ? JalaliDate::fromDateTime(*initial) : JalaliDate{1370, 1, 1};
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  const auto field = [&](int value, const QString& label, int stretch) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(label));
    auto* edit = new QLineEdit(QString::number(value));
    edit->setAlignment(Qt::AlignCenter);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Must come before the textChanged connection: it rewrites the text at once, and refresh()
    // would then run while line_ and some of the three field pointers are still unset.
    screenDigitsOnly(edit, fa);
    connect(edit, &QLineEdit::textChanged, this, [this] {
      error_.clear();
      refresh();
    });
    box->addWidget(edit);
    row->addLayout(box, stretch);
    return edit;
  };
  y_ = field(start.year, qiv::pick(fa, "Year", QStringLiteral("سال")), 3);
  m_ = field(start.month, qiv::pick(fa, "Month", QStringLiteral("ماه")), 2);
  d_ = field(start.day, qiv::pick(fa, "Day", QStringLiteral("روز")), 2);
  layout->addLayout(row);
  line_ = new QLabel;
  layout->addWidget(line_);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(qiv::pick(fa, "Cancel", QStringLiteral("انصراف")), QDialogButtonBox::RejectRole);
  QPushButton* done =
      buttons->addButton(qiv::pick(fa, "Done", QStringLiteral("انجام شد")), QDialogButtonBox::AcceptRole);
  done->setObjectName(QStringLiteral("done"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &JalaliDobDialog::confirm);
  layout->addWidget(buttons);
  refresh();
}

QString JalaliDobDialog::previewText() const {
  const auto date = parseJalaliDob(y_->text(), m_->text(), d_->text());
  if (!date) return {};
  const MoneyContext ctx(this);
  return AppDate::format(this, *date) + ctx.sep() + dobAgeText(*date, ctx.isFa());
}

// picked_ is set before accept(), because listeners to accepted read it straight away. On failure
// it becomes none, the dialog stays open, and the error remains until one of the fields changes.
void JalaliDobDialog::confirm() {
  picked_ = parseJalaliDob(y_->text(), m_->text(), d_->text());
  if (picked_) {
    accept();
    return;
  }
  error_ = qiv::pick(AppDate::isFa(this), "Invalid date", QStringLiteral("تاریخ نامعتبر است"));
  refresh();
}

// The error and the preview share one label, and the error wins. An incomplete or implausible date
// without an error leaves the line blank, so nothing is reported as wrong while the user is still
// typing.
void JalaliDobDialog::refresh() {
  if (!error_.isEmpty()) {
    line_->setText(error_);
    line_->setStyleSheet(QStringLiteral("color:#b3261e"));
  } else {
    line_->setText(previewText());
    line_->setStyleSheet(QStringLiteral("color:palette(mid)"));
  }
}

GregorianDobDialog::GregorianDobDialog(const std::optional<DateTime>& initial, QWidget* parent) : QDialog(parent) {
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  setWindowTitle(QStringLiteral("Date of Birth"));
  applyDialogLook(this);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLineEdit;
  text_->setObjectName(QStringLiteral("dobText"));
  text_->setPlaceholderText(QStringLiteral("mm/dd/yyyy"));
  text_->setInputMethodHints(Qt::ImhDate);
  layout->addWidget(text_);
  line_ = new QLabel;
  line_->setStyleSheet(QStringLiteral("color:#b3261e"));
  line_->hide();
  layout->addWidget(line_);
  // The picker offers only plausible dates of birth.
  calendar_ = new QCalendarWidget;
  markClinicWeek(calendar_);
  const QDate first = earliestPlausibleDob().toQDateTime().date();
  const QDate last = ClinicClock::today().toQDateTime().date();
  calendar_->setDateRange(first, last);
  const QDate start = initial ? initial->toQDateTime().date() : QDate(2000, 1, 1);
  // Only the calendar's selection is clamped to the range. The text field below still shows the
  // initial date as it was given, even if it lies outside.
  calendar_->setSelectedDate(std::clamp(start, first, last));
  layout->addWidget(calendar_);
  if (initial) text_->setText(initial->toQDateTime().date().toString(QStringLiteral("M/d/yyyy")));
  // setText() does not emit textEdited, so the click has to clear the error itself.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
    text_->setText(d.toString(QStringLiteral("M/d/yyyy")));
    showError({});
  });
  connect(text_, &QLineEdit::textEdited, this, [this] { showError({}); });
  connect(text_, &QLineEdit::returnPressed, this, &GregorianDobDialog::confirm);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("done"));
  connect(buttons, &QDialogButtonBox::accepted, this, &GregorianDobDialog::confirm);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void GregorianDobDialog::confirm() {
  // The same clinic day that ends the calendar's range also decides the century of a two-digit
  // year.
  picked_ = parseGregorianDob(text_->text(), ClinicClock::today().toQDateTime().date());
  if (picked_) {
    accept();
    return;
  }
  showError(QStringLiteral("Invalid date"));
}

void GregorianDobDialog::showError(const QString& error) {
  error_ = error;
  line_->setText(error);
  line_->setVisible(!error.isEmpty());
}

DobField::DobField(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel;
  layout->addWidget(label_);
  auto* row = new QHBoxLayout;
  text_ = new QLabel;
  row->addWidget(text_, 1);
  clear_ = new IconButton(
      AppIconKind::close,
      [this] {
        // The value is cleared before the signal, so a listener that calls value() already sees
        // none.
        setValue(std::nullopt);
        Q_EMIT changed(std::nullopt);
      },
      QString());
  clear_->setIconPixelSize(18);
  row->addWidget(clear_);
  layout->addLayout(row);
  age_ = new QLabel;
  layout->addWidget(age_);
  setCursor(Qt::PointingHandCursor);
  refresh();
}

// Does not emit changed, so code can load a date into the field without it looking like a user's
// edit.
void DobField::setValue(const std::optional<DateTime>& value) {
  value_ = value;
  refresh();
}

QString DobField::shownText() const { return text_->text(); }
// isHidden() reports the explicit hide made in refresh(), whereas isVisible() would also be false
// whenever the parent window is not yet shown.
QString DobField::ageText() const { return age_->isHidden() ? QString() : age_->text(); }

void DobField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The app changes its language in place.
  if (event->type() == QEvent::LocaleChange) refresh();
}

// Rebuilds every text from value_ and the current language, so it can be called at any time after
// the constructor has made the children.
void DobField::refresh() {
  const bool fa = AppDate::isFa(this);
  label_->setText(qiv::pick(fa, "Date of Birth", QStringLiteral("تاریخ تولد")));
  clear_->setTip(qiv::pick(fa, "Clear date", QStringLiteral("پاک کردن تاریخ")));
  text_->setText(value_ ? AppDate::format(this, *value_)
                        : qiv::pick(fa, "Click to select", QStringLiteral("برای انتخاب کلیک کنید")));
  clear_->setVisible(value_.has_value());
  age_->setText(value_ ? dobAgeText(*value_, fa) : QString());
  age_->setVisible(value_.has_value());
}

void DobField::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) pick();
}

// Returns while the dialog is still open, since open() does not block. The result arrives through
// accepted; a cancelled dialog emits rejected instead, leaving value_ alone and changed unsent.
void DobField::pick() {
  if (AppDate::isFa(this)) {
    auto* dialog = new JalaliDobDialog(value_, this);
    // The dialog deletes itself once closed. That deletion is deferred to the event loop, so
    // picked() can still be read in the accepted handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
      setValue(dialog->picked());
      Q_EMIT changed(value_);
    });
    dialog->open();
    Q_EMIT dialogOpened(dialog);
    return;
  }
  auto* dialog = new GregorianDobDialog(value_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    setValue(dialog->picked());
    Q_EMIT changed(value_);
  });
  dialog->open();
  Q_EMIT dialogOpened(dialog);
}

}  // namespace qiv
