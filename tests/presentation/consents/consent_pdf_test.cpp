// The consent's wording and its printed copy: the direction of stored texts,
// and the PDF read back with pdftotext (chart at signing, signature lines,
// patient lines, Persian).

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include "domain/charting/tooth_chart.h"
#include "presentation/features/consents/consent_pdf.h"
#include "presentation/features/consents/consent_templates.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

namespace qiv::test {
namespace {

// Ligatures ("ﬁ") and Persian presentation forms read back as plain letters.
QString consentTextOf(const std::shared_ptr<PdfDocument>& doc) {
  // Reading goes through the finished bytes, so wording that is built but never reaches the PDF
  // fails the test. NFKC rewrites more than ligatures (a no-break space becomes a plain one), so a
  // string looked for in this result has to be in that form itself.
  return PdfReadback(doc->toBytes()).text(true).normalized(QString::NormalizationForm_KC);
}

// A blank white picture is enough here: it makes a signature present and decodable, and no test
// looks for strokes in it.
QByteArray png() {
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Status and signing time follow from the one argument, so they can't disagree: a moment gives
// "signed", nullopt gives "draft". The body is the English one whatever the document's language,
// and signatureUrl stays unset until a test sets it.
Consent treatment(std::optional<DateTime> signedAt) {
  return Consent{.id = QStringLiteral("c1"),
                 .patientId = QStringLiteral("p1"),
                 .type = ConsentType::treatment,
                 .title = QStringLiteral("Treatment consent"),
                 .body = ConsentTemplates::bodyFor(ConsentType::treatment, false),
                 .status = signedAt ? QStringLiteral("signed") : QStringLiteral("draft"),
                 .signedAt = signedAt,
                 .signerName = QStringLiteral("Sara Karimi"),
                 .createdAt = DateTime::local(2024, 5, 1, 9, 0)};
}

// Records differ just in id, tooth, status and times. The removal time sits beside the record, not
// in it, and nullopt means the finding was not removed.
ChartedRecord charted(const QString& id, int tooth, const QString& status, DateTime at,
                      std::optional<DateTime> removedAt = std::nullopt) {
  ClinicalRecord r;
  r.id = id;
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QStringLiteral("O");
  r.conditionCode = QStringLiteral("CARIES");
  r.status = status;
  r.dateRecorded = at;
  return ChartedRecord{r, removedAt};
}

TEST(ConsentWording, StoredTextsShowInTheDirectionOfTheirFirstLetter) {
  // Each row is the text, the direction around it and the direction expected. Digits and
  // punctuation are not letters, so "12) بیمار" is decided by its ب and turns right-to-left inside
  // a left-to-right page. The first letter wins, not the majority: "بیمار agrees" has five Persian
  // letters against six Latin ones. Without a letter the surrounding direction stays, which is why
  // the date appears under both.
  const std::vector<std::tuple<QString, Qt::LayoutDirection, Qt::LayoutDirection>> cases{
      {"۱۲ اینجانب", Qt::LeftToRight, Qt::RightToLeft},
      {"12) بیمار", Qt::LeftToRight, Qt::RightToLeft},
      {"بیمار agrees", Qt::LeftToRight, Qt::RightToLeft},
      {"I agree", Qt::RightToLeft, Qt::LeftToRight},
      {"2024-05-01 !", Qt::RightToLeft, Qt::RightToLeft},
      {"2024-05-01 !", Qt::LeftToRight, Qt::LeftToRight},
      {"", Qt::RightToLeft, Qt::RightToLeft},
  };
  for (const auto& [text, surrounding, shown] : cases)
    EXPECT_EQ(consentTextDirection(text, surrounding), shown) << text.toStdString();
  // The list comparison is ordered, so moving a type fails as surely as dropping one.
  EXPECT_EQ(ConsentTemplates::types(), (QList<ConsentType>{ConsentType::treatment, ConsentType::financial,
                                                           ConsentType::privacy, ConsentType::general}));
  for (ConsentType type : ConsentTemplates::types()) {
    EXPECT_EQ(ConsentTemplates::titleFor(type, true), consentTypeTitle(type, true));
    // U+200C is the zero-width non-joiner, which keeps two Persian letters unjoined without a
    // space. It is required of the treatment body; the other three types are let through by name.
    EXPECT_TRUE(ConsentTemplates::bodyFor(type, true).contains(u'\u200c') || type == ConsentType::privacy ||
                type == ConsentType::general || type == ConsentType::financial);
  }
  EXPECT_TRUE(ConsentTemplates::bodyFor(ConsentType::treatment, true).contains(QStringLiteral("درمان\u200cهای")));
}

TEST(ConsentPdf, TheChartIsTheOneAtTheMomentOfSigning) {
  const DateTime signedAt = DateTime::local(2024, 5, 1, 10, 0);
  // With signing at 10:00, "before" is recorded at 9:00 and "after" at 10:05; "removed-later"
  // stands from 8:00 to 11:00 and "removed-before" from 8:00 to 9:00. A finding belongs on the
  // chart if it was recorded by 10:00 and not yet removed then, which leaves the first and the
  // third.
  const std::vector<ChartedRecord> history{
      charted(QStringLiteral("before"), 16, QStringLiteral("PLANNED"), signedAt.subtract(std::chrono::hours(1))),
      charted(QStringLiteral("after"), 26, QStringLiteral("PLANNED"), signedAt.add(std::chrono::minutes(5))),
      charted(QStringLiteral("removed-later"), 36, QStringLiteral("COMPLETED"),
              signedAt.subtract(std::chrono::hours(2)), signedAt.add(std::chrono::hours(1))),
      charted(QStringLiteral("removed-before"), 46, QStringLiteral("COMPLETED"),
              signedAt.subtract(std::chrono::hours(2)), signedAt.subtract(std::chrono::hours(1))),
  };
  Consent consent = treatment(signedAt);
  // Creation moves to 13:00, when "after" is already charted and "removed-later" already gone.
  // Slicing at createdAt would therefore give a different pair of ids, and the check below would
  // catch it.
  consent.createdAt = signedAt.add(std::chrono::hours(3));  // a late-written row is still sliced at signing
  const auto findings = ConsentPdf::chartAtSigning(consent, history);
  ASSERT_TRUE(findings);
  QStringList ids;
  for (const auto& f : *findings) ids << f.id;
  // Sorting keeps the check independent of the order in which findings come back.
  ids.sort();
  EXPECT_EQ(ids, QStringList({"before", "removed-later"}));

  // The same history now goes through to pictures. "before" is still PLANNED at 10:00, so a second
  // picture, with the treatment done, has something to show.
  const ConsentChart chart = ConsentPdf::chartOf(consent, history, ToothNumberingSystem::fdi);
  ASSERT_TRUE(chart.atSigning);
  EXPECT_TRUE(chart.afterTreatment);  // one finding was still planned
  // QImage::fromData gives a null image for bytes it can't decode, so this proves a real picture
  // and not merely a filled field.
  EXPECT_FALSE(QImage::fromData(*chart.atSigning).isNull());
  // Only completed work at signing: one picture.
  EXPECT_FALSE(ConsentPdf::chartOf(consent, {history[2]}, ToothNumberingSystem::fdi).afterTreatment);
  // Other types, unsigned consents and an empty chart have none.
  Consent financial = consent;
  // The copy keeps its signing time, so the type alone is what denies it a chart.
  financial.type = ConsentType::financial;
  EXPECT_FALSE(ConsentPdf::chartAtSigning(financial, history));
  EXPECT_FALSE(ConsentPdf::chartAtSigning(treatment(std::nullopt), history));
  // history[1] is recorded five minutes after signing, so nothing is left to draw, and the result
  // is the default value instead of a picture of an empty chart.
  EXPECT_EQ(ConsentPdf::chartOf(consent, {history[1]}, ToothNumberingSystem::fdi), ConsentChart{});

  // Both pictures side by side above the text, for a person to look at.
  ConsentPdfInput in;
  in.consent = consent;
  in.patientName = QStringLiteral("Sara Karimi");
  in.chart = chart;
  in.signature = png();
  const PdfReadback printed(ConsentPdf::buildDocument(in)->toBytes());
  EXPECT_TRUE(printed.text().contains(QStringLiteral("When signed")));
  EXPECT_TRUE(printed.text().contains(QStringLiteral("After")));
  printed.renderFirstPage(QStringLiteral("consent_treatment"));
}

// One chart picture stands in the middle of the page, under its centred
// caption, in either language; two stand each in the middle of its half.
TEST(ConsentPdf, TheChartPictureStandsInTheMiddleOfItsPlace) {
  // A picture of one colour, found again on the printed page by it.
  QImage picture(460, 280, QImage::Format_RGB32);
  picture.fill(QColor(0x20, 0x60, 0xC0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // Gives the x of each page column holding at least one pixel of the picture's colour. The scan
  // runs left to right and leaves a column at its first match, so the list is ascending without
  // duplicates: front() is the left edge and back() the right one.
  const auto columnsOfPicture = [](const QImage& page) {
    QList<int> xs;
    for (int x = 0; x < page.width(); ++x)
      for (int y = 0; y < page.height(); ++y) {
        const QColor c = page.pixelColor(x, y);
        // Each channel may be off by up to 11, so red 0x20 (32) matches from 21 to 43. That leaves
        // room for small colour shifts in rendering.
        if (std::abs(c.red() - 0x20) < 12 && std::abs(c.green() - 0x60) < 12 && std::abs(c.blue() - 0xC0) < 12) {
          xs << x;
          break;
        }
      }
    return xs;
  };
  for (const bool fa : {false, true})
    for (const bool two : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (two ? " two" : " one"));
      ConsentPdfInput in;
      in.fa = fa;
      in.consent = treatment(DateTime::local(2024, 5, 1, 10, 0));
      in.patientName = QStringLiteral("Sara Karimi");
      in.chart.atSigning = bytes;
      if (two) in.chart.afterTreatment = bytes;
      const PdfReadback printed(ConsentPdf::buildDocument(in)->toBytes());
      // Both flags go into the name, so the four runs ask for four different pictures.
      const QImage page(printed.renderFirstPage(QStringLiteral("consent_chart_%1_%2")
                                                    .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                         two ? QStringLiteral("two") : QStringLiteral("one"))));
      ASSERT_FALSE(page.isNull());
      const QList<int> xs = columnsOfPicture(page);
      ASSERT_FALSE(xs.isEmpty());
      // The text's edges: the title on its reading side, the page's margins alike on both.
      const double middle = page.width() / 2.0;
      // For one picture the midpoint of its edges is compared with the page's: on a page 1000
      // pixels wide, columns 270 to 730 give 500, which is the middle. Three pixels are allowed
      // for rounding.
      if (!two) {
        EXPECT_NEAR((xs.front() + xs.back()) / 2.0, middle, 3) << xs.front() << ".." << xs.back();
      } else {
        QList<int> left, right;
        for (int x : xs) (x < middle ? left : right) << x;
        // Both halves need columns before their ends are read, since front() and back() must not
        // be called on an empty list.
        ASSERT_FALSE(left.isEmpty() || right.isEmpty());
        // Equal inner gaps and equal outer margins together make the pair symmetrical. On a page
        // 1000 wide, pictures at 100 to 450 and 550 to 900 leave 50 on each side of the middle and
        // about 100 at each margin.
        EXPECT_NEAR(middle - left.back(), right.front() - middle, 3) << "the gap in the middle";
        EXPECT_NEAR(left.front(), page.width() - right.back(), 3) << "alike from both margins";
      }
    }
}

TEST(ConsentPdf, TheDocumentSaysWhoSignedWhenAndWhetherTheSignatureCouldBePrinted) {
  ConsentPdfInput in;
  in.consent = treatment(DateTime::local(2024, 5, 1, 10, 0));
  in.patientName = QStringLiteral("Sara Karimi");
  in.fileNumber = QStringLiteral("1203");
  in.signature = png();
  // The failure is set by hand with no picture beside it, so the copy has to say that the chart is
  // missing instead of leaving it out silently.
  in.chart.drawFailed = true;
  QString text = consentTextOf(ConsentPdf::buildDocument(in));
  for (const char* expected : {"Treatment consent", "Patient: Sara Karimi", "File number", "1203",
                               "The chart as it stood when this was signed could not be printed.",
                               "I consent to the proposed dental treatment.", "Signed by: Sara Karimi", "Signed:"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("No signature on file")));

  // A signature that is on file but could not be fetched, then none at all; no name, no patient.
  in.signature.reset();
  // The address stays while the picture bytes are gone, which is a third state between a printed
  // signature and none.
  in.consent.signatureUrl = QStringLiteral("signatures/c1.png");
  // A name made of spaces counts as no name, so the whole "Signed by" line must go, not just its
  // value.
  in.consent.signerName = QStringLiteral("  ");
  in.patientName.clear();
  in.fileNumber.reset();
  // Replacing the chart also clears drawFailed, without which the "could not be printed" check
  // below would fail.
  in.chart = {};
  text = consentTextOf(ConsentPdf::buildDocument(in));
  EXPECT_TRUE(text.contains(QStringLiteral("Signature on file, but it could not be loaded for this copy")));
  EXPECT_FALSE(text.contains(QStringLiteral("Signed by")));
  EXPECT_FALSE(text.contains(QStringLiteral("Patient")));
  EXPECT_FALSE(text.contains(QStringLiteral("could not be printed")));
  // With neither bytes nor address left, the wording changes to no signature at all, although the
  // consent is still marked signed.
  in.consent.signatureUrl.reset();
  EXPECT_TRUE(consentTextOf(ConsentPdf::buildDocument(in)).contains(QStringLiteral("No signature on file")));
}

TEST(ConsentPdf, APersianDocumentHasPersianLabelsAndKeepsAnEnglishBody) {
  ConsentPdfInput in;
  in.fa = true;
  in.consent = treatment(DateTime::local(2024, 5, 1, 10, 0));
  // treatment() fills in an English title, so the Persian one is set here. The body is left
  // English on purpose: a stored text is printed as it was written, while the labels around it
  // follow fa.
  in.consent.title = ConsentTemplates::titleFor(ConsentType::treatment, true);
  in.patientName = QStringLiteral("سارا کریمی");
  const QString text = consentTextOf(ConsentPdf::buildDocument(in));
  EXPECT_TRUE(text.contains(QStringLiteral("بیمار"))) << text.toStdString();
  // Neither signature bytes nor an address were set, so the missing-signature line is due, and in
  // Persian.
  EXPECT_TRUE(text.contains(QStringLiteral("ثبت نشده است"))) << text.toStdString();  // "No signature on file"
  EXPECT_FALSE(text.contains(QStringLiteral("No signature")));
  EXPECT_TRUE(text.contains(QStringLiteral("I consent to the proposed dental treatment."))) << text.toStdString();
}

}  // namespace
}  // namespace qiv::test
