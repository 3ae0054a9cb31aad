// The chart page's 3D view: its controller and toolbar, legends, the
// perio and AI layers it reads, the tooth cards and the presentation.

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
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Serves both as the log category and as the tag handed to each detached task here, so a failure
// from any of them can be traced to the chart page.
const QString kOdontogram3dTag = QStringLiteral("Odontogram");

}  // namespace

// ---------------------------------------------------------------- 3D

void OdontogramPage::build3d(QWidget* column) {
  // Needs controller3d_, column_ and scroll_ to exist already: the toolbar and view take the raw
  // controller pointer, and the end of the method adds to the column and hooks the scroll area's
  // viewport.
  mouth3d_ = new QWidget(column);
  mouth3d_->setObjectName(QStringLiteral("chart3d"));
  auto* ml = new QVBoxLayout(mouth3d_);
  ml->setContentsMargins(16, 0, 16, 0);
  ml->setSpacing(8);
  toolbar3d_ = new Chart3DToolbar(
      controller3d_.get(), [this] { startDetached(present(), kOdontogram3dTag, QStringLiteral("present the plan")); },
      static_cast<bool>(options_.loadAi), mouth3d_);
  ml->addWidget(toolbar3d_);
  // A legend: one line of text, and Retry after a failed load.
  const auto legend = [this](const QString& name, std::function<void()> retry) {
    // The children are named after the box, as in "chart3dPerioLegendText" and
    // "chart3dPerioLegendRetry". renderLegends() finds them by those names and uses the result
    // unchecked, so the suffixes must change in both places together.
    auto* box = new QWidget(mouth3d_);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* text = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, box);
    text->setObjectName(name + QStringLiteral("Text"));
    text->setWordWrap(true);
    // Rich text is needed because the perio legend is built from coloured spans and &nbsp;
    // entities, which would otherwise show as raw markup.
    text->setTextFormat(Qt::RichText);
    row->addWidget(text, 1);
    auto* again = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(retry), std::nullopt, box);
    again->setObjectName(name + QStringLiteral("Retry"));
    row->addWidget(again);
    return box;
  };
  perioLegend_ = legend(QStringLiteral("chart3dPerioLegend"), [this] {
    // With both flags cleared, the legend counts the exam as not yet read until the new load
    // answers. loadPerio() itself looks just at perioLoading_, so pressing Retry during a running
    // load starts no second one.
    perioLoaded_ = perioFailed_ = false;
    startDetached(loadPerio(), kOdontogram3dTag, QStringLiteral("perio overlay"));
  });
  aiLegend_ = legend(QStringLiteral("chart3dAiLegend"), [this] {
    aiLoaded_ = aiFailed_ = false;
    startDetached(loadAi(), kOdontogram3dTag, QStringLiteral("AI overlay"));
  });
  ml->addWidget(perioLegend_);
  ml->addWidget(aiLegend_);
  view3d_ = new Chart3DView(controller3d_.get(), mouth3d_);
  view3d_->onTooth = [this](int tooth) { openTooth(tooth); };
  // No condition or status is passed, so the palette's picks apply; the tooth card passes its
  // editor's picks instead.
  view3d_->onSurface = [this](int tooth, const QString& surface) {
    startDetached(applySurface(tooth, surface), kOdontogram3dTag, QStringLiteral("quick chart"));
  };
  ml->addWidget(view3d_);
  mouth3d_->hide();
  column_->addWidget(mouth3d_);
  // Installed last, once view3d_ exists, since the filter refits the view whenever the viewport
  // changes size.
  scroll_->viewport()->installEventFilter(this);
}

// The view stands in a box of its aspect ratio across the column, less the
// column's margins: a height of its own, set at once, as the 2D chart's. Left
// to the column's layout it had only what the other rows left over until the
// scroll area took in the column's new height a turn or two later.
//
// Where the column overflows with the box of the full width but fits with the
// box of the width the scroll bar leaves, each box calls up the other (the
// bar comes and narrows the box, the column fits and the bar goes): the
// narrower box is taken there, and the bar stays away.
void OdontogramPage::fitView3d() {
  const QMargins margins = mouth3d_->layout()->contentsMargins();
  const auto boxFor = [&](int viewportWidth) {
    return view3d_->heightForWidth(std::max(1, viewportWidth - margins.left() - margins.right()));
  };
  QWidget* viewport = scroll_->viewport();
  // Example at ratio 1.6 with a viewport 1000 wide and 1000 high, a 16 px bar and 400 px of other
  // rows: the full box is (1000 - 32) / 1.6 = 605 high, the narrower (984 - 32) / 1.6 = 595. 400 +
  // 605 overflows and 400 + 595 fits, so 595 is taken.
  int height = boxFor(viewport->width());
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // A visible bar has already narrowed the viewport, so the height worked out from its width
  // stands as it is.
  if (!bar->isVisible()) {
    QWidget* column = scroll_->widget();
    const int columnHeight =
        column->hasHeightForWidth() ? column->heightForWidth(viewport->width()) : column->sizeHint().height();
    // setFixedHeight() below also sets the minimum height, so this takes the view's height from
    // the previous fit out of the column and leaves the other rows with the margins and spacing.
    const int others = columnHeight - view3d_->minimumHeight();
    const int narrower = boxFor(viewport->width() - bar->sizeHint().width());
    if (others + height > viewport->height() && others + narrower <= viewport->height()) height = narrower;
  }
  view3d_->setFixedHeight(height);
}

