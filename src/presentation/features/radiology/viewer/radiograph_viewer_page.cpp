/*
 * Builds the film viewer's page, with its bar, canvas area, tool strip and side panel, and keeps
 * them in step with the state of one RadiographViewerCubit. Buttons and keys call the cubit, its
 * stateChanged signal reaches onState(), and the refresh methods redraw from the state. Requests
 * carried in the state open dialogs, whose answers go back to the cubit. Dialogs, saves and the
 * write check run as detached coroutines that must test whether the page still exists after
 * waiting. Two values live on the page and not in the state, wide_ and blocker_, so code that
 * changes them has to refresh the widgets itself.
 */
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/session/clinic_config.h"
#include "data/settings/radiology_prefs.h"
#include "domain/imaging/film_named_person.h"
#include "domain/imaging/radiograph_repository.h"
#include "presentation/features/radiology/film_gap_notice.h"
#include "presentation/features/radiology/viewer/adjustment_panel.h"
#include "presentation/features/radiology/viewer/measurements_panel.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/viewer_dialogs.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/lightbox.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString viewerSay(bool fa, const char16_t* en, const char16_t* persian) {
  return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
}

QLabel* lightLabel(QWidget* parent, int px, bool bold = false, double alpha = 1) {
  auto* label = new QLabel(parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(alpha));
  return label;
}

// The button comes back without a parent. Adding it to a widget's layout gives it one, so a caller
// has to do that or own it.
OrvaneButton* barButton(const QString& text, std::function<void()> action, std::optional<AppIconKind> icon = {}) {
  auto* b = new OrvaneButton(OrvaneButton::Variant::text, text, std::move(action), icon);
  b->setLabelColor(Qt::white);
  return b;
}

// The label's colour has to change together with the variant: black on the filled button, white on
// the bare one over the black ground.
void showOn(OrvaneButton* b, bool on) {
  b->setVariant(on ? OrvaneButton::Variant::filled : OrvaneButton::Variant::text);
  b->setLabelColor(on ? std::optional<QColor>(Qt::black) : std::optional<QColor>(Qt::white));
}

// Waits until the cubit has closed and then deletes it. A failed close is logged and goes no
// further, so the deletion still follows. The guard covers a cubit destroyed by other means during
// the wait, and deleteLater() leaves the destruction to the event loop.
QCoro::Task<> closeThenDelete(RadiographViewerCubit* cubit) {
  QPointer<RadiographViewerCubit> guard(cubit);
  try {
    co_await cubit->close();
  } catch (const std::exception& e) {
    AppLogger::failure(RadiographViewerCubit::kTag, QStringLiteral("closing the viewer failed"), e);
  }
  if (guard) guard->deleteLater();
}

// The order here is the order of the buttons in the tool strip.
constexpr ViewerTool kTools[] = {ViewerTool::pan,   ViewerTool::length, ViewerTool::angle,
                                 ViewerTool::arrow, ViewerTool::text,   ViewerTool::calibrate};

}  // namespace

// Takes the cubit over from its owner: after release() the detached task alone is responsible for
// deleting it. A null pointer is accepted and does nothing.
void closeViewerLater(std::unique_ptr<RadiographViewerCubit> cubit) {
  if (!cubit) return;
  startDetached(closeThenDelete(cubit.release()), RadiographViewerCubit::kTag, QStringLiteral("close"));
}

RadiographViewerPage::RadiographViewerPage(Radiograph film, RadiographViewerPageDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("RadiographViewer"));
  // A first answer without waiting, so the cubit starts with a write state at all. regate() later
  // replaces it with the answer for this particular film.
  blocker_ = deps_.writeCheck.blocker();
  RadiographViewerDeps holder{deps_.renderer, deps_.films, deps_.timers, true, deps_.prefs};
  cubit_ = std::make_unique<RadiographViewerCubit>(!blocker_, std::move(film), holder);
  zoom_ = new ZoomTransform(this);
  setFocusPolicy(Qt::StrongFocus);
  // build() hands *cubit_ and *zoom_ to the canvas and the panels, so both have to exist by now.
  build();
  // Connected after build(), because onState() touches nearly all the widgets, and before load(),
  // so that the changes loading brings are seen.
  connect(cubit_.get(), &RadiographViewerCubit::stateChanged, this, &RadiographViewerPage::onState);
  connect(&deps_.writeCheck.permissions(), &Permissions::revisionChanged, this,
          [this] { startDetached(regate(), RadiographViewerCubit::kTag, QStringLiteral("write gate")); });
  startDetached(cubit_->load(), RadiographViewerCubit::kTag, QStringLiteral("load"));
  startDetached(regate(), RadiographViewerCubit::kTag, QStringLiteral("write gate"));
  // build() leaves the buttons without text. This fills them in and, through onState(), draws the
  // first state.
  retranslate();
}

