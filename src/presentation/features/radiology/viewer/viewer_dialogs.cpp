/*
 * Holds the viewer's small input dialogs and the parsing they share. Each dialog checks its fields
 * in submit(), keeps the result in a member and only then accepts, so a caller awaits
 * runViewerDialog and reads the result after a true answer. Typed numbers pass through
 * parseDecimalInput; stored teeth pass through teethForEditing on the way in and
 * normalizeToothList on the way out. The screen language comes from the parent widget. The tags
 * dialog also rechecks its teeth and date on each change, and its date picker is a coroutine that
 * may outlive the dialog.
 */
#include "presentation/features/radiology/viewer/viewer_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/signal_or_gone.h"
#include "domain/charting/dental_constants.h"
#include "domain/imaging/film_edits.h"
#include "domain/imaging/tooth_list.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "presentation/shared/visits/clinic_week_look.h"
#include "uikit/components/orvane_button.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

QString say(bool fa, const char16_t* en, const char16_t* persian) {
  return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
}

// Starts hidden; the caller sets the text and shows it when a check fails. The height is capped at
// the given number of lines plus 4 pixels: 3 lines at a spacing of 16 give at most 52.
QLabel* errorLabel(QWidget* parent, int lines) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #E53935;"));
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 4);
  label->hide();
  return label;
}

// The stretch comes first, so buttons added later gather at the trailing end, in the order they
// are added.
QHBoxLayout* buttonsRow(QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  column->addLayout(row);
  return row;
}

QLabel* helpLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: palette(mid);"));
  return label;
}

}  // namespace