bool OdontogramPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on, not consumed, so the scroll area still handles its own resize. The
  // view is refitted even while the 3D chart is hidden.
  if (view3d_ && watched == scroll_->viewport() && event->type() == QEvent::Resize) fitView3d();
  return QWidget::eventFilter(watched, event);
}

void OdontogramPage::setShow3d(bool on) {
  // Returning early on an unchanged value avoids a needless write to the remembered choice and a
  // full render.
  if (on == show3d_) return;
  show3d_ = on;
  if (viewPrefs_) viewPrefs_->setChart3d(on);
  render();
}

void OdontogramPage::render3d() {
  const OdontogramState& s = cubit_->state();
  const std::vector<ClinicalRecord> records = shown();
  // The same findings keep the same list, so the view keeps its appearance.
  if (!shown3d_ || *shown3d_ != records) shown3d_ = std::make_shared<const std::vector<ClinicalRecord>>(records);
  const bool wide = width() >= kPaneBreakpoint;
  Chart3DViewInputs in;
  in.records = shown3d_;
  in.primary = primary_;
  in.numbering = options_.numbering;
  in.quick = quick();
  in.selectedTooth = selected_;
  // The breakpoint is the one for the editor pane: a page 840 wide gets the 1.6 box in full
  // detail, one 839 wide the taller 1.2 box in low detail.
  in.aspectRatio = wide ? 1.6 : 1.2;
  in.lowDetail = !wide;
  in.perio = perio_;
  in.keyboard = true;
  // Worked out again on each render, since charting a finding changes what is still uncharted. The
  // codes are condition codes already, so the mapping returns them as they are. Until a load has
  // answered, ai_ is null and the view gets no AI layer.
  if (options_.loadAi && ai_) {
    aiUncharted_ = std::make_shared<const AiFindingsByTooth>(
        s.unchartedAi(std::optional<AiFindingsByTooth>(*ai_), [](const QString& code) { return code; }));
    in.aiFindings = aiUncharted_;
  }
  // The order matters: the fit depends on the aspect ratio just handed over, and the AI legend
  // reads the aiUncharted_ set above.
  view3d_->setInputs(std::move(in));
  fitView3d();
  renderLegends();
}