// Cuts the signal before handing the cubit on, so a state emitted while closing can't reach a page
// that is being destroyed. The canvas and panels refer to the same cubit and go right after this
// body, while its deleteLater() still waits for the event loop.
RadiographViewerPage::~RadiographViewerPage() {
  // The holder outlives the page until its last saves are written.
  disconnect(cubit_.get(), nullptr, this, nullptr);
  closeViewerLater(std::move(cubit_));
}

bool RadiographViewerPage::fa() const { return AppDate::isFa(this); }

// ---- building

void RadiographViewerPage::build() {
  // The lightbox is black to the window's edges, the app's header above it too.
  setProperty(kOnBlack, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget;
  content_->setAutoFillBackground(true);
  QPalette pal = content_->palette();
  pal.setColor(QPalette::Window, Qt::black);
  content_->setPalette(pal);
  outer->addWidget(new Lightbox(content_, this));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The app bar.
  auto* bar = new QWidget(content_);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 4, 8, 4);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titleTop_ = lightLabel(bar, 16, true);
  titleBottom_ = lightLabel(bar, 12, false, 0.7);
  // The header names whose record the film is filed in, never only the
  // person a stranger's file names.
  patientTitle_ =
      new PatientTitle(this, deps_.patients, cubit_->state().radiograph.patientId, [this](const QString& t) {
        // The tooltip keeps the whole title, while the label gets it cut to its width. Before the
        // first layout that width can be tiny, so at least 80 pixels are assumed: a width of 20
        // cuts at 80, one of 240 at 240.
        titleTop_->setToolTip(t);
        titleTop_->setText(elidedAtItsEnd(QFontMetrics(titleTop_->font()), t, std::max(80, titleTop_->width())));
      });
  titles->addWidget(titleTop_);
  titles->addWidget(titleBottom_);
  barRow->addLayout(titles, 1);
  aiOverlay_ = barButton(QString(), [this] { cubit_->toggleAi(); });
  consult_ = barButton(QString(), [this] { act(QStringLiteral("consult")); });
  invert_ = barButton(QString(), [this] { cubit_->toggleInvert(); });
  adjust_ = barButton(QString(), [this] { openSheet(false); });
  report_ = barButton(
      QString(),
      [this] {
        // Clicks are ignored while reporting_ is set, which is also when refreshActions() shows
        // the button as busy.
        if (!reporting_) startDetached(exportPdf(), RadiographViewerCubit::kTag, QStringLiteral("report"));
      },
      AppIconKind::pdf);
  more_ = barButton(
      QString(), [this] { openMenu(); }, AppIconKind::moreVert);
  more_->setObjectName(QStringLiteral("viewer-more"));
  for (OrvaneButton* b : {aiOverlay_, consult_, invert_, adjust_, report_, more_}) barRow->addWidget(b);
  column->addWidget(bar);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  column->addLayout(body, 1);
  auto* canvasColumn = new QVBoxLayout;
  canvasColumn->setSpacing(0);
  body->addLayout(canvasColumn, 1);

  // The canvas area: progress, the reason there is no picture, or the canvas.
  area_ = new QStackedWidget(content_);
  busy_ = new QWidget(area_);
  auto* busyBox = new QVBoxLayout(busy_);
  busyBox->addWidget(new Spinner(36, 3, QColor(Qt::white)), 0, Qt::AlignCenter);
  gap_ = new QWidget(area_);
  auto* gapBox = new QVBoxLayout(gap_);
  gapBox->addStretch();
  gapIcon_ = lightLabel(gap_, 48);
  gapIcon_->setAlignment(Qt::AlignCenter);
  gapText_ = lightLabel(gap_, 14);
  gapText_->setAlignment(Qt::AlignCenter);
  gapText_->setWordWrap(true);
  retry_ = barButton(
      QString(), [this] { startDetached(cubit_->load(), RadiographViewerCubit::kTag, QStringLiteral("retry")); },
      AppIconKind::refresh);
  gapBox->addWidget(gapIcon_);
  gapBox->addWidget(gapText_);
  gapBox->addWidget(retry_, 0, Qt::AlignCenter);
  gapBox->addStretch();
  canvas_ = new RadiographCanvas(
      *cubit_, *zoom_, [this] { resetZoom(); }, area_);
  area_->addWidget(busy_);
  area_->addWidget(gap_);
  area_->addWidget(canvas_);
  canvasColumn->addWidget(area_, 1);

  // The film's information, over the canvas in its top-start corner.
  info_ = new QFrame(area_);
  info_->setObjectName(QStringLiteral("viewer-info"));
  info_->setAttribute(Qt::WA_StyledBackground);
  info_->setStyleSheet(QStringLiteral("QFrame { background: rgba(0,0,0,0.72); border-radius: 12px; }"));
  auto* infoBox = new QHBoxLayout(info_);
  infoText_ = lightLabel(info_, 12);
  infoText_->setWordWrap(true);
  infoText_->setMaximumWidth(260);
  infoClose_ = barButton(
      QString(), [this] { cubit_->toggleInfo(); }, AppIconKind::close);
  infoBox->addWidget(infoText_);
  infoBox->addWidget(infoClose_, 0, Qt::AlignTop);
  info_->hide();

  // The tool strip.
  strip_ = new QWidget(content_);
  strip_->setAutoFillBackground(true);
  QPalette black = strip_->palette();
  black.setColor(QPalette::Window, Qt::black);
  strip_->setPalette(black);
  auto* stripBox = new QVBoxLayout(strip_);
  stripBox->setContentsMargins(8, 6, 8, 6);
  // The tools wrap onto a second row where the window is too narrow for one,
  // rather than running out of sight behind a scroll bar.
  auto* toolsRow = new QWidget(strip_);
  tools_ = new WrapLayout(toolsRow, 6, 4);
  tools_->setContentsMargins(0, 0, 0, 0);
  for (ViewerTool tool : kTools) {
    auto* b = barButton(QString(), [this, tool] { cubit_->setTool(tool); });
    // Keeps each button with its tool, so that retranslate() and refreshStrip() can go through the
    // strip without a member for each button.
    toolButtons_ << std::pair{tool, b};
    tools_->addWidget(b);
  }
  resetZoom_ = barButton(
      QString(), [this] { resetZoom(); }, AppIconKind::zoomOutMap);
  editLabel_ = barButton(
      QString(),
      [this] {
        // The selection is looked up at the click, not when the button was built, and it may be
        // empty by then.
        if (const ImageAnnotation* a = cubit_->state().selected())
          startDetached(editLabel(*a), RadiographViewerCubit::kTag, QStringLiteral("edit label"));
      },
      AppIconKind::edit);
  deleteMark_ = barButton(
      QString(), [this] { deleteSelectedWithUndo(this, *cubit_); }, AppIconKind::deleteOutline);
  tools_->addWidget(resetZoom_);
  tools_->addWidget(editLabel_);
  tools_->addWidget(deleteMark_);
  stripBox->addWidget(toolsRow);
  hint_ = lightLabel(strip_, 12, false, 0.8);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  stripBox->addWidget(hint_);
  canvasColumn->addWidget(strip_);

  // The side panel of a wide window.
  side_ = new QScrollArea(content_);
  side_->setFixedWidth(kPanelWidth);
  side_->setWidgetResizable(true);
  side_->setFrameShape(QFrame::NoFrame);
  side_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* panel = new QWidget;
  panel->setMaximumWidth(kPanelWidth);
  panel->setStyleSheet(QStringLiteral("background: #0B0B0B;"));
  auto* panelBox = new QVBoxLayout(panel);
  panelBox->setContentsMargins(0, 8, 0, 8);
  adjustHeading_ = lightLabel(panel, 15, true);
  adjustHeading_->setContentsMargins(12, 0, 12, 0);
  panelBox->addWidget(adjustHeading_);
  adjustments_ = new AdjustmentPanel(*cubit_, panel);
  panelBox->addWidget(adjustments_);
  auto* divider = new QFrame(panel);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.15);"));
  panelBox->addWidget(divider);
  measureHeading_ = lightLabel(panel, 15, true);
  measureHeading_->setContentsMargins(12, 0, 12, 0);
  panelBox->addWidget(measureHeading_);
  // Beside the film there is no sheet to close before a dialog, hence the empty function.
  measurements_ = makeMeasurements({});
  measurements_->setParent(panel);
  panelBox->addWidget(measurements_);
  panelBox->addStretch();
  side_->setWidget(panel);
  body->addWidget(side_);
  // Comes last because it shows or hides side_ and refreshes the bar's buttons. The width is only
  // a starting one here; resizeEvent() switches the layout when the real width falls on the other
  // side.
  applyLayout();
}