// Brings digits and separators to one form before checking the shape. "۱۰٫۵" becomes "10.5" and
// gives 10.5, and "1/2" gives 1.2, not a half. A comma is a decimal point too, so "1,234" gives
// 1.234, while "1,234.5" ends up with two points and gives none. A minus sign or a unit fails the
// shape as well.
std::optional<double> parseDecimalInput(const QString& text) {
  QString t = latinDigits(text);
  static const QRegularExpression space(QStringLiteral("\\s"));
  static const QRegularExpression points(QStringLiteral("[٫،,/]"));
  static const QRegularExpression shape(QStringLiteral("^\\d*\\.?\\d*$"));
  t.remove(space);
  t.replace(points, QStringLiteral("."));
  // The shape also matches an empty text and a lone point, as every part of it is optional, so
  // both are ruled out by name.
  if (t.isEmpty() || t == u"." || !shape.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  // A long enough run of digits fits the shape but overflows a double.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Stored tokens are read as FDI whatever the clinic's numbering, which matters only for the label.
// Stored "11, 21, 11" therefore lists two teeth, 8 and 9 in universal numbering.
QString teethForEditing(const std::optional<QString>& teeth, bool fa, ToothNumberingSystem numbering) {
  static const QRegularExpression split(QStringLiteral("[,،;؛\\s]+"));
  QStringList out;
  QList<int> seen;
  for (const QString& raw : teeth.value_or(QString()).split(split, Qt::SkipEmptyParts)) {
    const QString part = raw.trimmed();
    if (part.isEmpty()) continue;
    if (const auto fdi = toothTokenToFdi(part, ToothNumberingSystem::fdi)) {
      if (seen.contains(*fdi)) continue;
      seen << *fdi;
      out << DentalConstants::toothLabel(*fdi, numbering, fa);
    } else {
      // Unknown tokens are not checked for repeats; each one stays in the list.
      out << (fa ? faDigits(part) : part);
    }
  }
  return out.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
}

// open() returns at once, so the wait is on finished() and no nested event loop runs. The queued
// connection delivers the answer after the dialog's own closing code has returned, which lets the
// caller delete the dialog when it resumes. The fallback -1 is neither Accepted nor Rejected, so a
// vanished dialog counts as dismissed.
QCoro::Task<bool> runViewerDialog(QDialog* dialog) {
  QPointer<QDialog> d(dialog);
  dialog->open();
  const int code = co_await valueOrGone(
      dialog,
      [dialog](QObject* receiver, std::function<void(int)> end) {
        return QObject::connect(dialog, &QDialog::finished, receiver, std::move(end), Qt::QueuedConnection);
      },
      -1);
  co_return d&& code == QDialog::Accepted;
}

// ---- text

ViewerTextDialog::ViewerTextDialog(const QString& title, const QString& initial, bool allowEmpty, QWidget* parent)
    : QDialog(parent), allowEmpty_(allowEmpty) {
  const bool fa = AppDate::isFa(parent);
  setWindowTitle(title);
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  column->addWidget(heading);
  field_ = new QLineEdit(initial, this);
  column->addWidget(field_);
  auto* row = buttonsRow(column);
  row->addWidget(new OrvaneButton(OrvaneButton::Variant::text, say(fa, u"Cancel", u"انصراف"), [this] { reject(); }));
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, say(fa, u"Save", u"ذخیره"), [this] { submit(); });
  row->addWidget(save_);
  // Enter takes the same way as Save, so the rule on empty text holds for both.
  connect(field_, &QLineEdit::returnPressed, this, &ViewerTextDialog::submit);
  field_->setFocus();
}

QString ViewerTextDialog::text() const { return field_->text(); }

// Without allowEmpty_, a text of only spaces leaves the dialog open. Trimming serves this check
// alone: text() returns what was typed, outer spaces included.
void ViewerTextDialog::submit() {
  if (allowEmpty_ || !field_->text().trimmed().isEmpty()) accept();
}

// ---- calibration

CalibrationDialog::CalibrationDialog(bool offerRemember, QWidget* parent) : QDialog(parent) {
  const bool fa = AppDate::isFa(parent);
  const QString title = say(fa, u"Known length", u"طول واقعی");
  setWindowTitle(title);
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  column->addWidget(heading);
  auto* line = new QHBoxLayout;
  field_ = new QLineEdit(this);
  // Only a hint to on-screen keyboards; other characters can still be typed, so submit() has to
  // parse the text.
  field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  line->addWidget(field_, 1);
  line->addWidget(new QLabel(say(fa, u"mm", u"میلی‌متر"), this));
  column->addLayout(line);
  column->addWidget(helpLabel(say(fa, u"How long is the line you drew, in millimetres?",
                                  u"خطی که کشیدید چند میلی‌متر است؟"),
                              this));
  error_ = errorLabel(this, 3);
  // The message never changes, so submit() only has to show it; the next edit by the user hides it
  // again.
  error_->setText(say(fa, u"Type the length in millimetres, for example 20 or 10.5.",
                      u"طول را به میلی‌متر بنویسید، مثلاً ۲۰ یا ۱۰٫۵."));
  column->addWidget(error_);
  if (offerRemember) {
    remember_ = new QCheckBox(
        say(fa, u"Remember for this sensor (every new capture on this computer)",
            u"برای این سنسور به‌خاطر بسپار (هر تصویر جدید روی این رایانه)"),
        this);
    column->addWidget(remember_);
  }
  auto* row = buttonsRow(column);
  row->addWidget(new OrvaneButton(OrvaneButton::Variant::text, say(fa, u"Cancel", u"انصراف"), [this] { reject(); }));
  apply_ = new OrvaneButton(OrvaneButton::Variant::filled, say(fa, u"Apply", u"اعمال"), [this] { submit(); });
  row->addWidget(apply_);
  connect(field_, &QLineEdit::returnPressed, this, &CalibrationDialog::submit);
  connect(field_, &QLineEdit::textEdited, error_, &QWidget::hide);
  field_->setFocus();
}

// The box exists only when remembering was offered; without it the answer is false.
bool CalibrationDialog::remembers() const { return remember_ && remember_->isChecked(); }

// "0" and "abc" both show the error and keep the dialog open, as a scale needs a length above
// zero. The value is set before accept(), so it is ready once the dialog finishes. After a cancel
// millimetres() is still 0.
void CalibrationDialog::submit() {
  const auto v = parseDecimalInput(field_->text());
  if (!v || *v <= 0) {
    error_->show();
    return;
  }
  value_ = *v;
  accept();
}

// ---- sensor pitch

SensorPitchDialog::SensorPitchDialog(std::optional<double> stored, bool remembered, QWidget* parent) : QDialog(parent) {
  const bool fa = AppDate::isFa(parent);
  const QString title = say(fa, u"Sensor pixel size (µm)", u"اندازهٔ پیکسل سنسور (میکرومتر)");
  setWindowTitle(title);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(title, this));
  auto* line = new QHBoxLayout;
  // One decimal is always shown, so a stored 20 is filled in as 20.0; with nothing stored the
  // field starts empty.
  field_ = new QLineEdit(stored ? localNumber(QString::number(*stored, 'f', 1), fa) : QString(), this);
  line->addWidget(field_, 1);
  line->addWidget(new QLabel(say(fa, u"µm", u"میکرومتر"), this));
  column->addLayout(line);
  column->addWidget(helpLabel(
      remembered
          ? say(fa,
                u"From the sensor's datasheet. Applied to every new capture on this computer so lengths read in "
                u"millimetres.",
                u"از برگهٔ مشخصات سنسور. روی هر تصویر جدید این رایانه اعمال می‌شود تا طول‌ها به میلی‌متر خوانده "
                u"شوند.")
          : say(fa,
                u"From the sensor's datasheet. Sets the scale of this image only — the setting for new captures "
                u"belongs to the computer the sensor is plugged into.",
                u"از برگهٔ مشخصات سنسور. فقط مقیاس همین تصویر را تنظیم می‌کند؛ تنظیم تصویرهای جدید مربوط به "
                u"رایانه‌ای است که سنسور به آن وصل است."),
      this));
  error_ = errorLabel(this, 3);
  error_->setText(say(fa, u"Type the pixel size in micrometres, for example 18.5.",
                      u"اندازهٔ پیکسل را به میکرومتر بنویسید، مثلاً ۱۸٫۵."));
  column->addWidget(error_);
  auto* row = buttonsRow(column);
  row->addWidget(new OrvaneButton(OrvaneButton::Variant::text, say(fa, u"Cancel", u"انصراف"), [this] { reject(); }));
  // Going back to the sensor calibration is offered only where the pitch is remembered for new
  // captures.
  if (remembered)
    row->addWidget(new OrvaneButton(OrvaneButton::Variant::text,
                                    say(fa, u"Use sensor calibration", u"استفاده از کالیبراسیون سنسور"),
                                    [this] { useSensor(); }));
  row->addWidget(new OrvaneButton(OrvaneButton::Variant::filled, say(fa, u"Save", u"ذخیره"), [this] { submit(); }));
  connect(field_, &QLineEdit::returnPressed, this, &SensorPitchDialog::submit);
  connect(field_, &QLineEdit::textEdited, error_, &QWidget::hide);
  field_->setFocus();
}

