// The pathology consult's document: its blocks in both languages, the age
// and confidence wordings, which pictures it may read, its file name, and
// the document itself read back with pdftotext and pdfimages.

#include "presentation/features/consults/pathology_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/app_support_dir.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using Kind = PathologyPdfBlockKind;

// UTF-8 decoding keeps the Persian letters and the zero-width non-joiner inside some of the words,
// which have to match exactly.
QString pq(const char* text) { return QString::fromUtf8(text); }

// A report with every section the tests expect in print. It is returned by value, so a test can
// alter its copy without affecting the others.
PathologyCase fullCase() {
  PathologyCase c;
  c.id = pq("pc1");
  c.patientId = pq("p1");
  c.createdAt = DateTime::utc(2024, 3, 1, 9);
  c.patientAge = pq("42 years");
  c.patientSex = pq("female");
  c.reasonForStudy = pq("Mucosal lesion");
  // The outer spaces must not reach the document: the row reads "white patch, 3 weeks".
  c.clinicalNote = pq("  white patch, 3 weeks ");
  PathologyReport r;
  r.biopsyRecommended = true;
  r.refer = true;
  r.diagnosis = pq("frictional keratosis");
  // Spaces and a capital around a known confidence word, which must still be recognised and
  // printed as "likely" or its Persian word.
  r.confidence = pq(" Likely ");
  r.findings = pq("a white plaque");
  // The same text as the diagnosis, which is the case where the impression section has to
  // disappear.
  r.impression = pq("frictional keratosis");
  r.redFlags = {pq("rapid growth")};
  r.differential = {pq("leukoplakia"), pq("lichen planus")};
  r.recommendations = pq("review in two weeks");
  r.limitations = pq("photos only");
  c.report = r;
  return c;
}

// Puts the block's kind into the compared string, so a heading "# Recommendations" cannot pass for
// a line of text with the same words. Blocks that are neither heading nor bullet get no mark.
QStringList textsOf(const QList<PathologyPdfBlock>& blocks) {
  QStringList out;
  for (const PathologyPdfBlock& b : blocks) {
    const char* kind = b.kind == Kind::heading ? "# " : b.kind == Kind::bullet ? "- " : "";
    out << QString::fromLatin1(kind) + b.toString();
  }
  return out;
}

// The impression equal to the diagnosis is left out, "Recommendations"
// heads the flags and the free text, the confidence word reads in the
// document's language, and the header rows come first.
TEST(PathologyPdf, BlocksOfAFullReportInBothLanguages) {
  const PathologyCase c = fullCase();
  QStringList english = textsOf(pathologyPdfBlocks(c, false, pq("Sara Ahmadi")));
  // takeAt needs a valid index, so the size is checked first and a short list ends the test
  // instead of the program.
  ASSERT_GE(english.size(), 2);
  // takeAt also removes the date row. Its wording comes from the app's own formatter, and the
  // remaining rows can then be compared with fixed text.
  EXPECT_EQ(english.takeAt(1), pq("Date: ") + AppDate::formatAtFor(c.createdAt, false));
  EXPECT_EQ(english, (QStringList{pq("Patient: Sara Ahmadi"),
                                  pq("Patient age (optional): 42"),
                                  pq("Biological sex (optional): Female"),
                                  pq("Reason for study: Mucosal lesion"),
                                  pq("Additional notes: white patch, 3 weeks"),
                                  pq("# Recommendations"),
                                  pq("- Biopsy recommended"),
                                  pq("- Referral recommended"),
                                  pq("# Most likely diagnosis"),
                                  pq("frictional keratosis"),
                                  pq("Confidence: likely"),
                                  pq("# Findings"),
                                  pq("a white plaque"),
                                  pq("# Red flags"),
                                  pq("- rapid growth"),
                                  pq("# Differential"),
                                  pq("- leukoplakia"),
                                  pq("- lichen planus"),
                                  pq("# Recommendations"),
                                  pq("review in two weeks"),
                                  pq("# Limitations"),
                                  pq("photos only")}));

  QStringList persian = textsOf(pathologyPdfBlocks(c, true, std::nullopt));
  // An absent name keeps the row and prints a dash. This differs from a blank name, which drops
  // the row, as the next test shows.
  EXPECT_EQ(persian.first(), pq("بیمار: —"));
  EXPECT_TRUE(persian.contains(pq("سن بیمار (اختیاری): ۴۲")));
  EXPECT_TRUE(persian.contains(pq("علت بررسی: ضایعهٔ مخاطی")));
  EXPECT_TRUE(persian.contains(pq("میزان اطمینان: محتمل")));
  EXPECT_TRUE(persian.contains(pq("# محتمل‌ترین تشخیص")));
  // One heading stands over the biopsy and referral bullets, the other over the free-text advice.
  EXPECT_EQ(persian.count(pq("# توصیه‌ها")), 2);
  EXPECT_FALSE(persian.contains(pq("# برداشت")));
}

