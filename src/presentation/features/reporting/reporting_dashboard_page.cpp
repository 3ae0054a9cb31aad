/*
 * Shows the practice's figures as three groups of tiles and a chart, with a spinner before the
 * first data, an error view when there is none and a banner over figures that failed to update.
 * The constructor builds the fixed widgets once, and the first showEvent() creates the cubit and
 * starts its load. Each stateChanged then reaches render(), which turns the state into Tile lists
 * and fills the tile widgets from them. retranslate() sets the fixed texts and ends in render().
 * Both can run before the page is first shown, so cubit_ is tested for null wherever it is used.
 * Leaving for another page goes through open(), which pauses the cubit until that page is done.
 */
#include "presentation/features/reporting/reporting_dashboard_page.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/statement_window.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "l10n/app_localizations.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/reporting/dashboard_insight.h"
#include "presentation/features/reporting/dashboard_production_chart.h"
#include "uikit/components/app_card.h"
#include "uikit/components/fit_text.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

const QString kDashboardPageTag = QStringLiteral("Dashboard");
constexpr int kDashboardMaxWidth = 1760;
// Used by the tile grids and by dashboardGridColumns(), so changing it moves both.
constexpr double kTileColumn = 180;
constexpr int kDashboardTileGap = 12;

// The tile's icon on a small rounded square: the warning colours when the
// figure needs attention, the brand's tint otherwise.
class TileBadge : public QWidget {
 public:
  explicit TileBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(32, 32); }
  void set(AppIconKind icon, bool attention) {
    icon_ = icon;
    attention_ = attention;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(attention_ ? c.warnTint : c.brandTint);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // An inset of 7 on each side of the 32 pixel square leaves 18 by 18 for the icon.
    paintAppIcon(p, icon_, QRectF(rect()).adjusted(7, 7, -7, -7), attention_ ? c.warnOnTint : c.brandOnTint);
  }

 private:
  AppIconKind icon_ = AppIconKind::currency;
  bool attention_ = false;
};

// One figure: its badge (and the outward arrow of a figure that opens a
// worklist), the value on one line scaled down to fit, the label below in
// at most two lines.
class KpiTile : public AppCard {
 public:
  // The tap handler is kept in onTap_ and not handed to the card here, because set() installs or
  // removes it depending on whether the tile can be tapped.
  explicit KpiTile(std::function<void()> onTap) : AppCard(nullptr, {16, 14, 16, 14}), onTap_(std::move(onTap)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    badge_ = new TileBadge;
    top->addWidget(badge_);
    top->addStretch(1);
    arrow_ = new ThemedIcon(AppIconKind::arrowNorthEast, 16, &OrvaneColors::inkMuted);
    top->addWidget(arrow_, 0, Qt::AlignTop);
    column->addLayout(top);
    value_ = new FitText(QString(), &OrvaneText::kpiValue, &OrvaneColors::ink);
    column->addWidget(value_);
    label_ = new ThemedLabel(QString(), &OrvaneText::kpiLabel, &OrvaneColors::inkMuted);
    label_->setWordWrap(true);
    column->addWidget(label_);
    // Keeps the contents at the top when the tile is taller than they need.
    column->addStretch(1);
    setChild(body);
  }

  void set(AppIconKind icon, const QString& label, const QString& value, bool attention, bool tappable) {
    badge_->set(icon, attention);
    arrow_->setVisible(tappable);
    label_->setText(label);
    value_->setText(value);
    // An empty function takes the handler away again, so a tile that stops being tappable on a
    // later render no longer reacts.
    setOnTap(tappable ? onTap_ : std::function<void()>());
    // The record of what is displayed, which tiles(), tileWidget() and tapTile() read instead of
    // asking the labels.
    view_ = {label, value, attention, tappable};
    // Two lines of the label at most.
    label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * 2 + 2);
  }
  const DashboardTileView& view() const { return view_; }
  // Repeats the condition of set(), so a tap made from code obeys the same rule as a real one.
  void tap() const {
    if (view_.tappable && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  TileBadge* badge_ = nullptr;
  ThemedIcon* arrow_ = nullptr;
  FitText* value_ = nullptr;
  ThemedLabel* label_ = nullptr;
  DashboardTileView view_;
};

// The rounded banner over figures that could not be read again.
class StaleBanner : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).warnTint);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

