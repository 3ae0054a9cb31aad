/*
 * Draws one patient's dental chart page and routes its clicks. The cubit holds the chart's
 * findings, and its stateChanged signal leads to render(), so widgets are redrawn from its state
 * plus a few view choices kept here: charting mode, dentition, numbering, palette and selected
 * tooth. build() creates the widgets once without wording, and retranslate() then words them and
 * renders, both at the start and on a language change. A tapped tooth goes to the side pane when
 * the page is wide enough and to a modal sheet otherwise, while a tapped surface starts a
 * quick-chart write. Slow work runs as detached coroutines, so it can outlast the click that began
 * it.
 */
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
#include "presentation/shared/records/patient_title.h"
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
#include "uikit/layout/detail_page_frame.h"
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
// Teeth are FDI numbers, starting at the patient's right: 18 down to 11 reaches the midline and 21
// to 28 leads away from it. The lower list starts at 48, so equal positions in the two lists face
// each other, for example 18 above 48 and 11 above 41.
const std::vector<int> kPermanentUpper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kPermanentLower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
// Primary teeth use FDI quadrants 5 to 8 with five teeth in each, so these lists hold ten entries
// where the permanent ones hold sixteen. The facing order is the same: 55 above 85, 65 above 75.
const std::vector<int> kPrimaryUpper{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const std::vector<int> kPrimaryLower{85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
// This order is the order of the filter chips. buildControls() files a chip under each of these
// codes and retranslate() looks them up again from the same list, so a status added here needs a
// colour and a label as well.
const QStringList kStatuses{ToothStatus::existing,  ToothStatus::planned,  ToothStatus::inProgress,
                            ToothStatus::completed, ToothStatus::referred, ToothStatus::watch};

// The legend: what each look means, drawn with the chart's own swatches.
class ChartLegend : public QWidget {
 public:
  // The legend wraps its text, so its height depends on the width it is given, and it tells its
  // layout so. Without that a narrow window would cut off the wrapped rows.
  explicit ChartLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartLegend"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // Measuring runs the same code as painting, with a null painter. The reserved height therefore
  // matches the rows drawn, and a change to the wrapping has to be made in one place.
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
    // One fixed sample colour for the four swatches: the legend explains how a status changes the
    // look, while the colour itself stands for the work.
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
      // Persian mirrors the finished box, so the wrapping sums stay left to right. In a width of
      // 200, a logical box 50 wide at x 0 has right() 49 and lands at 200 - 49 - 1 = 150, flush
      // with the right edge.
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
      // Room for a 14 wide swatch, a gap of 6, the label and 2 spare pixels. The offset of 20 used
      // for the text box below is the same 14 + 6, so the two must change together.
      const QRect box = place(14 + 6 + fm.horizontalAdvance(label) + 2);
      // When measuring, the box still had to be placed first, since place() is what advances the
      // rows; only the drawing is skipped.
      if (!p) continue;
      // QRect::right() is the last pixel inside the box, so going back 13 from it gives a swatch
      // of exactly 14 pixels at the right edge.
      const int swatchX = fa ? box.right() - 13 : box.left();
      p->save();
      // Centres the swatch in the text line: a line of 20 puts it 3 pixels down. The translation
      // is undone by restore(), because the text that follows is placed in widget coordinates.
      p->translate(swatchX, box.top() + (line - 14) / 2);
      paintFindingSwatch(*p, {14, 14}, c, QString::fromLatin1(status), false);
      p->restore();
      const QRect textBox = fa ? box.adjusted(0, 0, -20, 0) : box.adjusted(20, 0, 0, 0);
      p->setPen(colors.ink);
      p->drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft), label);
    }
    // y is the top of the last row, so one more line closes it with no gap below. Two rows of 16
    // give 24 + 16 = 40.
    return y + line;
  }
};

// The layout is a QHBoxLayout, and callers rely on that when they cast layout() back to add
// stretch. It has no margins, so outer spacing is left to the holder around it.
QWidget* hbox(QWidget* parent, int spacing = 8) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return w;
}

}  // namespace

// No status means no filtering, and the records come back as they are. Otherwise both sides are
// normalized before comparing, so two spellings that normalize to the same code match, and the
// order of the records is kept.
std::vector<ClinicalRecord> chartFilter(const std::vector<ClinicalRecord>& records,
                                        const std::optional<QString>& status) {
  if (!status) return records;
  const QString wanted = ToothStatus::normalize(*status);
  std::vector<ClinicalRecord> out;
  for (const ClinicalRecord& r : records)
    if (ToothStatus::normalize(r.status) == wanted) out.push_back(r);
  return out;
}

