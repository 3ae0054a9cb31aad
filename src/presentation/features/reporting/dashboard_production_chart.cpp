/*
 * Draws monthly figures as grouped bars with a tooltip. `setData` stores the months and series and
 * `rebuild` turns them into bar sets, either replacing values in place or starting afresh; it then
 * sets the axis, the colours and the bar width. `shownSeries_` holds the series in drawn order,
 * and its indexes must match the bar sets, because restyling and the tooltip look series up by
 * position.
 */
#include "presentation/features/reporting/dashboard_production_chart.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "data/session/clinic_config.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace qiv {

QString dashboardChartMonthLabel(const DateTime& start, bool jalali) {
  if (jalali) return jalaliMonthName(JalaliDate::fromDateTime(start).month);
  return QLocale().toString(QDate(start.year(), start.month(), 1), QStringLiteral("MMM"));
}

double dashboardChartAxisTop(const QList<MonthBucket>& months, const QList<DashboardChartSeries>& series) {
  // Starting from 1 keeps the axis from collapsing when all values are zero or there is no data:
  // the top is then 1.2. A highest value of 500 gives 600, which leaves room above the bar.
  double top = 1.0;
  for (const DashboardChartSeries& s : series)
    for (const MonthBucket& m : months) top = std::max(top, s.valueOf(m));
  return 1.2 * top;
}

namespace {

// The tooltip over a bar: its lines centred, in the surface colour on the
// strong text colour, at most 200 wide.
class ChartTip : public QWidget {
 public:
  using QWidget::QWidget;
  void setText(const QString& text) {
    text_ = text;
    const QFontMetrics metrics(OrvaneThemeX::font(this, &OrvaneText::small));
    // The text wraps within 188 px, the 200 px limit less 6 px of padding on each side. Bounds of
    // 100 by 30 make a tip of 112 by 42.
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, 200 - 2 * kPad, 1000), Qt::AlignCenter | Qt::TextWordWrap, text_);
    setFixedSize(bounds.width() + 2 * kPad, bounds.height() + 2 * kPad);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.ink);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(c.surface);
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::small));
    p.drawText(rect().adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignCenter | Qt::TextWordWrap, text_);
  }

 private:
  static constexpr int kPad = 6;
  QString text_;
};

}  // namespace

DashboardProductionChart::DashboardProductionChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dashboardProductionChart"));
  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setBackgroundVisible(false);
  chart_->setPlotAreaBackgroundVisible(false);
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(0, 0, 0, 0));
  chart_->layout()->setContentsMargins(0, 0, 0, 0);
  chart_->setAnimationOptions(QChart::SeriesAnimations);
  chart_->setAnimationDuration(150);
  chart_->setAnimationEasingCurve(QEasingCurve::Linear);
  bars_ = new QBarSeries;
  chart_->addSeries(bars_);
  axisX_ = new QBarCategoryAxis;
  axisX_->setGridLineVisible(false);
  axisX_->setLineVisible(false);
  axisX_->setMinorGridLineVisible(false);
  chart_->addAxis(axisX_, Qt::AlignBottom);
  axisY_ = new QValueAxis;
  axisY_->setVisible(false);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  bars_->attachAxis(axisX_);
  bars_->attachAxis(axisY_);
  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setStyleSheet(QStringLiteral("background: transparent"));
  view_->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_);
  // The plot area can change without a resize of this widget, for example when the axis labels
  // take more room, and the bar width depends on it.
  connect(chart_, &QChart::plotAreaChanged, this, [this] { fitBars(); });
  tip_ = new ChartTip(view_);
  tip_->setObjectName(QStringLiteral("chartTip"));
  // The tip lies over the bars, so it must let the mouse through; otherwise it would take the
  // hover from the bar that opened it.
  tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
  tip_->hide();
  watchTheme(this, [this] { restyle(); });
}

void DashboardProductionChart::setData(QList<MonthBucket> months, QList<DashboardChartSeries> series) {
  months_ = std::move(months);
  series_ = std::move(series);
  rebuild();
}