// A small rounded square of a series' colour, before its label.
class LegendSwatch : public QWidget {
 public:
  // Takes a pointer to a member of the palette instead of a colour. It is resolved at each paint,
  // so the swatch follows the current theme.
  explicit LegendSwatch(QColor OrvaneColors::*color) : color_(color) { setFixedSize(12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).*color_);
    p.drawRoundedRect(QRectF(rect()), 3, 3);
  }

 private:
  QColor OrvaneColors::*color_;
};

ThemedLabel* heading() {
  auto* label = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  label->setWordWrap(true);
  return label;
}

// The dash stands for a rate with nothing behind it, which keeps it apart from a real rate of
// zero.
QString percentOrDash(bool shown, double ratio, bool fa) {
  return shown ? MoneyContext(fa).percent(ratio) : QStringLiteral("—");
}

// The order is shared: the constructor builds the legend from this list and retranslate() labels
// it by index. Language may change only the labels, not the number or order of the series.
QList<DashboardChartSeries> chartSeries(bool fa) {
  return {{pick(fa, u"Production", u"کارکرد"), &OrvaneColors::brand,
           [](const MonthBucket& m) { return m.production.toReal(); }},
          {pick(fa, u"Collections", u"وصولی‌ها"), &OrvaneColors::warn,
           [](const MonthBucket& m) { return m.collections.toReal(); }}};
}

}  // namespace