// Every system other than Universal is named FDI, which reads the same in both languages.
QString numberingName(bool fa, ToothNumberingSystem numbering) {
  if (numbering != ToothNumberingSystem::universal) return QStringLiteral("FDI");
  return fa ? QStringLiteral("یونیورسال") : QStringLiteral("Universal");
}

// The cubit gets its own copy of the dependencies and the page keeps another for the write rights.
// The patient id is moved into the cubit, so from here on it has to be read through
// cubit_->patientId().
OdontogramPage::OdontogramPage(QString patientId, OdontogramDeps deps, OdontogramPageOptions options, QWidget* parent)
    : QWidget(parent),
      cubit_(std::make_unique<OdontogramCubit>(std::move(patientId), deps)),
      deps_(deps),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("OdontogramPage"));
  if (!options_.pdfExport) options_.pdfExport = std::make_shared<PdfExport>();
  controller3d_ = std::make_unique<Chart3DController>();
  // Saved view settings are applied before the controller's signal is connected. Connected
  // earlier, a change made by applyTo() could call onChart3d() before build() has created the
  // widgets it works on.
  if (options_.preferences) {
    viewPrefs_ = std::make_unique<ChartViewPrefs>(*options_.preferences);
    show3d_ = viewPrefs_->chart3d();
    viewPrefs_->applyTo(*controller3d_);
  }
  // The direct connection means onChart3d() has finished by the time the controller's emit
  // returns.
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
  // Loading starts after the widgets exist and stateChanged is connected, so a state emitted
  // straight away by load() is already rendered. The patient is read separately and does not hold
  // up the chart.
  cubit_->load();
  startDetached(loadPatient(), kOdontogramPageTag, QStringLiteral("read the patient"));
  render();
}

OdontogramPage::~OdontogramPage() {
  // Members are destroyed before the QWidget base deletes the child widgets. The 3D view would
  // then outlive the controller it points to, so the page first stops listening to the controller
  // and takes it away from the view.
  disconnect(controller3d_.get(), nullptr, this, nullptr);
  if (view3d_) view3d_->setController(nullptr);
  // After close() the cubit emits nothing more, so an answer that arrives late cannot ask a
  // half-destroyed page to render.
  cubit_->close();
}

bool OdontogramPage::fa() const { return AppDate::isFa(this); }

// The blocker is an exception pointer giving the reason writes are refused; null means that
// nothing stands in the way.
bool OdontogramPage::writable() const { return !chartWriteBlockerFor(deps_.rights, cubit_->state()); }

// quickMode_ is what the user chose, and this is whether it applies now. Viewing a past day or
// losing the right to write turns quick charting off without forgetting the choice, so it comes
// back with the live chart.
bool OdontogramPage::quick() const { return quickMode_ && writable() && !cubit_->state().asOf; }

// Starts from the records of the day being viewed. While quick charting is in effect the status
// filter is ignored, so a tap is made with the existing findings in sight; otherwise the filter
// applies.
std::vector<ClinicalRecord> OdontogramPage::shown() const {
  const auto records = cubit_->state().asOfRecords();
  return quick() ? records : chartFilter(records, cubit_->state().filterStatus);
}

QString OdontogramPage::toothText(int fdi) const { return chartToothText(fa(), fdi, options_.numbering); }

// ---------------------------------------------------------------- building

