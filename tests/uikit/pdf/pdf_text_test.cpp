/*
 * Checks how stored text that may mix Persian and Latin becomes PDF elements and lines that read
 * in the right order. The first tests call the text functions with tables of cases; the last one
 * renders a page and reads its text back. The money test replaces the clinic facts that pdfMoney
 * reads, and resets them at its end.
 */
#include "uikit/pdf/pdf_text.h"
#include "pdf_readback.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <QPdfWriter>

using namespace qiv;

namespace {

// One-character strings, so that expected lines can be joined with +. kPdfS closes what either of
// the other two opens; it does not refer to the file format.
const QString kLreS = QString(QChar(kLre));
const QString kRleS = QString(QChar(kRle));
const QString kPdfS = QString(QChar(kPdf));

// One point per visible character: direction marks take no room.
double visibleLength(const QString& line) {
  double n = 0;
  for (const QChar c : line)
    if (c != QChar(kLre) && c != QChar(kRle) && c != QChar(kPdf)) ++n;
  return n;
}

}  // namespace

// A Persian word makes the whole text right-to-left, even after a Latin first word. Persian digits
// count too, while Latin digits and signs alone give nullopt, as empty text does.
TEST(PdfTextTest, DirectionOfStoredText) {
  struct Case {
    QString text;
    std::optional<Qt::LayoutDirection> direction;
  };
  const QList<Case> cases = {
      {QStringLiteral("علی رضایی"), Qt::RightToLeft},
      {QStringLiteral("Amoxicillin 500mg"), Qt::LeftToRight},
      {QStringLiteral("آموکسی‌سیلین Amoxicillin"), Qt::RightToLeft},
      {QStringLiteral("Take آموکسی‌سیلین"), Qt::RightToLeft},
      {QStringLiteral("12/05 + 3.5%"), std::nullopt},
      {QStringLiteral("۱۲۳"), Qt::RightToLeft},
      {QString(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pdfTextDirectionOf(c.text), c.direction) << c.text.toStdString();
}

// Mixed text gets a PdfReadingOrderText, text of one script a PdfText. Alignment follows the
// document flag, direction follows the text: "Three times a day" in a Persian document runs left
// to right but stands at the right edge. Text with no direction of its own, such as "500 - 250",
// takes the document's.
TEST(PdfTextTest, StoredTextChoosesItsElement) {
  struct Case {
    QString text;
    bool rtl;
    bool readingOrder;
    Qt::LayoutDirection direction;  // of a plain element
    Qt::Alignment alignment;
  };
  const QList<Case> cases = {
      {QStringLiteral("آموکسی‌سیلین Amoxicillin روزی سه بار"), true, true, Qt::RightToLeft,
       Qt::AlignRight},
      {QStringLiteral("روزی سه بار بعد از غذا"), true, false, Qt::RightToLeft, Qt::AlignRight},
      {QStringLiteral("Three times a day"), true, false, Qt::LeftToRight, Qt::AlignRight},
      {QStringLiteral("Three times a day"), false, false, Qt::LeftToRight, Qt::AlignLeft},
      {QStringLiteral("500 - 250"), true, false, Qt::RightToLeft, Qt::AlignRight},
      {QStringLiteral("500 - 250"), false, false, Qt::LeftToRight, Qt::AlignLeft},
      {QStringLiteral("Note: آموکسی‌سیلین"), false, true, Qt::RightToLeft, Qt::AlignLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const PdfElementPtr element = pdfStoredText(c.text, c.rtl);
    if (c.readingOrder) {
      const auto* ordered = dynamic_cast<PdfReadingOrderText*>(element.get());
      // ASSERT leaves the whole test, so a failed cast is not dereferenced below; the remaining
      // cases then do not run.
      ASSERT_NE(ordered, nullptr);
      EXPECT_EQ(ordered->alignment(), c.alignment);
      continue;
    }
    const auto* plain = dynamic_cast<PdfText*>(element.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->direction(), c.direction);
    EXPECT_EQ(plain->alignment(), c.alignment);
    EXPECT_EQ(plain->text(), c.text);
  }
}

TEST(PdfTextTest, StoredLinesBreakAndMark) {
  struct Case {
    const char* name;
    QString text;
    bool rtl;
    double width;
    QStringList lines;
  };
  const QString fa1 = QStringLiteral("دارو"), fa2 = QStringLiteral("روزانه");
  // In the first case the words measure 4, 11 and 6. At width 12 both 4 + 1 + 11 = 16 and 11 + 1 +
  // 6 = 18 are too long, so each word gets its own line. A line is marked when its script runs
  // against the rtl flag, and the opening mark is that of the document, not of the line: a Latin
  // line in a Persian document gets kRleS.
  const QList<Case> cases = {
      {"latin line in a right-to-left paragraph is embedded",
       fa1 + QStringLiteral(" Amoxicillin ") + fa2,
       true,
       12,
       {fa1, kRleS + QStringLiteral("Amoxicillin") + kPdfS, fa2}},
      {"blank line stays unmarked",
       fa1 + QStringLiteral("\n   \nok"),
       true,
       100,
       {fa1, QStringLiteral("   "), kRleS + QStringLiteral("ok") + kPdfS}},
      {"one long word overflows on its own line",
       QStringLiteral("Supercalifragilistic"),
       false,
       5,
       {QStringLiteral("Supercalifragilistic")}},
      {"two blanks survive inside a line", QStringLiteral("ab  cd"), false, 100, {QStringLiteral("ab  cd")}},
      {"blanks are not carried over a break",
       QStringLiteral("abcd  efgh"),
       false,
       5,
       {QStringLiteral("abcd"), QStringLiteral("efgh")}},
      {"left-to-right paragraph embeds a Persian line",
       QStringLiteral("Dose ") + fa1,
       false,
       5,
       {QStringLiteral("Dose"), kLreS + fa1 + kPdfS}},
      {"a Latin first letter in a Persian document still reads right to left",
       QStringLiteral("Dose ") + fa1,
       true,
       5,
       {kRleS + QStringLiteral("Dose") + kPdfS, fa1}},
      {"empty paragraph gives an empty line",
       QStringLiteral("a\n\nb"),
       false,
       100,
       {QStringLiteral("a"), QString(), QStringLiteral("b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Measuring with visibleLength instead of a font keeps the expected breaks the same whatever
    // fonts are used.
    EXPECT_EQ(pdfStoredLines(c.text, c.rtl, visibleLength, c.width), c.lines);
  }
}

// Without a width limit only the newline breaks the text, which gives two lines. The same object
// is then laid out again at 60 and has to work out its lines anew.
TEST(PdfTextTest, UnboundedWidthKeepsParagraphsWhole) {
  PdfReadingOrderText text(QStringLiteral("یک دو Amoxicillin سه چهار پنج شش هفت هشت\nنه ده"), true, {}, Qt::AlignRight);
  QPdfWriter device(QStringLiteral("/dev/null"));
  // At 72 dots per inch one device unit is one point, so the widths below are in points.
  device.setResolution(72);
  const PdfContext context(PdfFonts::theme(), &device, Qt::RightToLeft);
  text.layout(context, kPdfUnbounded);
  EXPECT_EQ(text.lines().size(), 2);
  text.layout(context, 60);
  EXPECT_GT(text.lines().size(), 3);
  // A word too long for the line is not split, so a line may pass the 60 it was laid out for; the
  // check allows up to 90.
  for (const QString& line : text.lines()) EXPECT_LE(pdfLineWidth(context, {}, line), 60.0 + 30) << line.toStdString();
}

// Label and value share one text while the value does not run against the document and the label
// has no style of its own. A value in the other script, or a label style, calls for a row. The
// digits-only number has no direction, so it stays joined in the Persian document.
TEST(PdfTextTest, LabelledValue) {
  const PdfTextStyle bold = PdfTextStyle::sized(10, true);
  struct Case {
    QString label;
    QString value;
    bool rtl;
    std::optional<PdfTextStyle> labelStyle;
    bool row;
  };
  const QString fa = QStringLiteral("دارو");
  const QList<Case> cases = {
      {fa, QStringLiteral("Amoxicillin"), true, std::nullopt, true},
      {fa, QStringLiteral("آموکسی‌سیلین"), true, bold, true},
      {fa, QStringLiteral("آموکسی‌سیلین"), true, std::nullopt, false},
      {QStringLiteral("Drug"), QStringLiteral("Amoxicillin"), false, std::nullopt, false},
      {QStringLiteral("Drug"), QStringLiteral("آموکسی‌سیلین"), false, std::nullopt, true},
      {fa, QStringLiteral("09121234567"), true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const PdfElementPtr element = pdfLabelled(c.label, c.value, c.rtl, c.labelStyle);
    if (c.row) {
      const auto* row = dynamic_cast<PdfRow*>(element.get());
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(row->children().size(), 3);
      const auto* label = dynamic_cast<PdfText*>(row->children()[0].element.get());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), c.label + QLatin1Char(':'));
      EXPECT_EQ(row->children()[2].flex, 1);
    } else {
      const auto* text = dynamic_cast<PdfText*>(element.get());
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text(), c.label + QStringLiteral(": ") + c.value);
    }
  }
}

// pdfRun marks Latin words in a right-to-left document and leaves bare digits alone, while
// pdfLtrRun marks digits there as well. Neither marks anything in a left-to-right document.
TEST(PdfTextTest, RunsAndMoney) {
  EXPECT_EQ(pdfRun(QStringLiteral("X-ray"), true), kLreS + QStringLiteral("X-ray") + kPdfS);
  EXPECT_EQ(pdfRun(QStringLiteral("X-ray"), false), QStringLiteral("X-ray"));
  EXPECT_EQ(pdfRun(QStringLiteral("عکس"), true), QStringLiteral("عکس"));
  EXPECT_EQ(pdfRun(QStringLiteral("123"), true), QStringLiteral("123"));
  EXPECT_EQ(pdfLtrRun(QStringLiteral("123"), true), kLreS + QStringLiteral("123") + kPdfS);
  EXPECT_EQ(pdfLtrRun(QStringLiteral("123"), false), QStringLiteral("123"));
  EXPECT_EQ(pdfShapedForLtr(QStringLiteral("USD")), QStringLiteral("USD"));
  // U+2067 and U+2069 are the Unicode right-to-left isolate and its end.
  EXPECT_EQ(pdfShapedForLtr(QStringLiteral("تومان")), QStringLiteral("\u2067تومان\u2069"));

  struct Case {
    QString symbol;
    bool fa;
    QString money;  // what the configuration writes
    QString expected;
  };
  const QList<Case> cases = {
      {QStringLiteral("تومان"), false, QStringLiteral("1,250 تومان"), QStringLiteral("1,250 \u2067تومان\u2069")},
      // The clinic's text names the currency in English: nothing left to shape.
      {QStringLiteral("تومان"), false, QStringLiteral("1,250 Toman"), QStringLiteral("1,250 Toman")},
      {QStringLiteral("$"), true, QStringLiteral("$۱٬۲۵۰"), kLreS + QStringLiteral("$۱٬۲۵۰") + kPdfS},
      {QStringLiteral("تومان"), true, QStringLiteral("۱٬۲۵۰ تومان"), QStringLiteral("۱٬۲۵۰ تومان")},
      {QStringLiteral("$"), false, QStringLiteral("$1,250"), QStringLiteral("$1,250")},
  };
  for (const Case& c : cases) {
    // Both lambdas copy c, so they do not depend on the loop variable once the provider is stored.
    PdfClinicFacts::setProvider([c] {
      PdfClinicFacts facts;
      facts.currencySymbol = c.symbol;
      facts.money = [c](bool fa, double amount) {
        EXPECT_EQ(fa, c.fa);
        EXPECT_EQ(amount, 1250);
        return c.money;
      };
      return facts;
    });
    EXPECT_EQ(pdfMoney(c.fa, 1250), c.expected) << c.money.toStdString();
  }
  // The provider is shared beyond this test, so without the reset later tests would still get the
  // last case's currency. The loop uses only EXPECT, so a mismatch does not skip this line.
  PdfClinicFacts::resetProvider();
}

TEST(PdfTextTest, MixedNoteReadsInOrderInThePdf) {
  // A Persian note with an English drug name, narrow enough to wrap, keeps its
  // reading order when a reader extracts the text.
  const QString note = QStringLiteral("بیمار باید Amoxicillin 500 mg را هر هشت ساعت مصرف کند و درد دندان را گزارش کند");
  PdfDocument document(PdfFonts::theme(), Qt::RightToLeft);
  document.add(std::make_shared<PdfRow>(
      QList<PdfRow::Child>{{pdfStoredText(note, true), 1}, {std::make_shared<PdfSpacer>(0, 330), 0}}));
  const auto output = document.render();
  const test::PdfReadback back(output.bytes);
  back.renderFirstPage(QStringLiteral("mixed_note"));
  // Both sides go through readable, which drops blanks, so the breaks of the wrapped note do not
  // matter, only the order of its characters.
  EXPECT_EQ(test::readable(back.text()), test::readable(note));
}
