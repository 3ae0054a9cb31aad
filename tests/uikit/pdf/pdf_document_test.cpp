/*
 * Builds documents from text, tables, columns and spacers, renders them, and reads the bytes back
 * with PdfReadback, so the checks look at finished pages and not at layout internals. Content and
 * the header, footer and page-number callbacks are set before render(), which returns the bytes
 * and the page count together. The callbacks get the page, counted from 1, and the total. Table
 * rows are numbered, so a test can add up those found on each page and compare the sum with the
 * number put in.
 */
#include "uikit/pdf/pdf_document.h"
#include "pdf_readback.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>

using namespace qiv;

namespace {

// The alignment follows the direction, so right-to-left text sits at the right without a separate
// argument.
PdfElementPtr text(const QString& s, Qt::LayoutDirection direction = Qt::LeftToRight, double size = 10) {
  return std::make_shared<PdfText>(s, direction, direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft,
                                   PdfTextStyle::sized(size));
}

std::shared_ptr<PdfTable> numberedTable(int rows) {
  QList<QList<PdfTable::Cell>> body;
  // Row 3 reads "row3" and "value 21". Only the first cell holds "row", so one match in the page
  // text stands for one table row.
  for (int i = 1; i <= rows; ++i)
    body.append({{text(QStringLiteral("row%1").arg(i))}, {text(QStringLiteral("value %1").arg(i * 7))}});
  return std::make_shared<PdfTable>(
      QList<PdfTable::Cell>{{text(QStringLiteral("Item"))}, {text(QStringLiteral("Amount"))}}, body);
}

}  // namespace

TEST(PdfDocumentTest, LongTableRepeatsItsHeaderAndNumbersPages) {
  PdfDocument document(PdfFonts::theme(), Qt::LeftToRight);
  document.add(text(QStringLiteral("Stock report"), Qt::LeftToRight, 18));
  document.add(numberedTable(150));
  document.setPageNumbers([](int page, int count) { return pdfPageOfText(page, count, false); });
  const auto output = document.render();
  const test::PdfReadback back(output.bytes);
  back.renderFirstPage(QStringLiteral("long_table"));

  ASSERT_GE(output.pageCount, 3);
  EXPECT_EQ(back.pageCount(), output.pageCount);
  int seenRows = 0;
  for (int page = 1; page <= output.pageCount; ++page) {
    const QString pageText = back.text(false, page);
    SCOPED_TRACE(page);
    // The header comes first on every page the table continues on.
    const QStringList words = pageText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int headerAt = words.indexOf(QStringLiteral("Item"));
    ASSERT_GE(headerAt, 0);
    EXPECT_EQ(words.value(headerAt + 1), QStringLiteral("Amount"));
    // Positions count from 0. On page 1 the two title words come first, so "Item" is at 2, within
    // the limit of 3; on later pages it must be at 0.
    EXPECT_LT(headerAt, page == 1 ? 3 : 1);
    EXPECT_TRUE(pageText.contains(QStringLiteral("Page %1 of %2").arg(page).arg(output.pageCount)));
    seenRows += int(pageText.count(QRegularExpression(QStringLiteral("\\brow\\d+\\b"))));
  }
  // Every row once, none lost or doubled at a break.
  EXPECT_EQ(seenRows, 150);
}

// A running header from the second page on and a footer on every page: the
// content flows between them and never under them, and the footer knows the
// final count. A second page sequence starts on a page of its own, under its
// own header, and is counted with the rest.
TEST(PdfDocumentTest, RunningHeaderAndFooterFrameTheContent) {
  PdfDocument document(PdfFonts::theme(), Qt::LeftToRight);
  document.add(numberedTable(150));
  document.setPageHeader([](int page, int) -> PdfElementPtr {
    // A null element leaves page 1 without a header.
    if (page == 1) return nullptr;
    auto column = std::make_shared<PdfColumn>();
    column->add(text(QStringLiteral("Continued header")));
    // The spacer is part of the header, so the gap between its text and the table repeats with it.
    column->add(std::make_shared<PdfSpacer>(8));
    return column;
  });
  document.setPageFooter([](int page, int count) -> PdfElementPtr {
    return std::make_shared<PdfRow>(
        QList<PdfRow::Child>{{text(QStringLiteral("Footnote")), 1}, {text(pdfPageOfText(page, count, false)), 0}});
  });
  // The header set after this call is for the new sequence, while the footer set earlier carries
  // over: the last page must show both "Attachments only" and "Footnote".
  document.beginSequence();
  document.setPageHeader([](int, int) { return text(QStringLiteral("Attachments only")); });
  document.add(text(QStringLiteral("Photograph")));
  const auto output = document.render();
  const test::PdfReadback back(output.bytes);
  ASSERT_GE(output.pageCount, 4);
  const QString last = back.text(false, output.pageCount);
  EXPECT_TRUE(last.contains("Attachments only"));
  EXPECT_TRUE(last.contains("Photograph"));
  EXPECT_FALSE(last.contains("row"));
  EXPECT_TRUE(last.contains(QStringLiteral("Page %1 of %1").arg(output.pageCount)));
  EXPECT_TRUE(last.contains("Footnote"));
  int seenRows = 0;
  // Stops short of the last page, which belongs to the second sequence and has no rows.
  for (int page = 1; page < output.pageCount; ++page) {
    SCOPED_TRACE(page);
    const auto words = back.words(page);
    // y grows down the page. Bottoms start at 0 and tops at 1e9, so the first matching word
    // replaces them and later ones only widen the span.
    double headerBottom = 0, footerTop = 1e9, contentTop = 1e9, contentBottom = 0;
    bool header = false, footer = false;
    for (const auto& w : words) {
      if (w.text == "Continued" || w.text == "header") {
        header = true;
        headerBottom = std::max(headerBottom, w.yMax);
      } else if (w.text == "Footnote") {
        footer = true;
        footerTop = std::min(footerTop, w.yMin);
      } else if (w.text.startsWith("row") || w.text == "Item") {
        // The table's own header counts as content but not as a row, so it too must stay clear of
        // the running header.
        contentTop = std::min(contentTop, w.yMin);
        contentBottom = std::max(contentBottom, w.yMax);
        seenRows += w.text.startsWith("row") ? 1 : 0;
      }
    }
    EXPECT_EQ(header, page > 1);
    EXPECT_TRUE(footer);
    if (header) EXPECT_LT(headerBottom, contentTop);
    EXPECT_LT(contentBottom, footerTop);
    EXPECT_TRUE(back.text(false, page).contains(QStringLiteral("Page %1 of %2").arg(page).arg(output.pageCount)));
  }
  EXPECT_EQ(seenRows, 150);
}

