/*
 * Lays out the booking poster as a tree of PDF elements and returns it as an A4 document.
 * buildDocument stacks centred lines, spacers and the QR box in one column, and a frame then
 * places that column on the page. The stored name and hours pass through posterLine first and get
 * their reading direction from storedLine or hoursLine, while the captions take the page's
 * direction. Both element classes here keep measurements from layout() for paint(), so layout has
 * to come first.
 */
#include "presentation/features/scheduling/booking_poster_pdf.h"

#include "presentation/features/scheduling/qr_matrix.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QPainter>
#include <QPainterPath>

namespace qiv {

namespace {

constexpr double kInset = 36;
constexpr double kPosterQrSide = 260;
constexpr double kQrPadding = 16;
const QColor kMuted(0x61, 0x61, 0x61);

// Characters that would let a stored name hide or reorder what is printed.
bool unsafe(char32_t c) {
  // Tab, line feed and carriage return are not in the list, so posterLine can turn them into a
  // space instead of joining two words. The zero-width non-joiner (U+200C) passes too; Persian
  // spelling needs it.
  return (c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0x061C ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Digits and punctuation are skipped, so "12 Smile" counts as Latin. A text without a letter gives
// false.
bool firstLetterIsLatin(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    if (QChar::isLetter(c)) return !pdfIsRtlLetter(c);
  }
  return false;
}

PdfElementPtr centred(const QString& text, Qt::LayoutDirection direction, const PdfTextStyle& style) {
  return std::make_shared<PdfText>(text, direction, Qt::AlignHCenter, style);
}

PdfElementPtr space(double height) { return std::make_shared<PdfSpacer>(height); }

// The QR code of the link in its white, bordered, rounded box, centred across the width.
class PosterQr : public PdfElement {
 public:
  explicit PosterQr(QrMatrix matrix) : matrix_(std::move(matrix)) {}
  QSizeF layout(const PdfContext&, double width) override {
    width_ = width;
    return {width, side()};
  }
  void paint(QPainter& p, const QPointF& origin) const override {
    // With a side of 260 + 2 * 16 = 292, a width of 500 puts the box 104 from the left edge.
    const QRectF box(origin.x() + (width_ - side()) / 2, origin.y(), side(), side());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Smoothing is for the rounded border only; modules drawn without it keep hard edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    matrix_.paint(p, box.adjusted(kQrPadding, kQrPadding, -kQrPadding, -kQrPadding));
    p.restore();
  }
  PdfIntrinsicWidth intrinsicWidth(const PdfContext&) override { return {side(), side()}; }

 private:
  static double side() { return kPosterQrSide + 2 * kQrPadding; }
  QrMatrix matrix_;
  double width_ = 0;
};

// The poster's column inside a further inset, centred on the page's height.
class PosterFrame : public PdfElement {
 public:
  explicit PosterFrame(PdfElementPtr content) : content_(std::move(content)) {}
  QSizeF layout(const PdfContext& context, double width) override {
    const QSizeF inner = content_->layout(context, std::max(0.0, width - 2 * kInset));
    // Just under a page, so the frame never spills onto a second one.
    height_ = std::max(inner.height() + 2 * kInset, context.pageContentHeight() - 1);
    // On a page content height of 700 the frame is 699 tall, so a column of 500 starts at 99.5. A
    // column of 650 makes the frame 722 tall and starts at the minimum of 36.
    top_ = std::max(kInset, (height_ - inner.height()) / 2);
    return {width, height_};
  }
  void paint(QPainter& p, const QPointF& origin) const override { content_->paint(p, origin + QPointF(kInset, top_)); }
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override { return content_->intrinsicWidth(context); }

 private:
  PdfElementPtr content_;
  double height_ = 0;
  double top_ = 0;
};

}  // namespace

QString BookingPosterPdf::posterLine(const QString& text, int limit) {
  QString kept;
  kept.reserve(text.size());
  for (const char32_t c : text.toUcs4()) {
    if (!unsafe(c)) kept += QString::fromUcs4(&c, 1);
  }
  const QString line = kept.simplified();
  // Counting and cutting in code points keeps a surrogate pair from being split.
  QList<uint> points = line.toUcs4();
  if (points.size() <= limit) return line;
  QString head = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), limit - 1);
  while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
  points = head.toUcs4();
  const qsizetype lastSpace = points.lastIndexOf(uint(u' '));
  // For a limit of 100, up to 99 code points stay ahead of the ellipsis and the threshold is
  // 74.25. A last space at index 75 or later ends the text there; an earlier one is ignored and
  // the word itself is cut.
  if (lastSpace > 0.75 * (limit - 1))
    head = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), lastSpace);
  return head + QChar(0x2026);
}

