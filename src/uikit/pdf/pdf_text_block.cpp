#include "uikit/pdf/pdf_text_block.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextOption>
#include <cmath>

namespace qiv {

namespace {

// The font kerns an alef with madda that stands alone (opening a word, or
// after a letter that does not join on) away from the letter after it, which
// leaves a gap that text extraction reads as a space ("آ لرژی"). The run is
// broken after each such alef, where no letter joins anyway (a break elsewhere
// would part joined letters): no kerning crosses it, every other pair keeps
// its kerning. A range of the layout's own format from each break to the next
// makes the breaks.
QList<QTextLayout::FormatRange> breaksAfterLoneMadda(const QString& paragraph) {
  QList<int> breaks;
  QChar::JoiningType before = QChar::Joining_None;
  for (qsizetype i = 0; i + 1 < paragraph.size(); ++i) {
    const QChar c = paragraph[i];
    if (c == u'\u0622' && before != QChar::Joining_Dual && before != QChar::Joining_Causing &&
        before != QChar::Joining_Left)
      breaks.append(int(i + 1));
    if (c.joiningType() != QChar::Joining_Transparent) before = c.joiningType();
  }
  QList<QTextLayout::FormatRange> out;
  for (qsizetype k = 0; k < breaks.size(); ++k) {
    const int end = k + 1 < breaks.size() ? breaks[k + 1] : int(paragraph.size());
    out.append({breaks[k], end - breaks[k], QTextCharFormat()});
  }
  return out;
}

}  // namespace

PdfText::PdfText(QString text, std::optional<Qt::LayoutDirection> direction, Qt::Alignment alignment,
                 PdfTextStyle style)
    : text_(std::move(text)),
      direction_(direction),
      alignment_(alignment & Qt::AlignHorizontal_Mask),
      style_(std::move(style)) {}

QSizeF PdfText::layout(const PdfContext& context, double width) {
  if (width == laidWidth_ && !paragraphs_.isEmpty()) return size_;
  paragraphs_.clear();
  lines_.clear();
  const QFont font = context.font(style_);
  color_ = context.color(style_);
  QTextOption option(alignment_ | Qt::AlignAbsolute);
  option.setTextDirection(direction_.value_or(context.direction()));
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  double y = 0;
  for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
    auto laid = std::make_shared<QTextLayout>(paragraph, font, context.device());
    laid->setTextOption(option);
    laid->setFormats(breaksAfterLoneMadda(paragraph));
    laid->setCacheEnabled(true);
    laid->beginLayout();
    for (;;) {
      QTextLine line = laid->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
      lines_.append({laid, line.lineNumber()});
    }
    laid->endLayout();
    paragraphs_.append(laid);
  }
  laidWidth_ = width;
  size_ = QSizeF(width, y);
  return size_;
}

namespace {

// Qt draws no glyph for a zero-width non-joiner, so a PDF's text layer lost
// every half-space ("نوبت‌ها" read back "نوبتها"). The font's own blank
// glyph of it is drawn where it stands, after the line: a reader takes a
// glyph drawn at the very place of the one before it for duplicated text and
// splits the word there, and one set a hair into the letter that follows is
// read between the two. The hair is a hundredth of the text's size: a reader
// puts a space between glyphs set more than three hundredths apart, so a
// fixed 0.3 pt put one before every half-space of a text under 10 pt
// ("تعیین ‌نشده").
void drawNonJoiners(QPainter& painter, const QTextLayout& layout, int index, const QPointF& at) {
  constexpr QChar nonJoiner(0x200C);
  const QString& text = layout.text();
  if (!text.contains(nonJoiner)) return;
  const QTextLine line = layout.lineAt(index);
  const QRawFont raw = QRawFont::fromFont(layout.font());
  const QList<quint32> glyph = raw.glyphIndexesForString(QString(nonJoiner));
  if (glyph.size() != 1 || glyph.first() == 0) return;
  const double hair = 0.01 * raw.pixelSize();
  for (int i = line.textStart(); i < line.textStart() + line.textLength(); ++i) {
    if (text[i] != nonJoiner) continue;
    const bool rightToLeft =
        i > 0 && (text[i - 1].direction() == QChar::DirR || text[i - 1].direction() == QChar::DirAL);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyph);
    run.setPositions({QPointF(line.cursorToX(i) + (rightToLeft ? -hair : hair), line.y() + line.ascent())});
    painter.drawGlyphRun(at, run);
  }
}

}  // namespace

void paintPdfLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                  const QTextOption& option) {
  QTextLayout layout(text, font, painter.device());
  QTextOption laid = option;
  laid.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(laid);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return;
  }
  line.setLineWidth(box.width());
  line.setPosition(QPointF(0, 0));
  layout.endLayout();
  const QPointF at(box.left(), box.top() + (box.height() - line.height()) / 2);
  layout.draw(&painter, at);
  drawNonJoiners(painter, layout, 0, at);
}

void PdfText::paint(QPainter& painter, const QPointF& origin) const {
  painter.setPen(color_);
  for (const auto& paragraph : paragraphs_) paragraph->draw(&painter, origin);
  for (const auto& paragraph : paragraphs_)
    for (int i = 0; i < paragraph->lineCount(); ++i) drawNonJoiners(painter, *paragraph, i, origin);
}

QList<PdfSlice> PdfText::slices(const PdfContext& context, double width) {
  layout(context, width);
  QList<PdfSlice> out;
  out.reserve(lines_.size());
  for (const Laid& laid : lines_) {
    const QTextLine line = laid.layout->lineAt(laid.line);
    PdfSlice slice;
    slice.height = line.height();
    const double top = line.y();
    slice.paint = [layout = laid.layout, index = laid.line, top, color = color_](QPainter& painter, const QPointF& at) {
      painter.setPen(color);
      layout->lineAt(index).draw(&painter, at - QPointF(0, top));
      drawNonJoiners(painter, *layout, index, at - QPointF(0, top));
    };
    out.append(slice);
  }
  return out;
}

PdfIntrinsicWidth PdfText::intrinsicWidth(const PdfContext& context) {
  if (intrinsic_) return *intrinsic_;
  const QFont font = context.font(style_);
  const QFontMetricsF metrics(font, context.device());
  PdfIntrinsicWidth out;
  QTextOption option(alignment_ | Qt::AlignAbsolute);
  option.setTextDirection(direction_.value_or(context.direction()));
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
    QTextLayout laid(paragraph, font, context.device());
    laid.setTextOption(option);
    laid.setFormats(breaksAfterLoneMadda(paragraph));
    laid.beginLayout();
    QTextLine line = laid.createLine();
    laid.endLayout();
    if (line.isValid()) out.natural = std::max(out.natural, line.naturalTextWidth());
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      out.min = std::max(out.min, metrics.horizontalAdvance(word));
  }
  out.natural = std::ceil(out.natural * 100) / 100 + 0.01;
  out.min = std::min(out.natural, std::ceil(out.min * 100) / 100 + 0.01);
  intrinsic_ = out;
  return out;
}

}  // namespace qiv
