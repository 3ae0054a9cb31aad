/*
 * Draws the 3D dental chart into a cached image and turns mouse, wheel, pinch and key input into
 * camera moves or tooth choices. Controller changes and new inputs mark that image dirty; the next
 * paint event attaches the scene, refreshes style and labels, and renders again, while clean
 * paints reuse the image. Picking and the screen reader rectangles rely on the scene and style
 * left by a render, so both give nothing before the first one. Selection isn't kept here: it goes
 * out through onTooth and onSurface and comes back through setInputs. Flights animate the
 * controller's camera between two stored poses.
 */
#include "presentation/features/chart/three_d/chart_3d_view.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/tooth_painter.h"
#include "uikit/components/motion.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace qiv {
namespace {

// The upper and lower rows pair up by index, which opposite() relies on: 16 and 46 both sit at
// index 2, and so do 53 and 83 in the primary rows. Reordering one row means reordering its
// partner.
const std::vector<int> kViewUpper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kViewLower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
const std::vector<int> kViewPrimaryUpper{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const std::vector<int> kViewPrimaryLower{85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
constexpr QRgb kXrayCanvas = 0xFF151A22;
constexpr QRgb kXrayInk = 0xFFF2F5F9;

// Gives -1 both for no tooth and for a tooth outside the row, so callers need one test for the two
// cases.
int indexIn(const std::vector<int>& row, std::optional<int> tooth) {
  if (!tooth) return -1;
  const auto it = std::find(row.begin(), row.end(), *tooth);
  return it == row.end() ? -1 : int(it - row.begin());
}

// Names an object by its address, for the cache keys below. A key therefore changes when a list is
// replaced by another object, not when the contents of the same object change.
QString idOf(const void* p) { return QString::number(reinterpret_cast<quintptr>(p), 16); }

// One tooth of the scene as a button for screen readers: its spoken label,
// where its number sits, and a press that chooses it.
class ToothAccessNode : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // Holds the view through a QPointer, as a screen reader may still hold the node when the view is
  // gone; the methods that use the view test it first. The label is fixed at creation, so a new
  // label needs a new node.
  ToothAccessNode(Chart3DView* view, int tooth, QString label) : view_(view), tooth_(tooth), label_(std::move(label)) {}
  bool isValid() const override { return view_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? label_ : QString(); }
  void setText(QAccessible::Text, const QString&) override {}
  // Screen coordinates, as accessibility clients expect. An empty rectangle is passed on unmapped,
  // because state() reads emptiness as "not visible".
  QRect rect() const override {
    if (!view_) return {};
    const QRect r = view_->toothRect(tooth_);
    return r.isEmpty() ? r : QRect(view_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = rect().isEmpty();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  // Takes the same route as a click that chooses a tooth: the view only reports it, and the owner
  // decides what becomes selected.
  void doAction(const QString& name) override {
    if (name == pressAction() && view_ && view_->onTooth) view_->onTooth(tooth_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<Chart3DView> view_;
  int tooth_;
  QString label_;
};

// The canvas, labelled, with one child per tooth.
class Chart3DViewAccessible : public QAccessibleWidget {
 public:
  explicit Chart3DViewAccessible(Chart3DView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}
  int childCount() const override { return int(ids().size()); }
  // Children are looked up by registered id, in the order of the view's id list. An index outside
  // the list gives null.
  QAccessibleInterface* child(int index) const override {
    const auto& all = ids();
    return index >= 0 && index < int(all.size()) ? QAccessible::accessibleInterface(all[std::size_t(index)]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto& all = ids();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (QAccessible::accessibleInterface(all[i]) == child) return int(i);
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    return AppDate::isFa(widget()) ? QStringLiteral("چارت سه‌بعدی دندان")
                                   : QStringLiteral("3D tooth chart");
  }
  const std::vector<unsigned>& ids() const;
};

// Returns null for other objects, so Qt goes on to its other ways of finding an interface for
// them.
QAccessibleInterface* chart3dAccessibleFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<Chart3DView*>(object)) return new Chart3DViewAccessible(view);
  return nullptr;
}

}  // namespace

// Walks along one arch and wraps at its ends: from 28, step +1 gives (15 + 1) % 16 = 0, which is
// 18. With no selection, or a tooth of the other dentition, it starts at the middle of the upper
// row: index 8 is 21, and index 5 of the primary row is 61.
int Chart3DView::neighbour(std::optional<int> selected, int step, bool primary) {
  const auto& upper = primary ? kViewPrimaryUpper : kViewUpper;
  const auto& lower = primary ? kViewPrimaryLower : kViewLower;
  const auto& row = indexIn(lower, selected) >= 0 ? lower : upper;
  const int n = int(row.size());
  const int i = indexIn(row, selected);
  if (i < 0) return row[n / 2];
  // The second "+ n" is needed because % keeps the sign in C++: from 18, step -1 gives -1 % 16 =
  // -1, then 15, which is 28.
  return row[((i + step) % n + n) % n];
}

// Crosses to the tooth at the same index in the other arch, so 16 gives 46 and 46 gives 16. No
// selection gives the upper middle, as in neighbour(); a tooth in neither row gives the first
// upper one.
int Chart3DView::opposite(std::optional<int> selected, bool primary) {
  const auto& upper = primary ? kViewPrimaryUpper : kViewUpper;
  const auto& lower = primary ? kViewPrimaryLower : kViewLower;
  if (!selected) return upper[upper.size() / 2];
  if (const int i = indexIn(upper, selected); i >= 0) return lower[i];
  if (const int i = indexIn(lower, selected); i >= 0) return upper[i];
  return upper.front();
}

// The factory creates this class for a Chart3DView only, so the cast of widget() holds.
const std::vector<unsigned>& Chart3DViewAccessible::ids() const {
  return static_cast<Chart3DView*>(widget())->accessIdsForReaders();
}

Chart3DView::Chart3DView(Chart3DController* controller, QWidget* parent) : QWidget(parent) {
  // The static local installs the factory once per process, however many views are created.
  static const bool factory = [] {
    QAccessible::installFactory(chart3dAccessibleFactory);
    return true;
  }();
  (void)factory;
  setObjectName(QStringLiteral("chart3dView"));
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, [this] { longPress(); });
  // The flight runs a plain 0 to 1 value; the poses it blends are in flightStart_ and flightEnd_.
  // It must exist before setController() below, which calls stopFlight().
  flight_ = new QVariantAnimation(this);
  flight_->setDuration(kFlightMs);
  flight_->setStartValue(0.0);
  flight_->setEndValue(1.0);
  flight_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(flight_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // Only a running flight may move the camera, so a value signalled in another state doesn't
    // override a pose set by the user.
    if (!controller_ || !flightStart_ || !flightEnd_ || flight_->state() != QAbstractAnimation::Running) return;
    controller_->setCamera(Chart3DController::lerp(*flightStart_, *flightEnd_, v.toDouble()));
  });
  connect(flight_, &QVariantAnimation::finished, this, [this] {
    // Lands on the exact destination instead of an interpolated pose. Qt sends finished only when
    // the end is reached, so a flight stopped halfway stays where it is.
    if (controller_ && flightEnd_) controller_->setCamera(*flightEnd_);
  });
  setAccessibleName(QStringLiteral("3D tooth chart"));
  // records is never null from here on: refreshStyle() and refreshLabels() dereference it without
  // a test, and setInputs() keeps the same rule.
  in_.records = std::make_shared<const std::vector<ClinicalRecord>>();
  setController(controller);
}

// The tooth nodes are registered with Qt's accessibility cache, not owned as children of the
// widget, so they have to be removed by id here.
Chart3DView::~Chart3DView() {
  for (unsigned id : accessIds_) QAccessible::deleteAccessibleInterface(id);
  flight_->stop();
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
}

// The flight is stopped first, since its stored poses belong to the previous controller. A null
// controller is allowed and leaves the canvas without new frames.
void Chart3DView::setController(Chart3DController* controller) {
  if (controller == controller_) return;
  stopFlight();
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  controller_ = controller;
  if (controller_)
    connect(controller_, &Chart3DController::changed, this, &Chart3DView::onControllerChanged, Qt::DirectConnection);
  invalidate();
}

void Chart3DView::setInputs(Chart3DViewInputs inputs) {
  if (!inputs.records) inputs.records = std::make_shared<const std::vector<ClinicalRecord>>();
  // Compared before the move below overwrites in_. Layouts are asked to measure again only when
  // the ratio changed, as the ratio alone decides heightForWidth().
  const bool reshape = inputs.aspectRatio != in_.aspectRatio;
  in_ = std::move(inputs);
  setFocusPolicy(in_.keyboard ? Qt::StrongFocus : Qt::ClickFocus);
  if (reshape) updateGeometry();
  invalidate();
}

// The ratio is width over height: 600 wide at 1.5 gives 400. A ratio of zero or less falls back to
// 1.5, which also avoids dividing by zero.
int Chart3DView::heightForWidth(int width) const {
  return int(std::lround(width / (in_.aspectRatio > 0 ? in_.aspectRatio : 1.5)));
}

QSize Chart3DView::sizeHint() const { return {600, heightForWidth(600)}; }

// Only marks and schedules. Qt merges repeated update() calls, so several changes in a row cost
// one render in the next paint event.
void Chart3DView::invalidate() {
  dirty_ = true;
  update();
}

void Chart3DView::onControllerChanged() {
  if (!controller_) return;
  // A requested flight is taken from the controller and started here, because the animation lives
  // in the view.
  if (std::optional<dental3d::ChartView> destination = controller_->takeFlight()) flyTo(*destination);
  invalidate();
}

void Chart3DView::flyTo(const dental3d::ChartView& destination) {
  Chart3DController* c = controller_;
  // The arches switch at once; only the camera is animated.
  c->setArches(destination.arches);
  // With motion turned off, or no camera yet to start from, the view jumps straight to the
  // destination.
  if (!motionEnabled() || !c->camera()) {
    flight_->stop();
    c->setCamera(destination.camera);
    return;
  }
  // A new flight starts from the camera reached so far.
  flight_->stop();
  flightStart_ = *c->camera();
  flightEnd_ = destination.camera;
  flight_->start();
}

// Clears the poses as well, so that neither animation callback has anything left to apply.
void Chart3DView::stopFlight() {
  flight_->stop();
  flightStart_.reset();
  flightEnd_.reset();
}

bool Chart3DView::flying() const { return flight_->state() == QAbstractAnimation::Running; }

// Runs on every render, so the controller gets the current scene and the size in logical pixels,
// the same units as the mouse positions used for picking.
void Chart3DView::attach() {
  if (!controller_) return;
  scene_ = dental3d::DentalScene::of(
      in_.primary, in_.lowDetail ? dental3d::ToothGenerator::coarse() : dental3d::ToothGenerator::standard());
  controller_->attach(scene_, QSizeF(size()));
}

// Rebuilds the style only when its key changes. A layer that is off puts an empty part in the key,
// so switching it on or off causes a rebuild, while replacing the data of a hidden layer doesn't.
void Chart3DView::refreshStyle() {
  const auto theme = OrvaneThemeX::of(this);
  const Chart3DPalette palette = Chart3DPalette::of(*theme);
  const bool perioOn = controller_->showPerio() && in_.perio;
  const bool aiOn = controller_->showAi() && in_.aiFindings;
  const QString key = QStringList{idOf(in_.records.get()),
                                  in_.selectedTooth ? QString::number(*in_.selectedTooth) : QString(),
                                  controller_->hovered() ? QString::number(*controller_->hovered()) : QString(),
                                  palette.enamel.name(QColor::HexArgb),
                                  palette.selection.name(QColor::HexArgb),
                                  perioOn ? idOf(in_.perio.get()) : QString(),
                                  aiOn ? idOf(in_.aiFindings.get()) : QString()}
                          .join(u'|');
  if (style_ && key == styleKey_) return;
  styleKey_ = key;
  Chart3DStyleInputs s;
  if (perioOn) s.perio = *in_.perio;
  s.records = *in_.records;
  s.selected = in_.selectedTooth;
  s.hovered = controller_->hovered();
  if (aiOn) s.aiFindings = *in_.aiFindings;
  style_ = std::make_shared<const Chart3DStyle>(chart3DStyle(palette, s));
}

// Makes two texts per tooth, the short label drawn on the canvas and the longer one for screen
// readers. It needs scene_, so attach() must have run.
void Chart3DView::refreshLabels() {
  const bool fa = AppDate::isFa(this);
  const QString key = QStringList{idOf(in_.records.get()), idOf(scene_.get()), fa ? QStringLiteral("fa") : QString(),
                                  QString::number(int(in_.numbering))}
                          .join(u'|');
  if (labels_ && key == labelsKey_) return;
  labelsKey_ = key;
  auto labels = std::make_shared<std::map<int, QString>>();
  auto spoken = std::make_shared<std::map<int, QString>>();
  std::map<int, std::vector<ClinicalRecord>> byTooth;
  // Grouped once up front, so the loop over the teeth doesn't search all records each time. A
  // tooth without records gets an empty list from operator[].
  for (const ClinicalRecord& r : *in_.records) byTooth[r.toothNumber].push_back(r);
  for (const dental3d::SceneTooth& t : scene_->teeth()) {
    const QString label = DentalConstants::toothLabel(t.tooth, in_.numbering, fa);
    (*labels)[t.tooth] = label;
    (*spoken)[t.tooth] = toothSemanticsLabel(fa, label, byTooth[t.tooth], t.tooth);
  }
  labels_ = std::move(labels);
  spoken_ = std::move(spoken);
  // The nodes hold copies of the spoken labels, so they are replaced whenever those change.
  rebuildAccess();
}

void Chart3DView::rebuildAccess() {
  for (unsigned id : accessIds_) QAccessible::deleteAccessibleInterface(id);
  accessIds_.clear();
  accessTeeth_.clear();
  for (const auto& [tooth, label] : *spoken_) {
    accessTeeth_.push_back(tooth);
    accessIds_.push_back(QAccessible::registerAccessibleInterface(new ToothAccessNode(this, tooth, label)));
  }
  // Discards the cached rectangles, so the next toothRect() call computes them again even if no
  // new frame has been drawn.
  accessRectsFrame_ = -1;
}

// In widget coordinates and clipped to the widget, so a tooth zoomed out of view gives an empty
// rectangle. One pass computes the rectangles of all teeth and serves every query until
// framesRendered_ moves on.
QRect Chart3DView::toothRect(int tooth) const {
  if (!controller_ || !controller_->camera() || !style_ || !scene_) return {};
  if (accessRectsFrame_ != framesRendered_) {
    // Asked for by screen readers only: the anchors of the frame on screen.
    accessRects_ = Chart3DPainter(painterInputs()).accessNodes();
    accessRectsFrame_ = framesRendered_;
  }
  for (const Chart3DAccessNode& n : accessRects_)
    if (n.tooth == tooth) return n.rect.toAlignedRect().intersected(rect());
  return {};
}

// The order matters: attach() comes before the camera test and provides the scene for the labels,
// and style and labels must be ready before painterInputs() copies them. An early return leaves
// dirty_ set, so the next paint tries again.
void Chart3DView::render() {
  if (!controller_ || width() <= 0 || height() <= 0) return;
  attach();
  if (!controller_->camera()) return;
  refreshStyle();
  refreshLabels();
  const bool xray = controller_->xray();
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  Chart3DPainterInputs p = painterInputs();
  const QString textKey = p.labelFont.key() + p.labelColor.name(QColor::HexArgb);
  // Cached texts were made with the earlier font and colour, so a change of either empties the
  // cache. Switching to the X-ray look changes the label colour and so counts too.
  if (textKey != textKey_) {
    textCache_.clear();
    textKey_ = textKey;
  }
  const double dpr = devicePixelRatioF();
  // Rounded up so that the image covers the last partial pixel: 601 logical pixels at a ratio of
  // 1.25 are 751.25, which becomes 752.
  const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  // The ratio is 1 while drawing because paintInto() receives dpr as an argument; leaving it on
  // the image as well would scale twice. It is set again afterwards so that drawImage() shows the
  // frame at its logical size.
  frame_.setDevicePixelRatio(1);
  frame_.fill(xray ? QColor::fromRgba(kXrayCanvas) : colors.surfaceSunken);
  Chart3DPainter(std::move(p)).paintInto(frame_, dpr);
  frame_.setDevicePixelRatio(dpr);
  ++framesRendered_;
  dirty_ = false;
}

// Needs a controller, which callers check first. render() and toothRect() share it, so the
// rectangles for screen readers come from the same settings as the drawing.
Chart3DPainterInputs Chart3DView::painterInputs() const {
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const bool xray = controller_->xray();
  QFont font = OrvaneThemeX::font(this, &OrvaneText::small);
  font.setWeight(QFont::DemiBold);
  Chart3DPainterInputs p;
  p.scene = scene_;
  p.settings = controller_->settings();
  p.style = style_;
  p.labels = labels_;
  p.showLabels = controller_->showLabels();
  p.labelFont = font;
  p.labelColor = xray ? QColor::fromRgba(kXrayInk) : colors.ink;
  p.labelBackground = xray ? withAlphaF(QColor::fromRgba(kXrayCanvas), 0.78) : withAlphaF(colors.surface, 0.86);
  p.socketColor = xray ? QColor::fromRgba(kXrayInk) : colors.inkSoft;
  p.haloColor = xray ? QColor::fromRgba(kXrayCanvas) : colors.surface;
  p.semanticLabels = spoken_;
  p.textDirection = layoutDirection();
  // The method is const for toothRect(), yet the painter needs a cache it can fill, hence the
  // cast.
  p.textCache = const_cast<Chart3DTextCache*>(&textCache_);
  return p;
}

QString Chart3DView::hint() const {
  const bool fa = AppDate::isFa(this);
  return in_.quick
             ? pick(fa, "Click a surface to chart it · hold a tooth to open it · drag to turn",
                    u"برای ثبت، روی یک سطح کلیک کنید؛ برای باز کردن دندان، آن را نگه دارید؛ برای چرخاندن بکشید")
             : pick(
                   fa, "Drag to turn · scroll or pinch to zoom · double-click a tooth to look closer",
                   u"برای چرخاندن بکشید؛ برای بزرگ‌نمایی اسکرول کنید یا دو انگشت را باز کنید؛ برای نزدیک‌تر "
                   u"دیدن، روی دندان دوبار کلیک کنید");
}

void Chart3DView::paintEvent(QPaintEvent*) {
  // The only place that renders, so a burst of controller changes between two paints costs one
  // frame.
  if (dirty_) render();
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 16, 16);
  p.setClipPath(clip);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const bool xray = controller_ && controller_->xray();
  p.fillRect(rect(), xray ? QColor::fromRgba(kXrayCanvas) : colors.surfaceSunken);
  // Before the first successful render there is no frame; the background and the hint are drawn
  // all the same.
  if (!frame_.isNull()) p.drawImage(QPointF(0, 0), frame_);
  QFont font = OrvaneThemeX::font(this, &OrvaneText::small);
  p.setFont(font);
  p.setPen(xray ? withAlphaF(QColor::fromRgba(kXrayInk), 0.6) : colors.inkMuted);
  const QFontMetrics fm(font);
  const QRect line(10, height() - 8 - fm.height(), width() - 20, fm.height());
  p.drawText(line, Qt::AlignCenter, elidedAtItsEnd(fm, hint(), line.width()));
}

void Chart3DView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  invalidate();
}

