/*
 * Shows the tone, window, preset and orientation controls of a radiograph and keeps them in step
 * with the cubit that owns the image's state. A user's action goes out as a call on the cubit; the
 * state it announces comes back through onState, which rewrites the controls from that state. Both
 * slider classes can be written without reporting a user edit, so a refresh doesn't loop back into
 * the cubit. Presets, tone sliders and buttons are kept in lists matched by position, so the
 * constructor, retranslate and onState have to agree on their order.
 */
#include "presentation/features/radiology/viewer/adjustment_panel.h"

#include "core/imaging/gray16_raster.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/wrap_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

// Also the margin left at both ends of the track, so a thumb standing on a bound is still drawn
// whole inside the widget.
constexpr double kThumbRadius = 9;

QString pickText(bool fa, const char16_t* en, const char16_t* persian) {
  return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
}

QLabel* whiteLabel(QWidget* parent, int pixelSize = 13, bool bold = false) {
  auto* label = new QLabel(parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85);"));
  return label;
}

// A control of the lightbox: white with black text while on, else dark grey with white.
void setOn(OrvaneButton* button, bool on) {
  button->setVariant(on ? OrvaneButton::Variant::filled : OrvaneButton::Variant::outlined);
  button->setLabelColor(on ? std::optional<QColor>(Qt::black) : std::optional<QColor>(Qt::white));
  button->setChecked(on);
}

}  // namespace

// ---- the two-thumb slider

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) {
  // Strong focus lets both a click and Tab bring the slider to the keyboard, which keyPressEvent
  // needs.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(32);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RangeSlider::setBounds(double lowest, double highest) {
  lowest_ = lowest;
  // At least one unit of span is kept, because xOf divides by it. The thumbs aren't clamped again
  // here, so setValues has to follow when the bounds change.
  highest_ = std::max(highest, lowest + 1);
  update();
}

// Low is clamped first and then serves as the floor for high, so the thumbs never end up crossed:
// 80 and 20 within 0 to 100 become 80 and 80. No signal is emitted, which lets onState write here
// without triggering setWindow.
void RangeSlider::setValues(double low, double high) {
  low_ = std::clamp(low, lowest_, highest_);
  high_ = std::clamp(high, low_, highest_);
  update();
}

// With a width of 218 the track runs from 9 to 209. On bounds 0 to 100 the value 25 lies at 59, or
// at 159 when the layout is right to left.
double RangeSlider::xOf(double value) const {
  const double left = kThumbRadius, right = width() - kThumbRadius;
  double t = (value - lowest_) / (highest_ - lowest_);
  if (layoutDirection() == Qt::RightToLeft) t = 1 - t;
  return left + t * (right - left);
}

// The inverse of xOf. Positions beyond the track are held to its ends, so a drag that leaves the
// widget stays at a bound, and a track with no length skips the division.
double RangeSlider::valueAt(double x) const {
  const double left = kThumbRadius, right = width() - kThumbRadius;
  double t = right > left ? (x - left) / (right - left) : 0;
  t = std::clamp(t, 0.0, 1.0);
  if (layoutDirection() == Qt::RightToLeft) t = 1 - t;
  return lowest_ + t * (highest_ - lowest_);
}

QPointF RangeSlider::thumbCentre(bool high) const { return {xOf(high ? high_ : low_), height() / 2.0}; }

// Shared by mouse and keyboard. Each thumb is limited by the other, so they can meet but not pass.
// The signal is emitted even when clamping left the value as it was.
void RangeSlider::moveThumb(bool high, double value) {
  if (high) high_ = std::clamp(value, low_, highest_);
  else low_ = std::clamp(value, lowest_, high_);
  update();
  Q_EMIT moved(low_, high_);
}

void RangeSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double y = height() / 2.0;
  p.setPen(QPen(QColor(255, 255, 255, 60), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(kThumbRadius, y), QPointF(width() - kThumbRadius, y));
  p.setPen(QPen(QColor(Qt::white), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(xOf(low_), y), QPointF(xOf(high_), y));
  for (bool high : {false, true}) {
    // The ring marks the thumb that the arrow keys will move, and only while the slider has focus.
    p.setPen(hasFocus() && focusHigh_ == high ? QPen(QColor(0x7C, 0xF5, 0xC4), 2) : Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(thumbCentre(high), kThumbRadius - 2, kThumbRadius - 2);
  }
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
  const double x = event->position().x();
  const double dl = std::abs(x - xOf(low_)), dh = std::abs(x - xOf(high_));
  // The nearer thumb; when they meet, the one the pointer lies toward.
  bool high = dh < dl;
  // Thumbs that met at 50 are equally far from any press. A press at 60 takes the high thumb; one
  // at 40, or exactly on them, takes the low one. A press midway between two separate thumbs also
  // takes the low one.
  if (dl == dh) high = valueAt(x) > high_;
  dragging_ = high;
  focusHigh_ = high;
  // The thumb jumps to the pointer at once, so a plain click sets a value without any drag.
  moveThumb(high, valueAt(x));
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
  // dragging_ holds which thumb was pressed and is empty between release and the next press, when
  // moves are ignored.
  if (dragging_) moveThumb(*dragging_, valueAt(event->position().x()));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*) { dragging_.reset(); }

void RangeSlider::keyPressEvent(QKeyEvent* event) {
  // One key press moves a hundredth of the span, rounded, but not less than 1: a span of 4095
  // gives 41, a span of 50 gives 1.
  const double step = std::max(1.0, std::round((highest_ - lowest_) / 100));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: QWidget::keyPressEvent(event); return;
    case Qt::Key_Space:
      focusHigh_ = !focusHigh_;
      update();
      return;
    // The arrows follow the screen, not the value. In a right-to-left layout larger values lie to
    // the left, so Left adds a step there.
    case Qt::Key_Left: moveThumb(focusHigh_, (focusHigh_ ? high_ : low_) + (rtl ? step : -step)); return;
    case Qt::Key_Right: moveThumb(focusHigh_, (focusHigh_ ? high_ : low_) + (rtl ? -step : step)); return;
    default: QWidget::keyPressEvent(event);
  }
}

// ---- one tone control

ToneSlider::ToneSlider(Spec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  label_ = whiteLabel(this);
  label_->setFixedWidth(72);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, kSteps);
  // The button shows the current value as its text and sends the neutral value when clicked. It
  // doesn't move the slider itself; that happens when setValue is called with the new value.
  reset_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (spec_.onChanged) spec_.onChanged(spec_.neutral);
  });
  reset_->setLabelColor(Qt::white);
  row->addWidget(label_);
  row->addWidget(slider_, 1);
  row->addWidget(reset_);
  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    // setValue moves the slider too, and that must not be reported as a user's edit.
    if (setting_) return;
    const double value = valueAt(position);
    slider_->setAccessibleDescription(spec_.format ? spec_.format(value) : QString());
    if (spec_.onChanged) spec_.onChanged(value);
  });
}

// On a log scale equal ratios take equal distances, so min has to be above zero. For 0.25 to 4 the
// value 1 falls exactly in the middle, and halving moves the thumb as far as doubling does.
int ToneSlider::positionFor(double value) const {
  const double v = std::clamp(value, spec_.min, spec_.max);
  const double t = spec_.logScale ? (std::log(v) - std::log(spec_.min)) / (std::log(spec_.max) - std::log(spec_.min))
                                  : (v - spec_.min) / (spec_.max - spec_.min);
  return int(std::lround(t * kSteps));
}

double ToneSlider::valueAt(int position) const {
  const double t = double(position) / kSteps;
  if (spec_.logScale) return std::exp(std::log(spec_.min) + t * (std::log(spec_.max) - std::log(spec_.min)));
  return spec_.min + t * (spec_.max - spec_.min);
}

void ToneSlider::setLabel(const QString& label, bool fa) {
  // The text is cut to the same 72 pixels the label is fixed at in the constructor; the tooltip
  // and the accessible name carry it in full.
  label_->setText(elidedAtItsEnd(QFontMetrics(label_->font()), label, 72));
  label_->setToolTip(label);
  resetTip_ = (fa ? QStringLiteral("بازنشانی ") : QStringLiteral("Reset ")) + label;
  reset_->setToolTip(resetTip_);
  reset_->setAccessibleName(resetTip_);
  slider_->setAccessibleName(label);
}

