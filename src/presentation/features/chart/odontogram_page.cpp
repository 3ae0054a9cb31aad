#include "presentation/features/chart/odontogram_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"
#include "presentation/features/chart/three_d/chart_3d_toolbar.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/chart_view_prefs.h"
#include "presentation/features/chart/three_d/tooth_card.h"
#include "presentation/features/chart/tooth_editor.h"
#include "presentation/features/chart/zoomable_chart.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kOdontogramPageTag = QStringLiteral("Odontogram");
const std::vector<int> kPermanentUpper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kPermanentLower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
const std::vector<int> kPrimaryUpper{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const std::vector<int> kPrimaryLower{85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
const QStringList kStatuses{ToothStatus::existing,  ToothStatus::planned,  ToothStatus::inProgress,
                            ToothStatus::completed, ToothStatus::referred, ToothStatus::watch};

QString joinParts(bool fa, const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.trimmed().isEmpty()) kept << p;
  return kept.join(fa ? QStringLiteral("، ") : QStringLiteral(" · "));
}

// A clock with its hands: the chart's history.
QIcon historyIcon(const QColor& color) {
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(6, 6, 28, 28), 100 * 16, 300 * 16);
  p.drawLine(QPointF(7, 10), QPointF(9.5, 15.5));
  p.drawLine(QPointF(9.5, 15.5), QPointF(14.5, 13));
  p.drawLine(QPointF(20, 12), QPointF(20, 20));
  p.drawLine(QPointF(20, 20), QPointF(26, 24));
  return QIcon(pm);
}

// The legend: what each look means, drawn with the chart's own swatches.
class ChartLegend : public QWidget {
 public:
  explicit ChartLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartLegend"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return layoutFor(w, nullptr); }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    layoutFor(width(), &p);
  }

 private:
  // The caption and four examples, wrapped 12 apart across and 8 down.
  int layoutFor(int width, QPainter* p) const {
    const bool fa = AppDate::isFa(this);
    const QColor c(0x42, 0xa5, 0xf5);
    const std::pair<const char*, std::pair<const char*, const char*>> items[] = {
        {"PLANNED", {"Outlined = planned", "حاشیه‌دار = برنامه‌ریزی‌شده"}},
        {"EXISTING", {"Muted = already there", "کم‌رنگ = از قبل موجود"}},
        {"COMPLETED", {"Solid = done here", "پررنگ = انجام‌شده"}},
        {"WATCH", {"Striped = watch or referred", "راه‌راه = تحت نظر یا ارجاع‌شده"}}};
    const QFont font = OrvaneThemeX::font(this, &OrvaneText::small);
    const QFontMetrics fm(font);
    const OrvaneColors colors = OrvaneThemeX::mc(this);
    const int line = std::max(fm.height(), 16);
    int x = 0, y = 0;
    auto place = [&](int w) {
      if (x > 0 && x + w > width) {
        x = 0;
        y += line + 8;
      }
      const QRect logical(x, y, w, line);
      x += w + 12;
      return fa ? QRect(width - logical.right() - 1, logical.top(), logical.width(), logical.height()) : logical;
    };
    if (p) {
      p->setRenderHint(QPainter::Antialiasing);
      p->setFont(font);
    }
    const QString caption = pick(fa, "Colour = the work", "رنگ = نوع کار");
    const QRect capBox = place(fm.horizontalAdvance(caption) + 2);
    if (p) {
      p->setPen(colors.inkSoft);
      p->drawText(capBox, Qt::AlignVCenter, caption);
    }
    for (const auto& [status, text] : items) {
      const QString label = pick(fa, text.first, text.second);
      const QRect box = place(14 + 6 + fm.horizontalAdvance(label) + 2);
      if (!p) continue;
      const int swatchX = fa ? box.right() - 13 : box.left();
      p->save();
      p->translate(swatchX, box.top() + (line - 14) / 2);
      paintFindingSwatch(*p, {14, 14}, c, QString::fromLatin1(status), false);
      p->restore();
      const QRect textBox = fa ? box.adjusted(0, 0, -20, 0) : box.adjusted(20, 0, 0, 0);
      p->setPen(colors.ink);
      p->drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft), label);
    }
    return y + line;
  }
};

// A finding's look at swatch size.
class SwatchDot : public QWidget {
 public:
  SwatchDot(QColor color, QString status, QWidget* parent = nullptr)
      : QWidget(parent), color_(std::move(color)), status_(std::move(status)) {
    setFixedSize(20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintFindingSwatch(p, size(), color_, status_, true);
  }

 private:
  QColor color_;
  QString status_;
};

QWidget* hbox(QWidget* parent, int spacing = 8) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return w;
}

}  // namespace

std::vector<ClinicalRecord> chartFilter(const std::vector<ClinicalRecord>& records,
                                        const std::optional<QString>& status) {
  if (!status) return records;
  const QString wanted = ToothStatus::normalize(*status);
  std::vector<ClinicalRecord> out;
  for (const ClinicalRecord& r : records)
    if (ToothStatus::normalize(r.status) == wanted) out.push_back(r);
  return out;
}

QString numberingName(bool fa, ToothNumberingSystem numbering) {
  if (numbering != ToothNumberingSystem::universal) return QStringLiteral("FDI");
  return fa ? QStringLiteral("یونیورسال") : QStringLiteral("Universal");
}

