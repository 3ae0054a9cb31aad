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

  // Adds to the current page sequence.
  void add(PdfElementPtr element) { sequences_.last().content.append(std::move(element)); }
  // Starts a new page sequence: what is added next begins on a new page. It
  // keeps the bands of the sequence before until they are set anew; pages are
  // numbered through the whole document.
  void beginSequence() { sequences_.append(Sequence{{}, sequences_.last().header, sequences_.last().footer}); }

  void setPageSize(const QPageSize& size) { pageSize_ = size; }
  void setMargins(const QMarginsF& margins) { margins_ = margins; }
  void setTitle(const QString& title) { title_ = title; }
  // Numbers every page with the text that `text(page, pageCount)` gives, centred
  // in the bottom margin.
  void setPageNumbers(std::function<QString(int page, int pageCount)> text, PdfTextStyle style = {});

  // A band of a page, made for its number (from 1) and the document's page
  // count; none leaves that page without it. The band's height must not hang
  // on the count: pages are filled before the count is known.
  using PageBand = std::function<PdfElementPtr(int page, int pageCount)>;
  // The running header of the current sequence's pages, at the top of the
  // content area; the content starts under it.
  void setPageHeader(PageBand band) { sequences_.last().header = std::move(band); }
  // The footer of the current sequence's pages, at the bottom of the content
  // area; the content ends above it.
  void setPageFooter(PageBand band) { sequences_.last().footer = std::move(band); }

  const PdfTheme& theme() const { return theme_; }
  Qt::LayoutDirection direction() const { return direction_; }

  // Lays the content out and writes the PDF. Safe on any thread when the
  // theme's faces are registered.
  Output render() const;
  QByteArray toBytes() const { return render().bytes; }

 private:
  struct Sequence {
    QList<PdfElementPtr> content;
    PageBand header, footer;
  };

  PdfTheme theme_;
  Qt::LayoutDirection direction_;
  QList<Sequence> sequences_{Sequence{}};
  QPageSize pageSize_{QPageSize::A4};
  QMarginsF margins_{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin};
  QString title_;
  std::function<QString(int, int)> pageNumberText_;
  PdfTextStyle pageNumberStyle_;
};

// "Page 2 of 5"; in Persian "صفحه ۲ از ۵".
QString pdfPageOfText(int page, int pageCount, bool fa);

}  // namespace qiv