// Serves both the side panel and the sheet. beforeDialog runs ahead of calibrating and the pixel
// size dialog, which is how the sheet gets out of the way; editing a label leaves it open. The
// actions may be called after the page has gone, so they test self. The panel is returned without
// a parent, for the caller to place.
MeasurementsPanel* RadiographViewerPage::makeMeasurements(std::function<void()> beforeDialog) {
  QPointer<RadiographViewerPage> self(this);
  MeasurementsPanel::Actions actions;
  actions.onCalibrate = [self, beforeDialog] {
    if (beforeDialog) beforeDialog();
    if (self) self->cubit_->setTool(ViewerTool::calibrate);
  };
  // Decided once, when the panel is made. For a film without the offer the action stays empty.
  if (offersSensorPitch(cubit_->state().radiograph))
    actions.onSensorPitch = [self, beforeDialog] {
      if (beforeDialog) beforeDialog();
      if (self) startDetached(self->sensorPitch(), RadiographViewerCubit::kTag, QStringLiteral("sensor"));
    };
  actions.onEditLabel = [self](const ImageAnnotation& a) {
    if (self) startDetached(self->editLabel(a), RadiographViewerCubit::kTag, QStringLiteral("edit label"));
  };
  return new MeasurementsPanel(*cubit_, std::move(actions));
}