// Zero is refused here, so an accepted dialog with the value 0 can only have come through
// useSensor(). A cancelled one holds 0 too, so the caller must check for acceptance before reading
// it.
void SensorPitchDialog::submit() {
  const auto v = parseDecimalInput(field_->text());
  if (!v || *v <= 0) {
    error_->show();
    return;
  }
  value_ = *v;
  accept();
}

// Skips the field altogether, so whatever is typed there, even something invalid, doesn't matter.
void SensorPitchDialog::useSensor() {
  value_ = 0;
  accept();
}

// ---- tags

FilmTagsDialog::FilmTagsDialog(RadiographType type, const std::optional<QString>& teeth,
                               const std::optional<QString>& note, DateTime captureDate, ToothNumberingSystem numbering,
                               QWidget* parent)
    : QDialog(parent), numbering_(numbering), opened_(captureDate), chosen_(captureDate) {
  const bool fa = AppDate::isFa(parent);
  const QString title =
      say(fa, u"Type, teeth, date & note", u"نوع، دندان‌ها، تاریخ و یادداشت");
  setWindowTitle(title);
  setMinimumWidth(380);
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  column->addWidget(heading);

  type_ = new QComboBox(this);
  for (RadiographType t : {RadiographType::periapical, RadiographType::bitewing, RadiographType::panoramic,
                           RadiographType::cbct, RadiographType::intraoralPhoto, RadiographType::other}) {
    // The enum value travels as the item's data and submit() reads it back from there, so the
    // order and wording of the rows carry no meaning.
    type_->addItem(radiographTypeLabel(t, fa), int(t));
    if (t == type) type_->setCurrentIndex(type_->count() - 1);
  }
  column->addWidget(type_);

  column->addWidget(new QLabel(say(fa, u"Teeth in view", u"دندان‌های داخل تصویر"), this));
  teeth_ = new QLineEdit(teethForEditing(teeth, fa, numbering), this);
  // Numbers alone would read left to right: a Persian list starts at the right.
  if (fa) teeth_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  column->addWidget(teeth_);
  const QString system =
      numbering == ToothNumberingSystem::universal ? say(fa, u"Universal", u"یونیورسال") : QStringLiteral("FDI");
  column->addWidget(
      helpLabel(fa ? QStringLiteral("شماره‌گذاری ") + system + QStringLiteral("، جدا با ویرگول")
                   : system + QStringLiteral(" numbers, separated by commas"),
                this));
  teethError_ = errorLabel(this, 2);
  column->addWidget(teethError_);

  column->addWidget(new QLabel(say(fa, u"Date taken", u"تاریخ گرفتن تصویر"), this));
  auto* dateRow = new QHBoxLayout;
  date_ = new QLineEdit(this);
  // The date can't be typed; it changes only through setCaptureDate(), which keeps the shown text
  // and chosen_ in step.
  date_->setReadOnly(true);
  dateRow->addWidget(date_, 1);
  auto* pick = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(pickDate(), QStringLiteral("RadiographViewer"), QStringLiteral("date picker")); },
      AppIconKind::eventAvailable);
  pick->setToolTip(say(fa, u"Date taken", u"تاریخ گرفتن تصویر"));
  // The button has an icon and no text, so a screen reader needs this name.
  pick->setAccessibleName(pick->toolTip());
  dateRow->addWidget(pick);
  column->addLayout(dateRow);
  dateError_ = errorLabel(this, 3);
  dateError_->setText(say(
      fa, u"That date can't be right — an X-ray can't be dated in the future or over a century ago.",
      u"این تاریخ درست نیست؛ تاریخ رادیوگرافی نمی‌تواند در آینده یا بیش از صد سال پیش باشد."));
  column->addWidget(dateError_);

  column->addWidget(new QLabel(say(fa, u"Findings / interpretation", u"یافته‌ها / تفسیر"), this));
  note_ = new QPlainTextEdit(note.value_or(QString()), this);
  note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 4 + 12);
  column->addWidget(note_);
  column->addWidget(helpLabel(
      say(fa, u"Printed on the radiograph report.", u"روی گزارش رادیوگرافی چاپ می‌شود."),
      this));

  auto* row = buttonsRow(column);
  row->addWidget(new OrvaneButton(OrvaneButton::Variant::text, say(fa, u"Cancel", u"انصراف"), [this] { reject(); }));
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, say(fa, u"Save", u"ذخیره"), [this] { submit(); });
  row->addWidget(save_);
  connect(teeth_, &QLineEdit::textChanged, this, &FilmTagsDialog::recheck);
  // Comes last because it runs the first recheck(), which needs the teeth field and both error
  // labels. That way a stored token that is no tooth is flagged as soon as the dialog opens.
  setCaptureDate(captureDate);
}