// Digits and grouping follow the language: 1234 becomes 1,234 in English and is written in Persian
// digits otherwise.
QString dashboardCount(qint64 count, bool persian) {
  return persian ? QLocale(QLocale::Persian, QLocale::Iran).toString(count)
                 : QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

QString dashboardMoney(bool persian, double amount) { return ClinicConfig::instance().money(persian, amount, 0); }

// Errors that classifyError() recognises get the app's common message; the dashboard's own
// sentence is for the unknown kind.
QString dashboardErrorMessage(const QWidget* context, const std::exception_ptr& error) {
  if (classifyError(error) != AppErrorKind::unknown) return appErrorMessage(AppLocalizations::of(context), error);
  return pick(AppDate::isFa(context), u"Couldn't load the dashboard", u"داشبورد بارگیری نشد");
}

// How many columns of kTileColumn fit, held between 2 and 5: 800 / 180 is 4.4 and gives 4, 300
// gives 1 and is raised to 2, 2000 gives 11 and is cut to 5. Widths that are not finite or not
// positive return early, as an infinite value can't be converted to int.
int dashboardGridColumns(double width) {
  if (!std::isfinite(width) || width <= 0) return 2;
  return std::clamp(int(std::floor(width / kTileColumn)), 2, 5);
}

// The content of one tile, worked out anew on each render and then copied into a KpiTile. An empty
// opens marks a figure with no worklist behind it.
struct ReportingDashboardPage::Tile {
  AppIconKind icon;
  QString label;
  QString value;
  bool attention = false;
  std::optional<DashboardInsight> opens{};
};

// The tile widgets made so far, in the order of the Tile lists they are filled from. The tap
// callbacks keep pointers to these lists, so the object must stay in place for the life of the
// page.
struct ReportingDashboardPage::Shown {
  QList<KpiTile*> month, trailing, now;
};

// Builds widgets only; nothing is read until the page is shown. Labels start empty and get their
// text from retranslate(), which touches nearly every widget made here, so the theme watch that
// calls it is set up last.
ReportingDashboardPage::ReportingDashboardPage(ReportingDashboardDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), shown_(std::make_unique<Shown>()) {
  setObjectName(QStringLiteral("reportingDashboardPage"));
  if (!deps_.push)
    deps_.push = [](QWidget* context, QString location) -> QCoro::Task<> {
      // With no router around the context the task ends at once, and open() resumes the cubit
      // straight away.
      if (Router* router = RouterView::of(context)) co_await router->push(location);
    };
  insurance_ = new QAction(this);
  insurance_->setObjectName(QStringLiteral("dashboard:insurance"));
  connect(insurance_, &QAction::triggered, this, [this] {
    startDetached(open(QStringLiteral("/reporting/insurance")), kDashboardPageTag,
                  QStringLiteral("open the insurers' receivables"));
  });
  ShellFrame::addPageAction(this, insurance_);
  reports_ = new QAction(this);
  reports_->setObjectName(QStringLiteral("dashboard:reports"));
  connect(reports_, &QAction::triggered, this, [this] {
    startDetached(open(QStringLiteral("/reports")), kDashboardPageTag, QStringLiteral("open the reports"));
  });
  ShellFrame::addPageAction(this, reports_);
  refresh_ = ShellFrame::addRefreshAction(this, QStringLiteral("dashboard:refresh"), [this] {
    // Before the first show there is no cubit, and Refresh does nothing.
    if (cubit_) startDetached(cubit_->load(), kDashboardPageTag, QStringLiteral("refresh the figures"));
  });

  // One of three pages is current at a time: the spinner, the error or the figures. The shows
  // functions below compare against the same pointers.
  stack_ = new QStackedLayout(this);
  progress_ = new QWidget;
  auto* centre = new QVBoxLayout(progress_);
  centre->addStretch(1);
  centre->addWidget(new Spinner(28, 3), 0, Qt::AlignCenter);
  centre->addStretch(1);
  stack_->addWidget(progress_);
  errorHost_ = new QWidget;
  errorColumn_ = new QVBoxLayout(errorHost_);
  stack_->addWidget(errorHost_);

  QWidget* column = centredScrollColumn(scroll_, kDashboardMaxWidth);
  stack_->addWidget(scroll_);
  auto* content = new QVBoxLayout(column);
  content->setContentsMargins(8, 8, 8, 24);
  content->setSpacing(12);

  stale_ = new StaleBanner;
  stale_->setObjectName(QStringLiteral("dashboard:stale"));
  auto* staleRow = new QHBoxLayout(stale_);
  staleRow->setContentsMargins(14, 10, 10, 10);
  staleRow->setSpacing(10);
  staleRow->addWidget(new ThemedIcon(AppIconKind::errorOutline, 20, &OrvaneColors::warnOnTint));
  staleText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::warnOnTint);
  staleText_->setWordWrap(true);
  staleRow->addWidget(staleText_, 1);
  staleRetry_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (cubit_) startDetached(cubit_->load(), kDashboardPageTag, QStringLiteral("retry the figures"));
  });
  staleRetry_->setObjectName(QStringLiteral("dashboard:staleRetry"));
  staleRow->addWidget(staleRetry_);
  content->addWidget(stale_);

  hint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  hint_->setWordWrap(true);
  content->addWidget(hint_);

  // Both parameters are references to the member pointers, so the call itself sets the heading and
  // grid members. The widgets join the column in call order, which makes the order of the three
  // calls below the order on the page.
  const auto addGrid = [&](ThemedLabel*& title, ResponsiveGridLayout*& grid) {
    title = heading();
    content->addSpacing(4);
    content->addWidget(title);
    auto* host = new QWidget;
    grid = new ResponsiveGridLayout(kTileColumn, 5, kDashboardTileGap, kDashboardTileGap, host);
    content->addWidget(host);
  };
  addGrid(monthHeading_, monthGrid_);
  monthHeading_->setObjectName(QStringLiteral("dashboard:month"));
  addGrid(trailingHeading_, trailingGrid_);
  addGrid(nowHeading_, nowGrid_);

  auto* chartBody = new QWidget;
  auto* chartColumn = new QVBoxLayout(chartBody);
  chartColumn->setContentsMargins(0, 0, 0, 0);
  chartColumn->setSpacing(8);
  chartHeading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  chartColumn->addWidget(chartHeading_);
  chart_ = new DashboardProductionChart;
  chart_->setFixedHeight(220);
  chartColumn->addWidget(chart_);
  auto* legend = new QHBoxLayout;
  legend->setSpacing(6);
  legend->addStretch(1);
  // The language passed here doesn't matter, because only the colours are used; retranslate()
  // writes the labels. legend_ grows in series order, so index i is the same series in both.
  for (const DashboardChartSeries& s : chartSeries(false)) {
    if (!legend_.isEmpty()) legend->addSpacing(12);
    legend->addWidget(new LegendSwatch(s.color));
    auto* label = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
    legend->addWidget(label);
    legend_ << label;
  }
  legend->addStretch(1);
  chartColumn->addLayout(legend);
  auto* chartCard = new AppCard(chartBody);
  chartCard->setObjectName(QStringLiteral("dashboard:chartCard"));
  content->addSpacing(4);
  content->addWidget(chartCard);
  content->addStretch(1);

  // The bar's icons are drawn in the look's colours.
  watchTheme(this, [this] { retranslate(); });
}