OdontogramPage::OdontogramPage(QString patientId, OdontogramDeps deps, OdontogramPageOptions options, QWidget* parent)
    : QWidget(parent),
      cubit_(std::make_unique<OdontogramCubit>(std::move(patientId), deps)),
      deps_(deps),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("OdontogramPage"));
  if (!options_.pdfExport) options_.pdfExport = std::make_shared<PdfExport>();
  controller3d_ = std::make_unique<Chart3DController>();
  if (options_.preferences) {
    viewPrefs_ = std::make_unique<ChartViewPrefs>(*options_.preferences);
    show3d_ = viewPrefs_->chart3d();
    viewPrefs_->applyTo(*controller3d_);
  }
  connect(
      controller3d_.get(), &Chart3DController::changed, this, [this] { onChart3d(); }, Qt::DirectConnection);
  build();
  connect(cubit_.get(), &OdontogramCubit::stateChanged, this, [this] { render(); });
  connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { render(); });
  // Under the app's router a plan opens as a page over the chart; alone (in
  // tests) the signal is all there is.
  connect(this, &OdontogramPage::openRoute, this, [this](const QString& location) {
    if (Router* router = RouterView::of(this))
      startDetached(router->push(location), kOdontogramPageTag, QStringLiteral("open ") + location);
  });
  cubit_->load();
  startDetached(loadPatient(), kOdontogramPageTag, QStringLiteral("read the patient"));
  render();
}

OdontogramPage::~OdontogramPage() {
  disconnect(controller3d_.get(), nullptr, this, nullptr);
  if (view3d_) view3d_->setController(nullptr);
  cubit_->close();
}

bool OdontogramPage::fa() const { return AppDate::isFa(this); }

bool OdontogramPage::writable() const { return !chartWriteBlockerFor(deps_.rights, cubit_->state()); }

bool OdontogramPage::quick() const { return quickMode_ && writable() && !cubit_->state().asOf; }

std::vector<ClinicalRecord> OdontogramPage::shown() const {
  const auto records = cubit_->state().asOfRecords();
  return quick() ? records : chartFilter(records, cubit_->state().filterStatus);
}

QString OdontogramPage::toothText(int fdi) const { return chartToothText(fa(), fdi, options_.numbering); }

// ---------------------------------------------------------------- building

void OdontogramPage::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(8);
  buildHeader(root);
  addBackKeys(this, [this] { goBack(); });

  loading_ = new QLabel(this);
  loading_->setAlignment(Qt::AlignCenter);
  root->addWidget(loading_, 1);
  error_ = new ErrorView(
      QString(), [this] { cubit_->load(); }, QString(), this);
  error_->setObjectName(QStringLiteral("chartError"));
  root->addWidget(error_, 1);

  body_ = new QWidget(this);
  bodyRow_ = new QHBoxLayout(body_);
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(8);
  root->addWidget(body_, 1);

  scroll_ = new QScrollArea(body_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* column = new QWidget(scroll_);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 16);
  column_->setSpacing(12);
  scroll_->setWidget(column);
  bodyRow_->addWidget(scroll_, 1);

  // The patient's safety strip, when that feature is here.
  safetySlot_ = new QVBoxLayout;
  safetySlot_->setContentsMargins(16, 0, 16, 0);
  column_->addLayout(safetySlot_);
  if (options_.safetyStrip)
    if (QWidget* strip = options_.safetyStrip(column)) safetySlot_->addWidget(strip);
  if (options_.interviewChip)
    if (QWidget* chip = options_.interviewChip(column)) safetySlot_->addWidget(chip, 0, Qt::AlignLeading);

  // Viewing a past day: the banner that leads back to today.
  banner_ = new AppCard(nullptr, {14, 8, 8, 8}, {}, std::nullopt, column);
  banner_->setObjectName(QStringLiteral("chartHistoryBanner"));
  auto* bannerRow = hbox(banner_, 10);
  auto* clock = new QLabel(bannerRow);
  clock->setObjectName(QStringLiteral("bannerIcon"));
  bannerRow->layout()->addWidget(clock);
  bannerText_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, bannerRow);
  bannerText_->setWordWrap(true);
  bannerRow->layout()->addWidget(bannerText_);
  static_cast<QHBoxLayout*>(bannerRow->layout())->setStretch(1, 1);
  todayButton_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { viewDay(std::nullopt); });
  todayButton_->setObjectName(QStringLiteral("bannerToday"));
  bannerRow->layout()->addWidget(todayButton_);
  static_cast<AppCard*>(banner_)->setChild(bannerRow);
  auto* bannerHolder = new QWidget(column);
  auto* bh = new QVBoxLayout(bannerHolder);
  bh->setContentsMargins(16, 0, 16, 0);
  bh->addWidget(banner_);
  column_->addWidget(bannerHolder);

  readOnlySlot_ = new QVBoxLayout;
  readOnlySlot_->setContentsMargins(16, 0, 16, 0);
  column_->addLayout(readOnlySlot_);

  buildControls();

  chart_ = new ArchChart;
  chart_->setTeeth(kPermanentUpper, kPermanentLower);
  zoomable_ = new ZoomableChart(chart_, column);
  column_->addWidget(zoomable_);
  build3d(column);
  legend_ = new ChartLegend(column);
  auto* legendHolder = new QWidget(column);
  auto* lh = new QVBoxLayout(legendHolder);
  lh->setContentsMargins(16, 12, 16, 12);
  lh->addWidget(legend_);
  column_->addWidget(legendHolder);

  findings_ = new QWidget(column);
  findings_->setObjectName(QStringLiteral("chartFindings"));
  auto* fl = new QVBoxLayout(findings_);
  fl->setContentsMargins(16, 0, 16, 0);
  fl->setSpacing(8);
  column_->addWidget(findings_);
  unavailable_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, column);
  unavailable_->setObjectName(QStringLiteral("chartPlansUnavailable"));
  unavailable_->setWordWrap(true);
  unavailable_->setContentsMargins(16, 0, 16, 0);
  column_->addWidget(unavailable_);
  column_->addStretch(1);

  // The tooth editor pane, at the end side (left in Persian).
  pane_ = new AppCard(nullptr, {0, 0, 0, 0}, {}, std::nullopt, body_);
  pane_->setObjectName(QStringLiteral("toothPane"));
  pane_->setFixedWidth(340);
  auto* paneScroll = new QScrollArea;
  paneScroll->setWidgetResizable(true);
  paneScroll->setFrameShape(QFrame::NoFrame);
  paneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  paneScroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* paneContent = new QWidget;
  paneLayout_ = new QVBoxLayout(paneContent);
  paneLayout_->setContentsMargins(16, 16, 16, 16);
  auto* empty = new EmptyState;
  empty->setObjectName(QStringLiteral("paneEmpty"));
  empty->setIllustration(AppIllustrationKind::toothChart);
  paneEmpty_ = empty;
  paneLayout_->addWidget(paneEmpty_);
  paneScroll->setWidget(paneContent);
  static_cast<AppCard*>(pane_)->setChild(paneScroll);
  bodyRow_->addWidget(pane_);

  connect(chart_, &ArchChart::toothTapped, this, &OdontogramPage::openTooth);
  connect(chart_, &ArchChart::surfaceTapped, this, [this](int fdi, const QString& surface) {
    startDetached(applySurface(fdi, surface), kOdontogramPageTag, QStringLiteral("quick chart"));
  });
  retranslate();
}

