/*
 * Shows a page of days in Jalali or Gregorian months under a header and a row of weekday names.
 * The setters store a value and call refresh(), which derives the header from the focused day, the
 * format and the bounds; the grid asks cells() afresh when it paints and when it is tapped, so
 * both see the same days. A tap or a button click changes no state here: it emits a signal, and
 * the page moves once the caller hands the new day or format back through a setter. The grid and
 * the stand-alone marker widget share one static routine for the count pill.
 */
#include "presentation/features/calendar/jalali_calendar.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/jalali.h"
#include "core/utils/text_helpers.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

constexpr int kRowHeight = 44;
constexpr int kCircle = 38;

QDate gregorianOf(const JalaliDate& j) { return j.toGregorian(); }

}  // namespace

// The rows of day cells, painted; a tap on an enabled day reports it.
class JalaliCalendar::DayGrid : public QWidget {
 public:
  explicit DayGrid(JalaliCalendar* owner) : QWidget(owner), owner_(owner) { setMinimumWidth(7 * 40); }
  QSize sizeHint() const override { return {7 * 48, rows() * kRowHeight}; }
  QSize minimumSizeHint() const override { return {7 * 40, rows() * kRowHeight}; }
  // Must agree with cells(), seven to a row: 42 cells for a month, 14 for two weeks, 7 for a week.
  int rows() const {
    const Format f = owner_->shownFormat();
    return f == Format::month ? 6 : f == Format::twoWeeks ? 2 : 1;
  }
  // Column 0 is the first weekday, at the right in a right-to-left layout. At a width of 336 a
  // column is 48 wide, so index 9 (row 1, column 2) sits at x 96, or at x 192 once mirrored to
  // column 4.
  QRect cellBox(int index) const {
    const double w = width() / 7.0;
    int column = index % 7;
    if (layoutDirection() == Qt::RightToLeft) column = 6 - column;
    return QRect(int(column * w), (index / 7) * kRowHeight, int(w), kRowHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    const auto theme = OrvaneThemeX::of(this);
    const ColorScheme& s = theme->scheme();
    const bool fa = owner_->fa();
    const QList<Cell> cells = owner_->cells();
    const QDate today = owner_->today_.isValid() ? owner_->today_ : QDate();
    QFont base = theme->font(theme->text().body);
    for (int i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      const QRect box = cellBox(i);
      const bool selected = c.date == owner_->selected_;
      const bool isToday = c.date == today;
      // The count function is not asked about days outside the bounds, so they carry no pill.
      const int count = c.enabled ? owner_->countFor(c.date) : 0;
      QRectF circle(box.center().x() - kCircle / 2.0 + 0.5, box.center().y() - kCircle / 2.0 + 0.5, kCircle, kCircle);
      QColor ink = s.onSurface;
      // The first match wins: a day out of bounds is faded even when it is selected or today, and
      // a selected today is drawn as selected.
      if (!c.enabled) {
        ink.setAlphaF(0.38f);
      } else if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
        p.drawEllipse(circle);
        ink = s.onPrimary;
      } else if (isToday) {
        const bool container = s.primaryContainer.isValid();
        p.setPen(Qt::NoPen);
        p.setBrush(container ? s.primaryContainer : s.primary);
        p.drawEllipse(circle);
        ink = container ? s.onPrimaryContainer : s.onPrimary;
      } else if (!c.inMonth) {
        ink = s.onSurfaceVariant;
        ink.setAlphaF(0.4f);
      }
      QFont f = base;
      f.setBold(c.enabled && (selected || isToday));
      p.setFont(f);
      p.setPen(ink);
      // Cells hold Gregorian dates, so a Jalali day number is converted here. It takes Persian
      // digits even when fa is false.
      const int number = owner_->system_ == System::jalali ? JalaliDate::fromGregorian(c.date).day : c.date.day();
      QString text = QString::number(number);
      if (fa || owner_->system_ == System::jalali) text = faDigits(text);
      QRect textBox = box;
      // The pill fills the foot of the row, from 29 to 42 in a row that starts at 0, so the number
      // moves up to make room.
      if (count > 0) textBox.translate(0, -6);
      p.drawText(textBox, Qt::AlignCenter, text);
      if (count > 0)
        VisitCountMarker::paint(p, QPointF(box.center().x() + 0.5, box.bottom() - 1), count, selected, fa, s.primary,
                                s.onPrimary);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The whole cell is the target, not just the disc, and a day of a neighbouring month counts if
    // it is within the bounds. The date goes out as both selected and focused day, so a caller
    // that stores both turns the page to that month.
    const QList<Cell> cells = owner_->cells();
    for (int i = 0; i < cells.size(); ++i)
      if (cellBox(i).contains(event->position().toPoint()) && cells[i].enabled) {
        Q_EMIT owner_->daySelected(cells[i].date, cells[i].date);
        return;
      }
  }

 private:
  JalaliCalendar* owner_;
};

JalaliCalendar::JalaliCalendar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("jalali-calendar"));
  // Read once, here: a calendar kept open past midnight moves on through setToday().
  today_ = ClinicClock::today().toQDateTime().date();
  focused_ = selected_ = today_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* header = new QHBoxLayout();
  previous_ = new QToolButton(this);
  previous_->setObjectName(QStringLiteral("calendar-previous"));
  previous_->setAutoRaise(true);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("calendar-title"));
  title_->setAlignment(Qt::AlignCenter);
  next_ = new QToolButton(this);
  next_->setObjectName(QStringLiteral("calendar-next"));
  next_->setAutoRaise(true);
  formatToggle_ = new QPushButton(this);
  formatToggle_->setObjectName(QStringLiteral("calendar-format"));
  header->addWidget(previous_);
  header->addWidget(title_, 1);
  header->addWidget(next_);
  header->addWidget(formatToggle_);
  column->addLayout(header);
  weekdays_ = new QWidget(this);
  auto* names = new QHBoxLayout(weekdays_);
  names->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 7; ++i) {
    auto* label = new QLabel(weekdays_);
    label->setAlignment(Qt::AlignCenter);
    names->addWidget(label, 1);
  }
  column->addWidget(weekdays_);
  grid_ = new DayGrid(this);
  column->addWidget(grid_);
  // The step is worked out at click time from the focused day. Until the caller passes the new day
  // to setFocusedDay(), a second click reports the same date again.
  connect(previous_, &QToolButton::clicked, this, [this] { Q_EMIT pageChanged(stepped(-1)); });
  connect(next_, &QToolButton::clicked, this, [this] { Q_EMIT pageChanged(stepped(1)); });
  connect(formatToggle_, &QPushButton::clicked, this, [this] { Q_EMIT formatChanged(nextFormat()); });
  // Comes last because refresh() uses the buttons, labels and grid made above.
  refresh();
}

