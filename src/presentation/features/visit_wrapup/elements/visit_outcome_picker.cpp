/*
 * Draws the outcome choices as self-painted buttons and turns taps into a signal, without changing
 * the choice itself. A click on an option reaches tapped(), which emits changed(); the highlight
 * moves only once the owner answers with setValue(), and refresh() then copies the value into the
 * options. The options thus hold no state of their own beyond a copy of value_. Theme changes
 * restyle the options and the divider separately.
 */
#include "presentation/features/visit_wrapup/elements/visit_outcome_picker.h"

#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace qiv {

namespace {

struct Look {
  AppIconKind unselected;
  AppIconKind selected;
  QColor color;
};

// Without a valid tertiary colour, partial borrows secondary, which noClinicalWork uses too; their
// icons still tell the two apart. The return after the switch covers a value outside the listed
// cases.
Look lookOf(const ColorScheme& scheme, VisitOutcome outcome) {
  switch (outcome) {
    case VisitOutcome::done: return {AppIconKind::checkCircle, AppIconKind::checkCircleFilled, scheme.primary};
    case VisitOutcome::partial:
      return {AppIconKind::timeLapse, AppIconKind::timeLapse,
              scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary};
    case VisitOutcome::notDone: return {AppIconKind::cancelCircle, AppIconKind::cancelCircleFilled, scheme.error};
    case VisitOutcome::noClinicalWork:
      return {AppIconKind::chatBubble, AppIconKind::chatBubbleFilled, scheme.secondary};
  }
  return {AppIconKind::checkCircle, AppIconKind::checkCircleFilled, scheme.primary};
}

constexpr int kIcon = 18;
constexpr int kGap = 6;
constexpr int kSide = 10;
constexpr int kTop = 7;

}  // namespace

// One option: a button with its icon and label, tinted and outlined in the
// outcome's colour when chosen. Checked only by the value the picker shows.
class OutcomeOption : public QAbstractButton {
 public:
  // Fixed in both directions, so the option keeps the size from sizeHint() and is not stretched.
  OutcomeOption(VisitOutcome outcome, QWidget* parent) : QAbstractButton(parent), outcome_(outcome) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    watchTheme(this, [this] { restyle(); });
  }
  VisitOutcome outcome() const { return outcome_; }
  void setSelected(bool selected) {
    if (isChecked() == selected) return;
    setChecked(selected);
    restyle();
  }
  // Font weight and text both change the width that sizeHint() measures, so the layout is told
  // through updateGeometry() as well as the option being repainted.
  void restyle() {
    const std::shared_ptr<const OrvaneTheme> theme = OrvaneThemeX::of(this);
    QFont f = theme->font(theme->textTheme().labelLarge.style);
    f.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
    setFont(f);
    setText(outcomeLabel(outcome_, theme->persian()));
    updateGeometry();
    update();
  }
  // Must add up the same parts paintEvent() lays out. With a label 50 wide and 16 high, the width
  // is 20 + 18 + 6 + 50 = 94 and the height 14 + 18 = 32, as the icon is taller than the text.
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {kSide * 2 + kIcon + kGap + fm.horizontalAdvance(text()), kTop * 2 + std::max(kIcon, fm.height())};
  }

 protected:
  // A tap asks the picker; the value it is given then checks the option.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = OrvaneThemeX::of(this)->scheme();
    const Look look = lookOf(scheme, outcome_);
    const bool on = isChecked();
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the widest outline, 1.5, so the pen stays inside the widget and is not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor fill = look.color;
    fill.setAlphaF(0.14);
    p.setBrush(on ? QBrush(fill) : QBrush(Qt::transparent));
    const QColor edge = on ? look.color : scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onSurface;
    p.setPen(QPen(edge, on ? 1.5 : 1));
    p.drawRoundedRect(box, 10, 10);
    const QRect full = rect();
    const QRect icon(kSide, (height() - kIcon) / 2, kIcon, kIcon);
    // Positions are worked out left to right and mirrored by visualRect(). In an option 94 wide,
    // the icon at x 10 moves to x 66 when the layout runs right to left.
    paintAppIcon(p, on ? look.selected : look.unselected, QStyle::visualRect(layoutDirection(), full, icon),
                 on ? look.color : scheme.onSurfaceVariant);
    const QRect label(kSide + kIcon + kGap, 0, width() - kSide * 2 - kIcon - kGap, height());
    p.setPen(on ? scheme.onSurface : scheme.onSurfaceVariant);
    p.drawText(QStyle::visualRect(layoutDirection(), full, label), Qt::AlignVCenter | Qt::AlignLeading, text());
    if (hasFocus()) {
      p.setPen(QPen(look.color, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 8, 8);
    }
  }

 private:
  VisitOutcome outcome_;
};

VisitOutcomePicker::VisitOutcomePicker(QWidget* parent) : QWidget(parent) {
  auto* layout = new WrapLayout(this, 6, 6);
  const auto add = [this, layout](VisitOutcome outcome) {
    auto* option = new OutcomeOption(outcome, this);
    connect(option, &QAbstractButton::clicked, this, [this, outcome] { tapped(outcome); });
    options_.append(option);
    layout->addWidget(option);
  };
  for (VisitOutcome outcome : {VisitOutcome::done, VisitOutcome::partial, VisitOutcome::notDone}) add(outcome);
  divider_ = new QWidget(this);
  divider_->setFixedSize(1, 22);
  divider_->setAutoFillBackground(true);
  layout->addWidget(divider_);
  // Has to be added last: setShowNoClinicalWork() finds this option through options_.last().
  add(VisitOutcome::noClinicalWork);
  watchTheme(this, [this] {
    const ColorScheme& scheme = OrvaneThemeX::of(this)->scheme();
    QPalette palette = divider_->palette();
    palette.setColor(QPalette::Window, scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onSurface);
    divider_->setPalette(palette);
  });
  setShowNoClinicalWork(false);
  refresh();
}

// Emits nothing, so an owner may call it while handling changed() without starting a loop.
void VisitOutcomePicker::setValue(std::optional<VisitOutcome> value) {
  if (value_ == value) return;
  value_ = value;
  refresh();
}

void VisitOutcomePicker::setShowNoClinicalWork(bool show) {
  divider_->setVisible(show);
  options_.last()->setVisible(show);
}

// The options stay enabled and keep their colours; only the cursor changes here, and tapped()
// drops the clicks.
void VisitOutcomePicker::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  refresh();
}

QWidget* VisitOutcomePicker::optionFor(VisitOutcome outcome) const {
  // isHidden() is true only for an option hidden explicitly, so this also finds options before the
  // window itself is on screen, where isVisible() would be false.
  for (OutcomeOption* option : options_)
    if (option->outcome() == outcome && !option->isHidden()) return option;
  return nullptr;
}

// value_ is left alone here. With done chosen, a tap on done emits an empty value and a tap on
// partial emits partial.
void VisitOutcomePicker::tapped(VisitOutcome outcome) {
  if (readOnly_) return;
  // The chosen one tapped again clears the choice.
  Q_EMIT changed(value_ == outcome ? std::nullopt : std::optional<VisitOutcome>(outcome));
}

void VisitOutcomePicker::refresh() {
  for (OutcomeOption* option : options_) {
    // An empty value_ equals no outcome, so all options end up unchecked.
    option->setSelected(value_ == option->outcome());
    option->setCursor(readOnly_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
}

}  // namespace qiv