void OdontogramPage::buildHeader(QVBoxLayout* root) {
  auto* header = hbox(this, 8);
  header->setObjectName(QStringLiteral("chartHeader"));
  auto* row = static_cast<QHBoxLayout*>(header->layout());
  back_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { goBack(); }, std::nullopt, header);
  back_->setObjectName(QStringLiteral("chartBack"));
  row->addWidget(back_);
  auto* titles = new QWidget(header);
  auto* tl = new QVBoxLayout(titles);
  tl->setContentsMargins(8, 0, 8, 0);
  tl->setSpacing(0);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, titles);
  patientLine_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, titles);
  patientLine_->setObjectName(QStringLiteral("chartPatient"));
  tl->addWidget(title_);
  tl->addWidget(patientLine_);
  row->addWidget(titles, 1);

  history_ = new QToolButton(header);
  history_->setObjectName(QStringLiteral("chartHistory"));
  history_->setAutoRaise(true);
  history_->setIconSize({22, 22});
  history_->setPopupMode(QToolButton::InstantPopup);
  historyMenu_ = new QMenu(history_);
  historyMenu_->setObjectName(QStringLiteral("chartHistoryMenu"));
  history_->setMenu(historyMenu_);
  row->addWidget(history_);

  export_ = new AsyncIconButton(
      AppIconKind::pdf, [this]() -> QCoro::Task<> { co_await exportPdf(); }, QString(), header);
  export_->setObjectName(QStringLiteral("chartExport"));
  row->addWidget(export_);
  plan_ = new IconButton(
      AppIconKind::receipt,
      [this] { startDetached(generatePlan(), kOdontogramPageTag, QStringLiteral("generate plan")); }, QString(),
      header);
  plan_->setObjectName(QStringLiteral("chartPlan"));
  row->addWidget(plan_);

  // Compact windows fold the export and the plan into one "More" menu; while
  // an export runs, a spinner takes the place of its dots.
  more_ = new QToolButton(header);
  more_->setObjectName(QStringLiteral("chartMore"));
  more_->setAutoRaise(true);
  more_->setIconSize({24, 24});
  more_->setFixedSize(40, 40);
  more_->setPopupMode(QToolButton::InstantPopup);
  // The dots already say "menu": no arrow beside them.
  more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  moreBusy_ = new Spinner(20, 2, {}, more_);
  moreBusy_->move(10, 10);
  moreBusy_->hide();
  moreMenu_ = new QMenu(more_);
  moreMenu_->setObjectName(QStringLiteral("chartMoreMenu"));
  more_->setMenu(moreMenu_);
  row->addWidget(more_);
  connect(moreMenu_, &QMenu::aboutToShow, this, [this] { renderHeader(); });
  root->addWidget(header);
}