void JalaliCalendar::setSystem(System system, int firstWeekday) {
  system_ = system;
  // Keeps the weekday arithmetic in cells() and weekdayLabels() in range: 0 becomes 1 and 9
  // becomes 7.
  firstWeekday_ = std::clamp(firstWeekday, 1, 7);
  refresh();
}
void JalaliCalendar::setFocusedDay(const QDate& day) {
  focused_ = day;
  refresh();
}
void JalaliCalendar::setSelectedDay(const QDate& day) {
  selected_ = day;
  refresh();
}
void JalaliCalendar::setFormat(Format format) {
  format_ = format;
  refresh();
}
void JalaliCalendar::setOffersTwoWeeks(bool offers) {
  offersTwoWeeks_ = offers;
  refresh();
}
// The stored format is left alone, so a calendar switched back to Gregorian shows two weeks again.
JalaliCalendar::Format JalaliCalendar::shownFormat() const {
  return format_ == Format::twoWeeks && system_ == System::jalali ? Format::week : format_;
}
// Starts from the format drawn, not the one stored: a Jalali calendar set to two weeks shows a
// week, so its button leads to the month.
JalaliCalendar::Format JalaliCalendar::nextFormat() const {
  const Format f = shownFormat();
  if (offersTwoWeeks_ && system_ == System::gregorian)
    return f == Format::month ? Format::twoWeeks : f == Format::twoWeeks ? Format::week : Format::month;
  return f == Format::month ? Format::week : Format::month;
}
// Both ends are inclusive and a missing one leaves that side open. The focused and selected days
// are not moved into the bounds.
void JalaliCalendar::setBounds(std::optional<QDate> first, std::optional<QDate> last) {
  first_ = first;
  last_ = last;
  refresh();
}
// The function is kept and called during painting, once for each enabled cell, so it should be
// quick, and what it captures must live as long as it is set here.
void JalaliCalendar::setVisitCounts(std::function<int(const QDate&)> countFor) {
  countFor_ = std::move(countFor);
  refresh();
}
void JalaliCalendar::setToday(const QDate& day) {
  today_ = day;
  refresh();
}

bool JalaliCalendar::fa() const { return AppDate::isFa(this); }

std::pair<int, int> JalaliCalendar::monthOf(const QDate& day) const {
  if (system_ == System::gregorian) return {day.year(), day.month()};
  const JalaliDate j = JalaliDate::fromGregorian(day);
  return {j.year, j.month};
}

