#pragma once

#include "support/test_paths.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace qiv::test {

// A written document read back, its first page kept under <build>/shots.
inline std::unique_ptr<PdfReadback> readBack(const std::shared_ptr<PdfDocument>& doc, const QString& shot) {
  auto back = std::make_unique<PdfReadback>(doc->toBytes());
  const QString rendered = back->renderFirstPage(shot);
  const QString shots = qiv::test::testBuildDir() + QStringLiteral("/../shots");
  QDir().mkpath(shots);
  QFile::remove(shots + u'/' + shot + QStringLiteral(".png"));
  QFile::copy(rendered, shots + u'/' + shot + QStringLiteral(".png"));
  return back;
}

inline QByteArray pngOf(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setBrush(color);
  p.drawEllipse(QRect(w / 4, h / 4, w / 2, h / 2));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The x of the first word that is exactly `text` on page 1, or -1.
inline double xOf(const PdfReadback& back, const QString& text) {
  for (const auto& w : back.words())
    if (readable(w.text) == readable(text)) return w.xMin;
  return -1;
}

}  // namespace qiv::test
