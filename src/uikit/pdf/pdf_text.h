#pragma once

#include "core/utils/money.h"
#include "uikit/pdf/pdf_element.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

// Direction marks put around embedded runs.
inline constexpr char16_t kLre = u'\u202A';
inline constexpr char16_t kRle = u'\u202B';
inline constexpr char16_t kPdf = u'\u202C';

// A character of the Hebrew, Arabic and related blocks or their presentation forms.
bool pdfIsRtlLetter(char32_t c);
// A letter of the Unicode letter category that is not a right-to-left letter.
bool pdfIsLtrLetter(char32_t c);

// Right-to-left when the text holds any right-to-left letter, else
// left-to-right when it holds any letter, else nothing.
std::optional<Qt::LayoutDirection> pdfTextDirectionOf(const QString& text);

// One stored value (typed by staff, direction unknown) as a PDF text. In a
// right-to-left document a right-to-left value that also holds Latin words is
// broken into lines and marked by PdfReadingOrderText; anything else is plain text.
PdfElementPtr pdfStoredText(const QString& text, bool rtl, const PdfTextStyle& style = {});

// "label: value" as one text, or the label and the value side by side when the
// value runs against the document or the label has a style of its own.
// `style` sets both (the label's own style, when given, overrides it).
PdfElementPtr pdfLabelled(const QString& label, const QString& value, bool rtl,
                          const std::optional<PdfTextStyle>& labelStyle = std::nullopt, const PdfTextStyle& style = {});

// A left-to-right value embedded in a right-to-left sentence: LRE … PDF.
QString pdfRun(const QString& text, bool rtl);
// In a right-to-left document always LRE … PDF.
QString pdfLtrRun(const QString& text, bool rtl);
// Right-to-left letters made ready to sit inside left-to-right text: held as one
// right-to-left run (Qt shapes them); other text unchanged.
QString pdfShapedForLtr(const QString& text);

// An amount in the clinic's currency for the text of a document of that language.
QString pdfMoney(bool isFa, double amount);
inline QString pdfMoney(bool isFa, Money amount) { return pdfMoney(isFa, amount.toReal()); }

// The lines of a mixed-direction text broken to fit `maxWidth` as `measure`
// reports widths, each line marked so that it reads in the paragraph's direction.
QStringList pdfStoredLines(const QString& text, bool rtl, const std::function<double(const QString&)>& measure,
                           double maxWidth);

// The width a line of text takes when drawn in the style. Never fails: without
// a usable font it counts half the font size per code unit.
double pdfLineWidth(const PdfContext& context, const PdfTextStyle& style, const QString& line);

// A stored right-to-left value holding Latin words: broken into marked lines
// for the width it is given, then drawn as plain text. Lines are recomputed only
// when the width changes.
class PdfReadingOrderText : public PdfElement {
 public:
  PdfReadingOrderText(QString text, bool rtl, PdfTextStyle style, Qt::Alignment alignment);

  const QString& text() const { return text_; }
  bool rtl() const { return rtl_; }
  Qt::Alignment alignment() const { return alignment_; }
  const PdfTextStyle& style() const { return style_; }
  // The lines of the last layout.
  QStringList lines() const { return lines_; }

  QSizeF layout(const PdfContext& context, double width) override;
  void paint(QPainter& painter, const QPointF& origin) const override;
  QList<PdfSlice> slices(const PdfContext& context, double width) override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override;

 private:
  Qt::LayoutDirection paragraphDirection() const;

  QString text_;
  bool rtl_;
  PdfTextStyle style_;
  Qt::Alignment alignment_;
  double laidWidth_ = -1;
  QStringList lines_;
  std::shared_ptr<PdfText> inner_;
};

}  // namespace qiv
