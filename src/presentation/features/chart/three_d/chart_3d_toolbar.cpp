/*
 * Offers a 3D chart's view presets, layers, jaw opening, reset and presentation in two forms:
 * wrapping chips when wide, one row with menus when narrow. Both forms are built once and
 * resizeEvent() shows one of them. User input goes to the controller, whose changed signal runs
 * sync(), and that writes the controller's state back into both forms, so neither holds a view
 * state of its own. Wording is set by retranslate(), which ends in sync().
 */
#include "presentation/features/chart/three_d/chart_3d_toolbar.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "uikit/components/orvane_button.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {
namespace {

using dental3d::ChartViewPreset;

// The order here is the order of the chips and of the menu entries.
const ChartViewPreset kToolbarPresets[] = {ChartViewPreset::facial,        ChartViewPreset::right,
                                           ChartViewPreset::left,          ChartViewPreset::upperOcclusal,
                                           ChartViewPreset::lowerOcclusal, ChartViewPreset::inside};
// layerChip() looks chips up with at(), which throws for a layer that is not listed here.
const Chart3DLayer kToolbarLayers[] = {Chart3DLayer::gums, Chart3DLayer::numbers, Chart3DLayer::xray,
                                       Chart3DLayer::perio, Chart3DLayer::ai};
// The slider's steps: tenths of a degree.
constexpr int kJawSteps = 10;

// The jaw's icon and slider; in the full form 190 wide, which the chips'
// wrapping reads from its size hint.
class JawBox : public QWidget {
 public:
  using QWidget::QWidget;
  // 0 keeps the natural width.
  int fixedWidth = 0;
  // setFixedWidth() limits the widget but leaves its size hint alone, so the hint has to report
  // the width itself.
  QSize sizeHint() const override {
    const QSize natural = QWidget::sizeHint();
    return fixedWidth > 0 ? QSize(fixedWidth, natural.height()) : natural;
  }
};

}  // namespace

QString Chart3DToolbar::presetLabel(bool fa, ChartViewPreset preset) {
  // There is no default case, so a compiler that checks enum switches can point out a preset added
  // later without a label.
  switch (preset) {
    case ChartViewPreset::facial: return pick(fa, "Front", u"روبه‌رو");
    case ChartViewPreset::right: return pick(fa, "Right", u"راست");
    case ChartViewPreset::left: return pick(fa, "Left", u"چپ");
    case ChartViewPreset::upperOcclusal: return pick(fa, "Upper", u"فک بالا");
    case ChartViewPreset::lowerOcclusal: return pick(fa, "Lower", u"فک پایین");
    case ChartViewPreset::inside: return pick(fa, "Inside", u"از داخل");
  }
  return {};
}

QString Chart3DToolbar::layerLabel(bool fa, Chart3DLayer layer) {
  switch (layer) {
    case Chart3DLayer::gums: return pick(fa, "Gums", u"لثه");
    case Chart3DLayer::numbers: return pick(fa, "Numbers", u"شماره‌ها");
    case Chart3DLayer::xray: return pick(fa, "X-ray", u"رادیوگرافی");
    case Chart3DLayer::perio: return pick(fa, "Perio", u"پریو");
    case Chart3DLayer::ai: return pick(fa, "AI", u"هوش مصنوعی");
  }
  return {};
}

// Pairs with setLayer(): both must map a layer to the same controller property, since a toggle
// reads here and writes the opposite there.
bool Chart3DToolbar::layerOn(const Chart3DController& c, Chart3DLayer layer) {
  switch (layer) {
    case Chart3DLayer::gums: return c.showGums();
    case Chart3DLayer::numbers: return c.showLabels();
    case Chart3DLayer::xray: return c.xray();
    case Chart3DLayer::perio: return c.showPerio();
    case Chart3DLayer::ai: return c.showAi();
  }
  return false;
}

void Chart3DToolbar::setLayer(Chart3DController& c, Chart3DLayer layer, bool on) {
  switch (layer) {
    case Chart3DLayer::gums: return c.setShowGums(on);
    case Chart3DLayer::numbers: return c.setShowLabels(on);
    case Chart3DLayer::xray: return c.setXray(on);
    case Chart3DLayer::perio: return c.setShowPerio(on);
    case Chart3DLayer::ai: return c.setShowAi(on);
  }
}

