/*
 * Builds the printable PDF of one consent in two stages: a coroutine gathers the patient,
 * signature image, logo and tooth chart pictures into one input value, and a synchronous layout
 * step turns that value into a document. The layout does no lookups of its own, so whatever the
 * gathering could not get must already show in the input as an absent value or a flag. A failed
 * patient or chart lookup is logged and does not stop the document. Chart pictures are made only
 * for signed treatment consents, from the record history cut back to the signing time.
 */
#include "presentation/features/consents/consent_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"
#include "presentation/features/documents/stored_files.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QBuffer>
#include <QImage>

namespace qiv {

namespace {

const QString kConsentPdfTag = QStringLiteral("ConsentPdf");
const QColor kConsentGrey(97, 97, 97);
// In PDF points, 72 to the inch: 2 / 2.54 * 72 = 56.69.
constexpr double kMargin = 56.69;  // 2 cm

PdfElementPtr greyLine(const QString& text, bool fa, double size) {
  PdfTextStyle style = PdfTextStyle::sized(size);
  style.color = kConsentGrey;
  return std::make_shared<PdfText>(text, fa ? Qt::RightToLeft : Qt::LeftToRight, fa ? Qt::AlignRight : Qt::AlignLeft,
                                   style);
}

// Bytes that give no picture leave the caption standing alone in the cell.
PdfElementPtr chartCell(const QByteArray& png, const QString& caption, bool fa) {
  auto column = std::make_shared<PdfColumn>();
  // In the middle of its place, above its centred caption: a picture drawn
  // from the place's start stood at the page's left edge when it was alone.
  if (auto picture = PdfImage::fromBytes(png, 230, 140))
    column->add(std::make_shared<PdfRow>(
        QList<PdfRow::Child>{{std::make_shared<PdfSpacer>(0), 1}, {picture, 0}, {std::make_shared<PdfSpacer>(0), 1}}));
  column->add(std::make_shared<PdfSpacer>(3));
  column->add(std::make_shared<PdfText>(caption, fa ? Qt::RightToLeft : Qt::LeftToRight, Qt::AlignHCenter,
                                        PdfTextStyle::sized(8)));
  return column;
}

}  // namespace

// No value means a chart does not apply to this consent; an empty list means it applies but
// nothing was charted by then.
std::optional<std::vector<ClinicalRecord>> ConsentPdf::chartAtSigning(const Consent& consent,
                                                                      const std::vector<ChartedRecord>& history) {
  if (consent.type != ConsentType::treatment || !consent.signedAt) return std::nullopt;
  // The chart as it stood at the moment of signing: nothing charted after it,
  // everything taken off after it.
  return ToothChart::historyAsOf(history, *consent.signedAt);
}

QByteArray ConsentPdf::renderChart(const std::vector<ClinicalRecord>& findings, ToothNumberingSystem numbering) {
  // The 3D chart's still picture, without tooth numbers.
  Chart3DSnapshotOptions options;
  options.numbers = false;
  return Chart3DSnapshot::png(findings, numbering, options);
}

// Both "does not apply" and "nothing charted" give an empty result, which prints nothing. The
// second picture is made only when a finding is still pending: a chart of finished work alone gets
// one picture, since the "after" one would show the same findings.
ConsentChart ConsentPdf::chartOf(const Consent& consent, const std::vector<ChartedRecord>& history,
                                 ToothNumberingSystem numbering) {
  const auto findings = chartAtSigning(consent, history);
  if (!findings || findings->empty()) return {};
  ConsentChart chart;
  chart.atSigning = renderChart(*findings, numbering);
  if (std::any_of(findings->begin(), findings->end(), &ChartPresentation::isPending))
    chart.afterTreatment = renderChart(ChartPresentation::plannedAsDone(*findings), numbering);
  return chart;
}

// The parameters are taken by value because a coroutine outlives the call that starts it, and
// references could dangle across a co_await. For the same reason the lambdas below capture
// nothing: each closure is gone once its task has started, while arguments are kept in the
// coroutine frame.
QCoro::Task<ConsentPdfInput> ConsentPdf::prepare(ConsentPdfSources sources, Consent consent, bool fa) {
  // Started side by side, then awaited one by one.
  auto patientTask = [](PatientRepository* patients, QString id) -> QCoro::Task<std::optional<Patient>> {
    if (!patients) co_return std::nullopt;
    try {
      co_return co_await patients->getPatientById(id);
    } catch (const std::exception& e) {
      AppLogger::info(kConsentPdfTag, QStringLiteral("patient lookup failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
  }(sources.patients, consent.patientId);
  auto signatureTask = signatureBytes(sources.files, consent.signatureUrl, kSignatureLimit, consent.signaturePath);
  auto logoTask =
      [](std::function<QCoro::Task<std::optional<QByteArray>>()> logo) -> QCoro::Task<std::optional<QByteArray>> {
    if (!logo) co_return std::nullopt;
    co_return co_await logo();
  }(sources.logo);
  auto chartTask = [](ClinicalRecordRepository* chart, Consent c,
                      ToothNumberingSystem numbering) -> QCoro::Task<ConsentChart> {
    // The same conditions as in chartAtSigning, tested first so that the history is not read for a
    // consent that gets no chart.
    if (!chart || c.type != ConsentType::treatment || !c.signedAt) co_return ConsentChart{};
    try {
      const auto history = co_await chart->getRecordHistoryForPatient(c.patientId);
      co_return chartOf(c, history, numbering);
    } catch (const std::exception& e) {
      AppLogger::info(kConsentPdfTag, QStringLiteral("chart at signing not drawn: ") + QString::fromUtf8(e.what()));
    }
    // Reached only after an exception. The flag keeps a failed chart apart from an empty one, so
    // the document can say that a picture is missing.
    co_return ConsentChart{.drawFailed = true};
  }(sources.chart, consent, sources.numbering ? sources.numbering() : ToothNumberingSystem::fdi);

  ConsentPdfInput input;
  const std::optional<Patient> patient = co_await std::move(patientTask);
  input.signature = co_await std::move(signatureTask);
  input.logo = co_await std::move(logoTask);
  input.chart = co_await std::move(chartTask);
  // Moved from only here, after the calls above have read its fields.
  input.consent = std::move(consent);
  input.fa = fa;
  if (patient) {
    // Trimming drops the joining space when one of the names is empty, and leaves an empty string,
    // hence no patient line, when both are.
    input.patientName = (patient->firstName + u' ' + patient->lastName).trimmed();
    input.fileNumber = patient->fileNumber;
  }
  input.clinicName = sources.clinicName ? sources.clinicName() : std::nullopt;
  co_return input;
}

std::shared_ptr<PdfDocument> ConsentPdf::buildDocument(const ConsentPdfInput& in) {
  const bool fa = in.fa;
  const Qt::LayoutDirection direction = fa ? Qt::RightToLeft : Qt::LeftToRight;
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), direction);
  doc->setTitle(in.consent.title);
  doc->setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
  doc->add(PdfLetterhead::block(in.logo, in.clinicName, fa));
  doc->add(std::make_shared<PdfSpacer>(10));
  doc->add(pdfStoredText(in.consent.title, fa, PdfTextStyle::sized(18, true)));
  doc->add(std::make_shared<PdfSpacer>(4));
  if (!in.patientName.isEmpty()) doc->add(pdfLabelled(pick(fa, u"Patient", u"بیمار"), in.patientName, fa));
  if (const auto number = normalizeFileNumber(in.fileNumber))
    doc->add(pdfLabelled(pick(fa, u"File number", u"شماره پرونده"), fileNumberForDocument(*number, fa), fa));
  doc->add(std::make_shared<PdfSpacer>(12));
  if (in.chart.atSigning) {
    // Cells of equal weight share the width, so a lone picture gets the whole row and two get half
    // each, less the gap between them.
    QList<PdfRow::Child> cells{{chartCell(*in.chart.atSigning, pick(fa, u"When signed", u"هنگام امضا"), fa), 1}};
    if (in.chart.afterTreatment) {
      cells.append({std::make_shared<PdfSpacer>(0, 10), 0});
      cells.append({chartCell(*in.chart.afterTreatment, pick(fa, u"After", u"پس از درمان"), fa), 1});
    }
    doc->add(std::make_shared<PdfKeepTogether>(std::make_shared<PdfRow>(cells)));
    doc->add(std::make_shared<PdfSpacer>(12));
  } else if (in.chart.drawFailed) {
    doc->add(greyLine(pick(fa, u"The chart as it stood when this was signed could not be printed.",
                           u"نمودار دندان‌ها در زمان امضا قابل چاپ نبود."),
                      fa, 9));
    doc->add(std::make_shared<PdfSpacer>(12));
  }
  doc->add(pdfStoredText(in.consent.body, fa, PdfTextStyle::sized(11)));
  doc->add(std::make_shared<PdfSpacer>(24));
  // A name of spaces only counts as no name, and the line is left out.
  const QString signer = in.consent.signerName.value_or(QString()).trimmed();
  if (!signer.isEmpty()) doc->add(pdfLabelled(pick(fa, u"Signed by", u"امضاکننده"), signer, fa));
  if (in.consent.signedAt)
    doc->add(std::make_shared<PdfText>(
        pick(fa, u"Signed", u"امضا شد") + QStringLiteral(": ") + AppDate::formatAtFor(*in.consent.signedAt, fa),
        direction, fa ? Qt::AlignRight : Qt::AlignLeft, PdfTextStyle::sized(10)));
  doc->add(std::make_shared<PdfSpacer>(8));
  std::shared_ptr<PdfImage> signature;
  // The width limit is the page width less both margins: 595.2756 - 2 * 56.69 = 481.8956 points.
  if (in.signature) signature = PdfImage::fromBytes(*in.signature, 595.2756 - 2 * kMargin, 90);
  if (signature) {
    doc->add(signature);
  } else {
    // Reached both when no bytes came and when they gave no picture. A stored path or link shows
    // that a signature was recorded, so the copy must not claim there is none.
    const bool onFile = (in.consent.signaturePath && !in.consent.signaturePath->isEmpty()) ||
                        (in.consent.signatureUrl && !in.consent.signatureUrl->trimmed().isEmpty());
    doc->add(greyLine(onFile ? pick(fa, u"Signature on file, but it could not be loaded for this copy",
                                    u"امضا ثبت شده است، اما برای این نسخه بارگیری نشد")
                             : pick(fa, u"No signature on file", u"امضایی ثبت نشده است"),
                      fa, 10));
  }
  return doc;
}

// The builder holds its own copies of the sources and consent, and prepare receives further
// copies, so running it does not use them up. The captures live in the closure, not in the
// coroutine frame, so the closure has to stay alive until the document is built.
QCoro::Task<QString> ConsentPdf::generate(PdfExport& exporter, ConsentPdfSources sources, Consent consent, bool fa) {
  co_return co_await exporter.present(
      [sources, consent, fa]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        co_return buildDocument(co_await prepare(sources, consent, fa));
      },
      QStringLiteral("consent"));
}

}  // namespace qiv