void OdontogramPage::build() {
  // The loading label, the error view and the body all have stretch 1, so whichever of them is
  // visible fills the space under the header.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(8);
  buildHeader(root);
  addBackKeys(this, [this] { goBack(); });

  loading_ = new QLabel(this);
  loading_->setAlignment(Qt::AlignCenter);
  root->addWidget(loading_, 1);
  // This one has no wording and holds the place in the layout: retranslate(), run at the end of
  // build(), swaps it for a worded one and needs to find it there.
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
  // The column takes the width of the viewport and there is no horizontal scroll bar, so content
  // that does not fit has to wrap and grow downwards.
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
  // Both factories are optional and may also return null, in which case nothing is added. The
  // strip fills the width, while the chip keeps its own size at the leading edge.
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
  // Index 1 is the text, between the icon and the button. Giving it the stretch lets it wrap and
  // keeps the button at the end.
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

  // The order of additions to column_ is the order on screen, so the controls have to be built at
  // this point, between the read-only notice and the chart.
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
  // Takes up the spare height, so a short chart stays at the top instead of spreading its sections
  // apart.
  column_->addStretch(1);

  // The tooth editor pane, at the end side (left in Persian).
  pane_ = new AppCard(nullptr, {0, 0, 0, 0}, {}, std::nullopt, body_);
  pane_->setObjectName(QStringLiteral("toothPane"));
  // The pane does not grow with the window. On a body of 840, the narrowest that shows it, the
  // chart keeps 840 - 340 - 8 = 492.
  pane_->setFixedWidth(340);
  auto* paneScroll = new QScrollArea;
  paneScroll->setWidgetResizable(true);
  paneScroll->setFrameShape(QFrame::NoFrame);
  paneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* paneContent = new QWidget;
  paneLayout_ = new QVBoxLayout(paneContent);
  paneLayout_->setContentsMargins(16, 16, 16, 16);
  auto* empty = new EmptyState;
  empty->setObjectName(QStringLiteral("paneEmpty"));
  empty->setIllustration(AppIllustrationKind::toothChart);
  paneEmpty_ = empty;
  paneLayout_->addWidget(paneEmpty_);
  paneScroll->setWidget(paneContent);
  makeSeeThrough(paneScroll);
  static_cast<AppCard*>(pane_)->setChild(paneScroll);
  bodyRow_->addWidget(pane_);

  connect(chart_, &ArchChart::toothTapped, this, &OdontogramPage::openTooth);
  connect(chart_, &ArchChart::surfaceTapped, this, [this](int fdi, const QString& surface) {
    startDetached(applySurface(fdi, surface), kOdontogramPageTag, QStringLiteral("quick chart"));
  });
  // Must come last: it writes to widgets created throughout build(), the header and the controls,
  // and it ends in render().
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
  // The patient is named under the title, with the file number; the window names both.
  patientTitle_ = new PatientTitle(this, options_.patients, cubit_->patientId(), [](const QString&) {});
  patientLine_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, titles);
  patientLine_->setObjectName(QStringLiteral("chartPatient"));
  tl->addWidget(title_);
  tl->addWidget(patientLine_);
  // The titles take the spare width, which pushes the buttons added after them to the end of the
  // header.
  row->addWidget(titles, 1);

  history_ = new QToolButton(header);
  history_->setObjectName(QStringLiteral("chartHistory"));
  history_->setAutoRaise(true);
  history_->setIconSize({22, 22});
  // With InstantPopup a click opens the menu at once, so the button needs no click handler of its
  // own.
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
  // Parented to the button and placed by hand: a spinner of 20 in a button of 40 is centred at (40
  // - 20) / 2 = 10. Changing the button's size means moving it too.
  moreBusy_ = new Spinner(20, 2, {}, more_);
  moreBusy_->move(10, 10);
  moreBusy_->hide();
  moreMenu_ = new QMenu(more_);
  moreMenu_->setObjectName(QStringLiteral("chartMoreMenu"));
  more_->setMenu(moreMenu_);
  row->addWidget(more_);
  // Refreshes the header as the menu is about to open, so the menu does not rest on an earlier
  // render.
  connect(moreMenu_, &QMenu::aboutToShow, this, [this] { renderHeader(); });
  root->addWidget(header);
}