TEST(PdfDocumentTest, KeptTogetherBlockMovesWholeToTheNextPage) {
  auto lines = [](const QString& prefix) {
    auto column = std::make_shared<PdfColumn>();
    for (int i = 1; i <= 6; ++i) column->add(text(QStringLiteral("%1%2").arg(prefix).arg(i)));
    return column;
  };
  // The second run is the control: the same lines without PdfKeepTogether must split, which proves
  // that the first page had room for some of them.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    PdfDocument document(PdfFonts::theme(), Qt::LeftToRight);
    // Leave room on the first page for only part of the block.
    const double contentHeight =
        QPageSize(QPageSize::A4).size(QPageSize::Point).height() - 2 * PdfDocument::kDefaultMargin;
    // The 40 points left take the first line but not all six.
    document.add(std::make_shared<PdfSpacer>(contentHeight - 40));
    document.add(keep ? PdfElementPtr(std::make_shared<PdfKeepTogether>(lines(QStringLiteral("kept"))))
                      : lines(QStringLiteral("kept")));
    const auto output = document.render();
    const test::PdfReadback back(output.bytes);
    ASSERT_EQ(output.pageCount, 2);
    const QString first = back.text(false, 1), second = back.text(false, 2);
    if (keep) {
      EXPECT_FALSE(first.contains(QStringLiteral("kept")));
      for (int i = 1; i <= 6; ++i) EXPECT_TRUE(second.contains(QStringLiteral("kept%1").arg(i)));
    } else {
      EXPECT_TRUE(first.contains(QStringLiteral("kept1")));
      EXPECT_TRUE(second.contains(QStringLiteral("kept6")));
    }
  }
}

TEST(PdfDocumentTest, PersianPageReadsBackInOrder) {
  PdfDocument document(PdfFonts::theme(), Qt::RightToLeft);
  const QString title = QStringLiteral("گزارش روزانه");
  const QString body = QStringLiteral("بیمار Amoxicillin 500 mg مصرف کند");
  document.add(text(title, Qt::RightToLeft, 18));
  document.add(pdfStoredText(body, true));
  document.setPageNumbers([](int page, int count) { return pdfPageOfText(page, count, true); });
  const auto output = document.render();
  const test::PdfReadback back(output.bytes);
  back.renderFirstPage(QStringLiteral("persian_page"));
  const QString read = test::readable(back.text());
  // Title and body are compared joined, and both sides pass through test::readable, so its changes
  // fall on both alike. The Latin drug name and the number must keep their place inside the
  // Persian sentence.
  EXPECT_TRUE(read.startsWith(test::readable(title + body))) << read.toStdString();
  EXPECT_TRUE(read.contains(test::readable(QStringLiteral("صفحه ۱ از ۱")))) << read.toStdString();
}

TEST(PdfDocumentTest, PageNumberText) {
  EXPECT_EQ(pdfPageOfText(2, 5, false), QStringLiteral("Page 2 of 5"));
  // The flag switches both the words and the digits; 15 becomes ۱۵ with its digits in the same
  // order.
  EXPECT_EQ(pdfPageOfText(2, 15, true), QStringLiteral("صفحه ۲ از ۱۵"));
}

TEST(PdfDocumentTest, EmptyDocumentIsOnePage) {
  // With nothing added the count is still 1, not 0, and the bytes must read back as a one-page
  // PDF.
  const auto output = PdfDocument(PdfFonts::theme(), Qt::LeftToRight).render();
  EXPECT_EQ(output.pageCount, 1);
  EXPECT_EQ(test::PdfReadback(output.bytes).pageCount(), 1);
}
