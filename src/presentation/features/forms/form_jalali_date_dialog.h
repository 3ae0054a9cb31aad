#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;

namespace qiv {

class OrvaneButton;

// A form's date in the Persian interface: the Jalali year, month and day
// typed (Persian digits taken as Latin ones), a preview of the day they
// give, and Done that closes only on a real day of 1200 to 1500.
class FormJalaliDateDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FormJalaliDateDialog(const DateTime& initial, QWidget* parent = nullptr);

  // Opens over `context` and completes with the chosen day, none when cancelled or gone.
  static QCoro::Task<std::optional<DateTime>> pick(QWidget* context, DateTime initial);

  QLineEdit* yearField() const { return y_; }
  QLineEdit* monthField() const { return m_; }
  QLineEdit* dayField() const { return d_; }
  QString errorText() const { return error_; }
  QString previewText() const;
  OrvaneButton* doneButton() const { return done_; }
  std::optional<DateTime> picked() const { return picked_; }
  void confirm();

 private:
  void refresh();

  QLineEdit* y_;
  QLineEdit* m_;
  QLineEdit* d_;
  QLabel* line_;
  OrvaneButton* done_;
  QString error_;
  std::optional<DateTime> picked_;
};

}  // namespace qiv