void Chart3DView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::PaletteChange) {
    // Both keys always contain separators, so an empty one never matches and forces a rebuild.
    // This matters for a theme change, as the style key holds just two of the palette's colours.
    labelsKey_.clear();
    styleKey_.clear();
    invalidate();
  }
}

// Uses the scene, settings and style that the painter gets. The point is in logical widget
// coordinates.
std::optional<dental3d::PickHit> Chart3DView::pickAt(QPointF point) const {
  if (!controller_ || !controller_->camera() || !style_ || !scene_) return std::nullopt;
  return dental3d::ScenePicker::pick(*scene_, controller_->settings(), style_->sceneStyle, point.x(), point.y());
}

void Chart3DView::tap(QPointF point) {
  const auto hit = pickAt(point);
  if (!hit) return;
  // In quick mode a hit on a surface with a code goes to onSurface alone. A region without a code,
  // or no onSurface handler, falls through to choosing the tooth.
  if (in_.quick && onSurface)
    if (const auto code = dental3d::surfaceIdOf(hit->region)) {
      onSurface(hit->tooth, *code);
      return;
    }
  if (onTooth) onTooth(hit->tooth);
}

// On a tooth it moves in on that tooth; beside the teeth it resets the view.
void Chart3DView::doubleTap(QPointF point) {
  if (!controller_) return;
  const auto hit = pickAt(point);
  if (!hit) controller_->reset();
  else controller_->frameTooth(hit->tooth);
}

