#include "uikit/components/themed_label.h"

#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_style.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace qiv {

namespace {

bool hasStrongLeftToRight(const QString& text) {
  for (const QChar c : text)
    if (c.direction() == QChar::DirL) return true;
  return false;
}

// A wrapped right-to-left paragraph laid out as the label's own wrapping does
// (the same breaks, leading and whole-pixel lines, so its height for a width
// stays true) and placed by the text layout. The label's own drawing moves
// every line that breaks at a space one space's width to the left, so a line
// that fills the label loses its last letters past the left edge.
void drawWrappedRightToLeft(QPainter& p, const QRect& rect, Qt::Alignment alignment, const QString& text,
                            const QFont& font) {
  // A text layout breaks a line at a line separator, not at a line feed
  // (the label's own drawing turns one into the other): the digest's
  // "Complaint" and "Done" lines ran together.
  QString laid = keptFromLoneLastWord(text, QFontMetricsF(font), rect.width());
  laid.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(laid, font);
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  option.setWrapMode(QTextOption::WordWrap);
  option.setAlignment((QStyle::visualAlignment(Qt::RightToLeft, alignment) & Qt::AlignHorizontal_Mask) |
                      Qt::AlignAbsolute);
  layout.setTextOption(option);
  const qreal leading = QFontMetricsF(font).leading();
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(rect.width());
    height = qCeil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  qreal top = 0;
  if (alignment & Qt::AlignBottom) top = rect.height() - height;
  else if (alignment & Qt::AlignVCenter) top = (rect.height() - height) / 2;
  layout.draw(&p, QPointF(rect.x(), rect.y() + top));
}

}  // namespace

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

QColor ThemedLabel::shownColor() const {
  // Words in red are the theme's error text: its red for fills and borders
  // stands at 3.2:1 on the dark grounds.
  QColor OrvaneColors::*ink = color_ == &OrvaneColors::danger ? &OrvaneColors::dangerDeep : color_;
  return override_.value_or(OrvaneThemeX::mc(this).*ink);
}

void ThemedLabel::setStrikeOut(bool on) {
  strikeOut_ = on;
  apply();
}

void ThemedLabel::setElided(bool on) {
  elided_ = on;
  if (on) setWordWrap(false);
  updateGeometry();
  update();
}

QString ThemedLabel::shownText() const {
  if (!elided_) return text();
  return elidedAtItsEnd(fontMetrics(), text(), contentsRect().width());
}

Qt::LayoutDirection ThemedLabel::shownDirection() const {
  const QString shown = shownText();
  if (shown.isRightToLeft()) return Qt::RightToLeft;
  return hasStrongLeftToRight(shown) ? Qt::LeftToRight : layoutDirection();
}

QSize ThemedLabel::minimumSizeHint() const {
  if (!elided_) return QLabel::minimumSizeHint();
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

void ThemedLabel::paintEvent(QPaintEvent* event) {
  if (!elided_) {
    if (!wordWrap() || textFormat() != Qt::PlainText || indent() > 0 || !text().isRightToLeft()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    drawWrappedRightToLeft(p, contentsRect().adjusted(margin(), margin(), -margin(), -margin()), alignment(), text(),
                           font());
    return;
  }
  // Placed on the label's reading side, laid out in the text's own direction:
  // a name in the other script keeps its ellipsis at its own end.
  const QString shown = shownText();
  QPainter p(this);
  p.setLayoutDirection(shownDirection());
  p.setFont(font());
  p.setPen(shownColor());
  p.drawText(contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())), shown);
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
