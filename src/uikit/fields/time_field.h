#pragma once

#include <QPointer>
#include <QString>
#include <QTimeEdit>
#include <optional>

namespace qiv {

// A time of day as "HH:mm" that takes what is typed, whichever section is
// selected and in Latin, Persian or Arabic-Indic digits: "1130", "11:30" and
// "۱۱:۳۰" all give 11:30, "930" 09:30, "9" 09:00; digits typed with the
// minutes selected set the minutes. The arrow keys and the wheel step it as
// a time edit does.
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
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showTyped();
  // What was typed since the field took the focus or a key other than a
  // digit or ":" was pressed, and whether it began in the minutes.
  QString typed_;
  bool typingMinutes_ = false;
  // The screen whose language the digits follow: the field's own locale is the C one.
  QPointer<QWidget> screen_;
  void followScreen();
  void showAgain();
  void setHoursFirst();
};

}  // namespace qiv