// wide_ has to be set first, since refreshActions() reads it. menuValues() reads it as well, so
// bar and menu agree on which of them offers an action.
void RadiographViewerPage::applyLayout() {
  wide_ = width() >= kWideFrom;
  side_->setVisible(wide_);
  refreshActions();
}

void RadiographViewerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only crossing kWideFrom switches the layout; other resizes leave the widgets' visibility
  // alone.
  if ((width() >= kWideFrom) != wide_) applyLayout();
  // Keeps the box 8 pixels from the corner where reading starts. Right to left, an area 800 wide
  // and a box 284 wide give x = 800 - 284 - 8 = 508; left to right x is 8.
  if (info_) info_->move(layoutDirection() == Qt::RightToLeft ? area_->width() - info_->width() - 8 : 8, 8);
}

void RadiographViewerPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  QWidget::changeEvent(event);
}

void RadiographViewerPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The shortcuts in keyPressEvent() need the keyboard focus, so the page takes it when shown,
  // without waiting for a click.
  setFocus(Qt::OtherFocusReason);
}

// Sets the texts that depend on the language alone. Those that also depend on the film, such as
// title, information and hint, follow through onState() at the end. It can't run before build().
void RadiographViewerPage::retranslate() {
  const bool f = fa();
  aiOverlay_->setText(viewerSay(f, u"AI overlay", u"لایهٔ هوش مصنوعی"));
  consult_->setText(viewerSay(f, u"Patient consult", u"توضیح برای بیمار"));
  invert_->setText(viewerSay(f, u"Invert", u"نگاتیو"));
  adjust_->setText(viewerSay(f, u"Adjust image", u"تنظیم تصویر"));
  report_->setToolTip(viewerSay(f, u"Radiograph report (PDF)", u"گزارش رادیوگرافی (PDF)"));
  // Buttons that show only an icon have no text for a screen reader, so the tooltip serves as
  // their name.
  report_->setAccessibleName(report_->toolTip());
  more_->setToolTip(viewerSay(f, u"More", u"بیشتر"));
  more_->setAccessibleName(more_->toolTip());
  retry_->setText(viewerSay(f, u"Retry", u"تلاش دوباره"));
  infoClose_->setToolTip(viewerSay(f, u"Close", u"بستن"));
  for (auto& [tool, b] : toolButtons_) b->setText(toolLabel(f, tool));
  resetZoom_->setText(viewerSay(f, u"Reset zoom", u"بازنشانی بزرگ‌نمایی"));
  editLabel_->setText(viewerSay(f, u"Edit label", u"ویرایش برچسب"));
  deleteMark_->setText(viewerSay(f, u"Delete measurement", u"حذف اندازه‌گیری"));
  adjustHeading_->setText(viewerSay(f, u"Adjustments", u"تنظیمات تصویر"));
  measureHeading_->setText(viewerSay(f, u"Measurements", u"اندازه‌گیری‌ها"));
  onState(cubit_->state());
}

// ---- following the holder

