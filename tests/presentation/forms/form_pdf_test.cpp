// The printed form read back with pdftotext in both languages: the signature
// block for each state of the form and its picture, the answers as the PDF
// shows them, and the signature's limits.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include "presentation/features/forms/form_pdf.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// The text folded so that what poppler reads back of the embedded faces
// compares: presentation forms as plain letters, no direction marks or
// half-spaces, no blanks, and without the letters it drops (yeh, peh). Some
// joined letters of the Persian face do not read back at all: the Persian
// checks look for runs that do.
QString folded(QString text) {
  text = text.normalized(QString::NormalizationForm_KC);
  static const QRegularExpression dropped(QStringLiteral(
      "[\\s\\x{200C}-\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{06CC}\\x{064A}\\x{067E}]|^\\x{062A}"));
  return text.remove(dropped);
}

QString formText(const FormPdfInput& input) {
  return folded(PdfReadback(FormPdf::buildDocument(input)->toBytes()).text());
}

bool shows(const QString& text, const QString& expected) { return text.contains(folded(expected)); }

QByteArray signaturePng(int width = 240, int height = 80) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

FormFieldDef question(FormFieldType type, const QString& key, const QString& en, const QString& fa,
                      QList<FormFieldOption> options = {}) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  f.labelEn = en;
  f.labelFa = fa;
  f.options = std::move(options);
  return f;
}

FormSubmission filled(const QString& status) {
  FormSubmission s;
  s.id = QStringLiteral("s1");
  s.patientId = QStringLiteral("p1");
  s.titleEn = QStringLiteral("Medical history");
  s.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
  s.status = status;
  s.createdAt = DateTime::local(2024, 5, 1, 9, 0);
  s.fields = {
      question(FormFieldType::section, "s", "Health", QStringLiteral(u"سلامت")),
      question(FormFieldType::number, "visits", "Visits this year", QStringLiteral(u"مراجعه در سال")),
      question(FormFieldType::choice, "blood", "Blood group", QStringLiteral(u"گروه خون"),
               {{QStringLiteral("o"), QStringLiteral("Group O"), QStringLiteral(u"گروه او")}}),
      question(FormFieldType::shortText, "empty", "Nickname", QStringLiteral(u"نام مستعار")),
      question(FormFieldType::acknowledge, "agree", "I agree to the rules",
               QStringLiteral(u"قوانین را می‌پذیرم")),
      question(FormFieldType::acknowledge, "textual", "I read the leaflet", QStringLiteral(u"بروشور را خواندم"))};
  s.answers = Json{{"visits", "12.5"}, {"blood", "o"}, {"agree", true}, {"textual", "true"}};
  s.signerName = QStringLiteral("Sara Karimi");
  s.signerRelation = FormSignerRelation::parent;
  if (status == u"completed") s.signedAt = DateTime::local(2024, 5, 2, 10, 0);
  return s;
}

struct BlockCase {
  const char* status;
  bool picture;
  bool requiresSignature;
  bool draftNotice;
  bool notLoadedNotice;
  bool signerLines;
};

TEST(FormPdf, TheSignatureBlockForEachStateInBothLanguages) {
  const BlockCase cases[] = {
      {"draft", false, true, true, false, false},      {"draft", false, false, true, false, false},
      {"draft", true, true, false, false, true},       {"completed", false, true, false, true, true},
      {"completed", false, false, false, false, true}, {"completed", true, true, false, false, true},
  };
  for (bool fa : {false, true}) {
    for (const BlockCase& c : cases) {
      FormPdfInput in;
      in.submission = filled(QString::fromLatin1(c.status));
      in.submission.requiresSignature = c.requiresSignature;
      in.fa = fa;
      if (c.picture) in.signature = signaturePng();
      const QString text = formText(in);
      const std::string where = std::string(c.status) + (c.picture ? " with picture" : "") +
                                (c.requiresSignature ? " needing one" : "") + (fa ? " fa" : " en");
      const QString draft =
          fa ? QStringLiteral(u"هنوز کامل و امضا نشده است.") : QStringLiteral("Draft — not yet signed.");
      const QString notLoaded = fa ? QStringLiteral(u"امضا ثبت شده است")
                                   : QStringLiteral("Signature on file, but it could not be loaded for this copy");
      EXPECT_EQ(shows(text, draft), c.draftNotice) << where << "\n" << text.toStdString();
      EXPECT_EQ(shows(text, notLoaded), c.notLoadedNotice) << where;
      EXPECT_EQ(shows(text, QStringLiteral("Sara Karimi")), c.signerLines) << where;
      EXPECT_EQ(shows(text, fa ? QStringLiteral(u"امضا به\u200Cعنوان: والد") : QStringLiteral("Signed as: Parent")),
                c.signerLines)
          << where;
      const bool signedLine = c.signerLines && QString::fromLatin1(c.status) == u"completed";
      EXPECT_EQ(shows(text, fa ? QStringLiteral(u"تاریخ امضا") : QStringLiteral("Signed on:")), signedLine) << where;
    }
  }
}