// Widgets are created without text, and retranslate() at the end fills them in. The controller may
// be null: the handlers check for it and sync() then does nothing.
Chart3DToolbar::Chart3DToolbar(Chart3DController* controller, std::function<void()> onPresent, bool aiLayer,
                               QWidget* parent)
    : QWidget(parent), controller_(controller), onPresent_(std::move(onPresent)), ai_(aiLayer) {
  setObjectName(QStringLiteral("chart3dToolbar"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth(), and the chips could not
  // claim more height when they wrap onto further rows.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);

  // Full form: one wrapping row of chips, the jaw and the two buttons.
  fullBox_ = new QWidget(this);
  auto* fl = new QVBoxLayout(fullBox_);
  fl->setContentsMargins(0, 0, 0, 0);
  wrap_ = new ChipWrap(fullBox_, 8, 8);
  fl->addWidget(wrap_);
  for (ChartViewPreset preset : kToolbarPresets) {
    auto* chip = new ChartChip(QString(), std::nullopt);
    chip->setObjectName(QStringLiteral("chart3d-preset-%1").arg(int(preset)));
    connect(chip, &QAbstractButton::clicked, this, [this, preset] {
      if (controller_) controller_->applyPreset(preset);  // also the chosen one: flies back to it
    });
    presetChips_[preset] = chip;
    wrap_->add(chip);
  }
  for (Chart3DLayer layer : kToolbarLayers) {
    auto* chip = new ChartChip(QString(), std::nullopt);
    chip->setObjectName(QStringLiteral("chart3d-layer-%1").arg(int(layer)));
    // The new state is the opposite of the controller's, not of the chip's check mark, so a click
    // can't drift from what the view shows.
    connect(chip, &QAbstractButton::clicked, this, [this, layer] {
      if (controller_) setLayer(*controller_, layer, !layerOn(*controller_, layer));
    });
    layerChips_[layer] = chip;
    wrap_->add(chip);
  }
  // The cast holds because jawControl() creates a JawBox; it also stores the new slider in
  // jawFull_ through its reference parameter.
  auto* jaw = static_cast<JawBox*>(jawControl(jawFull_, wrap_));
  jaw->fixedWidth = 190;
  jaw->setFixedWidth(190);
  wrap_->add(jaw);
  resetFull_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (controller_) controller_->reset();
  });
  resetFull_->setObjectName(QStringLiteral("chart3dReset"));
  wrap_->add(resetFull_);
  presentFull_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(), [this] {
    if (onPresent_) onPresent_();
  });
  presentFull_->setObjectName(QStringLiteral("chart3dPresent"));
  wrap_->add(presentFull_);
  root->addWidget(fullBox_);

  // Compact form: a view menu, a layers menu, the jaw and the buttons in one row.
  compactBox_ = new QWidget(this);
  auto* cl = new QHBoxLayout(compactBox_);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(8);
  viewButton_ = new QToolButton(compactBox_);
  viewButton_->setObjectName(QStringLiteral("chart3d-view-menu"));
  viewButton_->setPopupMode(QToolButton::InstantPopup);
  viewButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  viewMenu_ = new QMenu(viewButton_);
  viewButton_->setMenu(viewMenu_);
  cl->addWidget(viewButton_);
  layersButton_ = new QToolButton(compactBox_);
  layersButton_->setObjectName(QStringLiteral("chart3d-layers-menu"));
  layersButton_->setPopupMode(QToolButton::InstantPopup);
  layersMenu_ = new QMenu(layersButton_);
  layersButton_->setMenu(layersMenu_);
  cl->addWidget(layersButton_);
  // The stretch of 1 gives the slider the row's spare width.
  cl->addWidget(jawControl(jawCompact_, compactBox_), 1);
  resetCompact_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (controller_) controller_->reset();
  });
  presentCompact_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(), [this] {
    if (onPresent_) onPresent_();
  });
  cl->addWidget(resetCompact_);
  cl->addWidget(presentCompact_);
  root->addWidget(compactBox_);
  // The full form is the starting one; resizeEvent() swaps the boxes when the width calls for the
  // other.
  compactBox_->hide();

  if (controller_) connect(controller_, &Chart3DController::changed, this, &Chart3DToolbar::sync);
  retranslate();
}