void RadiographViewerPage::onState(const RadiographViewerState& state) {
  // The refreshers read cubit_->state() and redraw their part whatever has changed, so they can be
  // called at any time and repeatedly.
  refreshCanvasArea();
  refreshTitle();
  refreshInfo();
  refreshStrip();
  refreshActions();
  // A request is acted on once, even if the state carrying it is emitted again. It is copied and
  // remembered before clearRequest(), which can take it out of the state and bring this method in
  // again before the dialog is started.
  if (state.request && state.request != lastRequest_) {
    const ViewerRequest request = *state.request;
    lastRequest_ = request;
    cubit_->clearRequest();
    handleRequest(request);
  } else if (!state.request) {
    // Forgotten once the state has none, so that an equal request later, such as a second note at
    // the same point, counts as new.
    lastRequest_.reset();
  }
}

void RadiographViewerPage::refreshCanvasArea() {
  const RadiographViewerState& s = cubit_->state();
  // Tested before loading, so a retry stays on the page with the reason and shows its progress on
  // the button, rather than jumping to the spinner.
  if (s.unavailable) {
    const FilmGapNotice notice = filmGapNotice(fa(), s.gap, s.radiograph.source == u"dicom");
    gapIcon_->setPixmap(appIconPixmap(notice.icon, 48, QColor(255, 255, 255, 200), devicePixelRatioF()));
    gapText_->setText(notice.sentence);
    // Trying again is offered only for a failed download, not for the other reasons a picture is
    // missing.
    retry_->setVisible(s.gap == FilmGap::downloadFailed);
    retry_->setBusy(s.loading);
    area_->setCurrentWidget(gap_);
  } else if (s.loading || (s.frame.isNull() && s.screenFrame.isNull())) {
    // Either of the two frames is enough to leave the spinner once loading is over.
    area_->setCurrentWidget(busy_);
  } else {
    area_->setCurrentWidget(canvas_);
  }
}

void RadiographViewerPage::refreshTitle() {
  const Radiograph& film = cubit_->state().radiograph;
  const bool f = fa();
  const QString type = radiographTypeLabel(film.type, f);
  const QString teeth = radiographTeethText(film.toothNumbers, f, ClinicConfig::instance().toothNumbering);
  // With teeth, they become the title and the type goes on the line below: a film whose teeth text
  // is "36" passes "36" on. Without teeth the type is the title, and the second line is hidden so
  // it isn't said twice.
  if (teeth.isEmpty()) {
    titleBottom_->hide();
  } else {
    titleBottom_->setText(type);
    titleBottom_->show();
  }
  patientTitle_->setTitle(teeth.isEmpty() ? type : teeth);
}

void RadiographViewerPage::refreshInfo() {
  const RadiographViewerState& s = cubit_->state();
  info_->setVisible(s.showInfo);
  // Nothing is composed while the box is hidden; the state change that shows it comes through here
  // again.
  if (!s.showInfo) return;
  const bool f = fa();
  const Radiograph& film = s.radiograph;
  QStringList lines;
  lines << radiographTypeLabel(film.type, f);
  const QString teeth = radiographTeethText(film.toothNumbers, f, ClinicConfig::instance().toothNumbering);
  if (!teeth.isEmpty()) lines << viewerSay(f, u"Tooth", u"دندان") + QStringLiteral(": ") + teeth;
  lines << joinParts({AppDate::formatAt(this, film.captureDate), StaffByContext::staffBy(this, film.createdBy)}, f);
  // The size is known only once the film is decoded, so the line is left out until then. In
  // English 2400 by 1800 reads "2,400 × 1,800 px".
  if (s.source && s.source->width() > 0) {
    const QLocale locale =
        f ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QString size = locale.toString(s.source->width()) + QStringLiteral(" × ") + locale.toString(s.source->height()) +
                   viewerSay(f, u" px", u" پیکسل");
    lines << (f ? faDigits(size) : size);
  }
  lines << calibrationText(f, s.calibration);
  if (const auto named = FilmNamedPerson::decode(film.namedInFile)) lines << named->markText(f);
  if (!film.note.value_or(QString()).isEmpty()) {
    lines << *film.note;
    // The line under the note appears when its date or its writer is known; whichever is missing
    // is passed on as absent.
    if (film.noteAt || film.noteBy)
      lines << joinParts({film.noteAt ? std::optional(AppDate::formatAt(this, *film.noteAt)) : std::nullopt,
                          StaffByContext::staffBy(this, film.noteBy)},
                         f);
  }
  infoText_->setText(lines.join(u'\n'));
  // The box has to take its new size before it is moved, since right to left its width decides
  // where it starts. Raising it keeps it above the stack's pages.
  info_->adjustSize();
  info_->move(layoutDirection() == Qt::RightToLeft ? area_->width() - info_->width() - 8 : 8, 8);
  info_->raise();
}