QDate JalaliCalendar::firstOfMonth(int year, int month) const {
  if (system_ == System::gregorian) return QDate(year, month, 1);
  return gregorianOf(JalaliDate{year, month, 1});
}

int JalaliCalendar::monthLength(int year, int month) const {
  if (system_ == System::gregorian) return QDate(year, month, 1).daysInMonth();
  return JalaliDate{year, month, 1}.monthLength();
}

bool JalaliCalendar::enabled(const QDate& day) const {
  if (first_ && day < *first_) return false;
  if (last_ && day > *last_) return false;
  return true;
}

QList<JalaliCalendar::Cell> JalaliCalendar::cells() const {
  QList<Cell> out;
  if (!focused_.isValid()) return out;
  const auto [year, month] = monthOf(focused_);
  const Format shown = shownFormat();
  const bool isMonth = shown == Format::month;
  const QDate anchor = isMonth ? firstOfMonth(year, month) : focused_;
  // Days to go back to the first weekday of the row; the added 7 keeps the remainder from going
  // negative. With weeks from Saturday (6) and a month that starts on a Monday (1), (1 - 6 + 7) %
  // 7 = 2, so a Saturday and a Sunday come before it.
  const int back = (anchor.dayOfWeek() - firstWeekday_ + 7) % 7;
  const QDate start = anchor.addDays(-back);
  // Six rows hold the longest case, 6 leading days and 31 of the month, and keep the height the
  // same from month to month.
  const int count = isMonth ? 42 : shown == Format::twoWeeks ? 14 : 7;
  for (int i = 0; i < count; ++i) {
    const QDate d = start.addDays(i);
    // The week formats also measure inMonth against the focused day's month, so a week across the
    // turn of a month has days marked as outside it.
    out.append({d, monthOf(d) == std::pair{year, month}, enabled(d)});
  }
  return out;
}

// A month's range leaves out the neighbouring days that fill the grid, so they have no say in
// whether refresh() enables a page button. A week's range runs from its first cell to its last.
std::pair<QDate, QDate> JalaliCalendar::shownRange() const {
  if (shownFormat() == Format::month) {
    const auto [year, month] = monthOf(focused_);
    const QDate first = firstOfMonth(year, month);
    return {first, first.addDays(monthLength(year, month) - 1)};
  }
  const QList<Cell> c = cells();
  return {c.first().date, c.last().date};
}

QString JalaliCalendar::title() const {
  if (system_ == System::jalali)
    return jalaliMonthYear(DateTime::local(focused_.year(), focused_.month(), focused_.day()));
  const QLocale locale = fa() ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
  const QString text =
      locale.monthName(focused_.month(), QLocale::LongFormat) + u' ' + QString::number(focused_.year());
  return fa() ? faDigits(text) : text;
}

QStringList JalaliCalendar::weekdayLabels() const {
  static const char16_t* const persianLetters[] = {u"د", u"س", u"چ", u"پ", u"ج", u"ش", u"ی"};  // Monday first
  QStringList out;
  for (int i = 0; i < 7; ++i) {
    // Turns a place in the row into a weekday from 1 to 7: with firstWeekday_ at 6, i = 0 gives 6
    // (Saturday) and i = 2 wraps to 1 (Monday).
    const int weekday = (firstWeekday_ - 1 + i) % 7 + 1;
    out << (system_ == System::jalali || fa() ? QString::fromUtf16(persianLetters[weekday - 1])
                                              : AppDate::weekdayShort(weekday, false));
  }
  return out;
}

// Steps by weeks keep the weekday. Steps by months land on the first of the month, since a 31st
// has no counterpart in shorter months: from 31 January, n = 1 gives 1 February.
QDate JalaliCalendar::stepped(int n) const {
  if (shownFormat() == Format::twoWeeks) return focused_.addDays(14 * n);
  if (shownFormat() != Format::month) return focused_.addDays(7 * n);
  const auto [year, month] = monthOf(focused_);
  if (system_ == System::gregorian) return QDate(year, month, 1).addMonths(n);
  return gregorianOf(jalaliAddMonths(year, month, n));
}

QRect JalaliCalendar::cellRect(const QDate& day) const {
  const QList<Cell> c = cells();
  // cellBox() answers in the grid's coordinates; the grid's position turns that into the
  // calendar's own.
  for (int i = 0; i < c.size(); ++i)
    if (c[i].date == day) return grid_->cellBox(i).translated(grid_->pos());
  return {};
}

void JalaliCalendar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) refresh();
}

