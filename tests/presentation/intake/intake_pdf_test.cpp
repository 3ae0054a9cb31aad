// The intake PDF read back with pdftotext in both languages: the answers or
// "None reported", the draft marker without a signature block (nothing
// fetched for it), the signature sentence for each source, and the
// patient line only with a name.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include "domain/forms/intake_constants.h"
#include "presentation/features/intake/intake_pdf.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace qiv::test {
namespace {

// What poppler reads back of the embedded faces, folded as the form PDF's
// test folds it: no blanks, marks or half-spaces, without the letters it drops.
QString intakeFolded(QString text) {
  // Normalizing comes first because extracted text can hold Arabic presentation forms; NFKC turns
  // them into the base letters that the pattern below names.
  text = text.normalized(QString::NormalizationForm_KC);
  // The class removes blanks, direction marks and three letters wherever they stand, while the
  // last alternative removes U+062A only at the very start of the string. "Sara Karimi" becomes
  // "SaraKarimi".
  static const QRegularExpression dropped(QStringLiteral(
      "[\\s\\x{200C}-\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{06CC}\\x{064A}\\x{067E}]|^\\x{062A}"));
  return text.remove(dropped);
}

// Builds the document, turns it into bytes in memory and reads those back, so the checks see what
// was really written to the PDF.
QString intakeText(const IntakePdfInput& in) {
  return intakeFolded(PdfReadback(IntakePdf::buildDocument(in)->toBytes()).text());
}

// Expects text already folded by intakeText() and folds only the expected words. With the blanks
// gone, a phrase is found even where the page breaks it over two lines.
bool printed(const QString& text, const QString& expected) { return text.contains(intakeFolded(expected)); }

// Base intake for the tests here: unsigned and with its status untouched, which prints as a draft.
// Tests that need a finished form set "completed" themselves.
IntakeForm printedIntake() {
  IntakeForm f;
  f.id = QStringLiteral("i-1");
  f.patientId = QStringLiteral("p-1");
  f.chiefComplaint = QStringLiteral("Pain on chewing");
  // One code with a label and one without: the printed row reads "Diabetes, old_code", so an
  // unknown code is kept as it is.
  f.conditions = {QStringLiteral("diabetes"), QStringLiteral("old_code")};
  // Blanks only, not an empty string. Here they print as "None reported", while the equally blank
  // notes below drop their whole row.
  f.allergies = QStringLiteral("  ");
  f.isSmoker = true;
  f.notes = QStringLiteral("   ");
  f.createdAt = DateTime::local(2025, 3, 1, 9, 0);
  return f;
}

TEST(IntakePdfTest, AnswersAndTheDraftMarkerInBothLanguages) {
  IntakePdfInput in{printedIntake(), false, QStringLiteral("Sara Karimi"), std::nullopt, std::nullopt};
  QString text = intakeText(in);
  for (const char* shown : {"Patient intake", "Draft", "Patient", "Sara Karimi", "Pain on chewing",
                            "Diabetes, old_code", "Allergies", "None reported", "Smoker / tobacco use", "Yes"})
    EXPECT_TRUE(printed(text, QString::fromUtf8(shown))) << shown;
  EXPECT_FALSE(printed(text, QStringLiteral("Additional notes")));      // blank notes leave the row out
  EXPECT_FALSE(printed(text, QStringLiteral("No signature on file")));  // a draft has no signature block

  // The same intake is printed again with only the language and the name changed; a name of blanks
  // counts as no name.
  in.fa = true;
  in.patientName = QStringLiteral("  ");
  text = intakeText(in);
  for (const QString& shown : {QStringLiteral(u"پذیرش بیمار"), QStringLiteral(u"موردی گزارش نشده"),
                               QStringLiteral(u"دیابت"), QStringLiteral(u"بله")})
    EXPECT_TRUE(printed(text, shown)) << shown.toStdString();
  // The colon is needed: the title checked above contains the same word, so without it the check
  // would fail on the title.
  EXPECT_FALSE(printed(text, QStringLiteral(u"بیمار:")));  // no name, no patient line
}

TEST(IntakePdfTest, AnUnreadConditionsListPrintsAsUnreadInBothLanguages) {
  IntakeForm f = printedIntake();
  f.conditions.clear();
  f.conditionsUnreadable = true;
  // Allergies and medications are filled in so that a "None reported" on the page could not come
  // from those rows and would point at the conditions.
  f.allergies = QStringLiteral("Latex");
  f.medications = QStringLiteral("Metformin");
  for (const bool fa : {false, true}) {
    IntakePdfInput in{f, fa, QString(), std::nullopt, std::nullopt};
    const QString text = intakeText(in);
    EXPECT_TRUE(printed(text, IntakeConstants::unreadableAnswer(fa))) << text.toStdString();
    EXPECT_FALSE(printed(text, fa ? QStringLiteral(u"موردی گزارش نشده") : QStringLiteral("None reported")))
        << text.toStdString();
  }
}

// Makes a plain white picture as PNG bytes without touching the disk. QImage leaves new pixels
// uninitialized, hence the fill, and the buffer must be open for writing before save().
QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(IntakePdfTest, TheSignatureBlockSaysWhatIsOnFile) {
  // Without a signing date the block says that no signature is on file. With a date but no picture
  // it says that the signature could not be loaded, whether the url is blank or names a copy.
  const struct {
    const char* name;
    std::optional<QString> path;
    std::optional<QString> url;
    std::optional<DateTime> signedAt;
    bool picture;
    const char* shown;
    const char* notShown;
  } cases[] = {
      {"from a pending intake", std::nullopt, std::nullopt, std::nullopt, false, "No signature on file", "Signed:"},
      {"signed, no file nor copy", std::nullopt, QStringLiteral("  "), DateTime::local(2025, 3, 2, 9, 0), false,
       "could not be loaded", "No signature on file"},
      {"a copy that did not load", std::nullopt, QStringLiteral("sig/x.png"), DateTime::local(2025, 3, 2, 9, 0), false,
       "could not be loaded", "No signature on file"},
      {"the picture", QStringLiteral("/tmp/x.png"), std::nullopt, DateTime::local(2025, 3, 2, 9, 0), true,
       "Signed:", "could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IntakeForm f = printedIntake();
    f.status = QStringLiteral("completed");
    f.signaturePath = c.path;
    f.signatureUrl = c.url;
    f.signedAt = c.signedAt;
    // The signer's name is set only along with a signing date, so the last check of the loop
    // expects its row in exactly the signed cases.
    f.signerName = c.signedAt ? std::optional(QStringLiteral("Sara Karimi")) : std::nullopt;
    IntakePdfInput in{f, false, QString(), std::nullopt, c.picture ? std::optional(pngOf(240, 80)) : std::nullopt};
    const QString text = intakeText(in);
    EXPECT_TRUE(printed(text, QString::fromUtf8(c.shown)));
    EXPECT_FALSE(printed(text, QString::fromUtf8(c.notShown)));
    EXPECT_FALSE(printed(text, QStringLiteral("Draft")));
    EXPECT_EQ(printed(text, QStringLiteral("Signer name")), c.signedAt.has_value());
  }
}

TEST(IntakePdfTest, NothingIsFetchedForADraftOrWithoutASource) {
  // Counts the calls to the logo source, the only source this test fills in.
  int fetched = 0;
  IntakePdfSources sources;
  sources.logo = [&]() -> QCoro::Task<std::optional<QByteArray>> {
    ++fetched;
    co_return std::nullopt;
  };
  IntakeForm draft = printedIntake();
  // The draft does name a signature file, yet prepare() must return no signature for it.
  draft.signaturePath = QStringLiteral("/no/such/file.png");
  EXPECT_FALSE(runTask(IntakePdf::prepare(sources, draft, false, {})).signature);
  EXPECT_EQ(fetched, 1);  // the logo only
  IntakeForm blank = printedIntake();
  blank.status = QStringLiteral("completed");
  // Completed, but with no path and a url of blanks only, which does not count as a source.
  blank.signatureUrl = QStringLiteral("   ");
  EXPECT_FALSE(IntakePdf::hasSignatureSource(blank));
  EXPECT_FALSE(runTask(IntakePdf::prepare(sources, blank, false, {})).signature);
}

}  // namespace
}  // namespace qiv::test