void OdontogramPage::buildControls() {
  QWidget* column = column_->parentWidget();
  // Charting mode, dentition and numbering: three two-segment choices.
  controls_ = new ChipWrap(column, 12, 8);
  controls_->setObjectName(QStringLiteral("chartControls"));
  auto segment = [this](const QString& name, std::function<void()> onPick) {
    auto* chip = new ChartChip(QString(), std::nullopt);
    chip->setObjectName(name);
    connect(chip, &QAbstractButton::clicked, this, std::move(onPick));
    segments_[name] = chip;
    return chip;
  };
  auto pair = [this](ChartChip* a, ChartChip* b) {
    auto* group = hbox(controls_, 0);
    group->layout()->addWidget(a);
    group->layout()->addWidget(b);
    group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    controls_->add(group);
    return group;
  };
  pair(segment(QStringLiteral("chart2d"), [this] { setShow3d(false); }),
       segment(QStringLiteral("chart3d"), [this] { setShow3d(true); }))
      ->setObjectName(QStringLiteral("chartView"));
  pair(segment(QStringLiteral("chartQuick"), [this] { setQuickMode(true); }),
       segment(QStringLiteral("chartBrowse"), [this] { setQuickMode(false); }))
      ->setObjectName(QStringLiteral("chartMode"));
  pair(segment(QStringLiteral("chartAdult"), [this] { setPrimary(false); }),
       segment(QStringLiteral("chartChild"), [this] { setPrimary(true); }));
  pair(segment(QStringLiteral("chartFdi"),
               [this] {
                 setNumbering(ToothNumberingSystem::fdi);
                 offerClinicNumbering(ToothNumberingSystem::fdi);
               }),
       segment(QStringLiteral("chartUniversal"), [this] {
         setNumbering(ToothNumberingSystem::universal);
         offerClinicNumbering(ToothNumberingSystem::universal);
       }));
  auto* holder = new QWidget(column);
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(16, 0, 16, 0);
  hl->addWidget(controls_);
  column_->addWidget(holder);

  // The quick-charting palette: the 14 conditions in rows that wrap (all in
  // sight on a desktop), then the hint and the Existing / Planned choice.
  palette_ = new QWidget(column);
  palette_->setObjectName(QStringLiteral("chartPalette"));
  auto* pl = new QVBoxLayout(palette_);
  pl->setContentsMargins(16, 0, 16, 0);
  pl->setSpacing(8);
  auto* strip = new ChipWrap(palette_);
  strip->setObjectName(QStringLiteral("paletteConditions"));
  for (const ToothConditionDef& def : DentalConstants::conditions()) {
    auto* chip = new ChartChip(QString(), def.color);
    chip->setObjectName(QStringLiteral("palette-") + def.code);
    connect(chip, &QAbstractButton::clicked, this, [this, code = def.code] { setPalette(code, paletteStatus_); });
    paletteChips_[def.code] = chip;
    strip->add(chip);
  }
  pl->addWidget(strip);
  auto* hintRow = hbox(palette_, 10);
  static_cast<QHBoxLayout*>(hintRow->layout())->addStretch(1);
  paletteHint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, hintRow);
  hintRow->layout()->addWidget(paletteHint_);
  for (const QString& status : {ToothStatus::existing, ToothStatus::planned}) {
    auto* chip = new ChartChip(QString(), std::nullopt);
    chip->setObjectName(QStringLiteral("palette-") + status);
    connect(chip, &QAbstractButton::clicked, this, [this, status] { setPalette(paletteCondition_, status); });
    paletteChips_[status] = chip;
    hintRow->layout()->addWidget(chip);
  }
  static_cast<QHBoxLayout*>(hintRow->layout())->addStretch(1);
  pl->addWidget(hintRow);
  column_->addWidget(palette_);

  // The status filter, while browsing.
  auto* filterHolder = new QWidget(column);
  auto* fh = new QVBoxLayout(filterHolder);
  fh->setContentsMargins(16, 0, 16, 0);
  filter_ = new ChipWrap(filterHolder);
  filter_->setObjectName(QStringLiteral("chartFilter"));
  auto* all = new ChartChip(QString(), std::nullopt);
  all->setObjectName(QStringLiteral("filter-all"));
  connect(all, &QAbstractButton::clicked, this, [this] {
    cubit_->setFilter(std::nullopt);
    render();
  });
  filterChips_[QString()] = all;
  filter_->add(all);
  for (const QString& status : kStatuses) {
    auto* chip = new ChartChip(QString(), ToothStatusVisuals::color(status));
    chip->setObjectName(QStringLiteral("filter-") + status);
    connect(chip, &QAbstractButton::clicked, this, [this, status] {
      cubit_->setFilter(status);
      render();
    });
    filterChips_[status] = chip;
    filter_->add(chip);
  }
  fh->addWidget(filter_);
  column_->addWidget(filterHolder);
}