QString RadiographViewerPage::bannerText() const {
  const RadiographViewerState& s = cubit_->state();
  // A film that is gone outranks a missing right to write. An empty text means neither applies,
  // and the strip shows its usual hint.
  if (s.gone) return filmGoneText(fa(), *s.gone);
  if (blocker_) return filmViewOnlyText(fa(), *blocker_);
  return {};
}

void RadiographViewerPage::refreshStrip() {
  const RadiographViewerState& s = cubit_->state();
  for (auto& [tool, b] : toolButtons_) {
    // Moving the film stays possible without write access; the other tools make or measure marks
    // and need it.
    b->setVisible(tool == ViewerTool::pan || s.canWrite);
    showOn(b, s.tool == tool);
  }
  const ImageAnnotation* selected = s.selected();
  // Where marks can be changed, the strip keeps the room of a mark's tools
  // while none is selected: shown on a selection they wrapped the strip onto
  // a row more, which moved the film up under the pointer (the next click
  // landed on "Delete measurement").
  for (QWidget* markTool : {static_cast<QWidget*>(editLabel_), static_cast<QWidget*>(deleteMark_)}) {
    QSizePolicy policy = markTool->sizePolicy();
    policy.setRetainSizeWhenHidden(s.canWrite);
    markTool->setSizePolicy(policy);
  }
  // The same two kinds editLabel() accepts, so the button doesn't appear for a mark it would
  // return from at once. Deleting applies to any selected mark.
  editLabel_->setVisible(s.canWrite && selected &&
                         (selected->kind == AnnotationKind::text || selected->kind == AnnotationKind::arrow));
  deleteMark_->setVisible(s.canWrite && selected);
  const QString banner = bannerText();
  // A film filed over another person's name says so before any hint.
  const auto named = FilmNamedPerson::decode(s.radiograph.namedInFile);
  // One line serves three purposes, in this order: why the film can't be changed, whose name its
  // file carries, and how to use the current tool.
  hint_->setText(!banner.isEmpty() ? QStringLiteral("🔒 ") + banner
                 : named           ? QStringLiteral("⚠ ") + named->markText(fa())
                                   : toolHint(fa(), s.tool));
  // Caps the text at two lines, or three for a banner, plus 4 pixels: with a line spacing of 15
  // that is 34 or 49.
  hint_->setMaximumHeight(hint_->fontMetrics().lineSpacing() * (banner.isEmpty() ? 2 : 3) + 4);
}

void RadiographViewerPage::refreshActions() {
  const RadiographViewerState& s = cubit_->state();
  // What is hidden here in a narrow window is offered by menuValues() instead. Only adjust_ goes
  // the other way, as the side panel already holds the adjustments in a wide one.
  aiOverlay_->setVisible(wide_ && s.hasAiBoxes());
  showOn(aiOverlay_, s.showAi);
  consult_->setVisible(wide_ && !s.findings.isEmpty());
  invert_->setVisible(wide_);
  showOn(invert_, s.adjustments.invert);
  adjust_->setVisible(!wide_);
  report_->setBusy(reporting_);
}

// ---- the write gate

QCoro::Task<> RadiographViewerPage::regate() {
  QPointer<RadiographViewerPage> self(this);
  // Checks can overlap, since each permission change starts one. If run 1 answers after run 2 has
  // begun, it holds 1 against a counter of 2 and its answer is dropped.
  const int generation = ++gateGeneration_;
  std::optional<FilmWriteRefused> answer;
  try {
    answer = co_await deps_.writeCheck.blockerFor(cubit_->state().radiograph);
  } catch (const std::exception& e) {
    AppLogger::info(RadiographViewerCubit::kTag, QStringLiteral("write check failed: ") + errorLogText(e));
    // A check that fails counts as a refusal: the film stays view only until a later run gets an
    // answer.
    answer = FilmWriteRefused(FilmWriteRefusal::unchecked);
  }
  // Only the newest run's answer counts; one for a page that went is dropped.
  if (!self || generation != gateGeneration_) co_return;
  blocker_ = answer;
  cubit_->setWriteAccess(!answer);
  // The banner comes from blocker_, which the cubit doesn't know. Going from one reason to another
  // leaves write access at false, so the strip can't rely on a state change to be redrawn.
  refreshStrip();
  Q_EMIT gated();
}

// ---- keys

