/*
 * Turns partly filled text styles into concrete sizes, colours and fonts, and gives elements their
 * default way of being sliced. Unset style fields stay unset through merging; PdfContext replaces
 * them by theme values or fixed defaults only when asked for a result.
 */
#include "uikit/pdf/pdf_element.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace qiv {

PdfTextStyle PdfTextStyle::merged(const PdfTextStyle& over) const {
  PdfTextStyle out = *this;
  if (over.fontSize) out.fontSize = over.fontSize;
  if (over.bold) out.bold = over.bold;
  if (over.color) out.color = over.color;
  if (over.letterSpacing) out.letterSpacing = over.letterSpacing;
  if (over.wordSpacing) out.wordSpacing = over.wordSpacing;
  return out;
}

PdfTextStyle PdfTextStyle::sized(double size, bool bold) {
  PdfTextStyle style;
  style.fontSize = size;
  // Left unset rather than false, so merging this style over a bold one keeps it bold.
  if (bold) style.bold = true;
  return style;
}

PdfContext::PdfContext(PdfTheme theme, QPaintDevice* device, Qt::LayoutDirection direction, double pageContentHeight)
    : theme_(std::move(theme)), device_(device), direction_(direction), pageContentHeight_(pageContentHeight) {}

double PdfContext::fontSize(const PdfTextStyle& style) const { return style.fontSize.value_or(theme_.fontSize); }

QColor PdfContext::color(const PdfTextStyle& style) const { return style.color.value_or(QColor(Qt::black)); }

QFont PdfContext::font(const PdfTextStyle& style) const {
  const bool bold = style.bold.value_or(false);
  const PdfFontFace& face = bold ? theme_.bold : theme_.base;
  QStringList families{face.family};
  for (const PdfFontFace& f : theme_.fallback)
    if (!families.contains(f.family)) families << f.family;
  QFont font;
  font.setFamilies(families);
  font.setWeight(QFont::Weight(face.weight));
  font.setPointSizeF(fontSize(style));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  if (style.letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
  // Bound to the device before the blank is measured below, since word spacing is added in that
  // device's units.
  if (device_) font = QFont(font, device_);
  if (style.wordSpacing) {
    // Word spacing is a factor of a blank's advance; Qt adds device units.
    const double blank = QFontMetricsF(font, device_).horizontalAdvance(QLatin1Char(' '));
    // With a blank 4 units wide, a factor of 1.5 adds 2 units and a factor of 1 adds none.
    font.setWordSpacing(blank * (*style.wordSpacing - 1));
  }
  return font;
}

QList<PdfSlice> PdfElement::slices(const PdfContext& context, double width) {
  const QSizeF size = layout(context, width);
  PdfSlice slice;
  slice.height = size.height();
  // Holds a plain pointer: the element must outlive the slice, and a later layout at another width
  // changes what the slice paints.
  slice.paint = [this](QPainter& painter, const QPointF& origin) { paint(painter, origin); };
  return {slice};
}

}  // namespace qiv