// Emits none of the calendar's signals, so a handler of pageChanged or formatChanged can call the
// setters without starting a loop.
void JalaliCalendar::refresh() {
  const bool f = fa();
  const Format shown = shownFormat();
  const bool isMonth = shown == Format::month;
  const bool isFortnight = shown == Format::twoWeeks;
  const auto [from, to] = shownRange();
  const QColor ink = OrvaneThemeX::of(this)->scheme().onSurface;
  previous_->setIcon(appIcon(AppIconKind::chevronLeft, ink));
  next_->setIcon(appIcon(AppIconKind::chevronRight, ink));
  // In a right-to-left line the previous page sits on the right, pointing right.
  if (layoutDirection() == Qt::RightToLeft) {
    previous_->setIcon(appIcon(AppIconKind::chevronRight, ink));
    next_->setIcon(appIcon(AppIconKind::chevronLeft, ink));
  }
  previous_->setToolTip(isMonth       ? pick(f, u"Previous month", u"ماه قبل")
                        : isFortnight ? pick(f, u"Previous 2 weeks", u"دو هفتهٔ قبل")
                                      : pick(f, u"Previous week", u"هفتهٔ قبل"));
  next_->setToolTip(isMonth       ? pick(f, u"Next month", u"ماه بعد")
                    : isFortnight ? pick(f, u"Next 2 weeks", u"دو هفتهٔ بعد")
                                  : pick(f, u"Next week", u"هفتهٔ بعد"));
  // With a first bound of 10 May, the page of May starts on 1 May and the button is off; on June's
  // page it is on.
  previous_->setEnabled(!first_ || from > *first_);
  next_->setEnabled(!last_ || to < *last_);
  const Format next = nextFormat();
  formatToggle_->setText(next == Format::month      ? pick(f, u"Month", u"ماه")
                         : next == Format::twoWeeks ? pick(f, u"2 weeks", u"دو هفته")
                                                    : pick(f, u"Week", u"هفته"));
  title_->setText(title());
  QFont titleFont = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  title_->setFont(titleFont);
  const QStringList names = weekdayLabels();
  // Direct children come back in the order they were added, which is the order of weekdayLabels().
  const auto labels = weekdays_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  for (int i = 0; i < labels.size() && i < names.size(); ++i) labels[i]->setText(names[i]);
  // 264 pixels for a month, 88 for two weeks, 44 for a week; updateGeometry() below tells the
  // parent layout about the difference.
  grid_->setFixedHeight(grid_->rows() * kRowHeight);
  grid_->update();
  updateGeometry();
}

VisitCountMarker::VisitCountMarker(int count, bool selected, QWidget* parent)
    : QWidget(parent), count_(count), selected_(selected) {
  // The spoken name gives the exact count even where the pill is capped at 99+.
  setAccessibleName(spoken(count, AppDate::isFa(this)));
}

QString VisitCountMarker::text(int count, bool fa) {
  const QString t = count >= 100 ? QStringLiteral("99+") : QString::number(count);
  return fa ? faDigits(t) : t;
}

QString VisitCountMarker::spoken(int count, bool fa) {
  if (fa) return faDigits(QString::number(count)) + QStringLiteral(" نوبت");
  const QString n = QLocale(QLocale::English).toString(count);
  return count == 1 ? QStringLiteral("1 appointment") : n + QStringLiteral(" appointments");
}

void VisitCountMarker::paint(QPainter& p, const QPointF& bottomCentre, int count, bool selected, bool fa,
                             const QColor& primary, const QColor& onPrimary) {
  QFont f = p.font();
  f.setPixelSize(9);
  f.setBold(true);
  const QString t = text(count, fa);
  // A single digit still gets a pill as wide as it is high; a text 16 wide gives 22, which leaves
  // 3 on each side.
  const double width = std::max(13.0, QFontMetricsF(f).horizontalAdvance(t) + 6);
  const QRectF pill(bottomCentre.x() - width / 2, bottomCentre.y() - 13, width, 13);
  p.save();
  p.setPen(Qt::NoPen);
  // The colours swap on a selected day: its disc is already filled with primary, and a primary
  // pill would vanish into it.
  p.setBrush(selected ? onPrimary : primary);
  p.drawRoundedRect(pill, 7, 7);
  p.setFont(f);
  p.setPen(selected ? primary : onPrimary);
  p.drawText(pill, Qt::AlignCenter, t);
  p.restore();
}

// Allows 8 pixels a character plus 6, so 99+ asks for a width of 30.
QSize VisitCountMarker::sizeHint() const { return {std::max(13, 8 * int(text(count_, false).size()) + 6), 13}; }

void VisitCountMarker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = OrvaneThemeX::of(this)->scheme();
  paint(p, QPointF(width() / 2.0, height()), count_, selected_, AppDate::isFa(this), s.primary, s.onPrimary);
}

}  // namespace qiv