void OdontogramPage::retranslate() {
  const bool f = fa();
  title_->setText(pick(f, "Tooth chart", "چارت دندان"));
  back_->setText(pick(f, "Back", "بازگشت"));
  todayButton_->setText(pick(f, "Today", "امروز"));
  history_->setToolTip(pick(f, "Chart history", "تاریخچهٔ چارت"));
  more_->setToolTip(pick(f, "More", "بیشتر"));
  loading_->setText(pick(f, "Loading…", "در حال بارگیری…"));
  // The error panel words its message once; a new one follows the language.
  auto* oldError = error_;
  error_ = new ErrorView(
      pick(f, "Couldn't load this chart", "این چارت بارگیری نشد"), [this] { cubit_->load(); },
      pick(f, "Retry", "تلاش دوباره"), this);
  error_->setObjectName(QStringLiteral("chartError"));
  delete static_cast<QVBoxLayout*>(layout())->replaceWidget(oldError, error_);
  error_->setVisible(oldError->isVisibleTo(this));
  delete oldError;
  segments_[QStringLiteral("chart2d")]->setText(pick(f, "2D", "دوبعدی"));
  segments_[QStringLiteral("chart3d")]->setText(pick(f, "3D", "سه‌بعدی"));
  segments_[QStringLiteral("chartQuick")]->setText(pick(f, "Quick chart", "چارت سریع"));
  segments_[QStringLiteral("chartBrowse")]->setText(pick(f, "Browse", "مرور"));
  segments_[QStringLiteral("chartAdult")]->setText(pick(f, "Adult", "بزرگسال"));
  segments_[QStringLiteral("chartChild")]->setText(pick(f, "Child", "کودک"));
  segments_[QStringLiteral("chartFdi")]->setText(QStringLiteral("FDI"));
  segments_[QStringLiteral("chartUniversal")]->setText(pick(f, "Universal", "یونیورسال"));
  for (const auto& def : DentalConstants::conditions()) paletteChips_[def.code]->setText(conditionLabel(f, def.code));
  paletteChips_[ToothStatus::existing]->setText(pick(f, "Existing", "موجود"));
  paletteChips_[ToothStatus::planned]->setText(pick(f, "Planned", "برنامه‌ریزی‌شده"));
  paletteHint_->setText(pick(f, "Click a tooth surface to apply", "برای ثبت، روی سطح دندان کلیک کنید"));
  filterChips_[QString()]->setText(pick(f, "All", "همه"));
  for (const QString& s : kStatuses) filterChips_[s]->setText(ToothStatusVisuals::label(f, s));
  for (auto* chip : findChildren<ChartChip*>()) chip->updateGeometry();
  for (auto* wrap : findChildren<ChipWrap*>()) wrap->relayout();
  controls_->relayout();
  filter_->relayout();
  zoomable_->retranslate(f);
  findingsKey_.clear();
  historyKey_.clear();
  readOnlyText_ = QStringLiteral("-");
  render();
}

// ---------------------------------------------------------------- rendering

void OdontogramPage::render() {
  if (!chart_) return;
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  const bool failed = s.error && s.records.empty() && !s.loading;
  loading_->setVisible(s.loading);
  error_->setVisible(failed);
  body_->setVisible(!s.loading && !failed);
  renderHeader();
  renderControls();

  const auto theme = AppTheme::instance().current();
  const auto& scheme = theme->scheme();
  ArchPaintInput input;
  input.findingsByTooth = findingsByTooth(shown());
  input.numbering = options_.numbering;
  input.fa = f;
  input.selected = selected_;
  input.colors = {scheme.outline, scheme.surface};
  input.onSurface = scheme.onSurface;
  input.onSurfaceVariant = scheme.onSurfaceVariant;
  input.primary = scheme.primary;
  input.divider = scheme.outlineVariant;
  input.labelFont = theme->font(theme->textTheme().labelSmall.style);
  chart_->setQuick(quick());
  chart_->setInput(std::move(input));
  zoomable_->setVisible(!show3d_);
  mouth3d_->setVisible(show3d_);
  if (show3d_) render3d();
  for (auto& [card, editor] : cards_)
    if (card && editor) renderCard(card, editor);
  renderFindings();
  renderPane();
}

void OdontogramPage::renderHeader() {
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  const bool live = !s.asOf;
  const bool compact = width() > 0 && width() < 600;
  const bool canWrite = writable();

  if (patient_) {
    // The name is isolated, so that the line reads in the interface's
    // direction whatever its letters, and starts under the title.
    QStringList parts{isolatedText(patient_->fullName())};
    if (patient_->fileNumber && !patient_->fileNumber->isEmpty())
      parts << pick(f, "File ", "پرونده ") + (f ? faDigits(*patient_->fileNumber) : *patient_->fileNumber);
    patientLine_->setText(joinParts(f, parts));
    patientLine_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (f ? Qt::AlignRight : Qt::AlignLeft));
  }
  patientLine_->setVisible(patient_.has_value());

  // The history menu: today, then the clinic days on which the chart changed.
  std::vector<DateTime> days;
  const DateTime today = ClinicClock::today();
  for (const DateTime& day : s.historyDays())
    if (!(day.year() == today.year() && day.month() == today.month() && day.day() == today.day())) days.push_back(day);
  const auto viewed = s.viewedDay();
  QStringList key{f ? QStringLiteral("fa") : QStringLiteral("en"),
                  viewed ? QString::number(viewed->microsecondsSinceEpoch()) : QStringLiteral("live")};
  for (const DateTime& d : days) key << QString::number(d.microsecondsSinceEpoch());
  if (key.join(u',') != historyKey_) {
    historyKey_ = key.join(u',');
    historyMenu_->clear();
    QAction* todayAction = historyMenu_->addAction(pick(f, "Today", "امروز"));
    todayAction->setCheckable(true);
    todayAction->setChecked(live);
    todayAction->setData(QStringLiteral("live"));
    connect(
        todayAction, &QAction::triggered, this, [this] { viewDay(std::nullopt); }, Qt::QueuedConnection);
    historyMenu_->addSeparator();
    for (const DateTime& day : days) {
      QAction* a = historyMenu_->addAction(AppDate::formatFor(day, f, false));
      a->setCheckable(true);
      a->setData(QVariant::fromValue(day.microsecondsSinceEpoch()));
      a->setChecked(viewed && viewed->year() == day.year() && viewed->month() == day.month() &&
                    viewed->day() == day.day());
      connect(
          a, &QAction::triggered, this, [this, day] { viewDay(day); }, Qt::QueuedConnection);
    }
  }
  history_->setVisible(!days.empty());
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  history_->setIcon(historyIcon(live ? colors.inkSoft : colors.brand));

  // Export and plan: buttons on wider windows, one "More" menu on compact ones.
  const QString exportText = exporting_ ? pick(f, "Preparing the PDF…", "در حال آماده‌سازی PDF…")
                                        : pick(f, "Export PDF", "خروجی PDF");
  const QString planText = pick(f, "Generate treatment plan", "ساخت طرح درمان");
  const QString planUnavailable =
      pick(f, "Treatment plans aren't available on this device yet.", "طرح درمان هنوز روی این دستگاه در دسترس نیست.");
  export_->setTip(pick(f, "Export PDF", "خروجی PDF"));
  export_->setBusy(exporting_);  // also when the export was started from the compact menu
  export_->setVisible(!compact);
  plan_->setTip(planText);
  plan_->setVisible(!compact && canWrite);
  plan_->setBusy(planning_);  // before the enabled state, which it would otherwise reset
  plan_->setEnabled(live && plansAvailable() && !planning_);
  // Unavailable: the tooltip says why, the name stays the action's.
  if (!plansAvailable()) plan_->setToolTip(planUnavailable);
  plan_->setAccessibleDescription(plansAvailable() ? QString() : planUnavailable);
  more_->setVisible(compact);
  more_->setIcon(exporting_ ? QIcon() : appIcon(AppIconKind::moreVert, colors.inkSoft));
  moreBusy_->setVisible(exporting_);
  more_->setAccessibleName(exporting_ ? exportText : pick(f, "More", "بیشتر"));
  moreMenu_->clear();
  QAction* exportAction = moreMenu_->addAction(appIcon(AppIconKind::pdf, colors.ink), exportText);
  exportAction->setData(QStringLiteral("exportPdf"));
  exportAction->setEnabled(!exporting_);
  // Queued: choosing an entry redraws this menu, which deletes its actions.
  connect(
      exportAction, &QAction::triggered, this,
      [this] { startDetached(exportPdf(), kOdontogramPageTag, QStringLiteral("chart PDF export")); },
      Qt::QueuedConnection);
  if (canWrite) {
    QAction* planAction =
        moreMenu_->addAction(appIcon(AppIconKind::receipt, colors.ink), plansAvailable() ? planText : planUnavailable);
    planAction->setData(QStringLiteral("generatePlan"));
    planAction->setEnabled(live && plansAvailable() && !planning_);
    connect(
        planAction, &QAction::triggered, this,
        [this] { startDetached(generatePlan(), kOdontogramPageTag, QStringLiteral("generate plan")); },
        Qt::QueuedConnection);
  }
}