void Chart3DView::longPress() {
  if (!pressed_ || dragging_) return;
  // Marks the press as spent even when it hits no tooth, so the release that follows isn't taken
  // as a tap.
  pressUsed_ = true;
  const auto hit = pickAt(pressPos_);
  if (hit && onTooth) onTooth(hit->tooth);
}

void Chart3DView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Each press starts in an undecided state: the release makes it a tap, the timer a long press,
  // and movement beyond the slop a drag.
  pressed_ = true;
  dragging_ = false;
  pressUsed_ = false;
  pressPos_ = lastPos_ = event->position();
  longPress_.start();
  event->accept();
}

void Chart3DView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (pressed_ && controller_) {
    if (!dragging_) {
      const QPointF moved = pos - pressPos_;
      // Small movements of the hand stay within the slop and leave both tap and long press
      // possible.
      if (std::hypot(moved.x(), moved.y()) <= kDragSlop) return;
      // The drag begins where it was recognised; it stops a flight where it is.
      dragging_ = true;
      longPress_.stop();
      stopFlight();
      // Measuring from here keeps the view from jumping by the slop distance on the first turn.
      lastPos_ = pos;
      return;
    }
    const QPointF d = pos - lastPos_;
    lastPos_ = pos;
    controller_->orbit(d.x(), d.y());
    return;
  }
  // Hover follows the pointer only while no button press is being tracked, so it stays as it was
  // during a drag.
  if (controller_) {
    const auto hit = pickAt(pos);
    controller_->setHovered(hit ? std::optional<int>(hit->tooth) : std::nullopt);
  }
}