TEST(FormPdf, AnswersAsThePrintedFormShowsThem) {
  FormPdfInput in;
  in.submission = filled(QStringLiteral("draft"));
  in.patientName = QStringLiteral("Sara Karimi");
  in.submission.notes = QStringLiteral("   ");
  QString text = formText(in);
  EXPECT_TRUE(shows(text, QStringLiteral("Medical history")));
  EXPECT_TRUE(shows(text, QStringLiteral("Patient: Sara Karimi")));
  EXPECT_TRUE(shows(text, QStringLiteral("Date: ")));
  EXPECT_TRUE(shows(text, QStringLiteral("Visits this year 12.5")));
  EXPECT_TRUE(shows(text, QStringLiteral("Blood group Group O")));  // the option's label
  EXPECT_TRUE(shows(text, QStringLiteral("Nickname —")));           // unanswered
  EXPECT_TRUE(shows(text, QStringLiteral("[X] I agree to the rules")));
  EXPECT_TRUE(shows(text, QStringLiteral("[ ] I read the leaflet")));  // the text "true" ticks nothing
  EXPECT_FALSE(shows(text, QStringLiteral("Clinic note")));            // blank notes print no section

  in.fa = true;
  in.patientName.clear();
  in.submission.notes = QStringLiteral(u" قبل از جراحی تماس گرفته شود ");
  in.clinicName = QStringLiteral(u"کلینیک لوتوس");
  text = formText(in);
  EXPECT_TRUE(shows(text, QStringLiteral(u"سابق")));
  EXPECT_FALSE(shows(text, QStringLiteral(u"بیمار:")));                     // no patient line without a name
  EXPECT_TRUE(shows(text, QStringLiteral(u"۱۲٫۵"))) << text.toStdString();  // Persian digits
  EXPECT_TRUE(shows(text, QStringLiteral(u"گروه او")));
  EXPECT_TRUE(shows(text, QStringLiteral(u"یادداشت مطب")));
  EXPECT_TRUE(shows(text, QStringLiteral(u"قبل از جراح")));
  EXPECT_TRUE(shows(text, QStringLiteral(u"کلینیک لوتوس")));

  // A form whose fields could not be read still prints, without field rows.
  in.submission.fields.clear();
  EXPECT_FALSE(shows(formText(in), QStringLiteral(u"گروه او")));
}

TEST(FormPdf, ASignatureBeyondItsLimitsIsNotDrawn) {
  EXPECT_TRUE(FormPdf::signatureWithinLimits(signaturePng()));
  EXPECT_FALSE(FormPdf::signatureWithinLimits(signaturePng(4001, 10)));
  EXPECT_FALSE(FormPdf::signatureWithinLimits(signaturePng(10, 2001)));
  EXPECT_FALSE(FormPdf::signatureWithinLimits(QByteArray("not a picture")));
  EXPECT_FALSE(FormPdf::signatureWithinLimits(QByteArray(FormPdf::kSignatureBytes + 1, 'x')));
  // A file outside the app's folders is never read, and without a stored copy there is none.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sig.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(signaturePng());
  file.close();
  EXPECT_FALSE(runTask(FormPdf::loadSignature(nullptr, path, std::nullopt)));
}

}  // namespace
}  // namespace qiv::test
