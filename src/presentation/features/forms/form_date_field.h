#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// The date input of forms: a box with a calendar icon showing the day (or
// "Pick a date" in the muted ink) that opens the Jalali typed-date dialog in
// the Persian interface and the month calendar (1 January 120 years back to
// 1 January 20 years ahead) in English; "Clear date" beside it while a day is
// set, and "Required" under it when its owner says so. It keeps no day of its
// own: the owner sets the day and hears of each choice.
class FormDateField : public QWidget {
  Q_OBJECT
 public:
  explicit FormDateField(QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setDate(const std::optional<DateTime>& day);
  std::optional<DateTime> date() const { return day_; }
  void setShowRequired(bool show);
  void setReadOnly(bool readOnly);
  // Today's instant; the clinic's clock unless given.
  void setNow(std::function<DateTime()> now) { now_ = std::move(now); }

  OrvaneButton* box() const { return box_; }
  OrvaneButton* clearButton() const { return clear_; }
  ThemedLabel* requiredLabel() const { return required_; }

  // The chooser of the interface's language; a choice is reported, a cancel changes nothing.
  QCoro::Task<> pick();
  // The English calendar's bounds and first day for today and a current day.
  struct Span {
    DateTime first, last, initial;
  };
  static Span calendarSpan(const DateTime& today, const std::optional<DateTime>& current);

 Q_SIGNALS:
  // A day chosen, or none when cleared.
  void changed(const std::optional<qiv::DateTime>& day);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  std::optional<DateTime> day_;
  bool readOnly_ = false;
  bool showRequired_ = false;
  std::function<DateTime()> now_;
  ThemedLabel* label_;
  OrvaneButton* box_;
  OrvaneButton* clear_;
  ThemedLabel* required_;
};

}  // namespace qiv
