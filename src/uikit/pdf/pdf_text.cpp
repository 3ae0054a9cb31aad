/*
 * Chooses the direction of stored text from its letters, with the document's direction as the
 * fallback, and builds PDF elements or marked strings from it. Right-to-left text that also holds
 * left-to-right letters goes to PdfReadingOrderText, which has pdfStoredLines break and mark its
 * lines, measured by pdfLineWidth, and hands them to an inner PdfText for drawing. Layout creates
 * that inner text, so it has to run before paint.
 */
#include "uikit/pdf/pdf_text.h"

#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_clinic_facts.h"

#include <QFontMetricsF>

namespace qiv {

namespace {

// Letters of either kind, found from the start of the text; nothing when none.
std::optional<char32_t> firstLetter(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    if (pdfIsRtlLetter(c) || QChar::isLetter(c)) return c;
  }
  return std::nullopt;
}

bool hasLtrLetter(const QString& text) {
  for (const char32_t c : text.toUcs4())
    if (pdfIsLtrLetter(c)) return true;
  return false;
}

// Narrower than pdfIsRtlLetter: Hebrew is left out, because pdfMoney asks only about Arabic
// script.
bool isArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool hasArabicScript(const QString& text) {
  for (const char32_t c : text.toUcs4())
    if (isArabicScript(c)) return true;
  return false;
}

// The closing mark ends the embedding, so its direction does not carry over to whatever text is
// joined on after it.
QString embedded(char16_t mark, const QString& text) { return QChar(mark) + text + QChar(kPdf); }

}  // namespace

// Whole block ranges are tested, not letter categories, so Persian digits count too: "۱۲" makes a
// text right-to-left, while "12" gives it no direction.
bool pdfIsRtlLetter(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool pdfIsLtrLetter(char32_t c) { return QChar::isLetter(c) && !pdfIsRtlLetter(c); }

std::optional<Qt::LayoutDirection> pdfTextDirectionOf(const QString& text) {
  bool anyLetter = false;
  for (const char32_t c : text.toUcs4()) {
    if (pdfIsRtlLetter(c)) return Qt::RightToLeft;
    // No early return here: a later right-to-left letter still wins, so "Dr احمد" is right-to-left
    // although it opens with Latin.
    if (QChar::isLetter(c)) anyLetter = true;
  }
  if (anyLetter) return Qt::LeftToRight;
  return std::nullopt;
}

// The document's direction sets the side the text is aligned to, and the text's direction only
// when it has no letters. An English value in a Persian document is thus laid out left-to-right
// but aligned right.
PdfElementPtr pdfStoredText(const QString& text, bool rtl, const PdfTextStyle& style) {
  const Qt::LayoutDirection direction = pdfTextDirectionOf(text).value_or(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  const Qt::Alignment alignment = rtl ? Qt::AlignRight : Qt::AlignLeft;
  if (direction == Qt::RightToLeft && hasLtrLetter(text))
    return std::make_shared<PdfReadingOrderText>(text, rtl, style, alignment);
  return std::make_shared<PdfText>(text, direction, alignment, style);
}

PdfElementPtr pdfLabelled(const QString& label, const QString& value, bool rtl,
                          const std::optional<PdfTextStyle>& labelStyle, const PdfTextStyle& style) {
  const auto valueDirection = pdfTextDirectionOf(value);
  const Qt::LayoutDirection document = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  // A value without letters, such as a number or an empty string, has no direction to clash with
  // the document's, so it stays in one text with its label.
  if (!labelStyle && (!valueDirection || *valueDirection == document))
    return pdfStoredText(label + QStringLiteral(": ") + value, rtl, style);
  auto labelText = std::make_shared<PdfText>(label + QLatin1Char(':'), document, rtl ? Qt::AlignRight : Qt::AlignLeft,
                                             labelStyle.value_or(style));
  return std::make_shared<PdfRow>(
      QList<PdfRow::Child>{
          {labelText, 0}, {std::make_shared<PdfSpacer>(0, 4), 0}, {pdfStoredText(value, rtl, style), 1}},
      PdfRow::CrossAlign::top, document);
}

QString pdfRun(const QString& text, bool rtl) {
  if (rtl && pdfTextDirectionOf(text) == Qt::LeftToRight) return embedded(kLre, text);
  return text;
}

// Unlike pdfRun, this also marks text without letters: in a right-to-left document "12-34" is
// embedded here but returned bare by pdfRun.
QString pdfLtrRun(const QString& text, bool rtl) { return rtl ? embedded(kLre, text) : text; }

QString pdfShapedForLtr(const QString& text) {
  for (const char32_t c : text.toUcs4())
    if (pdfIsRtlLetter(c)) return QChar(u'\u2067') + text + QChar(u'\u2069');
  return text;
}

QString pdfMoney(bool isFa, double amount) {
  const PdfClinicFacts facts = PdfClinicFacts::current();
  const QString m = facts.money(isFa, amount);
  const QString& symbol = facts.currencySymbol;
  const bool arabicSymbol = hasArabicScript(symbol);
  // A symbol still in its own script (the clinic's text names it in English
  // otherwise) is shaped for the English line.
  if (arabicSymbol && !isFa && !symbol.isEmpty() && m.endsWith(symbol)) {
    QString amountText = m;
    amountText.chop(symbol.size());
    // Only the symbol is isolated, so the digits before it keep the order of the English line.
    return amountText + pdfShapedForLtr(symbol);
  }
  if (!arabicSymbol && isFa) return embedded(kLre, m);
  return m;
}

QStringList pdfStoredLines(const QString& text, bool rtl, const std::function<double(const QString&)>& measure,
                           double maxWidth) {
  const auto first = firstLetter(text);
  const bool paragraphLtr = first && pdfIsLtrLetter(*first) && !rtl;
  auto mark = [paragraphLtr](const QString& line) {
    if (line.trimmed().isEmpty()) return line;
    const auto lineFirst = firstLetter(line);
    // A line without letters counts as left-to-right, so in a right-to-left paragraph a line of
    // digits gets the RLE mark.
    const bool lineLtr = !lineFirst || pdfIsLtrLetter(*lineFirst);
    if (lineLtr == paragraphLtr) return line;
    return embedded(paragraphLtr ? kLre : kRle, line);
  };
  const QString blank = QStringLiteral(" ");
  QStringList out;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QStringList current;
    bool broken = false;
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
      if (current.isEmpty()) {
        // Spaces at a wrap are dropped on both sides of it, but those that open a paragraph or
        // stand between words on one line are kept as empty words.
        if (broken && word.isEmpty()) continue;
        current = {word};
        continue;
      }
      QStringList candidate = current;
      candidate.append(word);
      // The line is measured with its marks, as it will be drawn. With one unit per character and
      // a limit of 10, "aaaa bbbb" takes 9 and fits; adding "cccc" makes 14, so that word starts
      // the next line. A single word over the limit is left whole here, for PdfText to wrap.
      if (measure(mark(candidate.join(blank))) > maxWidth) {
        while (current.size() > 1 && current.last().isEmpty()) current.removeLast();
        out.append(mark(current.join(blank)));
        current = word.isEmpty() ? QStringList{} : QStringList{word};
        broken = true;
      } else {
        current = std::move(candidate);
      }
    }
    out.append(mark(current.join(blank)));
  }
  return out;
}

