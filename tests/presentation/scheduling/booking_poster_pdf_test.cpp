/*
 * Checks the printable booking poster, from the rules for a single line of text up to the finished
 * page. The text rules are called directly on strings of known length. The page tests build a
 * document, write it to a temporary folder and read it back with the pdftotext program, which must
 * be on the path for them to pass. Plain text output tells what shares a line, and word boxes tell
 * how far apart two lines stand.
 */
#include "presentation/features/scheduling/booking_poster_pdf.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// One UTF-16 unit per letter, so the length of the result is also its number of code points.
QString codePoints(int n, QChar fill = u'a') { return QString(n, fill); }

TEST(BookingPosterPdfTest, PosterLinesAreCleanedAndCutToTheirLimit) {
  using P = BookingPosterPdf;
  // Exactly at the limit nothing is cut and no ellipsis is added.
  EXPECT_EQ(P::posterLine(codePoints(100), 100), codePoints(100));
  // 101 letters without a space: cut after the 99th, with the ellipsis.
  EXPECT_EQ(P::posterLine(codePoints(101), 100), codePoints(99) + QChar(0x2026));
  // A space at index 75 (the first one past three quarters of 99) is where the cut falls; one at 74 is not.
  const QString late = codePoints(75) + u' ' + codePoints(25);
  // The text has 75 + 1 + 25 = 101 code points, one too many. Of the first 99, the space at 75
  // lies past 74.25, so the whole last word goes and the space with it.
  EXPECT_EQ(P::posterLine(late, 100), codePoints(75) + QChar(0x2026));
  const QString early = codePoints(74) + u' ' + codePoints(26);
  // Here the space at 74 falls short of 74.25. The cut is made inside the word instead: 74
  // letters, the space and 24 more make 99, and the ellipsis is the hundredth.
  EXPECT_EQ(P::posterLine(early, 100), codePoints(74) + u' ' + codePoints(24) + QChar(0x2026));
  // Letters beyond the Basic Multilingual Plane count as one code point each.
  const QString wide = QString::fromUcs4(U"\U0001F9B7").repeated(101);
  // Each of these letters takes two UTF-16 units, 202 in all. A limit counted in units would keep
  // about half of them and could split a pair.
  const QString cut = P::posterLine(wide, 100);
  EXPECT_EQ(cut.toUcs4().size(), 100);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  // Control characters, direction marks and embeddings never reach the poster; white space runs become one space.
  EXPECT_EQ(P::posterLine(QString::fromUtf16(u"  Lotus\u202E\u200F\u0007 \t\n Dental\u2066\u0085 "), 100),
            "Lotus Dental");
  // The Arabic letter mark at the start is dropped, and the carriage return with its line feed
  // counts as one run of white space.
  EXPECT_EQ(P::posterLine(QString::fromUtf16(u"\u061Cمطب\r\nلبخند"), 100), QString::fromUtf16(u"مطب لبخند"));
}

TEST(BookingPosterPdfTest, StoredLinesKeepTheirOwnDirection) {
  using P = BookingPosterPdf;
  // A Persian name that starts with a Latin word is embedded so that it starts at the right.
  const QString mixed = QString::fromUtf16(u"Dr کلینیک");
  // The first strong letter of the text is Latin, so without the embedding the line would be laid
  // out from the left. The closing mark ends the embedding so that it can't reach the text after
  // it.
  EXPECT_EQ(P::storedLineText(mixed, true), QChar(kRle) + mixed + QChar(kPdf));
  EXPECT_EQ(P::storedLineText(mixed, false), QChar(kLre) + mixed + QChar(kPdf));
  // This one starts with a Persian letter and already runs from the right, so no marks are added.
  EXPECT_EQ(P::storedLineText(QString::fromUtf16(u"کلینیک Dr"), true), QString::fromUtf16(u"کلینیک Dr"));
  EXPECT_EQ(P::storedLineText("Lotus Dental", true), "Lotus Dental");
  // Digits have no strong direction of their own, so a line made only of them is left as it is.
  EXPECT_EQ(P::storedLineText("1404", true), "1404");
}