void OdontogramPage::renderLegends() {
  const bool f = fa();
  const auto text = [](QWidget* legend) { return legend->findChild<QLabel*>(legend->objectName() + "Text"); };
  const auto retry = [](QWidget* legend) { return legend->findChild<OrvaneButton*>(legend->objectName() + "Retry"); };
  perioLegend_->setVisible(controller3d_->showPerio());
  retry(perioLegend_)->setText(pick(f, "Retry", "تلاش دوباره"));
  retry(perioLegend_)->setVisible(perioFailed_);
  QString perio;
  // Failure is tested first because a failed load also sets perioLoaded_ and leaves no day; tested
  // later, it would read as "No perio exam charted yet".
  if (perioFailed_) perio = pick(f, "Couldn't load the perio exam.", "معاینهٔ پریو بارگیری نشد.");
  else if (!perioLoaded_) perio = pick(f, "Loading the perio exam…", "در حال بارگذاری معاینه پریو…");
  else if (!perioDay_) perio = pick(f, "No perio exam charted yet", "هنوز معاینه پریودنتال ثبت نشده است");
  else {
    const auto swatch = [](const char* colour, const QString& caption) {
      // Both arguments go into one arg() call, so a percent sign inside a caption is never taken
      // for a placeholder.
      return QStringLiteral("<span style=\"color:#%1\">●</span>&nbsp;%2").arg(QLatin1String(colour), caption);
    };
    QStringList parts{pick(f, "Perio exam of ", "معاینه پریو ") + AppDate::formatFor(ClinicClock::today(*perioDay_), f),
                      swatch("2E7D32", pick(f, "≤ 3 mm", "۳ میلی‌متر یا کمتر")),
                      swatch("F9A825", pick(f, "4–5 mm", "۴ تا ۵ میلی‌متر")),
                      swatch("C62828", pick(f, "≥ 6 mm", "۶ میلی‌متر یا بیشتر")),
                      swatch("E53935", pick(f, "bleeding", "خونریزی")),
                      pick(f, "M1–M3 mobility", "لقی M1 تا M3")};
    perio = parts.join(QStringLiteral(" &nbsp; "));
  }
  text(perioLegend_)->setText(perio);

  // Without an AI loader the legend stays hidden, whatever the controller's switch says.
  aiLegend_->setVisible(options_.loadAi && controller3d_->showAi());
  retry(aiLegend_)->setText(pick(f, "Retry", "تلاش دوباره"));
  retry(aiLegend_)->setVisible(aiFailed_);
  QString ai;
  if (aiFailed_) ai = pick(f, "Couldn't read the radiographs.", "رادیوگرافی‌ها خوانده نشد.");
  else if (!aiLoaded_)
    ai = pick(f, "Looking through the radiographs…", "در حال مرور رادیوگرافی‌ها…");
  else if (aiUncharted_ && !aiUncharted_->empty())
    ai = pick(
        f, "AI findings not yet on the chart — review them on the radiograph before charting.",
        "یافته‌های هوش مصنوعی که هنوز در چارت ثبت نشده‌اند — پیش از ثبت، روی رادیوگرافی بررسی کنید.");
  else
    ai = pick(f, "No AI findings waiting for review.",
              "یافته‌ای از هوش مصنوعی در انتظار بررسی نیست.");
  text(aiLegend_)->setText(ai);
}

void OdontogramPage::onChart3d() {
  // Layers load lazily, when first switched on. A failed load counts as loaded too, so turning the
  // layer off and on does not repeat it; Retry is the way to ask again.
  if (controller3d_->showPerio() && options_.loadPerio && !perioLoaded_ && !perioLoading_)
    startDetached(loadPerio(), kOdontogram3dTag, QStringLiteral("perio overlay"));
  if (controller3d_->showAi() && options_.loadAi && !aiLoaded_ && !aiLoading_)
    startDetached(loadAi(), kOdontogram3dTag, QStringLiteral("AI overlay"));
  if (viewPrefs_) viewPrefs_->remember(*controller3d_);
  // mouth3d_ is null until build3d() has run, and the legends matter just while the 3D chart is
  // shown.
  if (mouth3d_ && show3d_) renderLegends();
}

QCoro::Task<> OdontogramPage::loadPerio() {
  if (perioLoading_ || !options_.loadPerio) co_return;
  // The page can be destroyed while the load is suspended. After the co_await no member may be
  // touched until this pointer has been checked.
  QPointer<OdontogramPage> self(this);
  perioLoading_ = true;
  ++perioLoads_;
  // Copied into the coroutine's frame: options_ goes with the page, but the callable, with
  // whatever it captured, must last until the task it started has finished.
  const auto load = options_.loadPerio;
  std::optional<std::pair<PerioByTooth, DateTime>> exam;
  bool failed = false;
  try {
    exam = co_await load();
  } catch (...) {
    AppLogger::failure(kOdontogram3dTag, QStringLiteral("perio overlay load failed"), std::current_exception());
    failed = true;
  }
  if (!self) co_return;
  perioLoading_ = false;
  perioLoaded_ = true;
  perioFailed_ = failed;
  // No exam and a failed load both end with a null layer and no day, dropping any earlier overlay;
  // perioFailed_ alone tells the two apart.
  perio_ = exam ? std::make_shared<const PerioByTooth>(exam->first) : nullptr;
  perioDay_ = exam ? std::optional<DateTime>(exam->second) : std::nullopt;
  render();
}

QCoro::Task<> OdontogramPage::loadAi() {
  if (aiLoading_ || !options_.loadAi) co_return;
  QPointer<OdontogramPage> self(this);
  aiLoading_ = true;
  ++aiLoads_;
  const auto load = options_.loadAi;
  AiFindingsByTooth found;
  bool failed = false;
  try {
    found = co_await load();
  } catch (...) {
    AppLogger::failure(kOdontogram3dTag, QStringLiteral("AI overlay load failed"), std::current_exception());
    failed = true;
  }
  if (!self) co_return;
  aiLoading_ = false;
  aiLoaded_ = true;
  aiFailed_ = failed;
  // Unlike the perio layer, a failure leaves an empty map here, not null, so render3d() recomputes
  // aiUncharted_ from it and no stale findings stay on the teeth.
  ai_ = std::make_shared<const AiFindingsByTooth>(std::move(found));
  render();
}