void OdontogramPage::buildControls() {
  // column_ is the layout, and its parent widget is the scrolled column that the controls belong
  // in. build() must therefore have set column_ up already.
  QWidget* column = column_->parentWidget();
  // Charting mode, dentition and numbering: three two-segment choices.
  controls_ = new ChipWrap(column, 12, 8);
  controls_->setObjectName(QStringLiteral("chartControls"));
  // Files the chip under its object name. retranslate() looks it up by the same text, and a name
  // that differs there would make the lookup insert and use a null pointer.
  auto segment = [this](const QString& name, std::function<void()> onPick) {
    auto* chip = new ChartChip(QString(), std::nullopt);
    chip->setObjectName(name);
    connect(chip, &QAbstractButton::clicked, this, std::move(onPick));
    segments_[name] = chip;
    return chip;
  };
  // Joins two chips without a gap into one item of fixed size, so the wrapping moves the pair as a
  // whole and never splits a choice over two rows. The group is returned so that the caller can
  // name it.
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
                 // The page switches its own numbering first, so the chart has already changed
                 // whatever comes of the offer to the clinic.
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
    // The code is copied into the handler because def is a loop reference. paletteStatus_ is read
    // at the time of the click, so picking a condition keeps the status chosen last.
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
    // Condition chips and the two status chips share this map and the "palette-" name prefix, so a
    // condition code must not equal a status code.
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
  // render() is called directly after the filter is set, so the chips are redrawn without
  // depending on a signal from the cubit.
  connect(all, &QAbstractButton::clicked, this, [this] {
    cubit_->setFilter(std::nullopt);
    render();
  });
  // The All chip is filed under a default-constructed string and the others under their status
  // code; retranslate() uses the same keys.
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
  patientTitle_->setTitle(title_->text());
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
  // replaceWidget() puts the new view in the same slot and returns the old layout item, which the
  // caller owns. Deleting that item does not delete the widget, hence the separate delete below.
  delete static_cast<QVBoxLayout*>(layout())->replaceWidget(oldError, error_);
  // isVisibleTo(this) tells whether the view would show along with the page. isVisible() would
  // answer false while the page itself is hidden, as during construction, and the state would be
  // lost.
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
  // New wording changes the width of the chips. They report their new sizes first, and only then
  // are the wraps laid out again, since the old sizes would break the rows in the wrong places.
  for (auto* chip : findChildren<ChartChip*>()) chip->updateGeometry();
  for (auto* wrap : findChildren<ChipWrap*>()) wrap->relayout();
  controls_->relayout();
  filter_->relayout();
  zoomable_->retranslate(f);
  // Forgets what the last render was based on, so the findings, the history and the read-only
  // notice are worded again in the new language even though the chart has not changed.
  findingsKey_.clear();
  historyKey_.clear();
  readOnlyText_ = QStringLiteral("-");
  render();
}

// ---------------------------------------------------------------- view state

void OdontogramPage::setQuickMode(bool on) {
  // Set before the filter is touched, since setFilter() may emit a state and render with the new
  // mode. Leaving quick mode does not bring back the earlier filter.
  quickMode_ = on;
  if (on) cubit_->setFilter(std::nullopt);  // quick charting always starts on the whole chart
  render();
}

// Condition and status are set together, and each palette chip passes the current value of the
// other. The same pair is the starting choice of a tooth sheet.
void OdontogramPage::setPalette(const QString& conditionCode, const QString& status) {
  paletteCondition_ = conditionCode;
  paletteStatus_ = status;
  render();
}

void OdontogramPage::setPrimary(bool primary) {
  primary_ = primary;
  chart_->setTeeth(primary ? kPrimaryUpper : kPermanentUpper, primary ? kPrimaryLower : kPermanentLower);
  // The zoomed area is sized again after the teeth are swapped, from the page width, just as on a
  // resize.
  zoomable_->setLayoutSize(ArchLayout::sizeFor(width()));
  render();
}

void OdontogramPage::setNumbering(ToothNumberingSystem numbering) {
  options_.numbering = numbering;
  // The findings are shown with tooth numbers, so the list has to be made again although the
  // records are unchanged. Teeth stay FDI numbers inside; the setting affects how they are
  // written.
  findingsKey_.clear();
  render();
}

void OdontogramPage::openTooth(int fdi) {
  // With the pane showing, a tap just selects the tooth and the pane follows in render(). Without
  // it the editor opens in a sheet, and selected_ is left alone.
  if (paneShown_) {
    selected_ = fdi;
    render();
    return;
  }
  startDetached(openSheet(fdi), kOdontogramPageTag, QStringLiteral("tooth sheet"));
}

QCoro::Task<> OdontogramPage::openSheet(int fdi) {
  // The page can be destroyed while the sheet is open, and the coroutine resumes afterwards. The
  // guarded pointer turns null in that case, so it is tested before a member is touched.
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
        // The sheet asks for its content plus 8, but no more than three quarters of the window. In
        // a window 800 high, content of 450 gives 458, while content of 700 gives 600 and scrolls.
        scroll->setMinimumHeight(std::min(holder->sizeHint().height() + 8, window()->height() * 3 / 4));
        // Lets the rest of the page reach the editor while its sheet is open; the pointer is
        // cleared once the sheet has closed.
        sheetEditor_ = editor;
        // The sheet is the context object, so the connection ends with it and a late finished
        // signal cannot pop a sheet that is gone.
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
  // A full render is needed only when the width crosses the breakpoint; otherwise just the header
  // is refreshed, as it folds its buttons by width. The 16 taken off above is the root margin, 8
  // on each side, so the pane appears from a page width of 856.
  if (pane != paneShown_) {
    paneShown_ = pane;
    render();
  } else {
    renderHeader();
  }
}

void OdontogramPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Both events count, because the language of the page can change through its locale or through a
  // newly installed translation.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace qiv