void Chart3DView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  longPress_.stop();
  // Read before the flags are cleared in the next statement.
  const bool wasTap = pressed_ && !dragging_ && !pressUsed_;
  pressed_ = dragging_ = false;
  if (wasTap) tap(event->position());
}

void Chart3DView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // In quick charting a double click is two clicks.
  mousePressEvent(event);
  // The press started above is left open, so its release taps a second time and charts again.
  if (in_.quick) return;
  // Outside quick mode the first click has already tapped; this keeps the second release from
  // tapping too, and stopping the timer rules out a long press.
  pressUsed_ = true;
  longPress_.stop();
  doubleTap(event->position());
}

void Chart3DView::wheelEvent(QWheelEvent* event) {
  // Rolling toward the user scrolls down, which moves away.
  const double dy = -event->angleDelta().y() / 120.0 * 100.0;
  if (dy == 0 || !controller_) return event->ignore();
  // One wheel notch is 120 units, so dy is 100 either way: rolling away gives exp(0.2), about
  // 1.22, and toward the user exp(-0.2), about 0.82. The two factors cancel, so a notch back
  // undoes a notch forward.
  controller_->zoom(std::exp(-0.002 * dy));
  event->accept();
}

bool Chart3DView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture && controller_) {
    auto* g = static_cast<QNativeGestureEvent*>(event);
    // A pinch takes over from a running flight. The begin event isn't consumed and still reaches
    // QWidget.
    if (g->gestureType() == Qt::BeginNativeGesture) stopFlight();
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      // Qt reports the change since the last event, so 0.05 means a factor of 1.05.
      controller_->zoom(1 + g->value());
      return true;
    }
  }
  return QWidget::event(event);
}

