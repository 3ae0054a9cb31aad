#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "clinical_pdf_fixture.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"

#include <QBuffer>
#include <QRegularExpression>

namespace qiv {
namespace {

using test::readable;

MountPdfLayout layoutOf(int columns, int rows, double aspect, double caption = 12) {
  QMap<QPair<int, int>, double> aspects;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) aspects[{c, r}] = aspect;
  return ClinicalPdf::mountPdfLayout(aspects, columns, rows, caption);
}

TEST(MountPdfTest, LayoutPicksTheOrientationWithLargerCells) {
  struct Case {
    int columns, rows;
    double aspect;
    bool landscape;
    double width, rowHeight;
  };
  const Case cases[] = {{7, 3, 0.75, true, 95.82, 127.76},
                        {2, 2, 4.0 / 3.0, false, 267.64, 200.73},
                        {1, 1, 2.0, true, 787.89, 393.94},
                        {200, 200, 1.0, false, 1, 1}};
  for (const Case& c : cases) {
    const MountPdfLayout l = layoutOf(c.columns, c.rows, c.aspect);
    EXPECT_EQ(l.landscape, c.landscape) << c.columns << "x" << c.rows;
    EXPECT_NEAR(l.cellWidth, c.width, 0.01) << c.columns << "x" << c.rows;
    ASSERT_EQ(l.rowHeights.size(), c.rows);
    EXPECT_NEAR(l.rowHeights.first(), c.rowHeight, 0.01) << c.columns << "x" << c.rows;
  }
}

// A JPEG of the picture with an orientation tag that turns it a quarter to
// the right, as a camera that was held on its side stores it.
QByteArray taggedQuarterTurn(const QImage& picture) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG");
  // An APP1 block right after the start marker: one big-endian IFD entry,
  // Orientation (0x0112) = 6.
  const char exif[] =
      "\xFF\xE1\x00\x22"
      "Exif\x00\x00"
      "MM\x00\x2A\x00\x00\x00\x08"
      "\x00\x01"
      "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
      "\x00\x00\x00\x00";
  return jpeg.left(2) + QByteArray(exif, sizeof(exif) - 1) + jpeg.mid(2);
}

// A film stored turned by a quarter is laid out and drawn upright: its width
// and height swap.
TEST(MountPdfTest, AFilmStoredTurnedStandsUpright) {
  QImage wide(400, 300, QImage::Format_RGB32);
  wide.fill(Qt::gray);
  const QByteArray tagged = taggedQuarterTurn(wide);
  ASSERT_EQ(QImage::fromData(tagged).size(), QSize(400, 300)) << "stored as taken, turned only by its tag";
  EXPECT_EQ(ClinicalPdf::uprightFilm(tagged).size(), QSize(300, 400));
  EXPECT_EQ(ClinicalPdf::uprightFilm(test::pngOf(300, 400, Qt::gray)).size(), QSize(300, 400));
  EXPECT_TRUE(ClinicalPdf::uprightFilm("not a picture").isNull());
}

MountPdfInput mount(bool fa) {
  MountPdfInput in;
  in.fa = fa;
  in.clinicName = fa ? QStringLiteral("دندان‌پزشکی مهر") : QStringLiteral("Mehr Dental");
  in.columns = 3;
  in.rows = 2;
  in.patientName = fa ? QStringLiteral("سارا") : QStringLiteral("Sara Karimi");
  in.slots.append({0, 0, fa ? QStringLiteral("راست بالا") : QStringLiteral("Upper right"),
                   test::pngOf(300, 400, Qt::gray), RadiographType::periapical, QStringLiteral("16 17")});
  in.slots.append({1, 0, QStringLiteral("first"), std::nullopt, RadiographType::periapical, QString()});
  in.slots.append({1, 0, QStringLiteral("Later"), std::nullopt, RadiographType::periapical, QString()});
  in.slots.append({2, 1, QStringLiteral("BW"), std::nullopt, RadiographType::bitewing, QStringLiteral("36")});
  return in;
}

TEST(MountPdfTest, EnglishSheetOnOnePage) {
  const auto back =
      test::readBack(ClinicalPdf::radiographMountDocument(mount(false), std::nullopt), QStringLiteral("mount-en"));
  EXPECT_EQ(back->pageCount(), 1);
  const QString text = readable(back->text());
  for (const char* expected : {"FilmMount", "Patient:SaraKarimi", "Upperright", "1617", "Later", "Empty", "BW"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
  // The later slot at a position replaces the earlier; teeth print only under a film.
  EXPECT_FALSE(text.contains(QStringLiteral("first")));
  EXPECT_FALSE(text.contains(QStringLiteral("36")));
}

// A film whose file named another person is named by its slot under the
// patient line; an empty slot's mark (no film printed) is not.
TEST(MountPdfTest, AFilmWhoseFileNamedAnotherPersonIsNamedByItsSlot) {
  MountPdfInput in = mount(false);
  in.slots[0].namedInFile = QStringLiteral("Its file named Dave Stranger (ID X-88002).");
  in.slots[3].namedInFile = QStringLiteral("Its file named Nobody Printed.");
  const auto back =
      test::readBack(ClinicalPdf::radiographMountDocument(in, std::nullopt), QStringLiteral("mount-named"));
  const QString text = readable(back->text());
  EXPECT_TRUE(text.contains(QStringLiteral("Patient:SaraKarimi"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Upperright:ItsfilenamedDaveStranger(IDX-88002)."))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Nobody"))) << text.toStdString();
}

TEST(MountPdfTest, PersianSheetKeepsColumnZeroOnTheLeft) {
  const auto back =
      test::readBack(ClinicalPdf::radiographMountDocument(mount(true), std::nullopt), QStringLiteral("mount-fa"));
  EXPECT_EQ(back->pageCount(), 1);
  const QString text = readable(back->text());
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "ت").
  for (const QString& expected :
       {QStringLiteral("فیلم"), QStringLiteral("خالی"), QStringLiteral("راست بالا"), QStringLiteral("۱۶")})
    EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
  const double first = test::xOf(*back, QStringLiteral("۱۶")), later = test::xOf(*back, QStringLiteral("Later"));
  ASSERT_GT(first, 0);
  ASSERT_GT(later, 0);
  EXPECT_LT(first, later);
}

// A slot's caption keeps its half-spaces in the text layer: a search typed
// with one finds "بایت‌وینگ" under its film, as in every other text the
// papers print.
TEST(MountPdfTest, PersianSlotCaptionsKeepTheirHalfSpaces) {
  MountPdfInput in = mount(true);
  in.slots[0].label = QStringLiteral("بایت‌وینگ راست");
  in.slots[3].label = QStringLiteral("پری‌اپیکال");
  const auto back =
      test::readBack(ClinicalPdf::radiographMountDocument(in, std::nullopt), QStringLiteral("mount-fa-half-spaces"));
  const QString read = back->text();
  for (const QString& word : {QStringLiteral("بایت‌وینگ"), QStringLiteral("پری‌اپیکال")})
    EXPECT_TRUE(read.contains(word)) << word.toStdString() << "\n" << read.toStdString();
  EXPECT_EQ(test::spacedHalfSpaces(read), QStringList());
}

}  // namespace
}  // namespace qiv