class PosterFile : public ::testing::Test {
 protected:
  // Renders the poster, saves it and returns the page's text as pdftotext lays it out. The layout
  // option keeps words that stand side by side on one line, which the line checks rely on.
  QString text(const BookingPosterValues& v) {
    const auto document = BookingPosterPdf::buildDocument(v, PdfFonts::regular(), PdfFonts::bold());
    const auto out = document->render();
    EXPECT_EQ(out.pageCount, 1);
    const QString path = dir_.filePath("poster.pdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out.bytes);
    // Closing writes out what is still buffered, so the other program reads a complete file.
    f.close();
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(safetyNetMs(30000));
    // Persian comes back in its presentation forms.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  }
  // Phone and working hours are left empty here, and a test adds the ones it needs.
  static BookingPosterValues persian() {
    BookingPosterValues v;
    v.clinicName = QString::fromUtf16(u"دندان‌پزشکی لبخند");
    v.headline = QString::fromUtf16(u"نوبت خود را آنلاین بگیرید");
    v.scanLine = QString::fromUtf16(u"این کد را با دوربین گوشی اسکن کنید.");
    v.rtl = true;
    v.orVisitLabel = QString::fromUtf16(u"یا به این نشانی بروید:");
    v.link = "https://book.example.test/fa/book?c=lotus";
    v.hoursLabel = QString::fromUtf16(u"ساعات کاری");
    return v;
  }
  QTemporaryDir dir_;
};

// Each line of the text that holds `needle`.
QStringList linesWith(const QString& text, const QString& needle) {
  QStringList out;
  for (const QString& line : text.split(u'\n'))
    if (line.contains(needle)) out << line.trimmed();
  return out;
}

TEST_F(PosterFile, WorkingHoursInTheOtherScriptGoUnderTheirLabel) {
  BookingPosterValues v = persian();
  v.workingHours = "Sat-Wed 9-18";
  const QString latin = text(v);
  EXPECT_TRUE(latin.contains("https://book.example.test/fa/book?c=lotus")) << latin.toStdString();
  const QStringList label = linesWith(latin, QString::fromUtf16(u"ساعات"));
  ASSERT_EQ(label.size(), 1) << latin.toStdString();
  EXPECT_FALSE(label[0].contains("Sat-Wed")) << "the hours stand on a line of their own";
  // The poster runs from the right and the hours are Latin, so they get a line to themselves, with
  // the whole range unbroken.
  EXPECT_EQ(linesWith(latin, "Sat-Wed 9-18").size(), 1);

  // With hours in the label's own script the two share a line, so the line found by the label must
  // also hold the days.
  v.workingHours = QString::fromUtf16(u"شنبه تا چهارشنبه");
  const QString same = text(v);
  const QStringList one = linesWith(same, QString::fromUtf16(u"ساعات"));
  ASSERT_EQ(one.size(), 1) << same.toStdString();
  EXPECT_TRUE(one[0].contains(QString::fromUtf16(u"چهارشنبه"))) << one[0].toStdString();
}

TEST_F(PosterFile, AnEnglishPosterWithPhoneAndHours) {
  BookingPosterValues v;
  v.clinicName = "Lotus Dental";
  v.phone = " +98 21 5555 1234 ";
  v.headline = "Book your appointment online";
  v.scanLine = "Scan this code with your phone camera.";
  v.orVisitLabel = "Or visit:";
  v.link = "https://book.example.test/en/book?c=lotus";
  v.workingHours = "Sat-Wed 9-18";
  v.hoursLabel = "Working Hours";
  const QString t = text(v);
  // A size of one shows that the text is present and not repeated. The last entry also pins the
  // label and the hours joined by a colon on one line.
  for (const QString& line : {QString("Lotus Dental"), QString("Book your appointment online"), QString("Or visit:"),
                              QString("+98 21 5555 1234"), QString("Working Hours: Sat-Wed 9-18")})
    EXPECT_EQ(linesWith(t, line).size(), 1) << line.toStdString() << "\n" << t.toStdString();
  // The name comes first, the hours last.
  EXPECT_LT(t.indexOf("Lotus Dental"), t.indexOf("Scan this code"));
  EXPECT_LT(t.indexOf("+98 21"), t.indexOf("Working Hours"));
}

// The top and bottom of the first word of the page that starts with `start` (pdftotext's boxes).
std::optional<std::pair<double, double>> wordBox(const QString& html, const QString& start) {
  // Captures 1 and 2 are the top and bottom of the word's box, capture 3 its text. The pattern is
  // static so that it is compiled once.
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(3).startsWith(start)) return std::pair(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  return std::nullopt;
}

TEST_F(PosterFile, TheHoursStandFurtherFromTheLinkThanFromThePhone) {
  BookingPosterValues v;
  v.clinicName = "Lotus Dental";
  v.headline = "Book your appointment online";
  v.scanLine = "Scan this code with your phone camera.";
  v.orVisitLabel = "Or visit:";
  v.link = "https://book.example.test/en/book?c=lotus";
  v.workingHours = "Sat-Wed 9-18";
  v.hoursLabel = "Working Hours";
  // The free height between the word above and the hours label. In these boxes y grows down the
  // page, so it is the top of the lower word minus the bottom of the upper one.
  const auto gap = [this](const BookingPosterValues& values, const QString& above) {
    const auto document = BookingPosterPdf::buildDocument(values, PdfFonts::regular(), PdfFonts::bold());
    const QString path = dir_.filePath("gap.pdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(document->toBytes());
    f.close();
    QProcess p;
    p.start("pdftotext", {"-bbox", path, "-"});
    p.waitForFinished(safetyNetMs(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const auto top = wordBox(html, above);
    const auto hours = wordBox(html, "Working");
    EXPECT_TRUE(top && hours) << html.toStdString();
    // The expectation above does not stop the lambda, so a word that was not found gives zero and
    // is not dereferenced.
    return top && hours ? hours->first - top->second : 0.0;
  };
  // No phone is set yet, so the hours come straight after the link. Setting the phone puts its
  // line between the two for the second measurement.
  const double afterLink = gap(v, "https://");
  v.phone = "+98 21 5555 1234";
  const double afterPhone = gap(v, "+98");
  // 24 points after the link, 6 after the phone: 18 points apart, whatever the line boxes add.
  EXPECT_NEAR(afterLink - afterPhone, 18.0, 1.5) << afterLink << " " << afterPhone;
}

}  // namespace
}  // namespace qiv::test
