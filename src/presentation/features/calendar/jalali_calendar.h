#pragma once

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QToolButton;
class QPushButton;

namespace qiv {

// A month or a week of days with optional bounds and per-day visit counts, in
// Jalali months (weeks from Saturday) or Gregorian ones (weeks from the day
// the caller names). The caller keeps the focused and selected day: the
// calendar reports taps and page steps, and shows what it is given.
class JalaliCalendar : public QWidget {
  Q_OBJECT
 public:
  enum class System { jalali, gregorian };
  // Two weeks only in Gregorian months; a Jalali calendar shows it as a week.
  enum class Format { month, week, twoWeeks };
  struct Cell {
    QDate date;
    bool inMonth = false;
    bool enabled = true;
  };

  explicit JalaliCalendar(QWidget* parent = nullptr);

  void setSystem(System system, int firstWeekday);  // weekday 1 = Monday .. 7 = Sunday
  void setFocusedDay(const QDate& day);
  void setSelectedDay(const QDate& day);
  void setFormat(Format format);
  // Whether the format button cycles month, two weeks, week (Gregorian) instead of month and week.
  void setOffersTwoWeeks(bool offers);
  void setBounds(std::optional<QDate> first, std::optional<QDate> last);
  void setVisitCounts(std::function<int(const QDate&)> countFor);
  // The day drawn as today (the clinic's today by default).
  void setToday(const QDate& day);

  System system() const { return system_; }
  Format format() const { return format_; }
  // The format drawn: two weeks read as a week in Jalali months.
  Format shownFormat() const;
  // The format the format button switches to.
  Format nextFormat() const;
  const QDate& focusedDay() const { return focused_; }
  const QDate& selectedDay() const { return selected_; }
  // What is shown: the cells in reading order, the first and last day of the
  // shown month or week, and the header's title.
  QList<Cell> cells() const;
  std::pair<QDate, QDate> shownRange() const;
  QString title() const;
  QStringList weekdayLabels() const;
  int countFor(const QDate& day) const { return countFor_ ? countFor_(day) : 0; }
  bool enabled(const QDate& day) const;
  // The cell's place inside the calendar, for taps; empty when not shown.
  QRect cellRect(const QDate& day) const;
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QPushButton* formatButton() const { return formatToggle_; }
  // The focused day `n` months (month format) or weeks away.
  QDate stepped(int n) const;

 Q_SIGNALS:
  void daySelected(const QDate& selected, const QDate& focused);
  void pageChanged(const QDate& focused);
  void formatChanged(qiv::JalaliCalendar::Format format);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  class DayGrid;
  void refresh();
  bool fa() const;
  // Year and month of a day in the calendar's system.
  std::pair<int, int> monthOf(const QDate& day) const;
  QDate firstOfMonth(int year, int month) const;
  int monthLength(int year, int month) const;

  System system_ = System::jalali;
  int firstWeekday_ = 6;
  Format format_ = Format::month;
  bool offersTwoWeeks_ = false;
  QDate focused_;
  QDate selected_;
  QDate today_;
  std::optional<QDate> first_;
  std::optional<QDate> last_;
  std::function<int(const QDate&)> countFor_;
  QToolButton* previous_;
  QLabel* title_;
  QToolButton* next_;
  QPushButton* formatToggle_;
  QWidget* weekdays_;
  DayGrid* grid_;
};

// The small pill under a day with visits: the count, "99+" from 100.
class VisitCountMarker : public QWidget {
  Q_OBJECT
 public:
  VisitCountMarker(int count, bool selected, QWidget* parent = nullptr);
  static QString text(int count, bool fa);
  // What assistive technology reads: "3 appointments" / "۳ نوبت".
  static QString spoken(int count, bool fa);
  // Draws the pill centred on `bottomCentre`'s x, its bottom edge there.
  static void paint(QPainter& p, const QPointF& bottomCentre, int count, bool selected, bool fa, const QColor& primary,
                    const QColor& onPrimary);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  bool selected_;
};

}  // namespace qiv
