#pragma once

#include "core/utils/date_time.h"

#include <QDialog>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;

namespace qiv {

class IconButton;

// The typed Jalali year (1200 to 1500), month and day (Persian or
// Arabic-Indic digits allowed) as local midnight of that day; none for
// anything else.
std::optional<DateTime> parseJalaliDay(const QString& year, const QString& month, const QString& day);
// A field that takes digits only and shows them in the screen's digits: any
// digits typed are written Persian on a Persian screen, Latin otherwise (its
// text is read through latinDigits). The text it holds now is rewritten too.
void screenDigitsOnly(QLineEdit* field, bool fa);
// The typed Jalali year, month and day (Persian or Arabic-Indic digits
// allowed) as a plausible date of birth; none for anything else.
std::optional<DateTime> parseJalaliDob(const QString& year, const QString& month, const QString& day);
// A typed month/day/year date of birth (any digits; "/", "-" or "." between
// the parts) that is real and plausible; none for anything else. A four-digit
// year stands as typed; a two-digit one is the latest year up to `today`'s
// that ends in those digits.
std::optional<DateTime> parseGregorianDob(const QString& text, const QDate& today);
// "34 yrs", "1 yr" / "۳۴ سال": the age in whole years today.
QString dobAgeText(const DateTime& dateOfBirth, bool fa);

// The Persian interface's date-of-birth dialog: year, month and day typed in
// the Jalali calendar, a preview of the date and age, and "Done" that only
// closes on a plausible date.
class JalaliDobDialog : public QDialog {
  Q_OBJECT
 public:
  explicit JalaliDobDialog(const std::optional<DateTime>& initial, QWidget* parent = nullptr);

  // The date "Done" accepted.
  std::optional<DateTime> picked() const { return picked_; }
  QLineEdit* yearField() const { return y_; }
  QLineEdit* monthField() const { return m_; }
  QLineEdit* dayField() const { return d_; }
  QString errorText() const { return error_; }
  QString previewText() const;
  void confirm();

 private:
  void refresh();

  QLineEdit* y_;
  QLineEdit* m_;
  QLineEdit* d_;
  QLabel* line_;
  QString error_;
  std::optional<DateTime> picked_;
};

// The English interface's date-of-birth dialog: the date typed as
// month/day/year or picked on a calendar, and "OK" that only closes on a
// real, plausible date; anything else shows "Invalid date" under the field
// and changes nothing.
class GregorianDobDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GregorianDobDialog(const std::optional<DateTime>& initial, QWidget* parent = nullptr);

  std::optional<DateTime> picked() const { return picked_; }
  QLineEdit* dateField() const { return text_; }
  QCalendarWidget* calendar() const { return calendar_; }
  QString errorText() const { return error_; }
  void confirm();

 private:
  void showError(const QString& error);

  QLineEdit* text_;
  QCalendarWidget* calendar_;
  QLabel* line_;
  QString error_;
  std::optional<DateTime> picked_;
};

// The form's date-of-birth field: the date and the age under it, a clear
// button, and a tap that opens the picker of the interface's language.
class DobField : public QWidget {
  Q_OBJECT
 public:
  explicit DobField(QWidget* parent = nullptr);

  std::optional<DateTime> value() const { return value_; }
  void setValue(const std::optional<DateTime>& value);
  QString shownText() const;
  QString ageText() const;
  IconButton* clearButton() const { return clear_; }
  // Opens the picker; in tests the dialog is reached through openedDialog().
  void pick();

 Q_SIGNALS:
  // A date picked or cleared; never for a cancelled picker.
  void changed(const std::optional<DateTime>& value);
  void dialogOpened(QDialog* dialog);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  std::optional<DateTime> value_;
  QLabel* label_;
  QLabel* text_;
  QLabel* age_;
  IconButton* clear_;
};

}  // namespace qiv
