#pragma once

#include <QPointer>
#include <QString>
#include <QTimeEdit>
#include <optional>

namespace qiv {

// A time of day as "HH:mm" in Latin, Persian or Arabic-Indic digits, typed
// part by part as a clock is set: a click on a part, the focus or a key other
// than a digit starts a new entry in the part chosen, and what is typed there
// changes that part alone. An hour is whole at two digits (or one above 2) and
// the entry moves on to the minutes, so "1130", "11:30" and "۱۱:۳۰" typed from
// the hours give 11:30 and "930" 09:30. The text stands in the middle of the
// field and each half of it is its part's target; the arrow keys, the wheel
// and the drawn arrows step the part chosen.
class TimeField : public QTimeEdit {
  Q_OBJECT
 public:
  explicit TimeField(QWidget* parent = nullptr);
  TimeField(QTime time, QWidget* parent = nullptr);

  // The time a typed text names: one or two digits an hour, three or four an
  // hour and its minutes, or hours and minutes around ":". None for anything
  // else and for a time that does not exist ("2460").
  static std::optional<QTime> parseTyped(QStringView typed);

 protected:
  // "HH:mm" in the field's digits, hours first in either direction: the time
  // edit of a Persian locale puts the minutes before the hours ("۰۰:۰۸" for 08:00).
  QString textFromDateTime(const QDateTime& dateTime) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void type(QChar digitOrColon);
  // A new entry in the part given, drawn selected; or, after another key, in
  // the part that key left chosen, with the selection as it left it.
  void startEntry(Section part);
  void forgetEntry();
  void setPart(Section part, int value);
  // The part under a point of the line edit: the half of the field on the hours' side of the colon or the other.
  Section partAt(QPoint point) const;
  // The entry being typed: its part, its digits and the minutes it found, which
  // a ":" typed after digits in the minutes gives back (the digits were an hour).
  Section entryPart_ = HourSection;
  QString entryDigits_;
  int entryMinutes_ = 0;
  // The screen whose language the digits follow: the field's own locale is the C one.
  QPointer<QWidget> screen_;
  void followScreen();
  void showAgain();
  void setHoursFirst();
};

}  // namespace qiv