void ToneSlider::setValue(double value) {
  value_ = std::clamp(value, spec_.min, spec_.max);
  // QSlider emits valueChanged from within setValue. Without this flag the value rounded to a
  // slider step would go back through onChanged and replace the exact one.
  setting_ = true;
  // A position the slider already stands on keeps its exact value.
  if (std::abs(valueAt(slider_->value()) - value_) > 1e-9) slider_->setValue(positionFor(value_));
  setting_ = false;
  const QString text = spec_.format ? spec_.format(value_) : QString::number(value_);
  reset_->setText(text);
  // Differences under a thousandth count as neutral, so floating-point residue doesn't leave the
  // reset button enabled.
  reset_->setEnabled(std::abs(value_ - spec_.neutral) >= 0.001);
  slider_->setAccessibleDescription(text);
}

// ---- the panel

QString windowReadoutText(int low, int high, bool fa) {
  // The numbers are grouped by the locale before faDigits sees them. A window of 1000 to 3001
  // reads as level 2,000 and width 2,001 in English.
  const QLocale locale =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  const int level = (low + high) / 2;  // toward zero
  QString l = locale.toString(level), w = locale.toString(high - low);
  if (fa) {
    l = faDigits(l);
    w = faDigits(w);
    return QStringLiteral("سطح ") + l + QStringLiteral("، پهنا ") + w;
  }
  return QStringLiteral("Level ") + l + QStringLiteral(" · Width ") + w;
}

// Anything but a 16-bit grey raster, a null source included, yields the default values. A window
// chosen by the user takes precedence over the raster's own.
WindowBlockValues windowBlockValues(const ImageAdjustments& a, const RasterPtr& source) {
  const auto* grey = dynamic_cast<const Gray16Raster*>(source.get());
  if (!grey) return {};
  WindowBlockValues v;
  v.low = a.hasWindow() ? *a.windowLow : grey->windowLow();
  v.high = a.hasWindow() ? *a.windowHigh : grey->windowHigh();
  // The bounds widen to take in a window that reaches past the pixel values, so the slider needn't
  // clamp it. Pixels from 200 to 3000 with a window of 0 to 4000 give bounds of 0 to 4000.
  v.lowest = std::min(grey->minValue(), v.low);
  v.highest = std::max(grey->maxValue(), v.high);
  if (v.highest <= v.lowest) v.highest = v.lowest + 1;
  return v;
}

void resetToneWithUndo(QWidget* context, RadiographViewerCubit& cubit) {
  const std::optional<ImageAdjustments> previous = cubit.resetTone();
  // No previous adjustments means there is nothing to undo, so no notice appears.
  if (!previous) return;
  const bool fa = AppDate::isFa(context);
  // The notice may outlive the viewer. The guarded pointer turns a late Undo into a no-op, and the
  // earlier adjustments are captured by value for the same reason.
  QPointer<RadiographViewerCubit> holder(&cubit);
  const ImageAdjustments before = *previous;
  showAppNotice(context, pickText(fa, u"Adjustments reset", u"تنظیمات تصویر بازنشانی شد"),
                NoticeAction{pickText(fa, u"Undo", u"واگرد"), [holder, before] {
                               if (holder)
                                 startDetached(holder->undoResetTone(before), RadiographViewerCubit::kTag,
                                               QStringLiteral("undo reset"));
                             }});
}