void RadiographViewerPage::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Combinations with Ctrl, Alt or Meta are none of the viewer's and go to the base class, so
  // Ctrl+A doesn't pick the angle tool.
  if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return QWidget::keyPressEvent(event);
  const bool shift = mods & Qt::ShiftModifier;
  const bool keypad = mods & Qt::KeypadModifier;
  RadiographViewerCubit& c = *cubit_;
  switch (event->key()) {
    // R is the one key with a Shift form, turning the film the other way, and so it is handled
    // before Shift is ruled out.
    case Qt::Key_R: shift ? c.rotateCounterClockwise() : c.rotateClockwise(); return;
    default: break;
  }
  // Past this point a shifted key belongs to the base class; Shift+Delete, for instance, removes
  // no mark.
  if (shift) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_I: c.toggleInvert(); return;
    case Qt::Key_H: c.flipHorizontal(); return;
    case Qt::Key_V: c.flipVertical(); return;
    case Qt::Key_L: c.setTool(ViewerTool::length); return;
    case Qt::Key_A: c.setTool(ViewerTool::angle); return;
    case Qt::Key_Escape:
      // The unfinished mark is dropped before the tool goes back to moving the film.
      c.cancelDraft();
      c.setTool(ViewerTool::pan);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: deleteSelectedWithUndo(this, c); return;
    case Qt::Key_0:
      // Only the digits of the main row count. On the keypad 0 and 1 fall through to the base
      // class.
      if (!keypad) return resetToneWithUndo(this, c);
      break;
    case Qt::Key_1:
      if (!keypad) return resetZoom();
      break;
    default: break;
  }
  QWidget::keyPressEvent(event);
}

void RadiographViewerPage::resetZoom() { zoom_->reset(); }

// ---- requests and dialogs

void RadiographViewerPage::handleRequest(const ViewerRequest& request) {
  // Started detached, so that onState(), which calls this, returns while the dialog is still
  // waiting for its answer.
  if (const auto* text = std::get_if<TextRequest>(&request))
    startDetached(askNote(text->at), RadiographViewerCubit::kTag, QStringLiteral("note"));
  else if (const auto* calibration = std::get_if<CalibrationRequest>(&request))
    startDetached(askCalibration(calibration->lengthPx), RadiographViewerCubit::kTag, QStringLiteral("calibration"));
}

QCoro::Task<> RadiographViewerPage::askNote(NPoint at) {
  QPointer<RadiographViewerPage> self(this);
  // The dialog is a child of the page and goes with it, so both pointers are tested after the
  // wait. If the page has closed there is nothing left to write to or to delete. The false means a
  // new note can't be empty.
  QPointer<ViewerTextDialog> dialog =
      new ViewerTextDialog(viewerSay(fa(), u"Note text", u"متن یادداشت"), QString(), false, this);
  const bool ok = co_await runViewerDialog(dialog);
  if (!self || !dialog) co_return;
  if (ok) cubit_->addText(at, dialog->text());
  dialog->deleteLater();
}

// pixels is the length of the line drawn on the film. Together with the millimetres typed in it
// gives the scale: 200 pixels entered as 10 mm make 0.05 mm a pixel.
QCoro::Task<> RadiographViewerPage::askCalibration(double pixels) {
  QPointer<RadiographViewerPage> self(this);
  QPointer<CalibrationDialog> dialog = new CalibrationDialog(offersSensorPitch(cubit_->state().radiograph), this);
  const bool ok = co_await runViewerDialog(dialog);
  if (!self || !dialog) co_return;
  if (ok) {
    cubit_->calibrate(dialog->millimetres(), dialog->remembers(), pixels);
    // Once calibrated, the next drag moves the film again. After a cancelled dialog the
    // calibrating tool stays chosen for another try.
    cubit_->setTool(ViewerTool::pan);
  }
  dialog->deleteLater();
}

// Takes the mark by value: the state may change while the dialog is open, so a pointer into it
// might not last. The new text is written back by id.
QCoro::Task<> RadiographViewerPage::editLabel(ImageAnnotation annotation) {
  QPointer<RadiographViewerPage> self(this);
  const bool f = fa();
  QString title;
  bool allowEmpty = false;
  if (annotation.kind == AnnotationKind::text) {
    title = viewerSay(f, u"Note text", u"متن یادداشت");
  } else if (annotation.kind == AnnotationKind::arrow) {
    title = viewerSay(f, u"Arrow label", u"برچسب پیکان");
    // An arrow can stand without a label, so clearing it is allowed; a text mark is nothing but
    // its text.
    allowEmpty = true;
  } else {
    co_return;
  }
  QPointer<ViewerTextDialog> dialog =
      new ViewerTextDialog(title, annotation.text.value_or(QString()), allowEmpty, this);
  const bool ok = co_await runViewerDialog(dialog);
  if (!self || !dialog) co_return;
  if (ok) cubit_->updateText(annotation.id, dialog->text());
  dialog->deleteLater();
}