TEST(PathologyPdf, ACaseWithoutAReportPrintsItsAnswerOrNoResult) {
  PathologyCase c;
  c.id = pq("pc2");
  c.createdAt = DateTime::utc(2024, 3, 1, 9);
  // No label exists for this code, so it has to be printed unchanged and not dropped.
  c.patientSex = pq("x-unknown");
  c.resultText = pq("  The lesion looks benign.  ");
  const QList<PathologyPdfBlock> blocks = pathologyPdfBlocks(c, false, pq("  "));
  // A blank name leaves the row out; a sex code without a label prints as stored.
  ASSERT_EQ(textsOf(blocks).size(), 3);
  EXPECT_EQ(blocks[0].toString(), pq("Date: ") + AppDate::formatAtFor(c.createdAt, false));
  EXPECT_EQ(blocks[1].toString(), pq("Biological sex (optional): x-unknown"));
  // Compares the whole block: the trimmed answer is plain text, with no heading before it and no
  // label.
  EXPECT_EQ(blocks[2], (PathologyPdfBlock{Kind::text, pq("The lesion looks benign."), std::nullopt}));
  c.resultText.reset();
  // Looks at the last block and not at index 2, because the absent name brings back the patient
  // row and moves the following blocks down by one.
  EXPECT_EQ(pathologyPdfBlocks(c, true, std::nullopt).last().text, pq("نتیجه‌ای نیست."));
}

TEST(PathologyPdf, AgeAndConfidenceWordings) {
  // An empty shown means that there is no age to print, which is expected for a blank age as well
  // as for an absent one.
  struct AgeCase {
    std::optional<QString> age;
    bool fa;
    std::optional<QString> shown;
  };
  // A number followed by "year" or "years" loses the unit: " 7 year " gives "7". The match is
  // case-sensitive, so "42 YEARS" stays whole, and "6 months" keeps its unit because a bare 6
  // would read as years. In Persian the digits change, and digits that are already Persian stay as
  // they are.
  const AgeCase cases[] = {
      {pq("42 years"), false, pq("42")},       {pq("42 years"), true, pq("۴۲")},
      {pq(" 7 year "), false, pq("7")},        {pq("42"), true, pq("۴۲")},
      {pq("42 YEARS"), false, pq("42 YEARS")}, {pq("6 months"), false, pq("6 months")},
      {pq("1234"), false, pq("1234")},         {pq("۴۲"), true, pq("۴۲")},
      {pq("   "), false, std::nullopt},        {std::nullopt, false, std::nullopt},
  };
  for (const AgeCase& c : cases)
    EXPECT_EQ(pathologyPdfAge(c.age, c.fa), c.shown) << c.age.value_or(pq("<none>")).toStdString();

  PathologyCase high = fullCase();
  // "high" is not one of the known confidence words, so it prints as stored even inside the
  // Persian line.
  high.report->confidence = pq("high");
  EXPECT_TRUE(textsOf(pathologyPdfBlocks(high, true, std::nullopt)).contains(pq("میزان اطمینان: high")));
}

// Only this device's own consult pictures are read; any other path a synced
// row names (another folder, a subfolder, a climb, a URL) is left out.
TEST(PathologyPdf, OnlyThePicturesThisDeviceKeepsAreRead) {
  QTemporaryDir dir;
  const QString support = dir.filePath(pq("support"));
  const QString folder = support + pq("/consult_images");
  QDir().mkpath(folder + pq("/sub"));
  QDir().mkpath(support + pq("/documents"));
  AppSupportDir::setResolver([support] { return support; });
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::red);
  // All but the last path end in this name, so for them only the location can decide.
  const QString name = pq("0c0e6b2a-1111-4222-8333-444455556666.png");
  // In order: the device's own folder, a subfolder, another folder, a climb out of the own folder
  // to that same file, a URL, and a second picture in the own folder.
  const QStringList paths{folder + u'/' + name,
                          folder + pq("/sub/") + name,
                          support + pq("/documents/") + name,
                          folder + pq("/../documents/") + name,
                          pq("https://files.test/") + name,
                          folder + pq("/0c0e6b2a-1111-4222-8333-444455556667.png")};
  // These three and the last path are saved, and the climb reaches the third file. Each local path
  // therefore leads to a real picture, and one that is left out was refused for its path.
  for (const QString& path : paths.mid(0, 3)) ASSERT_TRUE(photo.save(path));
  ASSERT_TRUE(photo.save(paths.last()));
  PathologyCase c = fullCase();
  c.imagePaths = paths;
  // Only the first path gets image information, so the other accepted picture needs a caption made
  // from its number.
  c.images = {{paths[0], pq("Clinical photo"), pq("left cheek"), 0}};
  const QList<PathologyPdfPicture> english = pathologyPdfPictures(c, false);
  ASSERT_EQ(english.size(), 2);
  EXPECT_EQ(english[0].caption, pq("Clinical photo: left cheek"));
  // The number is the place among all six stored paths, counted from one. Numbering only the
  // pictures that were kept would give 2.
  EXPECT_EQ(english[1].caption, pq("6")) << "no image information: its place";
  EXPECT_EQ(pathologyPdfPictures(c, true).last().caption, pq("۶"));
  AppSupportDir::resetResolver();
}