// Arrow keys only report a tooth; the next key press starts from the new one once setInputs() has
// brought it back. Ignored keys travel on to the parent widget.
void Chart3DView::keyPressEvent(QKeyEvent* event) {
  if (!in_.keyboard || !controller_) return event->ignore();
  const auto choose = [this](int tooth) {
    if (onTooth) onTooth(tooth);
  };
  switch (event->key()) {
    case Qt::Key_Right: choose(neighbour(in_.selectedTooth, +1, in_.primary)); break;
    case Qt::Key_Left: choose(neighbour(in_.selectedTooth, -1, in_.primary)); break;
    case Qt::Key_Up:
    // With two arches, up and down both mean the other one.
    case Qt::Key_Down: choose(opposite(in_.selectedTooth, in_.primary)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without a selected tooth there is nothing to frame, so Enter is left to the parent.
      if (!in_.selectedTooth) return event->ignore();
      controller_->frameTooth(*in_.selectedTooth);
      break;
    case Qt::Key_R:
    case Qt::Key_Home: controller_->reset(); break;
    default: return event->ignore();
  }
  event->accept();
}

void Chart3DView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // No move event arrives once the pointer is outside, so the highlight has to be cleared here.
  if (controller_) controller_->setHovered(std::nullopt);
}

}  // namespace qiv
