#pragma once

// Small pieces the clinical documents share, private to them.

#include "uikit/pdf/pdf_element.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QString>

namespace qiv::clinical_pdf {

inline QString tr2(bool fa, const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); }
inline Qt::LayoutDirection directionOf(bool fa) { return fa ? Qt::RightToLeft : Qt::LeftToRight; }
inline Qt::Alignment startOf(bool fa) { return fa ? Qt::AlignRight : Qt::AlignLeft; }

// One text in the document's direction, at the reading start unless aligned otherwise.
inline PdfElementPtr line(const QString& text, bool fa, const PdfTextStyle& style = {},
                          std::optional<Qt::Alignment> alignment = std::nullopt) {
  return std::make_shared<PdfText>(text, directionOf(fa), alignment.value_or(startOf(fa)), style);
}

inline PdfTextStyle grey(double size, const QColor& color) {
  PdfTextStyle s = PdfTextStyle::sized(size);
  s.color = color;
  return s;
}

// A line at the end of the row: right in English, left in Persian.
inline PdfElementPtr atEnd(const QString& text, bool fa, const PdfTextStyle& style = {}) {
  return std::make_shared<PdfText>(text, directionOf(fa), fa ? Qt::AlignLeft : Qt::AlignRight, style);
}

}  // namespace qiv::clinical_pdf
