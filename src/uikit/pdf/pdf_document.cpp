#include "uikit/pdf/pdf_document.h"

#include "uikit/pdf/pdf_text_block.h"

#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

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
QList<QList<Placed>> paginate(const QList<PdfSlice>& slices, double pageHeight) {
  QList<QList<Placed>> pages(1);
  double y = 0;
  const PdfSlice* lastHeaderOnPage = nullptr;
  auto newPage = [&] {
    pages.append(QList<Placed>{});
    y = 0;
    lastHeaderOnPage = nullptr;
  };
  for (qsizetype i = 0; i < slices.size(); ++i) {
    const PdfSlice& slice = slices[i];
    double needed = slice.height;
    if (slice.keepWithNext && i + 1 < slices.size()) needed += slices[i + 1].height;
    if (y > 0 && y + needed > pageHeight + 1e-6) {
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

    QList<PdfSlice> slices;
    for (const auto& element : content_) slices += element->slices(context, width);
    const auto pages = paginate(slices, height);
    out.pageCount = int(pages.size());

    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (qsizetype p = 0; p < pages.size(); ++p) {
      if (p > 0) writer.newPage();
      for (const Placed& placed : pages[p])
        placed.slice->paint(painter, QPointF(margins_.left(), margins_.top() + placed.y));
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
  out.bytes = buffer.data();
  return out;
}

QString pdfPageOfText(int page, int pageCount, bool fa) {
  if (!fa) return QStringLiteral("Page %1 of %2").arg(page).arg(pageCount);
  const QLocale persian(QLocale::Persian, QLocale::Iran);
  return QStringLiteral("صفحه %1 از %2").arg(persian.toString(page), persian.toString(pageCount));
}

}  // namespace qiv