// cubit_ is null if the page was never shown.
ReportingDashboardPage::~ReportingDashboardPage() {
  if (cubit_) cubit_->close();
}

// Show events come again whenever the page returns to the screen, so started_ limits the setup to
// the first one. The signal is connected before the load starts, so that no state change of that
// load is missed.
void ReportingDashboardPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  cubit_ = new DashboardCubit(deps_.cubit, AppDate::isFa(this), this);
  connect(cubit_, &DashboardCubit::stateChanged, this, [this] { render(); });
  startDetached(cubit_->load(), kDashboardPageTag, QStringLiteral("read the figures"));
}

void ReportingDashboardPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) {
    retranslate();
    // The data carries its own calendar, so the cubit has to be told of the change. Until it
    // delivers new data, render() goes on naming the month by the calendar of the data it has.
    if (cubit_) cubit_->useCalendar(AppDate::isFa(this));
  }
}

// The month heading is missing here because it depends on the data; render() sets it. The closing
// render() is needed since tile labels, numbers and chart labels are also in the interface's
// language.
void ReportingDashboardPage::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Practice Dashboard", u"داشبورد مطب"));
  const OrvaneColors c = OrvaneThemeX::mc(this);
  insurance_->setText(pick(fa, u"Insurance receivables", u"طلب از بیمه‌گرها"));
  insurance_->setToolTip(insurance_->text());
  insurance_->setIcon(appIcon(AppIconKind::healthSafety, c.inkSoft));
  reports_->setText(pick(fa, u"Reports", u"گزارش‌ها"));
  reports_->setToolTip(reports_->text());
  reports_->setIcon(appIcon(AppIconKind::viewList, c.inkSoft));
  ShellFrame::labelRefreshAction(refresh_, this);
  staleText_->setText(pick(fa, u"Couldn't update these figures. They may be out of date.",
                           u"این ارقام به‌روز نشدند و ممکن است قدیمی باشند."));
  staleRetry_->setText(pick(fa, u"Retry", u"تلاش دوباره"));
  hint_->setText(pick(fa, u"Tap a highlighted metric to act on it.",
                      u"برای اقدام، روی شاخصِ مشخص‌شده بزنید."));
  trailingHeading_->setText(pick(fa, u"Last 30 days", u"۳۰ روز اخیر"));
  nowHeading_->setText(pick(fa, u"Right now", u"هم‌اکنون"));
  chartHeading_->setText(pick(fa, u"Production vs collections (6 mo)", u"کارکرد و وصولی (۶ ماه)"));
  const QList<DashboardChartSeries> series = chartSeries(fa);
  for (int i = 0; i < legend_.size(); ++i) legend_[i]->setText(series[i].label);
  render();
}

QList<ReportingDashboardPage::Tile> ReportingDashboardPage::monthTiles(const DashboardData& d, bool fa) const {
  using I = AppIconKind;
  // Adds up all three outcomes, the undecided one included, only to learn whether there is
  // anything to rate. With 600 accepted, 200 declined and 200 undecided it is 1000 and the rate
  // shows; with all at zero the tile shows a dash. The rate itself is taken from the data.
  const double decided =
      d.acceptance.accepted.toReal() + d.acceptance.declined.toReal() + d.acceptance.undecided.toReal();
  return {{I::receipt, pick(fa, u"Production", u"کارکرد"),
           ClinicConfig::instance().isolatedMoney(fa, d.productionMtd.toReal(), 0)},
          {I::currency, pick(fa, u"Collections", u"وصولی‌ها"),
           ClinicConfig::instance().isolatedMoney(fa, d.collectionsMtd.toReal(), 0)},
          {I::person, pick(fa, u"New patients (first visit)", u"بیماران جدید (نخستین ویزیت)"),
           dashboardCount(d.newPatients, fa)},
          {I::thumbUp, pick(fa, u"Case acceptance", u"پذیرش طرح درمان"),
           percentOrDash(decided > 0, d.acceptanceRate, fa), false, DashboardInsight::unscheduledTreatment}};
}