QCoro::Task<> RadiographViewerPage::sensorPitch() {
  QPointer<RadiographViewerPage> self(this);
  // Whether this film takes the size kept for the computer. It decides what the dialog starts with
  // and which way the answer goes below.
  const bool remembered = offersSensorPitch(cubit_->state().radiograph);
  std::optional<double> stored;
  if (remembered && deps_.prefs) stored = deps_.prefs->sensorPixelPitchMicrons();
  QPointer<SensorPitchDialog> dialog = new SensorPitchDialog(stored, remembered, this);
  const bool ok = co_await runViewerDialog(dialog);
  if (!self || !dialog) co_return;
  // Read before the dialog is given up, as with the other dialogs here.
  const double value = dialog->micrometres();
  dialog->deleteLater();
  if (!ok) co_return;
  // With the kept setting, a positive value is stored and used. A value of 0 instead applies the
  // size already kept, and the notice appears if there is none.
  if (remembered && value > 0) {
    cubit_->setSensorPixelPitch(value);
  } else if (remembered) {
    if (!cubit_->applySensorCalibration())
      showAppNotice(this, viewerSay(fa(), u"No sensor pixel size is set on this computer yet.",
                                    u"هنوز اندازهٔ پیکسل سنسور روی این رایانه تنظیم نشده است."));
  } else {
    cubit_->setSensorPixelPitch(value, false);
  }
}

QCoro::Task<> RadiographViewerPage::editTags() {
  QPointer<RadiographViewerPage> self(this);
  // A copy from before the dialog, against which the answers are compared. The saves below can
  // change the cubit's own record in between.
  const Radiograph film = cubit_->state().radiograph;
  QPointer<FilmTagsDialog> dialog = new FilmTagsDialog(film.type, film.toothNumbers, film.note, film.captureDate,
                                                       ClinicConfig::instance().toothNumbering, this);
  const bool ok = co_await runViewerDialog(dialog);
  if (!self || !dialog) co_return;
  const std::optional<FilmTagsDialog::Result> result = dialog->result();
  dialog->deleteLater();
  if (!ok || !result) co_return;
  std::optional<ViewerSaveProblem> problem;
  // Missing teeth count as an empty text, so a film without teeth whose field was left empty is
  // not saved for nothing.
  if (result->type != film.type || result->teeth != film.toothNumbers.value_or(QString())) {
    if (const auto e = co_await cubit_->saveTags(result->teeth, result->type)) problem = *e;
  }
  // The page can close during any of the saves, and the next step needs cubit_, so this is asked
  // again after each one.
  if (!self) co_return;
  // The first problem stops the saves after it, but those already made remain: if the note fails,
  // the date isn't tried and the new tags stay. Spaces at the ends are no change, so "crown "
  // equals "crown".
  if (!problem && result->note.trimmed() != film.note.value_or(QString()).trimmed()) {
    if (const auto e = co_await cubit_->saveNote(result->note)) problem = *e;
  }
  if (!self) co_return;
  if (!problem && result->captureDate != film.captureDate)
    problem = co_await cubit_->saveCaptureDate(result->captureDate);
  // When all went well nothing is announced, and with the page gone there is nowhere to show a
  // notice.
  if (!self || !problem) co_return;
  const bool f = fa();
  // A refused date and a film deleted meanwhile get their own sentences, since trying again
  // wouldn't help. Any other problem gets the general one that suggests it.
  if (std::holds_alternative<CaptureDateRefused>(*problem)) {
    showAppNotice(
        this,
        viewerSay(
            f, u"That date can't be right — an X-ray can't be dated in the future or over a century ago.",
            u"این تاریخ درست نیست؛ تاریخ رادیوگرافی نمی‌تواند در آینده یا بیش از صد سال پیش باشد."));
  } else if (std::holds_alternative<FilmDeletedMeanwhile>(*problem)) {
    showAppNotice(this, viewerSay(f, u"This X-ray has been deleted, so nothing was changed.",
                                  u"این تصویر رادیوگرافی حذف شده است؛ چیزی تغییر نکرد."));
  } else {
    showAppNotice(this,
                  viewerSay(f, u"Couldn't save the changes. Try again.", u"تغییرات ذخیره نشد. دوباره امتحان کنید."));
  }
}

}  // namespace qiv
