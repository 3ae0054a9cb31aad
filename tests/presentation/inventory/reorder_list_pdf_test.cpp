// The reorder list read back from the PDF it writes: the low items only, in
// name order, with the suggested quantities; in Persian the name column
// stands at the right of the table, mirrored once.

#include "presentation/features/inventory/reorder_list_pdf.h"
#include "support/test_time.h"
#include "uikit/pdf/pdf_document.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qiv {
namespace {

struct ReorderWord {
  double xMin = 0;
  double yMin = 0;
  QString text;
};

class ReorderListPdfTest : public ::testing::Test {
 protected:
  // The words of the file pdftotext finds, with their boxes.
  std::vector<ReorderWord> words(bool fa) {
    const QList<InventoryItem> items = {{"a", "Gauze", 9, 10, "pcs", std::nullopt},
                                        {"b", "Bond", 50, 5, "ml", std::nullopt},
                                        {"c", "Alginate", 0, 2, "kg", std::nullopt},
                                        {"d", "Cotton", 0, 0, "", std::nullopt}};
    const auto doc = ReorderListPdf::buildDocument(fa, items, std::nullopt, QStringLiteral("Lotus Dental"),
                                                   DateTime::fromMillisecondsSinceEpoch(1750000000000LL, true));
    const QString path = dir_.filePath(fa ? "fa.pdf" : "en.pdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc->toBytes());
    f.close();
    QProcess p;
    p.start("pdftotext", {"-bbox", path, "-"});
    p.waitForFinished(test::safetyNetMs(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    std::vector<ReorderWord> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      out.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(),
                     m.captured(3).normalized(QString::NormalizationForm_KC)});
    }
    return out;
  }
  static const ReorderWord* find(const std::vector<ReorderWord>& all, const QString& text) {
    for (const auto& w : all)
      if (w.text == text) return &w;
    return nullptr;
  }
  QTemporaryDir dir_;
};

TEST_F(ReorderListPdfTest, LowItemsInNameOrderWithTheirSuggestedOrder) {
  const auto all = words(false);
  const auto* alginate = find(all, "Alginate");
  const auto* gauze = find(all, "Gauze");
  ASSERT_TRUE(alginate && gauze);
  EXPECT_LT(alginate->yMin, gauze->yMin);
  EXPECT_FALSE(find(all, "Bond"));    // above its level
  EXPECT_FALSE(find(all, "Cotton"));  // no level: never low
  ASSERT_TRUE(find(all, "Reorder"));
  // Gauze: 9 on hand, reorder at 10, order 11, in reading order from the left.
  const auto* nine = find(all, "9");
  const auto* eleven = find(all, "11");
  ASSERT_TRUE(nine && eleven);
  EXPECT_LT(gauze->xMin, nine->xMin);
  EXPECT_LT(nine->xMin, eleven->xMin);
  EXPECT_EQ(ReorderListPdf::rows({{"x", "Resin", 1, 1, "g", std::nullopt}}, false).value(0).value(3),
            QStringLiteral("1"));
}

TEST_F(ReorderListPdfTest, PersianPutsTheNameColumnAtTheRight) {
  const auto all = words(true);
  const auto* gauze = find(all, "Gauze");
  const auto* nine = find(all, QStringLiteral("۹"));
  const auto* eleven = find(all, QStringLiteral("۱۱"));
  ASSERT_TRUE(gauze && nine && eleven);
  EXPECT_GT(gauze->xMin, nine->xMin);
  EXPECT_GT(nine->xMin, eleven->xMin);
  EXPECT_EQ(ReorderListPdf::columnHeaders(true).first(), QStringLiteral("نام کالا"));
}

}  // namespace
}  // namespace qiv