void OdontogramPage::renderControls() {
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  const bool live = !s.asOf;
  const bool canWrite = writable();
  banner_->parentWidget()->setVisible(!live);
  if (const auto day = s.viewedDay()) {
    bannerText_->setText(joinParts(f, {pick(f, "Viewing history", "نمایش تاریخچه"), AppDate::formatFor(*day, f),
                                       pick(f, "Read-only", "فقط‌خواندنی")}));
    banner_->findChild<QLabel*>(QStringLiteral("bannerIcon"))
        ->setPixmap(historyIcon(OrvaneThemeX::mc(this).brand).pixmap(20, 20));
  }
  // Not writable on the live chart: why, in the shared notice.
  const QString reason = live && !canWrite && !s.loading ? chartReadOnlyReason(f, s.outOfScope) : QString();
  if (reason != readOnlyText_) {
    readOnlyText_ = reason;
    delete readOnly_;
    readOnly_ = nullptr;
    if (!reason.isEmpty()) {
      readOnly_ = new ReadOnlyNotice(reason);
      readOnly_->setObjectName(QStringLiteral("chartReadOnly"));
      readOnlySlot_->addWidget(readOnly_);
      readOnly_->show();
    }
  }
  const bool q = quick();
  segments_[QStringLiteral("chartQuick")]->parentWidget()->setVisible(canWrite && live);
  segments_[QStringLiteral("chartQuick")]->setChecked(q);
  segments_[QStringLiteral("chartBrowse")]->setChecked(!q);
  segments_[QStringLiteral("chart2d")]->setChecked(!show3d_);
  segments_[QStringLiteral("chart3d")]->setChecked(show3d_);
  segments_[QStringLiteral("chartAdult")]->setChecked(!primary_);
  segments_[QStringLiteral("chartChild")]->setChecked(primary_);
  segments_[QStringLiteral("chartFdi")]->setChecked(options_.numbering != ToothNumberingSystem::universal);
  segments_[QStringLiteral("chartUniversal")]->setChecked(options_.numbering == ToothNumberingSystem::universal);
  controls_->relayout();
  palette_->setVisible(q);
  filter_->parentWidget()->setVisible(!q);
  for (const auto& def : DentalConstants::conditions())
    paletteChips_[def.code]->setChecked(def.code == paletteCondition_);
  const bool planned = ToothStatus::normalize(paletteStatus_) == ToothStatus::planned;
  paletteChips_[ToothStatus::planned]->setChecked(planned);
  paletteChips_[ToothStatus::existing]->setChecked(!planned);
  const QString filter = s.filterStatus ? ToothStatus::normalize(*s.filterStatus) : QString();
  for (const auto& [status, chip] : filterChips_) {
    chip->setChecked(status.isEmpty() ? !s.filterStatus : s.filterStatus && status == filter);
    if (!status.isEmpty()) chip->setDot(ToothStatusVisuals::color(status));
  }
}

