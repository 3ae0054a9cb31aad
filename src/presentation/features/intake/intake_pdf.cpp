/*
 * Turns one intake form into a PDF. present gives the exporter a builder that runs prepare and
 * then buildDocument: prepare awaits the logo and signature bytes and gathers them with the form
 * into one IntakePdfInput, and buildDocument lays that out without waiting for or fetching
 * anything. The status "completed" is tested in both, first to decide whether the signature is
 * fetched and then whether the signature block is printed, so the two tests have to stay alike.
 */
#include "presentation/features/intake/intake_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/forms/intake_constants.h"
#include "presentation/features/forms/form_pdf.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

namespace qiv {

namespace {

const QColor kIntakeDraftRed(198, 40, 40);
const QColor kIntakeGrey(97, 97, 97);

// Without a colour the style keeps the one PdfTextStyle::sized gave it.
PdfTextStyle intakeStyle(double size, bool bold, std::optional<QColor> color = std::nullopt) {
  PdfTextStyle style = PdfTextStyle::sized(size, bold);
  if (color) style.color = *color;
  return style;
}

PdfElementPtr intakeLine(const QString& text, bool fa, const PdfTextStyle& style) {
  return std::make_shared<PdfText>(text, fa ? Qt::RightToLeft : Qt::LeftToRight, fa ? Qt::AlignRight : Qt::AlignLeft,
                                   style);
}

}  // namespace

// A path counts unless it is empty, a url unless it is blank. prepare uses this to decide on
// fetching and buildDocument to word a missing picture, so both judge a source by the same rule.
bool IntakePdf::hasSignatureSource(const IntakeForm& f) {
  return (f.signaturePath && !f.signaturePath->isEmpty()) || (f.signatureUrl && !f.signatureUrl->trimmed().isEmpty());
}

QCoro::Task<IntakePdfInput> IntakePdf::prepare(IntakePdfSources sources, IntakeForm form, bool fa,
                                               QString patientName) {
  // A QCoro task starts running when it is called, so both loads are under way before the first
  // co_await below. The lambda captures nothing and takes logo as a parameter, because parameters
  // are copied into the coroutine frame while captures would be gone with this temporary lambda.
  auto logoTask =
      [](std::function<QCoro::Task<std::optional<QByteArray>>()> logo) -> QCoro::Task<std::optional<QByteArray>> {
    if (!logo) co_return std::nullopt;
    co_return co_await logo();
  }(sources.logo);
  // A draft's signature, or one with no source, is never fetched.
  const bool fetch = form.status == u"completed" && hasSignatureSource(form);
  auto signatureTask = [](bool fetch, ObjectFileStore* files, std::optional<QString> path,
                          std::optional<QString> url) -> QCoro::Task<std::optional<QByteArray>> {
    if (!fetch) co_return std::nullopt;
    // Empty values become null, so loadSignature gets only sources that hasSignatureSource would
    // count. An empty path beside a filled url, for example, is passed on as the url alone. Both
    // are copies, so the form keeps its own values.
    if (url && url->trimmed().isEmpty()) url.reset();
    if (path && path->isEmpty()) path.reset();
    co_return co_await FormPdf::loadSignature(files, path, url);
  }(fetch, sources.files, form.signaturePath, form.signatureUrl);
  IntakePdfInput input;
  input.logo = co_await std::move(logoTask);
  input.signature = co_await std::move(signatureTask);
  // Moved only now, after its status and signature fields were read for the tasks above.
  input.form = std::move(form);
  input.fa = fa;
  input.patientName = std::move(patientName);
  co_return input;
}

// Works from the input alone and adds blocks in printing order. A draft returns after the answers;
// a completed form goes on to the signature block.
std::shared_ptr<PdfDocument> IntakePdf::buildDocument(const IntakePdfInput& in) {
  const bool fa = in.fa;
  const IntakeForm& f = in.form;
  const bool completed = f.status == u"completed";
  const QString none = pick(fa, u"None reported", u"موردی گزارش نشده");
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), fa ? Qt::RightToLeft : Qt::LeftToRight);
  const QString title = pick(fa, u"Patient intake", u"پذیرش بیمار");
  doc->setTitle(title);
  doc->add(PdfLetterhead::block(in.logo, std::nullopt, fa));
  doc->add(std::make_shared<PdfSpacer>(10));
  doc->add(intakeLine(title, fa, intakeStyle(18, true)));
  if (!completed)
    doc->add(intakeLine(pick(fa, u"Draft", u"پیش‌نویس"), fa, intakeStyle(11, true, kIntakeDraftRed)));
  doc->add(std::make_shared<PdfSpacer>(6));
  if (const QString name = in.patientName.trimmed(); !name.isEmpty())
    doc->add(pdfLabelled(pick(fa, u"Patient", u"بیمار"), name, fa));
  doc->add(intakeLine(pick(fa, u"Date", u"تاریخ") + QStringLiteral(": ") + AppDate::formatAtFor(f.createdAt, fa), fa,
                      intakeStyle(10, false)));
  doc->add(std::make_shared<PdfSpacer>(12));
  // One answer as a bold label, its text and a gap. The value is trimmed first, so "  " prints as
  // "None reported" just like an empty one.
  const auto row = [&](const QString& label, const QString& value) {
    const QString shown = value.trimmed();
    doc->add(intakeLine(label, fa, intakeStyle(10, true)));
    doc->add(pdfStoredText(shown.isEmpty() ? none : shown, fa, intakeStyle(11, false)));
    doc->add(std::make_shared<PdfSpacer>(8));
  };
  QStringList labels;
  for (const QString& code : f.conditions) labels << IntakeConstants::label(code, fa);
  row(pick(fa, u"Chief complaint / reason for visit", u"شکایت اصلی / علت مراجعه"), f.chiefComplaint);
  // An unreadable list gets its own wording, since its labels could join to an empty string and
  // row would then print "None reported", a false medical answer. Two readable conditions A and B
  // print as "A, B", with the Persian comma in Persian.
  row(pick(fa, u"Medical conditions", u"بیماری‌های زمینه‌ای"),
      f.conditionsUnreadable ? IntakeConstants::unreadableAnswer(fa)
                             : labels.join(fa ? QStringLiteral("، ") : QStringLiteral(", ")));
  row(pick(fa, u"Current medications", u"داروهای مصرفی فعلی"), f.medications);
  row(pick(fa, u"Allergies", u"حساسیت‌ها"), f.allergies);
  row(pick(fa, u"Smoker / tobacco use", u"مصرف دخانیات"), IntakeConstants::yesNoAnswer(f.isSmoker, fa));
  row(pick(fa, u"Pregnant / nursing", u"بارداری / شیردهی"), IntakeConstants::yesNoAnswer(f.isPregnant, fa));
  // Unlike the questions above, blank notes leave out the whole row.
  if (!f.notes.trimmed().isEmpty()) row(pick(fa, u"Additional notes", u"توضیحات تکمیلی"), f.notes);
  if (!completed) return doc;

  doc->add(std::make_shared<PdfSpacer>(16));
  // The signature part is collected in its own column so that it can be added as one
  // PdfKeepTogether block at the end.
  auto block = std::make_shared<PdfColumn>();
  if (const QString signer = f.signerName.value_or(QString()).trimmed(); !signer.isEmpty())
    block->add(pdfLabelled(pick(fa, u"Signer name", u"نام امضاکننده"), signer, fa));
  if (f.signedAt)
    block->add(
        intakeLine(pick(fa, u"Signed", u"امضا شد") + QStringLiteral(": ") + AppDate::formatAtFor(*f.signedAt, fa), fa,
                   intakeStyle(10, false)));
  block->add(std::make_shared<PdfSpacer>(8));
  std::shared_ptr<PdfImage> picture;
  // picture stays null when no bytes were fetched or fromBytes gives none back; both cases end in
  // the text line below.
  if (in.signature) picture = PdfImage::fromBytes(*in.signature, 270, 90);
  if (picture) {
    // The empty cells on either side have weight 1 and the picture 0, so the spare width is split
    // evenly and the picture sits in the middle.
    QList<PdfRow::Child> cells{
        {std::make_shared<PdfSpacer>(0, 0), 1}, {picture, 0}, {std::make_shared<PdfSpacer>(0, 0), 1}};
    block->add(std::make_shared<PdfRow>(cells));
  } else {
    // A signing day alone is enough to count as signed: with signedAt set but neither path nor
    // url, the line says the signature could not be loaded, not that there is none.
    const bool recorded = hasSignatureSource(f) || f.signedAt.has_value();
    block->add(intakeLine(recorded ? pick(fa, u"Signature on file, but it could not be loaded for this copy",
                                          u"امضا ثبت شده است، اما برای این نسخه بارگیری نشد")
                                   : pick(fa, u"No signature on file", u"امضایی ثبت نشده است"),
                          fa, intakeStyle(10, false, kIntakeGrey)));
  }
  doc->add(std::make_shared<PdfKeepTogether>(block));
  return doc;
}

QCoro::Task<QString> IntakePdf::present(PdfExport& exporter, IntakePdfSources sources, IntakeForm form, bool fa,
                                        QString patientName) {
  // The builder is itself a coroutine that reads its captures from the closure. Awaiting present
  // within the same expression keeps that closure alive until the export has finished.
  co_return co_await exporter.present(
      [sources, form, fa, patientName]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        co_return buildDocument(co_await prepare(sources, form, fa, patientName));
      },
      QStringLiteral("intake-form"));
}

}  // namespace qiv