QString BookingPosterPdf::storedLineText(const QString& text, bool rtl) {
  const auto direction = pdfTextDirectionOf(text).value_or(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // The embedding takes the page's direction, not the text's, and the closing mark ends it.
  // posterLine strips marks of this kind, so it has to run before this step, as it does in
  // buildDocument.
  if (direction == Qt::RightToLeft && firstLetterIsLatin(text)) return QChar(rtl ? kRle : kLre) + text + QChar(kPdf);
  return text;
}

PdfElementPtr BookingPosterPdf::storedLine(const QString& text, bool rtl, const PdfTextStyle& style) {
  const auto direction = pdfTextDirectionOf(text).value_or(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  return centred(storedLineText(text, rtl), direction, style);
}

PdfElementPtr BookingPosterPdf::hoursLine(const QString& label, const QString& hours, bool rtl,
                                          const PdfTextStyle& style) {
  const Qt::LayoutDirection page = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  if (label.trimmed().isEmpty()) return storedLine(hours, rtl, style);
  const auto direction = pdfTextDirectionOf(hours);
  // On a right-to-left page, hours in Persian words or a bare "9-17" join the label, while
  // "Mon-Fri 9-17" goes below it.
  if (!direction || *direction == page) return centred(label + QStringLiteral(": ") + hours, page, style);
  return std::make_shared<PdfColumn>(
      QList<PdfElementPtr>{centred(label + u':', page, style), storedLine(hours, rtl, style)});
}

std::shared_ptr<PdfDocument> BookingPosterPdf::buildDocument(const BookingPosterValues& v, const PdfFontFace& regular,
                                                             const PdfFontFace& bold) {
  const Qt::LayoutDirection page = v.rtl ? Qt::RightToLeft : Qt::LeftToRight;
  auto column = std::make_shared<PdfColumn>();
  const QString name = posterLine(v.clinicName, 100);
  if (!name.isEmpty()) column->add(storedLine(name, v.rtl, PdfTextStyle::sized(30, true)));
  column->add(space(18));
  PdfTextStyle headline = PdfTextStyle::sized(22, true);
  headline.color = QColor(0x37, 0x47, 0x4F);
  column->add(centred(v.headline, page, headline));
  column->add(space(30));
  column->add(std::make_shared<PosterQr>(QrMatrix::encode(v.link)));
  column->add(space(26));
  column->add(centred(v.scanLine, page, PdfTextStyle::sized(15)));
  column->add(space(22));
  PdfTextStyle label = PdfTextStyle::sized(11);
  label.color = kMuted;
  column->add(centred(v.orVisitLabel, page, label));
  column->add(space(6));
  // An address reads left to right on a right-to-left page too, and so does the phone number
  // below.
  column->add(centred(v.link, Qt::LeftToRight, PdfTextStyle::sized(13, true)));
  PdfTextStyle small = PdfTextStyle::sized(12);
  small.color = kMuted;
  const QString phone = v.phone.value_or(QString()).trimmed();
  if (!phone.isEmpty()) {
    column->add(space(24));
    column->add(centred(phone, Qt::LeftToRight, small));
  }
  const QString hours = posterLine(v.workingHours.value_or(QString()), 120);
  if (!hours.isEmpty()) {
    // Hours sit close under the phone; without a phone they take the larger gap that sets this
    // block apart.
    column->add(space(phone.isEmpty() ? 24 : 6));
    column->add(hoursLine(v.hoursLabel, hours, v.rtl, small));
  }
  auto document = std::make_shared<PdfDocument>(PdfTheme::of(regular, bold), page);
  document->setPageSize(QPageSize(QPageSize::A4));
  document->setTitle(v.headline);
  document->add(std::make_shared<PosterFrame>(column));
  return document;
}

}  // namespace qiv