void OdontogramPage::renderFindings() {
  const bool f = fa();
  std::vector<ClinicalRecord> rows = cubit_->state().asOfRecords();  // never narrowed by the filter
  std::stable_sort(rows.begin(), rows.end(), [](const ClinicalRecord& a, const ClinicalRecord& b) {
    if (a.toothNumber != b.toothNumber) return a.toothNumber < b.toothNumber;
    return b.dateRecorded < a.dateRecorded;
  });
  QStringList key{f ? QStringLiteral("fa") : QStringLiteral("en"), QString::number(int(options_.numbering))};
  for (const ClinicalRecord& r : rows)
    key << r.id + u'|' + r.conditionCode + u'|' + r.surfaceId + u'|' + r.status + u'|' +
               r.createdBy.value_or(QString());
  const QString joined = key.join(u';');

  // Where plans or the ledger are not on this device, completing work here
  // cannot point at plan lines or charges: say so rather than stay silent.
  const bool plans = deps_.plans != nullptr, ledger = deps_.ledger != nullptr;
  unavailable_->setVisible(!plans || !ledger);
  unavailable_->setText(
      !plans && !ledger
          ? pick(
                f,
                "Treatment plans and the patient's account aren't available on this device yet: the chart shows no "
                "plan lines or charges for its findings.",
                "طرح درمان و حساب بیمار هنوز روی این دستگاه در دسترس نیستند؛ چارت برای یافته‌ها ردیف طرح یا هزینه‌ای "
                "نشان نمی‌دهد.")
      : !plans
          ? pick(
                f,
                "Treatment plans aren't available on this device yet: the chart shows no plan lines for its "
                "findings.",
                "طرح درمان هنوز روی این دستگاه در دسترس نیست؛ چارت برای یافته‌ها ردیف طرحی نشان نمی‌دهد.")
          : pick(
                f,
                "The patient's account isn't available on this device yet: the chart shows no charges for its "
                "findings.",
                "حساب بیمار هنوز روی این دستگاه در دسترس نیست؛ چارت برای یافته‌ها هزینه‌ای نشان نمی‌دهد."));
  if (joined == findingsKey_) return;
  findingsKey_ = joined;

  auto* layout = static_cast<QVBoxLayout*>(findings_->layout());
  // Widgets added to a shown list appear at once, not on a later pass.
  const auto add = [layout](QWidget* w) {
    layout->addWidget(w);
    w->show();
  };
  clearLayout(layout);
  if (rows.empty()) {
    auto* none = new ThemedLabel(pick(f, "No findings charted yet. Click a tooth to start.",
                                      "هنوز چیزی ثبت نشده. برای شروع روی یک دندان کلیک کنید."),
                                 &OrvaneText::body, &OrvaneColors::inkSoft);
    none->setObjectName(QStringLiteral("findingsNone"));
    none->setWordWrap(true);
    add(none);
    return;
  }
  const int n = static_cast<int>(rows.size());
  const QString count =
      f ? (n == 1 ? QStringLiteral("۱ مورد") : faDigits(QString::number(n)) + QStringLiteral(" مورد"))
        : (n == 1 ? QStringLiteral("1 finding") : QLocale().toString(n) + QStringLiteral(" findings"));
  auto* heading = new ThemedLabel(count, &OrvaneText::title, &OrvaneColors::ink);
  heading->setObjectName(QStringLiteral("findingsCount"));
  add(heading);

  std::vector<ClinicalRecord> toDo, onChart;
  for (const ClinicalRecord& r : rows) {
    const QString s = ToothStatus::normalize(r.status);
    (s == ToothStatus::planned || s == ToothStatus::referred ? toDo : onChart).push_back(r);
  }
  auto group = [&](const QString& name, const QString& caption, const std::vector<ClinicalRecord>& records) {
    if (records.empty()) return;
    auto* label = new ThemedLabel(caption, &OrvaneText::small, &OrvaneColors::inkMuted);
    add(label);
    auto* list = new QWidget;
    list->setObjectName(name);
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 4, 0, 4);
    ll->setSpacing(0);
    for (const ClinicalRecord& r : records) {
      auto* row = new ListRow(list);
      row->setObjectName(QStringLiteral("row-") + r.id);
      row->setInset({14, 8, 14, 8});
      QStringList title{pick(f, "Tooth ", "دندان ") + toothText(r.toothNumber)};
      if (r.surfaceId != DentalConstants::whole) title << surfaceLabel(f, r.toothNumber, r.surfaceId);
      row->setTitle(joinParts(f, title));
      QStringList sub{conditionLabel(f, r.conditionCode), ToothStatusVisuals::label(f, r.status)};
      if (const auto by = StaffByContext::staffBy(this, r.createdBy)) sub << *by;
      row->setSubtitle(joinParts(f, sub));
      row->setLeading(new SwatchDot(conditionColor(r.conditionCode, r.status), r.status));
      row->setTrailing(new ThemedLabel(AppDate::formatFor(ClinicClock::today(r.dateRecorded), f), &OrvaneText::small,
                                       &OrvaneColors::inkMuted));
      row->setTappable(true);
      connect(row, &ListRow::tapped, this, [this, tooth = r.toothNumber] { openTooth(tooth); });
      ll->addWidget(row);
    }
    add(new AppCard(list, {0, 0, 0, 0}));
  };
  group(QStringLiteral("findingsToDo"), pick(f, "To do", "برای انجام"), toDo);
  group(QStringLiteral("findingsOnChart"), pick(f, "On the chart", "روی چارت"), onChart);
}

