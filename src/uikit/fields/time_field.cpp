#include "uikit/fields/time_field.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>

namespace qiv {

TimeField::TimeField(QWidget* parent) : TimeField(QTime(0, 0), parent) {}

TimeField::TimeField(QTime time, QWidget* parent) : QTimeEdit(time, parent) {
  // The edit's own reading of its text is the C locale's: a Persian locale
  // reads and writes the sections of "HH:mm" the other way round.
  setLocale(QLocale::c());
  setHoursFirst();
  followScreen();
}

void TimeField::setHoursFirst() {
  // A time edit made right to left turns its format round ("mm:HH") and
  // with it the places of its sections, while the text shows the hours
  // first: a click, the digits typed and the arrows then acted on the part
  // not clicked. The format is set as left to right, so the sections stand
  // where the text has them; the field keeps the direction it inherits.
  const bool ownDirection = testAttribute(Qt::WA_SetLayoutDirection);
  const Qt::LayoutDirection direction = layoutDirection();
  const QTime now = time();
  const QSignalBlocker quiet(this);
  setLayoutDirection(Qt::LeftToRight);
  setDisplayFormat(QString());
  setDisplayFormat(QStringLiteral("HH:mm"));
  setLayoutDirection(direction);
  if (!ownDirection) setAttribute(Qt::WA_SetLayoutDirection, false);
  setTime(now);
}

void TimeField::followScreen() {
  if (screen_ == parentWidget()) return;
  if (screen_) screen_->removeEventFilter(this);
  screen_ = parentWidget();
  if (screen_) screen_->installEventFilter(this);
  showAgain();
}

void TimeField::showAgain() {
  // setTime() of the same time makes no new text: the text is made again from another value.
  const QTime now = time();
  const QSignalBlocker quiet(this);
  setTime(now.addSecs(60));
  setTime(now);
}

bool TimeField::event(QEvent* event) {
  const bool handled = QTimeEdit::event(event);
  if (event->type() == QEvent::ParentChange) followScreen();
  // The time edit makes its format again when the application's direction changes.
  if (event->type() == QEvent::ApplicationLayoutDirectionChange) setHoursFirst();
  return handled;
}

bool TimeField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == screen_ && event->type() == QEvent::LocaleChange) {
    showAgain();
  }
  return QTimeEdit::eventFilter(watched, event);
}

std::optional<QTime> TimeField::parseTyped(QStringView typed) {
  const QString text = latinDigits(typed).trimmed();
  QString hours;
  QString minutes;
  const qsizetype colon = text.indexOf(u':');
  if (colon >= 0) {
    hours = text.left(colon);
    minutes = text.mid(colon + 1);
    if (hours.isEmpty() || hours.size() > 2 || minutes.size() > 2) return std::nullopt;
  } else if (text.size() <= 2) {
    hours = text;
  } else if (text.size() <= 4) {
    hours = text.left(text.size() - 2);
    minutes = text.right(2);
  } else {
    return std::nullopt;
  }
  const auto allDigits = [](const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  };
  if (hours.isEmpty() || !allDigits(hours) || !allDigits(minutes)) return std::nullopt;
  const QTime time(hours.toInt(), minutes.isEmpty() ? 0 : minutes.toInt());
  if (!time.isValid()) return std::nullopt;
  return time;
}

QString TimeField::textFromDateTime(const QDateTime& dateTime) const {
  const QString text = dateTime.time().toString(QStringLiteral("HH:mm"));
  return screen_ && AppDate::isFa(screen_) ? faDigits(text) : text;
}

QDateTime TimeField::dateTimeFromText(const QString& text) const {
  return QDateTime(date(), QTime::fromString(latinDigits(text), QStringLiteral("HH:mm")));
}

QValidator::State TimeField::validate(QString& input, int& pos) const {
  QString latin = latinDigits(input);
  return QTimeEdit::validate(latin, pos);
}

void TimeField::keyPressEvent(QKeyEvent* event) {
  const QString text = latinDigits(event->text());
  const bool typing = text.size() == 1 && ((text[0] >= u'0' && text[0] <= u'9') || text[0] == u':') &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (typing) {
    if (typed_.isEmpty()) typingMinutes_ = currentSection() == QDateTimeEdit::MinuteSection;
    typed_ += text;
    if (typed_.size() > 5) typed_ = text;
    showTyped();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace && !typed_.isEmpty()) {
    typed_.chop(1);
    showTyped();
    event->accept();
    return;
  }
  typed_.clear();
  QTimeEdit::keyPressEvent(event);
}

void TimeField::showTyped() {
  // Digits typed into the minutes are the minutes of the hour shown.
  if (typingMinutes_ && !typed_.contains(u':') && typed_.size() <= 2) {
    const int minutes = typed_.toInt();
    if (!typed_.isEmpty() && minutes < 60) {
      setTime(QTime(time().hour(), minutes));
      setCurrentSection(QDateTimeEdit::MinuteSection);
    }
    return;
  }
  if (const std::optional<QTime> typedTime = parseTyped(typed_)) setTime(*typedTime);
}

void TimeField::focusInEvent(QFocusEvent* event) {
  typed_.clear();
  QTimeEdit::focusInEvent(event);
}

}  // namespace qiv
