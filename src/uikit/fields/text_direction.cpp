/*
 * Finds the direction a text reads in from its letters, and uses it to elide and draw text whose
 * script may differ from the interface's. DirectedText keeps two things apart: textDirection
 * orders the characters, while horizontalAlignment picks the side from the interface alone. Both
 * heightForWidth and paintEvent go through lines for breaking and cutting, so measured height and
 * drawn text agree at the same width. The setters call updateGeometry because text, font and line
 * limit can each change that height.
 */
#include "uikit/fields/text_direction.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QTextLayout>

namespace qiv {

namespace {

bool isRtlLetter(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

}  // namespace

// The majority of letters wins and the first letter settles a tie: "ab سلام" counts 2 against 4
// and reads right to left. A text without letters, such as "123", gives no answer, and
// textDirection then falls back on the layout direction. Letters in isolated runs decide only when
// there are none outside.
std::optional<Qt::LayoutDirection> ownTextDirection(QStringView text) {
  // The letters outside isolated runs, and those inside them.
  struct Count {
    int rtl = 0;
    int ltr = 0;
    std::optional<Qt::LayoutDirection> first;
  } outside, inside;
  int depth = 0;
  for (char32_t c : text.toUcs4()) {
    // U+2066 to U+2068 open an isolate and U+2069 closes the innermost; a stray closing mark is
    // ignored, so depth does not fall below 0.
    if (c >= 0x2066 && c <= 0x2068) ++depth;
    else if (c == 0x2069 && depth > 0) --depth;
    if (!QChar::isLetter(c)) continue;
    Count& counted = depth > 0 ? inside : outside;
    const Qt::LayoutDirection d = isRtlLetter(c) ? Qt::RightToLeft : Qt::LeftToRight;
    (d == Qt::RightToLeft ? counted.rtl : counted.ltr)++;
    if (!counted.first) counted.first = d;
  }
  const Count& judged = outside.first ? outside : inside;
  if (judged.rtl > judged.ltr) return Qt::RightToLeft;
  if (judged.ltr > judged.rtl) return Qt::LeftToRight;
  return judged.first;
}

namespace {

QString endingInItsDirection(const QString& text, QString elided) {
  if (elided == text || elided.isEmpty()) return elided;
  // An ellipsis has no direction of its own, so after a Latin word in a right-to-left line it
  // would move to the word's left. The invisible mark behind it holds it at the text's own end.
  if (const auto own = ownTextDirection(elided)) elided.append(*own == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E));
  return elided;
}

}  // namespace

QString elidedAtItsEnd(const QFontMetrics& metrics, const QString& text, int width) {
  return endingInItsDirection(text, metrics.elidedText(text, Qt::ElideRight, width));
}

QString elidedAtItsEnd(const QFontMetricsF& metrics, const QString& text, qreal width) {
  return endingInItsDirection(text, metrics.elidedText(text, Qt::ElideRight, width));
}

DirectedText::DirectedText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  watchTheme(this, [this] {
    if (!color_) setFont(OrvaneThemeX::font(this, &OrvaneText::body));
    updateGeometry();
  });
}

void DirectedText::setText(const QString& text) {
  text_ = text;
  updateGeometry();
  update();
}

void DirectedText::setFontAndColor(const QFont& font, const QColor& color) {
  setFont(font);
  color_ = color;
  updateGeometry();
  update();
}

void DirectedText::setMaxLines(std::optional<int> lines) {
  maxLines_ = lines;
  updateGeometry();
  update();
}

Qt::LayoutDirection DirectedText::textDirection() const {
  if (followInterface_) return layoutDirection();
  return ownTextDirection(text_).value_or(layoutDirection());
}

Qt::Alignment DirectedText::horizontalAlignment() const {
  return layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
}

QList<DirectedText::Line> DirectedText::lines(double width) const {
  QList<Line> out;
  QString text = text_;
  // QTextLayout breaks at the line separator, not at a newline; one character replaces one, so
  // positions hold.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font());
  QTextOption option;
  option.setTextDirection(textDirection());
  option.setWrapMode(maxLines_ == 1 ? QTextOption::NoWrap : QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // With a limit of 3 this is met once two lines are stored. When eliding, simplified turns the
    // breaks left in the rest into spaces, so it can stand on one line.
    if (maxLines_ && out.size() == *maxLines_ - 1) {
      // The last allowed line holds the rest, cut with an ellipsis.
      QString rest = text.mid(line.textStart());
      const QFontMetricsF fm(font());
      if (elide_) rest = elidedAtItsEnd(fm, rest.simplified(), width);
      out.append({rest, fm.horizontalAdvance(rest)});
      break;
    }
    out.append({text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator), line.naturalTextWidth()});
  }
  layout.endLayout();
  return out;
}

QSize DirectedText::sizeHint() const {
  const QFontMetricsF fm(font());
  return QSize(int(std::ceil(fm.horizontalAdvance(text_))) + 1, heightForWidth(QWIDGETSIZE_MAX));
}

QSize DirectedText::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

int DirectedText::heightForWidth(int width) const {
  const int count = std::max<int>(1, int(lines(width).size()));
  return int(std::ceil(QFontMetricsF(font()).height() * count));
}

void DirectedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setPen(color_.value_or(OrvaneThemeX::mc(this).ink));
  p.setFont(font());
  const QFontMetricsF fm(font());
  double y = 0;
  for (const Line& line : lines(width())) {
    // AlignAbsolute keeps the side the interface chose; without it, a right-to-left text direction
    // would swap left and right.
    QTextOption option(horizontalAlignment() | Qt::AlignAbsolute | Qt::AlignTop);
    option.setTextDirection(textDirection());
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(0, y, width(), fm.height()), line.text, option);
    y += fm.height();
  }
}

}  // namespace qiv