void OdontogramPage::renderPane() {
  pane_->setVisible(paneShown_);
  if (!paneShown_) return;
  const bool f = fa();
  auto* empty = static_cast<EmptyState*>(paneEmpty_);
  if (!selected_) {
    if (paneEditor_) delete paneEditor_.data();
    empty->setVisible(true);
    const QString label = conditionLabel(f, paletteCondition_);
    if (quick()) {
      empty->setTitle(f ? QStringLiteral("برای ثبت «") + label + QStringLiteral("»، روی سطح دندان کلیک کنید")
                        : QStringLiteral("Click a tooth surface to chart ") + label);
      empty->setMessage(
          pick(f, "The tooth then opens here, with everything charted on it.",
               "سپس دندان با همهٔ یافته‌هایش همین‌جا باز می‌شود."));
    } else if (!writable() || cubit_->state().asOf) {
      empty->setTitle(pick(f, "Select a tooth to see its findings",
                           "برای دیدن یافته‌های یک دندان، آن را انتخاب کنید"));
      empty->setMessage(pick(
          f, "Click a tooth on the chart to open it here.",
          "روی دندان موردنظر در نمودار کلیک کنید تا همین‌جا باز شود."));
    } else {
      empty->setTitle(
          pick(f, "Select a tooth to view or edit its findings",
               "برای دیدن یا ویرایش یافته‌ها، یک دندان را انتخاب کنید"));
      empty->setMessage(pick(
          f, "Click a tooth on the chart to record findings.",
          "برای ثبت یافته‌ها، روی دندان موردنظر در نمودار کلیک کنید."));
    }
    return;
  }
  empty->setVisible(false);
  // Another tooth, or a numbering change, starts a fresh editor that takes
  // the palette's picks of that moment; the same tooth follows the rights.
  if (paneEditor_ && paneEditor_->tooth() == *selected_ &&
      paneEditor_->property("numbering").toInt() == int(options_.numbering) &&
      paneEditor_->property("show3d").toBool() == show3d_) {
    paneEditor_->refresh();
    return;
  }
  delete paneEditor_.data();
  ToothEditor::Options o;
  o.tooth = *selected_;
  o.numbering = options_.numbering;
  o.embedded = true;
  o.initialCondition = paletteCondition_;
  o.initialStatus = paletteStatus_;
  if (show3d_) o.header = cardHeader();
  paneEditor_ = new ToothEditor(*cubit_, deps_.rights, o, reporter());
  paneEditor_->setProperty("numbering", int(options_.numbering));
  paneEditor_->setProperty("show3d", show3d_);
  paneLayout_->addWidget(paneEditor_);
  paneEditor_->show();
}

// ---------------------------------------------------------------- view state

void OdontogramPage::setQuickMode(bool on) {
  quickMode_ = on;
  if (on) cubit_->setFilter(std::nullopt);  // quick charting always starts on the whole chart
  render();
}

void OdontogramPage::setPalette(const QString& conditionCode, const QString& status) {
  paletteCondition_ = conditionCode;
  paletteStatus_ = status;
  render();
}

void OdontogramPage::setPrimary(bool primary) {
  primary_ = primary;
  chart_->setTeeth(primary ? kPrimaryUpper : kPermanentUpper, primary ? kPrimaryLower : kPermanentLower);
  zoomable_->setLayoutSize(ArchLayout::sizeFor(width()));
  render();
}

void OdontogramPage::setNumbering(ToothNumberingSystem numbering) {
  options_.numbering = numbering;
  findingsKey_.clear();
  render();
}

void OdontogramPage::openTooth(int fdi) {
  if (paneShown_) {
    selected_ = fdi;
    render();
    return;
  }
  startDetached(openSheet(fdi), kOdontogramPageTag, QStringLiteral("tooth sheet"));
}

QCoro::Task<> OdontogramPage::openSheet(int fdi) {
  QPointer<OdontogramPage> self(this);
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  ToothEditor::Options o;
  o.tooth = fdi;
  o.numbering = options_.numbering;
  o.embedded = false;
  o.initialCondition = paletteCondition_;
  o.initialStatus = paletteStatus_;
  if (show3d_) o.header = cardHeader();
  const ChartReporter report = reporter();
  co_await showGlassModalSheet(
      this,
      [this, o, report](GlassSheet* sheet) -> QWidget* {
        // The sheet, not its content, takes the page's language: a language
        // switch while it is open reaches the window and, through it, the editor.
        followScreen(sheet, this);
        auto* scroll = new QScrollArea(sheet);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* holder = new QWidget(scroll);
        auto* hl = new QVBoxLayout(holder);
        hl->setContentsMargins(20, 4, 20, 20);
        auto* editor = new ToothEditor(*cubit_, deps_.rights, o, report, holder);
        hl->addWidget(editor);
        scroll->setWidget(holder);
        scroll->setMinimumHeight(std::min(holder->sizeHint().height() + 8, window()->height() * 3 / 4));
        sheetEditor_ = editor;
        connect(editor, &ToothEditor::finished, sheet, [sheet] { sheet->pop(); });
        return scroll;
      },
      options);
  if (self) sheetEditor_ = nullptr;
}

// ---------------------------------------------------------------- events

void OdontogramPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  zoomable_->setLayoutSize(ArchLayout::sizeFor(width()));
  // The editor pane stands beside the chart on a body of 840 or more.
  const bool pane = width() - 16 >= kPaneBreakpoint;
  if (pane != paneShown_) {
    paneShown_ = pane;
    render();
  } else {
    renderHeader();
  }
}

void OdontogramPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace qiv