QList<ReportingDashboardPage::Tile> ReportingDashboardPage::trailingTiles(const DashboardData& d, bool fa) const {
  // Visits that count towards the rate: completed, missed, and those in pastOpen. With 8, 1 and 1
  // it is 10; at 0 the tile shows a dash.
  const qint64 seen = d.tally.completed + d.tally.noShow + d.tally.pastOpen;
  return {{AppIconKind::personOff, pick(fa, u"No-show rate", u"نرخ نوبت‌های ازدست‌رفته"),
           percentOrDash(seen >= 1, d.noShowRate, fa), false, DashboardInsight::noShows}};
}

// Outstanding is the one figure that asks for attention, and only when it is above zero. Recalls
// due tells an absent count, shown as a dash, from a count of zero, shown as a number.
QList<ReportingDashboardPage::Tile> ReportingDashboardPage::nowTiles(const DashboardData& d, bool fa) const {
  using I = AppIconKind;
  return {{I::currency, pick(fa, u"Outstanding (AR)", u"مانده‌های پرداخت‌نشده"),
           ClinicConfig::instance().isolatedMoney(fa, d.outstandingAr.toReal(), 0), d.outstandingAr > Money(),
           DashboardInsight::outstandingAr},
          {I::accountCircle, pick(fa, u"Total patients", u"کل بیماران"), dashboardCount(d.totalPatients, fa)},
          {I::eventAvailable, pick(fa, u"Today's appts", u"نوبت‌های امروز"),
           dashboardCount(d.appointmentsToday, fa)},
          {I::repeat, pick(fa, u"Recalls due", u"موعد مراجعه‌ها"),
           d.recallsDue ? dashboardCount(*d.recallsDue, fa) : QStringLiteral("—"), false, DashboardInsight::recallsDue},
          {I::science, pick(fa, u"At the lab", u"در لابراتوار"), dashboardCount(d.labCasesOut, fa)}};
}

void ReportingDashboardPage::render() {
  const bool fa = AppDate::isFa(this);
  // Before the cubit exists a default state stands in, which has no data and so ends at the
  // spinner.
  const DashboardState state = cubit_ ? cubit_->state() : DashboardState{};
  if (!state.data) {
    // The error view waits until loading has ended, so a retry with no data shows the spinner and
    // not the old error.
    if (!state.loading && state.error) {
      // Removes the view of an earlier error first. takeAt() hands over only the layout item, so
      // the widget has to be deleted separately or it would stay in errorHost_.
      while (QLayoutItem* item = errorColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
      }
      auto* view = new ErrorView(
          dashboardErrorMessage(this, state.error),
          [this] {
            if (cubit_) startDetached(cubit_->load(), kDashboardPageTag, QStringLiteral("retry the figures"));
          },
          pick(fa, u"Retry", u"تلاش دوباره"));
      view->setObjectName(QStringLiteral("dashboard:error"));
      errorColumn_->addWidget(view);
      stack_->setCurrentWidget(errorHost_);
    } else {
      stack_->setCurrentWidget(progress_);
    }
    return;
  }
  const DashboardData& d = *state.data;
  // An error together with data means a later read failed: the old figures stay and the banner is
  // put over them.
  stale_->setVisible(bool(state.error));
  // The months run from oldest to newest, so the last one is the month to date. With no months,
  // today picks the month for the heading.
  const DateTime monthStart = d.months.isEmpty() ? ClinicClock::today() : d.months.last().start;
  monthHeading_->setText(StatementWindow::of(monthStart, d.jalali).label + pick(fa, u", to date", u"، تا امروز"));
  // Adds tiles until there are enough and then refills them in place, so widgets survive a
  // refresh. The three groups hold 4, 1 and 5 tiles, so they are created at the first render with
  // data and none has to be removed later.
  const auto place = [this](ResponsiveGridLayout* grid, QList<KpiTile*>& shown, const QList<Tile>& tiles) {
    while (shown.size() < tiles.size()) {
      const qsizetype at = shown.size();
      // The address of the list inside shown_, reached through the reference, and not of a local;
      // it stays valid after place() returns.
      QList<KpiTile*>* list = &shown;
      // The tile doesn't exist yet when its callback is made, so the callback finds it by list and
      // index at the time of the tap. value() gives null for an index out of range. The route is
      // read from the property, so the tap opens what the latest render put there.
      auto* tile = new KpiTile([this, list, at] {
        const KpiTile* me = list->value(at);
        if (!me) return;
        const QString route = me->property("route").toString();
        if (!route.isEmpty()) startDetached(open(route), kDashboardPageTag, QStringLiteral("open an insight"));
      });
      grid->addWidget(tile);
      shown << tile;
    }
    for (int i = 0; i < tiles.size(); ++i) {
      const Tile& t = tiles[i];
      shown[i]->setProperty("route", t.opens ? insightRoute(*t.opens) : QString());
      shown[i]->setObjectName(QStringLiteral("dashboard:tile:") +
                              (t.opens ? insightSlug(*t.opens) : QString::number(i)));
      // Without an allowsLocation callback every insight may be opened. Where a location is
      // refused, the figure is still shown, but with no arrow and no tap.
      const bool opens = t.opens && (!deps_.allowsLocation || deps_.allowsLocation(insightRoute(*t.opens)));
      shown[i]->set(t.icon, t.label, t.value, t.attention, opens);
    }
  };
  place(monthGrid_, shown_->month, monthTiles(d, fa));
  place(trailingGrid_, shown_->trailing, trailingTiles(d, fa));
  place(nowGrid_, shown_->now, nowTiles(d, fa));
  chart_->setData(d.months, chartSeries(fa));
  // Switched last, so the figures are filled in before their page replaces the spinner.
  stack_->setCurrentWidget(scroll_);
}