// All three must hold for a tap on a card to write: quick mode on, a member who may write, and
// today's chart. On a past day a tap moves the 3D camera instead.
bool OdontogramPage::cardCharts() const { return quickMode_ && writable() && !cubit_->state().asOf; }

QList<ToothCard*> OdontogramPage::toothCards() const {
  QList<ToothCard*> out;
  // A card dies with its sheet or pane while its entry stays until the next card is made, so null
  // pointers are skipped.
  for (const auto& [card, editor] : cards_)
    if (card) out << card.data();
  return out;
}

std::function<QWidget*(ToothEditor&)> OdontogramPage::cardHeader() {
  // The returned function keeps a raw pointer to the page, so it must not be called after the page
  // is gone. The card gets no parent here; whoever calls the function has to place it.
  return [this](ToothEditor& editor) -> QWidget* {
    QPointer<ToothEditor> guard(&editor);
    const int tooth = editor.tooth();
    auto* card = new ToothCard([this, guard, tooth](const QString& surface) {
      if (!guard) return;
      // Asked at the moment of the tap, not when the card was made, so a change of mode or day
      // takes effect on cards already open.
      if (cardCharts()) {
        startDetached(
            applySurface(tooth, surface, QPointer<QWidget>(guard.data()), guard->condition(), guard->status()),
            kOdontogram3dTag, QStringLiteral("chart from the tooth card"));
      } else {
        controller3d_->frameSurface(tooth, surface);
      }
    });
    // Entries whose card or editor is gone are dropped before a new one joins, which keeps the
    // list from growing with every tooth opened.
    std::erase_if(cards_, [](const auto& entry) { return !entry.first || !entry.second; });
    cards_.emplace_back(card, guard);
    // The card is the connection's context object, so Qt drops the connection when the card is
    // destroyed and the captured raw pointer is not used after that.
    connect(&editor, &ToothEditor::picksChanged, card, [this, card, guard] {
      if (guard) renderCard(card, guard);
    });
    renderCard(card, &editor);
    return card;
  };
}

void OdontogramPage::renderCard(ToothCard* card, ToothEditor* editor) {
  const bool charts = cardCharts();
  const auto records = cubit_->state().asOfRecords();
  ToothCardInputs in;
  in.tooth = editor->tooth();
  // While the card charts, the tooth's findings are all listed regardless of the status filter, so
  // a tap acts on what is really there. Otherwise the card follows the filter as the chart does.
  for (const ClinicalRecord& r : charts ? records : chartFilter(records, cubit_->state().filterStatus))
    if (r.toothNumber == in.tooth) in.records.push_back(r);
  in.numbering = options_.numbering;
  in.quick = charts;
  if (charts) in.condition = editor->condition();
  card->setInputs(std::move(in));
}

QCoro::Task<> OdontogramPage::present() {
  // Stays set until the presentation closes, so a second press while the patient is loading or the
  // plan is open does nothing.
  if (presenting_) co_return;
  QPointer<OdontogramPage> self(this);
  presenting_ = true;
  std::optional<QString> title;
  const auto load = options_.loadPatient;
  if (load) {
    try {
      // Trimming covers a missing name part: "Sara" with an empty last name gives "Sara", not
      // "Sara ". If reading the patient fails, the title stays unset and the presentation opens
      // without it.
      if (const std::optional<Patient> patient = co_await load())
        title = (patient->firstName + u' ' + patient->lastName).trimmed();
    } catch (...) {
      AppLogger::failure(kOdontogram3dTag, QStringLiteral("reading the patient failed"), std::current_exception());
    }
  }
  if (!self) co_return;
  std::vector<ClinicalRecord> records = cubit_->state().asOfRecords();  // never narrowed by the filter
  const auto open = options_.present;
  if (open) co_await open(this, primary_, std::move(records), options_.numbering, title);
  else
    co_await Chart3DPresentationPage::route(this, {std::move(records), primary_, options_.numbering, title},
                                            options_.presentation);
  // The page may have been closed during the presentation, so it is checked again before the flag
  // is cleared.
  if (self) presenting_ = false;
}

}  // namespace qiv