// The date the film came with always passes, even an implausible one, so its type, teeth or note
// can still be edited. Any other date has to be plausible as of now.
bool FilmTagsDialog::dateAcceptable() const {
  return chosen_ == opened_ || isPlausibleCaptureDate(chosen_, DateTime::now());
}

void FilmTagsDialog::setCaptureDate(DateTime date) {
  chosen_ = date;
  date_->setText(AppDate::formatAt(parentWidget(), date));
  recheck();
}

// Runs on every change of the teeth or the date and only updates the two messages. Save stays
// enabled, so submit() tests the same conditions again.
void FilmTagsDialog::recheck() {
  const bool fa = AppDate::isFa(parentWidget());
  const QStringList bad = invalidToothTokens(teeth_->text(), numbering_);
  teethError_->setText(say(fa, u"Not a tooth: ", u"دندان نیست: ") +
                       bad.join(fa ? QStringLiteral("، ") : QStringLiteral(", ")));
  teethError_->setVisible(!bad.isEmpty());
  dateError_->setVisible(!dateAcceptable());
}

// Returns without a word on bad teeth or a bad date, as recheck() already shows the reason.
// result_ is filled only on the way to accept(), so it stays empty after a cancel.
void FilmTagsDialog::submit() {
  if (!invalidToothTokens(teeth_->text(), numbering_).isEmpty() || !dateAcceptable()) return;
  Result r;
  r.captureDate = chosen_;
  r.note = note_->toPlainText().trimmed();
  // Turns the clinic's numbering back into the stored form, the reverse of teethForEditing. An
  // empty string means no teeth.
  r.teeth = normalizeToothList(teeth_->text(), numbering_).value_or(QString());
  r.type = RadiographType(type_->currentData().toInt());
  result_ = r;
  accept();
}