// Pauses the cubit while the pushed page is open and resumes it afterwards. The route is taken by
// value because the coroutine outlives the caller's argument.
QCoro::Task<> ReportingDashboardPage::open(QString route) {
  QPointer<ReportingDashboardPage> self(this);
  QPointer<DashboardCubit> cubit(cubit_);
  if (cubit) cubit->pause();
  std::exception_ptr failure;
  try {
    co_await deps_.push(this, route);
  } catch (...) {
    // Held back and not let through at once, so that the cubit is resumed after a failed push too.
    // It is thrown again at the end for the caller to handle.
    failure = std::current_exception();
  }
  // Page and cubit may both be gone after the wait, hence the guarded pointers; a cubit that has
  // been closed is not started again.
  if (self && cubit && !cubit->closed()) cubit->resume();
  if (failure) std::rethrow_exception(failure);
}

bool ReportingDashboardPage::showsProgress() const { return stack_->currentWidget() == progress_; }
bool ReportingDashboardPage::showsError() const { return stack_->currentWidget() == errorHost_; }
bool ReportingDashboardPage::showsFigures() const { return stack_->currentWidget() == scroll_; }
// isHidden() tells only whether the banner itself was hidden, so the answer doesn't depend on the
// window being on screen, as isVisible() would.
bool ReportingDashboardPage::showsStaleNotice() const { return showsFigures() && !stale_->isHidden(); }
QString ReportingDashboardPage::monthHeading() const { return monthHeading_->text(); }

// Month first, then the last 30 days, then right now. The list is empty until a render has had
// data.
QList<DashboardTileView> ReportingDashboardPage::tiles() const {
  QList<DashboardTileView> out;
  for (const QList<KpiTile*>* group : {&shown_->month, &shown_->trailing, &shown_->now})
    for (const KpiTile* t : *group) out << t->view();
  return out;
}

// Matches the label as displayed, so the text must be in the current language. The first match in
// group order wins, and no match gives null.
QWidget* ReportingDashboardPage::tileWidget(const QString& label) const {
  for (const QList<KpiTile*>* group : {&shown_->month, &shown_->trailing, &shown_->now})
    for (KpiTile* t : *group)
      if (t->view().label == label) return t;
  return nullptr;
}

bool ReportingDashboardPage::tapTile(const QString& label) {
  // tileWidget() returns a KpiTile or null, which is what makes this cast valid; null stays null
  // and is caught by the next line.
  auto* tile = static_cast<KpiTile*>(tileWidget(label));
  if (!tile || !tile->view().tappable) return false;
  tile->tap();
  return true;
}

// The chart card is the last widget in the column, so the end of the scroll range brings it into
// view.
void ReportingDashboardPage::scrollToChart() {
  scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

// In the order in which the constructor added them to the page.
QList<QAction*> ReportingDashboardPage::barActions() const { return {insurance_, reports_, refresh_}; }

}  // namespace qiv
