/*
 * Lays a form submission out as a PDF: letterhead, title, patient and date, the questions with
 * their answers, the signature block and the clinic note. generate() gives the exporter a job that
 * gathers the logo and signature bytes through prepare() and passes them to buildDocument(), which
 * takes its pictures from that input. A signature that breaks the size limits is dropped on the
 * way, and the rest of the form is still built.
 */
#include "presentation/features/forms/form_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/text_helpers.h"
#include "domain/forms/form_answer_format.h"
#include "domain/forms/form_filling.h"
#include "presentation/features/documents/stored_files.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace qiv {

namespace {

const QString kFormPdfTag = QStringLiteral("FormFill");
const QColor kFormGrey(97, 97, 97);
const QColor kFormDarkGrey(66, 66, 66);

PdfTextStyle toned(double size, bool bold, const QColor& color) {
  PdfTextStyle style = PdfTextStyle::sized(size, bold);
  style.color = color;
  return style;
}

// Direction and alignment follow the page's language, not the text itself. Labels and fixed
// wording go through here, while the title, answers, signer and notes go through pdfStoredText.
PdfElementPtr plain(const QString& text, bool fa, const PdfTextStyle& style) {
  return std::make_shared<PdfText>(text, fa ? Qt::RightToLeft : Qt::LeftToRight, fa ? Qt::AlignRight : Qt::AlignLeft,
                                   style);
}

// Walks the fields held by the submission itself, in their order, so an answer with no matching
// field is not printed.
void addFields(PdfDocument& doc, const FormSubmission& s, bool fa) {
  const auto formatDate = [fa](const DateTime& d) { return AppDate::formatFor(d, fa); };
  const auto formatMoney = [fa](double amount) { return pdfMoney(fa, amount); };
  for (const FormFieldDef& f : s.fields) {
    const QString label = fa ? f.labelFa : f.labelEn;
    const Json& answer = answerOf(s.answers, f);
    switch (f.type) {
      case FormFieldType::section:
        doc.add(std::make_shared<PdfSpacer>(10));
        doc.add(plain(label, fa, toned(12, true, kFormDarkGrey)));
        doc.add(std::make_shared<PdfSpacer>(4));
        break;
      case FormFieldType::statement:
        doc.add(plain(label, fa, PdfTextStyle::sized(10)));
        doc.add(std::make_shared<PdfSpacer>(8));
        break;
      case FormFieldType::acknowledge: {
        // Only the JSON value true ticks the box; any other value prints it empty.
        const QString box = answer == Json(true) ? QStringLiteral("[X]") : QStringLiteral("[  ]");
        QList<PdfRow::Child> cells{
            {std::make_shared<PdfText>(box, Qt::LeftToRight, Qt::AlignLeft, PdfTextStyle::sized(10)), 0},
            {std::make_shared<PdfSpacer>(0, 6), 0},
            {plain(label, fa, PdfTextStyle::sized(10)), 1}};
        doc.add(std::make_shared<PdfRow>(cells));
        doc.add(std::make_shared<PdfSpacer>(6));
        break;
      }
      // Every type not named above prints as a small label with its answer below, so a newly added
      // type lands here unless it gets its own case.
      default: {
        const QString text = formatFormAnswer(f, answer, fa, formatDate, formatMoney);
        doc.add(plain(label, fa, toned(9, true, kFormGrey)));
        // An empty answer prints as a dash, which keeps an unanswered question visible on paper.
        doc.add(pdfStoredText(text.isEmpty() ? QStringLiteral("—") : text, fa, PdfTextStyle::sized(11)));
        doc.add(std::make_shared<PdfSpacer>(6));
      }
    }
  }
}

// A draft without a picture gets one grey line and nothing else. A draft with a picture, or any
// completed form, gets the full block, where signer, relation and date each appear only if
// present.
void addSignatureBlock(PdfDocument& doc, const FormSubmission& s, bool fa, const std::optional<QByteArray>& bytes) {
  std::shared_ptr<PdfImage> picture;
  // The tests below ask for the picture, not the bytes, so bytes that give no picture are handled
  // as if there were none.
  if (bytes) picture = PdfImage::fromBytes(*bytes, 200, 70);
  if (!s.isCompleted() && !picture) {
    doc.add(plain(pick(fa, u"Draft — not yet signed.", u"این فرم هنوز کامل و امضا نشده است."), fa,
                  toned(10, false, kFormGrey)));
    return;
  }
  auto column = std::make_shared<PdfColumn>();
  if (picture) {
    // The picture sits at the start of the line, in its 70 pt box.
    QList<PdfRow::Child> cells{{picture, 0}, {std::make_shared<PdfSpacer>(0, 0), 1}};
    column->add(std::make_shared<PdfRow>(cells));
    column->add(std::make_shared<PdfSpacer>(4));
  } else if (s.requiresSignature) {
    column->add(plain(pick(fa, u"Signature on file, but it could not be loaded for this copy",
                           u"امضا ثبت شده است، اما برای این نسخه بارگیری نشد"),
                      fa, toned(10, false, kFormGrey)));
    column->add(std::make_shared<PdfSpacer>(4));
  }
  const QString signer = s.signerName.value_or(QString()).trimmed();
  if (!signer.isEmpty()) column->add(pdfStoredText(signer, fa, PdfTextStyle::sized(11, true)));
  if (s.signerRelation)
    column->add(plain(pick(fa, u"Signed as", u"امضا به\u200Cعنوان") + QStringLiteral(": ") +
                          formSignerRelationLabel(*s.signerRelation, fa),
                      fa, PdfTextStyle::sized(9)));
  if (s.signedAt)
    column->add(
        plain(pick(fa, u"Signed on", u"تاریخ امضا") + QStringLiteral(": ") + AppDate::formatAtFor(*s.signedAt, fa), fa,
              PdfTextStyle::sized(9)));
  // Added as one unit so that a page break does not part the signature from the name and date that
  // belong to it.
  doc.add(std::make_shared<PdfKeepTogether>(column));
}

}  // namespace

