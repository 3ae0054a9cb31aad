#pragma once

#include "uikit/pdf/pdf_element.h"

#include <QByteArray>
#include <QMarginsF>
#include <QPageSize>
#include <QString>

namespace qiv {

// A multi-page document: one column of blocks flowed over pages of one size,
// with an optional "page N of M" line in the bottom margin.
class PdfDocument {
 public:
  // 2 cm on every side.
  static constexpr double kDefaultMargin = 56.692913;

  struct Output {
    QByteArray bytes;
    int pageCount = 0;
  };

  PdfDocument(PdfTheme theme, Qt::LayoutDirection direction);

  void add(PdfElementPtr element) { content_.append(std::move(element)); }
  const QList<PdfElementPtr>& content() const { return content_; }

  void setPageSize(const QPageSize& size) { pageSize_ = size; }
  void setMargins(const QMarginsF& margins) { margins_ = margins; }
  void setTitle(const QString& title) { title_ = title; }
  // Numbers every page with the text that `text(page, pageCount)` gives, centred
  // in the bottom margin.
  void setPageNumbers(std::function<QString(int page, int pageCount)> text, PdfTextStyle style = {});

  const PdfTheme& theme() const { return theme_; }
  Qt::LayoutDirection direction() const { return direction_; }

  // Lays the content out and writes the PDF. Safe on any thread when the
  // theme's faces are registered.
  Output render() const;
  QByteArray toBytes() const { return render().bytes; }

 private:
  PdfTheme theme_;
  Qt::LayoutDirection direction_;
  QList<PdfElementPtr> content_;
  QPageSize pageSize_{QPageSize::A4};
  QMarginsF margins_{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin};
  QString title_;
  std::function<QString(int, int)> pageNumberText_;
  PdfTextStyle pageNumberStyle_;
};

// "Page 2 of 5"; in Persian "صفحه ۲ از ۵".
QString pdfPageOfText(int page, int pageCount, bool fa);

}  // namespace qiv