double pdfLineWidth(const PdfContext& context, const PdfTextStyle& style, const QString& line) {
  const double size = context.fontSize(style);
  if (context.theme().base.family.isEmpty()) return line.size() * size / 2;
  const QFontMetricsF metrics(context.font(style), context.device());
  const double width = metrics.horizontalAdvance(line);
  // Written as a negation so that NaN also falls back to the estimate.
  if (!(width >= 0)) return line.size() * size / 2;
  return width;
}

PdfReadingOrderText::PdfReadingOrderText(QString text, bool rtl, PdfTextStyle style, Qt::Alignment alignment)
    : text_(std::move(text)), rtl_(rtl), style_(std::move(style)), alignment_(alignment & Qt::AlignHorizontal_Mask) {}

Qt::LayoutDirection PdfReadingOrderText::paragraphDirection() const {
  // The same rule that marks the lines decides how they are drawn.
  const auto first = firstLetter(text_);
  // Text without letters is right-to-left here, and so is everything in a right-to-left document.
  return first && pdfIsLtrLetter(*first) && !rtl_ ? Qt::LeftToRight : Qt::RightToLeft;
}

QSizeF PdfReadingOrderText::layout(const PdfContext& context, double width) {
  if (inner_ && width == laidWidth_) return inner_->layout(context, width);
  const bool unbounded = width >= kPdfUnbounded;
  std::function<double(const QString&)> measure;
  // A width of zero never exceeds the limit, so only line feeds break the text.
  if (unbounded) measure = [](const QString&) { return 0.0; };
  else measure = [&context, this](const QString& line) { return pdfLineWidth(context, style_, line); };
  lines_ = pdfStoredLines(text_, rtl_, measure, width);
  inner_ = std::make_shared<PdfText>(lines_.join(QLatin1Char('\n')), paragraphDirection(), alignment_, style_);
  laidWidth_ = width;
  return inner_->layout(context, width);
}

void PdfReadingOrderText::paint(QPainter& painter, const QPointF& origin) const {
  if (inner_) inner_->paint(painter, origin);
}

QList<PdfSlice> PdfReadingOrderText::slices(const PdfContext& context, double width) {
  layout(context, width);
  return inner_->slices(context, width);
}

PdfIntrinsicWidth PdfReadingOrderText::intrinsicWidth(const PdfContext& context) {
  // Measures the original text in a temporary element, which leaves the lines of the last layout
  // untouched.
  PdfText whole(text_, paragraphDirection(), alignment_, style_);
  return whole.intrinsicWidth(context);
}

}  // namespace qiv
