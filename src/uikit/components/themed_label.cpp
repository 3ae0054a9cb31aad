#include "uikit/components/themed_label.h"

#include "uikit/theme/orvane_theme_x.h"

namespace qiv {

ThemedLabel::ThemedLabel(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color,
                         QWidget* parent)
    : QLabel(text, parent), role_(role), color_(color) {
  setTextFormat(Qt::PlainText);
  watchTheme(this, [this] { apply(); });
}

void ThemedLabel::setRole(OrvaneTextStyle OrvaneText::*role) {
  role_ = role;
  apply();
}

void ThemedLabel::setColorRole(QColor OrvaneColors::*color) {
  color_ = color;
  apply();
}

void ThemedLabel::setColorOverride(std::optional<QColor> color) {
  override_ = color;
  apply();
}

void ThemedLabel::setWeightOverride(std::optional<int> weight) {
  weight_ = weight;
  apply();
}

QColor ThemedLabel::shownColor() const { return override_.value_or(OrvaneThemeX::mc(this).*color_); }

void ThemedLabel::setStrikeOut(bool on) {
  strikeOut_ = on;
  apply();
}

void ThemedLabel::apply() {
  const auto theme = OrvaneThemeX::of(this);
  OrvaneTextStyle style = theme->text().*role_;
  if (weight_) style.weight = *weight_;
  QFont font = theme->font(style);
  font.setStrikeOut(strikeOut_);
  setFont(font);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, shownColor());
  p.setColor(QPalette::Text, shownColor());
  setPalette(p);
}

}  // namespace qiv