// Lets the user pick a day from 1900 up to today, in a Jalali dialog on a Persian screen and a Qt
// calendar otherwise. Dismissing it leaves the date as it was.
QCoro::Task<> FilmTagsDialog::pickDate() {
  QPointer<FilmTagsDialog> self(this);
  const DateTime now = DateTime::now();
  // Both days are taken on the clinic's clock; near midnight the computer's own zone could give a
  // different day.
  const DateTime wall = ClinicClock::wall(chosen_), clinicToday = ClinicClock::today(now);
  const QDate start(wall.year(), wall.month(), wall.day());
  const QDate today(clinicToday.year(), clinicToday.month(), clinicToday.day());
  const QDate first(1900, 1, 1);
  std::optional<QDate> day;
  if (AppDate::isFa(parentWidget())) {
    day = co_await JalaliBookingDateDialog::pick(this, start, today, first, today);
  } else {
    auto* picker = new QDialog(this);
    auto* column = new QVBoxLayout(picker);
    auto* calendar = new QCalendarWidget(picker);
    markClinicWeek(calendar);
    calendar->setDateRange(first, today);
    // Brings the start into the allowed range: a film dated 1895 opens on 1 January 1900, and one
    // dated in the future opens on today.
    calendar->setSelectedDate(start > today ? today : start.year() < 1900 ? first : start);
    column->addWidget(calendar);
    // The picker has no buttons, so a double click or Enter on a day is what accepts it.
    connect(calendar, &QCalendarWidget::activated, picker, &QDialog::accept);
    QPointer<QCalendarWidget> cal(calendar);
    const bool ok = co_await runViewerDialog(picker);
    if (ok && cal) day = cal->selectedDate();
    if (picker) picker->deleteLater();
  }
  // The tags dialog may have closed while the picker was open, so self is tested before
  // setCaptureDate() touches its fields.
  if (!self || !day) co_return;
  // Passes opened_ and not chosen_, so after several picks the result still rests on the film's
  // original date and not on the previous pick.
  setCaptureDate(captureDateOnDay(DateTime::local(day->year(), day->month(), day->day()), now, opened_));
}

}  // namespace qiv
