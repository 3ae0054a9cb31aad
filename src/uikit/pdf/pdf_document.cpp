#include "uikit/pdf/pdf_document.h"

#include "uikit/pdf/pdf_text_block.h"
#include "uikit/pdf/pdf_text_layer.h"

#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <utility>
#include <vector>

namespace qiv {

namespace {

struct Placed {
  const PdfSlice* slice;
  double y;
};

// Fills pages slice by slice. A slice that does not fit starts a new page
// (unless the page is still empty); blank space falling on a break is dropped;
// a slice that must stay with the next moves with it; a continued table draws
// its header first.
// `pageHeight` gives the content's height on a page (counted from 0).
QList<QList<Placed>> paginate(const QList<PdfSlice>& slices, const std::function<double(int)>& pageHeight) {
  QList<QList<Placed>> pages(1);
  double y = 0;
  double height = pageHeight(0);
  const PdfSlice* lastHeaderOnPage = nullptr;
  auto newPage = [&] {
    pages.append(QList<Placed>{});
    y = 0;
    height = pageHeight(int(pages.size()) - 1);
    lastHeaderOnPage = nullptr;
  };
  for (qsizetype i = 0; i < slices.size(); ++i) {
    const PdfSlice& slice = slices[i];
    double needed = slice.height;
    if (slice.keepWithNext && i + 1 < slices.size()) needed += slices[i + 1].height;
    if (y > 0 && y + needed > height + 1e-6) {
      newPage();
      if (slice.isSpace) continue;
    }
    if (y == 0 && slice.isSpace && pages.size() > 1) continue;
    if (y == 0 && slice.header && lastHeaderOnPage != slice.header.get()) {
      pages.last().append({slice.header.get(), y});
      y += slice.header->height;
      lastHeaderOnPage = slice.header.get();
    }
    pages.last().append({&slice, y});
    y += slice.height;
  }
  return pages;
}

}  // namespace

PdfDocument::PdfDocument(PdfTheme theme, Qt::LayoutDirection direction)
    : theme_(std::move(theme)), direction_(direction) {}

void PdfDocument::setPageNumbers(std::function<QString(int, int)> text, PdfTextStyle style) {
  pageNumberText_ = std::move(text);
  pageNumberStyle_ = std::move(style);
}

PdfDocument::Output PdfDocument::render() const {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  Output out;
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one device unit is one point
    writer.setPageLayout(QPageLayout(pageSize_, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    writer.setCreator(QStringLiteral("qiv_desk"));
    if (!title_.isEmpty()) writer.setTitle(title_);

    const QSizeF page = pageSize_.size(QPageSize::Point);
    const double width = page.width() - margins_.left() - margins_.right();
    const double height = page.height() - margins_.top() - margins_.bottom();
    const PdfContext context(theme_, &writer, direction_, height);

    // A band laid out for a page, with its height; none for no band.
    const auto band = [&](const PageBand& make, int page, int count) -> std::pair<PdfElementPtr, double> {
      PdfElementPtr element = make ? make(page, count) : nullptr;
      if (!element) return {nullptr, 0.0};
      const double h = element->layout(context, width).height();
      return {std::move(element), h};
    };

    // Each sequence is filled on pages of its own; the count is not known
    // yet, and a band's height does not hang on it.
    struct Page {
      const Sequence* sequence;
      QList<Placed> placed;
    };
    QList<Page> pages;
    std::vector<QList<PdfSlice>> slices;  // placed slices point into these
    slices.reserve(sequences_.size());
    for (const Sequence& sequence : sequences_) {
      if (sequence.content.isEmpty()) continue;
      QList<PdfSlice>& own = slices.emplace_back();
      for (const auto& element : sequence.content) own += element->slices(context, width);
      const int first = int(pages.size());
      const auto contentHeight = [&](int index) {
        const int number = first + index + 1;
        return height - band(sequence.header, number, number).second - band(sequence.footer, number, number).second;
      };
      for (QList<Placed>& placed : paginate(own, contentHeight)) pages.append(Page{&sequence, std::move(placed)});
    }
    if (pages.isEmpty()) pages.append(Page{&sequences_.first(), {}});  // an empty document is one blank page
    out.pageCount = int(pages.size());

    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (qsizetype p = 0; p < pages.size(); ++p) {
      if (p > 0) writer.newPage();
      const Sequence& sequence = *pages[p].sequence;
      const auto [header, headerHeight] = band(sequence.header, int(p) + 1, out.pageCount);
      if (header) header->paint(painter, QPointF(margins_.left(), margins_.top()));
      const auto [footer, footerHeight] = band(sequence.footer, int(p) + 1, out.pageCount);
      if (footer) footer->paint(painter, QPointF(margins_.left(), margins_.top() + height - footerHeight));
      for (const Placed& placed : pages[p].placed)
        placed.slice->paint(painter, QPointF(margins_.left(), margins_.top() + headerHeight + placed.y));
      if (pageNumberText_) {
        PdfText number(pageNumberText_(int(p) + 1, out.pageCount), direction_, Qt::AlignHCenter,
                       PdfTextStyle::sized(9).merged(pageNumberStyle_));
        const double h = number.layout(context, width).height();
        const double top = page.height() - margins_.bottom() + (margins_.bottom() - h) / 2;
        number.paint(painter, QPointF(margins_.left(), top));
      }
    }
    painter.end();
  }
  // Every face the theme names may have drawn; each is told once.
  QList<std::shared_ptr<const PdfGlyphTexts>> fonts;
  for (const PdfFontFace& face :
       QList<PdfFontFace>{theme_.base, theme_.bold, theme_.italic, theme_.boldItalic} + theme_.fallback)
    if (auto texts = PdfFonts::glyphTexts(face); texts && !fonts.contains(texts)) fonts.append(std::move(texts));
  out.bytes = pdfWithTextLayer(buffer.data(), fonts, direction_);
  return out;
}

QString pdfPageOfText(int page, int pageCount, bool fa) {
  if (!fa) return QStringLiteral("Page %1 of %2").arg(page).arg(pageCount);
  const QLocale persian(QLocale::Persian, QLocale::Iran);
  return QStringLiteral("صفحه %1 از %2").arg(persian.toString(page), persian.toString(pageCount));
}

}  // namespace qiv