// Checks the byte count first, then the dimensions the image reader reports, without asking for
// the decoded picture: a small file can still declare a huge one. Values equal to a limit pass;
// empty data, an unreadable format or an unknown size is refused.
bool FormPdf::signatureWithinLimits(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kSignatureBytes) return false;
  // QBuffer wants a non-const array. The copy shares its data with the original, and it and the
  // buffer are declared before the reader because they must outlive it.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return false;
  const QSize size = reader.size();
  return size.isValid() && size.width() <= kSignatureMaxWidth && size.height() <= kSignatureMaxHeight;
}

// The texts are taken by value because the coroutine keeps using them after its caller has moved
// on; files is a plain pointer and must stay valid until the task ends. An oversized device file
// only loses its path, so the url can still supply the signature.
QCoro::Task<std::optional<QByteArray>> FormPdf::loadSignature(ObjectFileStore* files, std::optional<QString> path,
                                                              std::optional<QString> url) {
  // A device file beyond the budget is never read into memory.
  if (path && QFileInfo(*path).size() > kSignatureBytes) path.reset();
  auto bytes = co_await signatureBytes(files, url, kSignatureLimit, path, kSignatureBytes);
  // Checked again after loading, since the test above looks only at the size of a device file and
  // not at its content or at what the url gives.
  if (bytes && !signatureWithinLimits(*bytes)) {
    AppLogger::info(kFormPdfTag, QStringLiteral("signature left out of the form: not a picture within the limits"));
    bytes.reset();
  }
  co_return bytes;
}

QCoro::Task<FormPdfInput> FormPdf::prepare(FormPdfSources sources, FormSubmission submission, bool fa,
                                           QString patientName, QString clinicName) {
  // Started side by side, then awaited one by one.
  auto logoTask =
      [](std::function<QCoro::Task<std::optional<QByteArray>>()> logo) -> QCoro::Task<std::optional<QByteArray>> {
    // The function arrives as a parameter, not a capture: parameters are kept in the coroutine's
    // frame, while captures would die with this temporary lambda at the end of the statement.
    if (!logo) co_return std::nullopt;
    co_return co_await logo();
  }(sources.logo);
  auto signatureTask = loadSignature(sources.files, submission.signaturePath, submission.signatureUrl);
  FormPdfInput input;
  input.logo = co_await std::move(logoTask);
  input.signature = co_await std::move(signatureTask);
  // Moved only after the signature path and url have been copied into their task above.
  input.submission = std::move(submission);
  input.fa = fa;
  input.patientName = std::move(patientName);
  input.clinicName = std::move(clinicName);
  co_return input;
}

std::shared_ptr<PdfDocument> FormPdf::buildDocument(const FormPdfInput& in) {
  const bool fa = in.fa;
  const FormSubmission& s = in.submission;
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), fa ? Qt::RightToLeft : Qt::LeftToRight);
  const QString title = fa ? s.titleFa : s.titleEn;
  doc->setTitle(title);
  // With neither a clinic name nor a logo, the letterhead and its gap are both left out.
  if (!in.clinicName.isEmpty() || in.logo) {
    doc->add(PdfLetterhead::block(in.logo, in.clinicName.isEmpty() ? std::nullopt : std::optional(in.clinicName), fa));
    doc->add(std::make_shared<PdfSpacer>(10));
  }
  doc->add(pdfStoredText(title, fa, PdfTextStyle::sized(17, true)));
  doc->add(std::make_shared<PdfSpacer>(6));
  if (!in.patientName.isEmpty()) doc->add(pdfLabelled(pick(fa, u"Patient", u"بیمار"), in.patientName, fa));
  // A signed form carries its signing time here; one without it falls back to the time it was
  // created.
  doc->add(plain(
      pick(fa, u"Date", u"تاریخ") + QStringLiteral(": ") + AppDate::formatAtFor(s.signedAt.value_or(s.createdAt), fa),
      fa, PdfTextStyle::sized(10)));
  doc->add(std::make_shared<PdfSpacer>(14));
  addFields(*doc, s, fa);
  doc->add(std::make_shared<PdfSpacer>(20));
  doc->add(std::make_shared<PdfRule>(0.5, kFormGrey));
  doc->add(std::make_shared<PdfSpacer>(8));
  addSignatureBlock(*doc, s, fa, in.signature);
  // Notes of nothing but spaces count as none, so no bare heading is printed.
  const QString notes = s.notes.trimmed();
  if (!notes.isEmpty()) {
    doc->add(std::make_shared<PdfSpacer>(14));
    doc->add(plain(pick(fa, u"Clinic note", u"یادداشت مطب"), fa, PdfTextStyle::sized(10, true)));
    doc->add(std::make_shared<PdfSpacer>(2));
    doc->add(pdfStoredText(notes, fa, PdfTextStyle::sized(10)));
  }
  return doc;
}

QCoro::Task<QString> FormPdf::generate(PdfExport& exporter, FormPdfSources sources, FormSubmission submission, bool fa,
                                       QString patientName, QString clinicName) {
  co_return co_await exporter.present(
      [sources, submission, fa, patientName, clinicName]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        // The captures are read while prepare() is being called, before this coroutine can first
        // suspend; the layout then uses only the input that comes back.
        co_return buildDocument(co_await prepare(sources, submission, fa, patientName, clinicName));
      },
      QStringLiteral("form"));
}

}  // namespace qiv