// Letters, digits and hyphens stay, while dots, slashes, backslashes, colons and spaces are
// removed, not replaced: "../../etc/passwd" becomes "etcpasswd", which can no longer lead to
// another folder.
TEST(PathologyPdf, TheFileNameKeepsOnlySafeCharactersOfTheCaseId) {
  EXPECT_EQ(pathologyPdfFileStem(pq("0c0e6b2a-1111-4222")), pq("pathology_report_0c0e6b2a-1111-4222"));
  EXPECT_EQ(pathologyPdfFileStem(pq("../../etc/passwd")), pq("pathology_report_etcpasswd"));
  EXPECT_EQ(pathologyPdfFileStem(pq("a\\b:c d")), pq("pathology_report_abcd"));
}

// The file is closed when the QFile goes out of scope, so its bytes are written out before the
// path is returned and another program opens it. EXPECT is used because ASSERT cannot return from
// a function with a result.
QString writePdf(const QTemporaryDir& dir, const QString& name, const std::shared_ptr<PdfDocument>& doc) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(doc->toBytes());
  return path;
}

int imagesIn(const QString& path) {
  QProcess p;
  p.start(pq("pdfimages"), {pq("-list"), path});
  p.waitForFinished(safetyNetMs(30000));
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // Three lines of output mean one picture and two mean none. If the tool gives no output the
  // result is -2, which matches neither expected count.
  return int(lines.size()) - 2;  // two heading lines
}

// Read back in both languages: the title, the header rows, the disclaimer
// between them and the body, the sections and the one picture given.
TEST(PathologyPdf, TheDocumentReadsBackInBothLanguages) {
  QTemporaryDir dir;
  QImage photo(400, 300, QImage::Format_RGB32);
  photo.fill(QColor(200, 120, 120));
  QByteArray png;
  {
    // The document takes pictures as encoded bytes, so the image is written as PNG into memory;
    // the buffer is closed at the end of this block, before png is used.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
  }
  const PathologyCase c = fullCase();
  const QString en = writePdf(dir, pq("en.pdf"),
                              pathologyReportDocument(c, false, pq("Sara Ahmadi"), {{png, pq("Clinical photo")}}, {}));
  const QString english = pdfTextOfFile(en);
  for (const char* expected :
       {"Pathology report", "Patient: Sara Ahmadi", "Patient age (optional): 42", "Clinical photo",
        "AI-assisted report. Clinical correlation and professional judgment required.", "Most likely diagnosis",
        "frictional keratosis", "Confidence: likely", "• leukoplakia", "Limitations", "photos only"})
    EXPECT_TRUE(english.contains(pq(expected))) << expected << "\n" << english.toStdString();
  // The notes are the last header row, so a disclaimer after them stands below the whole header.
  EXPECT_LT(english.indexOf(pq("Additional notes")), english.indexOf(pq("AI-assisted report")));
  EXPECT_LT(english.indexOf(pq("AI-assisted report")), english.indexOf(pq("Most likely diagnosis")));
  EXPECT_FALSE(english.contains(pq("Impression")));
  // The case itself names no image paths, so the one picture found must be the one passed in.
  EXPECT_EQ(imagesIn(en), 1);

  const QString fa = writePdf(dir, pq("fa.pdf"), pathologyReportDocument(c, true, pq("سارا احمدی"), {}, {}));
  const QString persian = pdfTextOfFile(fa);
  // pdftotext loses letters of some Persian words (a medial "ی", the "ت" of
  // "یافته"): the words it keeps.
  for (const char* expected :
       {"گزارش پاتولوژی", "سارا احمدی", "تشخیص", "محتمل", "علائم هشدار", "تشخیص افتراقی", "frictional keratosis"})
    EXPECT_TRUE(persian.contains(plainPdfText(pq(expected)))) << expected << "\n" << persian.toStdString();
  // No pictures were passed this time, so nothing else in the document, such as a logo, may be
  // stored as an image.
  EXPECT_EQ(imagesIn(fa), 0);
}

}  // namespace
}  // namespace qiv::test