// The panel refers to the cubit without owning it, so the cubit has to outlive the panel.
AdjustmentPanel::AdjustmentPanel(RadiographViewerCubit& cubit, QWidget* parent) : QWidget(parent), cubit_(cubit) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(8);

  windowBlock_ = new QWidget(this);
  auto* wl = new QVBoxLayout(windowBlock_);
  wl->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  windowCaption_ = whiteLabel(windowBlock_, 13, true);
  autoWindow_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { cubit_.resetWindow(); });
  autoWindow_->setLabelColor(Qt::white);
  header->addWidget(windowCaption_, 1);
  header->addWidget(autoWindow_);
  wl->addLayout(header);
  window_ = new RangeSlider(windowBlock_);
  wl->addWidget(window_);
  readout_ = whiteLabel(windowBlock_, 12);
  wl->addWidget(readout_);
  connect(window_, &RangeSlider::moved, this, [this](double low, double high) {
    const int lo = int(std::lround(low)), hi = int(std::lround(high));
    // Thumbs that meet, or round to the same integer, still give a window at least one wide: 100.2
    // and 100.4 are sent as 100 and 101.
    cubit_.setWindow(lo, hi > lo ? hi : lo + 1);
  });
  column->addWidget(windowBlock_);

  presetsCaption_ = whiteLabel(this, 13, true);
  column->addWidget(presetsCaption_);
  auto* chipBox = new QWidget(this);
  auto* chips = new WrapLayout(chipBox);
  // This order is repeated by the names in retranslate and by the array in onState; change all
  // three together.
  for (ImageAdjustmentPreset preset : {ImageAdjustmentPreset::original, ImageAdjustmentPreset::caries,
                                       ImageAdjustmentPreset::endo, ImageAdjustmentPreset::perio}) {
    auto* chip =
        new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [this, preset] { cubit_.applyPreset(preset); });
    chip->setCheckable(true);
    presets_ << chip;
    chips->addWidget(chip);
  }
  column->addWidget(chipBox);

  const auto two = [](double v) { return QString::number(v, 'f', 2); };
  const auto tone = [&](double min, double max, double neutral, bool log, std::function<QString(double)> format,
                        std::function<void(double)> set) {
    auto* s = new ToneSlider({min, max, neutral, log, std::move(format), std::move(set)}, this);
    tones_ << s;
    column->addWidget(s);
  };
  // The language is asked for at each call, so after a language change the same formatter gives
  // the right digits. The format lambdas copy these helpers because they live on after the
  // constructor returns.
  const auto local = [this](const QString& t) { return localNumber(t, AppDate::isFa(this)); };
  tone(
      -1, 1, 0, false, [=](double v) { return local((v > 0 ? QStringLiteral("+") : QString()) + two(v)); },
      [this](double v) { cubit_.setBrightness(v); });
  tone(
      0.25, 4, 1, true, [=](double v) { return local(two(v) + QStringLiteral("×")); },
      [this](double v) { cubit_.setContrast(v); });
  tone(
      0.3, 3, 1, true, [=](double v) { return local(two(v)); }, [this](double v) { cubit_.setGamma(v); });
  tone(
      0, 1, 0, false, [=](double v) { return local(two(v)); }, [this](double v) { cubit_.setSharpen(v); });

  auto* rowBox = new QWidget(this);
  auto* row = new WrapLayout(rowBox);
  // The position of an entry decides its tooltip in retranslate and its lit state in onState.
  const std::vector<std::pair<AppIconKind, std::function<void()>>> actions = {
      {AppIconKind::contrast, [this] { cubit_.toggleInvert(); }},
      {AppIconKind::brightnessAuto, [this] { cubit_.toggleEqualize(); }},
      {AppIconKind::rotateLeft, [this] { cubit_.rotateCounterClockwise(); }},
      {AppIconKind::rotateRight, [this] { cubit_.rotateClockwise(); }},
      {AppIconKind::flipHorizontal, [this] { cubit_.flipHorizontal(); }},
      {AppIconKind::flipVertical, [this] { cubit_.flipVertical(); }},
      {AppIconKind::repeat, [this] { resetToneWithUndo(this, cubit_); }},
  };
  for (const auto& [icon, action] : actions) {
    auto* b = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), action, icon);
    buttons_ << b;
    row->addWidget(b);
  }
  column->addWidget(rowBox);

  connect(&cubit_, &RadiographViewerCubit::stateChanged, this, &AdjustmentPanel::onState);
  // Fills in the texts and, through onState, the first values, so it has to come after every
  // control is built.
  retranslate();
}

void AdjustmentPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  QWidget::changeEvent(event);
}