// Called once for each form, so there are two sliders on one controller value. Moving either one
// changes the controller, and sync() then brings the other along.
QWidget* Chart3DToolbar::jawControl(QSlider*& slider, QWidget* parent) {
  auto* box = new JawBox(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* icon = new QToolButton(box);
  icon->setObjectName(QStringLiteral("chart3dJawIcon"));
  icon->setAutoRaise(true);
  icon->setEnabled(true);
  icon->setText(QStringLiteral("⇕"));
  row->addWidget(icon);
  slider = new QSlider(Qt::Horizontal, box);
  slider->setObjectName(QStringLiteral("chart3dJaw"));
  // Slider positions are whole numbers, so tenths of a degree are counted: position 85 stands for
  // 8.5 degrees.
  slider->setRange(0, int(Chart3DController::kMaxJawOpening) * kJawSteps);
  connect(slider, &QSlider::valueChanged, this, [this](int value) {
    // Dividing by a double keeps the tenths; an integer division would turn 85 into 8.
    if (controller_) controller_->setJawOpeningDeg(value / double(kJawSteps));
  });
  row->addWidget(slider, 1);
  return box;
}

// sync() does the rest: it shows or hides the AI chip and rebuilds the layers menu with or without
// its entry.
void Chart3DToolbar::setAiLayer(bool offered) {
  if (offered == ai_) return;
  ai_ = offered;
  sync();
}

// The AI chip exists even when the layer is not offered, only hidden, so callers get null for it
// and must check.
ChartChip* Chart3DToolbar::layerChip(Chart3DLayer layer) const {
  if (layer == Chart3DLayer::ai && !ai_) return nullptr;
  return layerChips_.at(layer);
}

void Chart3DToolbar::retranslate() {
  const bool fa = AppDate::isFa(this);
  for (auto& [preset, chip] : presetChips_) chip->setText(presetLabel(fa, preset));
  for (auto& [layer, chip] : layerChips_) chip->setText(layerLabel(fa, layer));
  const QString jaw = pick(fa, "Open the jaw", u"بازکردن فک");
  // No pointers to the icons are kept, so both are found by the object name that jawControl() gave
  // them.
  for (QToolButton* icon : findChildren<QToolButton*>(QStringLiteral("chart3dJawIcon"))) icon->setToolTip(jaw);
  for (QSlider* s : {jawFull_, jawCompact_}) s->setAccessibleName(jaw);
  for (OrvaneButton* b : {resetFull_, resetCompact_}) b->setText(pick(fa, "Reset view", u"بازنشانی نما"));
  for (OrvaneButton* b : {presentFull_, presentCompact_}) b->setText(pick(fa, "Present the plan", u"ارائه طرح درمان"));
  viewButton_->setToolTip(pick(fa, "View", u"نما"));
  layersButton_->setToolTip(pick(fa, "Layers", u"لایه‌ها"));
  layersButton_->setText(pick(fa, "Layers", u"لایه‌ها"));
  layersButton_->setIcon(appIcon(AppIconKind::tag, OrvaneThemeX::mc(this).inkSoft));
  // New texts change the chips' widths, so their cached hints are dropped before sync() lays the
  // row out again.
  for (auto* chip : findChildren<ChartChip*>()) chip->updateGeometry();
  sync();
}

// Clearing a menu deletes the actions it owns, so no pointer to an entry may be kept across a
// call. Entries are made afresh with the current language, check marks and AI offer.
void Chart3DToolbar::rebuildMenus() {
  const bool fa = AppDate::isFa(this);
  viewMenu_->clear();
  for (ChartViewPreset preset : kToolbarPresets) {
    QAction* a = viewMenu_->addAction(presetLabel(fa, preset));
    a->setCheckable(true);
    // The controller's preset is optional; when it has none, no entry is checked.
    a->setChecked(controller_ && controller_->preset() == preset);
    a->setData(int(preset));
    // Queued because applying a preset can emit changed, which leads through sync() back here and
    // deletes this very action. A direct call would do that while the action is still emitting
    // triggered; queued, it runs after the emission has finished.
    connect(
        a, &QAction::triggered, this,
        [this, preset] {
          if (controller_) controller_->applyPreset(preset);
        },
        Qt::QueuedConnection);
  }
  layersMenu_->clear();
  for (Chart3DLayer layer : kToolbarLayers) {
    if (layer == Chart3DLayer::ai && !ai_) continue;
    QAction* a = layersMenu_->addAction(layerLabel(fa, layer));
    a->setCheckable(true);
    a->setChecked(controller_ && layerOn(*controller_, layer));
    a->setData(int(layer));
    // Queued for the same reason as the view entries. The layer's state is read when the call
    // runs, not when the menu was built.
    connect(
        a, &QAction::triggered, this,
        [this, layer] {
          if (controller_) setLayer(*controller_, layer, !layerOn(*controller_, layer));
        },
        Qt::QueuedConnection);
  }
}

// Runs on each change the controller reports and may be called at any time, as it only copies
// state outwards and sends nothing back.
void Chart3DToolbar::sync() {
  if (!controller_) return;
  const bool fa = AppDate::isFa(this);
  for (auto& [preset, chip] : presetChips_) chip->setChecked(controller_->preset() == preset);
  for (auto& [layer, chip] : layerChips_) {
    chip->setVisible(layer != Chart3DLayer::ai || ai_);
    chip->setChecked(layerOn(*controller_, layer));
  }
  // Rounded rather than cut off, so a value such as 84.9999 from floating-point arithmetic lands
  // on 85 instead of 84.
  const int jaw = int(std::lround(controller_->jawOpeningDeg() * kJawSteps));
  // A slider the user is holding is left alone, or it would be pulled from under the pointer.
  for (QSlider* s : {jawFull_, jawCompact_})
    if (s->value() != jaw && !s->isSliderDown()) {
      // With signals on, setValue() would send the rounded position back to the controller: an
      // opening of 8.46 degrees would become 85 and return as 8.5.
      const QSignalBlocker quiet(s);
      s->setValue(jaw);
    }
  const auto preset = controller_->preset();
  // The button names the current view and falls back to the general word when the camera matches
  // no preset.
  viewButton_->setText(preset ? presetLabel(fa, *preset) : pick(fa, "View", u"نما"));
  rebuildMenus();
  // Comes last, since chips may have been shown, hidden or given new texts before this.
  wrap_->relayout();
}

// Uses the same width limit as resizeEvent(), so the height reported belongs to the form that will
// be shown. The wrapped row's height is enough for the full form because the layouts around it
// have no margins.
int Chart3DToolbar::heightForWidth(int width) const {
  if (width >= kFullFormWidth) return wrap_->heightForWidth(width);
  return compactBox_->sizeHint().height();
}

// Asks for the narrowest width that still gets the full form, with the height its chips wrap to
// there.
QSize Chart3DToolbar::sizeHint() const { return {kFullFormWidth, heightForWidth(kFullFormWidth)}; }

void Chart3DToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool full = width() >= kFullFormWidth;
  // Acts only when the form changes. Swapping the boxes and updating the geometry can cause
  // another resize, and this check ends that cycle.
  if (full != full_) {
    full_ = full;
    fullBox_->setVisible(full);
    compactBox_->setVisible(!full);
    // The compact row's height holds whatever the layout above asked first.
    setMinimumHeight(full ? 0 : compactBox_->sizeHint().height());
    // Tells the parent layout to ask for the height again, as the two forms differ in it.
    updateGeometry();
  }
}

// Labels stay in the widgets as plain text once picked, so a change of language, locale or
// direction has to set them all again.
void Chart3DToolbar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::LayoutDirectionChange)
    retranslate();
}

}  // namespace qiv
