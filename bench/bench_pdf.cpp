/*
 * Draws a table, a signature and a grid of images with QPainter, every position worked out by
 * arithmetic. Both PDF functions write through a PdfTarget into memory and return its bytes once
 * their painter is gone.
 */
#include "bench_pdf.h"

#include "uikit/pdf/pdf_fonts.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <cmath>

namespace qiv::bench {
namespace {

// The writer points at the buffer and the buffer at the bytes, so the member order must stay: each
// is built after what it uses and destroyed before it.
struct PdfTarget {
  QByteArray bytes;
  QBuffer buffer{&bytes};
  QPdfWriter writer{&buffer};
  PdfTarget() {
    buffer.open(QIODevice::WriteOnly);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch a painter unit is one point, so paintRectPoints() sizes serve as
    // coordinates.
    writer.setResolution(72);
  }
};

}  // namespace

QByteArray signaturePng() {
  QImage signature(600, 200, QImage::Format_ARGB32);
  signature.fill(Qt::transparent);
  for (int x = 20; x < 580; ++x) signature.setPixel(x, 100 + int(40 * std::sin(x / 30.0)), qRgb(20, 20, 80));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  signature.save(&buffer, "PNG");
  return png;
}

QByteArray plainTablePdf(const QList<QStringList>& rows, int fontSize, bool rtl) {
  PdfTarget target;
  {
    // The inner scope ends the painter, which completes the PDF, before the bytes are returned.
    QPainter p(&target.writer);
    QFont font(PdfFonts::regular().family);
    font.setPointSize(fontSize);
    p.setFont(font);
    const QRectF page = target.writer.pageLayout().paintRectPoints();
    const double line = fontSize * 1.6;
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    double y = 0;
    for (const QStringList& row : rows) {
      if (y + line > page.height()) {
        target.writer.newPage();
        y = 0;
      }
      // An empty row draws nothing but still takes a line; max keeps its division off zero.
      const double cell = page.width() / std::max<qsizetype>(1, row.size());
      for (qsizetype c = 0; c < row.size(); ++c) p.drawText(QRectF(c * cell, y, cell, line), row[c], option);
      y += line;
    }
  }
  return target.bytes;
}

QByteArray plainImageGridPdf(const QList<QByteArray>& encodedImages, int columns, int rows) {
  PdfTarget target;
  {
    QPainter p(&target.writer);
    const QRectF page = target.writer.pageLayout().paintRectPoints();
    const double w = page.width() / columns, h = page.height() / rows;
    for (qsizetype i = 0; i < encodedImages.size(); ++i) {
      const QImage image = QImage::fromData(encodedImages[i]);
      const QRectF cell((i % columns) * w, (i / columns) * h, w, h);
      // A 600x200 image in a 150x150 cell becomes 150x50, centred with 50 points free above and
      // below.
      const QSizeF fitted = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(cell.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
    }
  }
  return target.bytes;
}

}  // namespace qiv::bench