void AdjustmentPanel::retranslate() {
  const bool fa = AppDate::isFa(this);
  windowCaption_->setText(pickText(fa, u"Window / level", u"پنجره / سطح"));
  windowCaption_->setToolTip(pickText(
      fa,
      u"16-bit frame: choose the exposure band to show. Applies everywhere: AI, PDFs, "
      u"thumbnails.",
      u"فریم ۱۶بیتی: بازهٔ نوردهی نمایش را انتخاب کنید. همه‌جا اعمال می‌شود: هوش مصنوعی، "
      u"PDF، بندانگشتی‌ها."));
  autoWindow_->setText(pickText(fa, u"Auto window", u"پنجرهٔ خودکار"));
  presetsCaption_->setText(pickText(fa, u"Presets", u"حالت‌های آماده"));
  const QStringList presetNames = fa ? QStringList{QStringLiteral("اصلی"), QStringLiteral("پوسیدگی"),
                                                   QStringLiteral("اندو"), QStringLiteral("پریو")}
                                     : QStringList{QStringLiteral("Original"), QStringLiteral("Caries"),
                                                   QStringLiteral("Endo"), QStringLiteral("Perio")};
  for (int i = 0; i < presets_.size(); ++i) presets_[i]->setText(presetNames[i]);
  const QStringList toneNames = fa ? QStringList{QStringLiteral("روشنایی"), QStringLiteral("کنتراست"),
                                                 QStringLiteral("گاما"), QStringLiteral("وضوح")}
                                   : QStringList{QStringLiteral("Brightness"), QStringLiteral("Contrast"),
                                                 QStringLiteral("Gamma"), QStringLiteral("Sharpen")};
  for (int i = 0; i < tones_.size(); ++i) tones_[i]->setLabel(toneNames[i], fa);
  const QStringList tips = fa ? QStringList{QStringLiteral("نگاتیو"),
                                            QStringLiteral("یکنواخت‌سازی هیستوگرام"),
                                            QStringLiteral("چرخش به چپ"),
                                            QStringLiteral("چرخش به راست"),
                                            QStringLiteral("قرینهٔ افقی"),
                                            QStringLiteral("قرینهٔ عمودی"),
                                            QStringLiteral("بازنشانی تنظیمات")}
                              : QStringList{QStringLiteral("Invert"),
                                            QStringLiteral("Equalize histogram"),
                                            QStringLiteral("Rotate left"),
                                            QStringLiteral("Rotate right"),
                                            QStringLiteral("Flip horizontally"),
                                            QStringLiteral("Flip vertically"),
                                            QStringLiteral("Reset adjustments")};
  for (int i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setToolTip(tips[i]);
    buttons_[i]->setAccessibleName(tips[i]);
  }
  // The readout and the tone values are formatted per language, so they're written again from the
  // current state.
  onState(cubit_.state());
}

void AdjustmentPanel::onState(const RadiographViewerState& state) {
  const bool fa = AppDate::isFa(this);
  const ImageAdjustments& a = state.adjustments;
  windowBlock_->setVisible(state.isSixteenBit());
  if (state.isSixteenBit()) {
    const WindowBlockValues v = windowBlockValues(a, state.source);
    // Bounds go before values, since setValues clamps to them. In the other order a window of 1000
    // to 3000 would be cut to 255 by bounds of 0 to 255 left from an earlier image.
    window_->setBounds(v.lowest, v.highest);
    window_->setValues(v.low, v.high);
    readout_->setText(windowReadoutText(v.low, v.high, fa));
    autoWindow_->setEnabled(a.hasWindow());
  }
  const ImageAdjustmentPreset order[] = {ImageAdjustmentPreset::original, ImageAdjustmentPreset::caries,
                                         ImageAdjustmentPreset::endo, ImageAdjustmentPreset::perio};
  // No chosen preset is looked up: a chip is lit when applying its preset would leave the
  // adjustments unchanged. Moving a slider away from the preset's values therefore turns it off.
  for (int i = 0; i < presets_.size(); ++i) setOn(presets_[i], a.withPreset(order[i]) == a);
  const double values[] = {a.brightness, a.contrast, a.gamma, a.sharpen};
  for (int i = 0; i < tones_.size(); ++i) tones_[i]->setValue(values[i]);
  // Rotations and reset are one-time actions with no on state; their empty entries keep the
  // positions aligned with the buttons and read as off.
  const std::optional<bool> toggles[] = {a.invert, a.equalize, std::nullopt, std::nullopt,
                                         a.flipH,  a.flipV,    std::nullopt};
  for (int i = 0; i < buttons_.size(); ++i) setOn(buttons_[i], toggles[i].value_or(false));
}

}  // namespace qiv