void DashboardProductionChart::rebuild() {
  const Qt::LayoutDirection direction = layoutDirection();
  // Months and series are arranged for the layout direction, while `months_` and `series_` keep
  // the order they were given in. A change of direction can therefore rebuild from them.
  const QList<MonthBucket> slots = dashboardChartSlots(months_, direction);
  shownSeries_ = dashboardChartSlots(series_, direction);
  QStringList labels;
  for (const MonthBucket& m : slots) labels << dashboardChartMonthLabel(m.start, m.jalali);
  // A set already drawn takes its new values in place, so a change of the
  // figures animates; another shape of chart is drawn afresh.
  const bool sameShape = bars_->count() == shownSeries_.size() && axisX_->categories() == labels &&
                         (bars_->count() == 0 || bars_->barSets().first()->count() == slots.size());
  // The tip shows a value that is about to change, so it is hidden until the next hover.
  tip_->hide();
  if (!sameShape) {
    // A chart of another shape (a new language, the first figures) is drawn
    // at once; only changes of the figures move.
    chart_->setAnimationOptions(QChart::NoAnimation);
    bars_->clear();
    axisX_->clear();
    axisX_->append(labels);
    for (const DashboardChartSeries& s : shownSeries_) {
      auto* set = new QBarSet(s.label);
      for (const MonthBucket& m : slots) set->append(s.valueOf(m));
      // Taken before the set is appended, so it equals the set's position in `shownSeries_`.
      // Updates in place keep the sets and their order, so the captured index stays right.
      const int index = int(bars_->count());
      connect(set, &QBarSet::hovered, this, [this, index](bool on, int slot) { showTip(on, index, slot); });
      bars_->append(set);
    }
  } else {
    const QList<QBarSet*> sets = bars_->barSets();
    for (int i = 0; i < sets.size(); ++i) {
      sets[i]->setLabel(shownSeries_[i].label);
      for (int j = 0; j < slots.size(); ++j) sets[i]->replace(j, shownSeries_[i].valueOf(slots[j]));
    }
  }
  axisY_->setRange(0, dashboardChartAxisTop(months_, series_));
  restyle();
  fitBars();
  // Switched back on after a fresh drawing, so that the next change of figures moves.
  chart_->setAnimationOptions(QChart::SeriesAnimations);
}

void DashboardProductionChart::restyle() {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QList<QBarSet*> sets = bars_->barSets();
  // Bounded by both lists, since a theme change can restyle the chart when there is nothing drawn
  // yet.
  for (int i = 0; i < sets.size() && i < shownSeries_.size(); ++i) {
    sets[i]->setColor(c.*(shownSeries_[i].color));
    // A border of the card's colour parts the bars of a group.
    sets[i]->setPen(QPen(c.surface, kBarGap / 2.0));
  }
  axisX_->setLabelsFont(OrvaneThemeX::font(this, &OrvaneText::small));
  axisX_->setLabelsColor(c.inkMuted);
  tip_->update();
}

// Each bar 7 px and 2 px between them, whatever the chart's width: the
// group's share of its month's room.
void DashboardProductionChart::fitBars() {
  const int n = int(shownSeries_.size());
  const qsizetype months = months_.size();
  const double room = months > 0 ? chart_->plotArea().width() / double(months) : 0;
  if (n == 0 || room <= 0) return;
  // Two series need 2 × (7 + 2) = 18 px. Twelve months across 720 px have 60 px each, so the width
  // is 18 / 60 = 0.3 of a month's room. The clamp keeps crowded groups within their month.
  const double group = n * (kBarWidth + kBarGap);
  bars_->setBarWidth(std::clamp(group / room, 0.05, 1.0));
}

void DashboardProductionChart::showTip(bool on, int set, int slot) {
  // Leaving a bar or naming an unknown series hides the tip, while a slot out of range returns
  // below and leaves the tip as it is.
  if (!on || set < 0 || set >= shownSeries_.size()) {
    tip_->hide();
    return;
  }
  const QList<QBarSet*> sets = bars_->barSets();
  if (set >= sets.size() || slot < 0 || slot >= sets[set]->count()) return;
  const double value = sets[set]->at(slot);
  const bool fa = AppDate::isFa(this);
  static_cast<ChartTip*>(tip_)->setText(shownSeries_[set].label + u'\n' + ClinicConfig::instance().money(fa, value, 0));
  // The bar's top goes from series values to chart, then scene, then view coordinates, because the
  // tip is a child of the view.
  const QPointF top = chart_->mapToPosition(QPointF(slot, value), bars_);
  const QPoint at = view_->mapFromScene(chart_->mapToScene(top));
  // Centred on the bar but kept inside the view: with a view of 300, a tip of 80 and a bar at 290,
  // 250 is cut to 220. The inner maximum keeps the upper bound from falling below 0 when the tip
  // is wider than the view.
  const int x = std::clamp(at.x() - tip_->width() / 2, 0, std::max(0, view_->width() - tip_->width()));
  const int y = std::clamp(at.y() - tip_->height() - 4, 0, std::max(0, view_->height() - tip_->height()));
  tip_->move(x, y);
  tip_->show();
  tip_->raise();
}

double DashboardProductionChart::axisTop() const { return axisY_->max(); }

QStringList DashboardProductionChart::slotLabels() const { return axisX_->categories(); }

QList<std::pair<QString, QList<double>>> DashboardProductionChart::barSets() const {
  QList<std::pair<QString, QList<double>>> out;
  for (QBarSet* set : bars_->barSets()) {
    QList<double> values;
    for (int i = 0; i < set->count(); ++i) values << set->at(i);
    out.append({set->label(), values});
  }
  return out;
}

QString DashboardProductionChart::hoverBar(int set, int slot) {
  showTip(true, set, slot);
  return tooltipText();
}

QString DashboardProductionChart::tooltipText() const {
  // `isHidden` tells whether the tip itself was hidden, so the text can be read even when the
  // window isn't on screen.
  return !tip_->isHidden() ? static_cast<const ChartTip*>(tip_)->text() : QString();
}

void DashboardProductionChart::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The slot order depends on the direction and the month names on the locale, so either change
  // needs a rebuild and not just new colours.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LocaleChange) rebuild();
}

void DashboardProductionChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitBars();
}

}  // namespace qiv
