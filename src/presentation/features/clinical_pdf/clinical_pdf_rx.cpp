/*
 * Builds a prescription as a PDF and hands it to an exporter. The export runs in two steps:
 * gatherPrescription reads the sources side by side and folds the results, failures included, into
 * one RxPdfData, then prescriptionDocument turns that value into pages without loading anything
 * more. A source that fails does not stop the export; its absence is carried as an empty optional,
 * a flag or a count, and the layout step decides what to print for it. The signed state of the
 * prescription steers much of the layout: the draft marks, the signing date and the signature box.
 * The table cells and acknowledgement lines can also be had on their own, through the same helpers
 * the document uses.
 */
#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/file_numbers.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/clinical_pdf/clinical_pdf_parts.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/within_limit.h"

#include <QPainter>
#include <vector>

namespace qiv {
namespace {

const QString kClinicalPdfRxTag = QStringLiteral("ClinicalPdf");

// The value of one source, or nothing when it failed or ran past the limit.
template <typename T>
QCoro::Task<std::optional<T>> attempt(std::function<QCoro::Task<T>()> load, const char* what) {
  // A source that was not supplied gives the same empty result as one that failed, so callers need
  // no separate check before awaiting.
  if (!load) co_return std::nullopt;
  try {
    co_return co_await withinLimit<T>(std::move(load), ClinicalPdf::kSourceLimit);
  } catch (const std::exception& e) {
    // The failure ends here as a log entry, so one broken source cannot take the whole paper down
    // with it. The `what` word only tells the sources apart in the log.
    AppLogger::warning(kClinicalPdfRxTag, QString::fromLatin1(what) + QStringLiteral(" not read: ") + errorLogText(e));
    co_return std::nullopt;
  }
}

// Used both for the boxed notice on the first page and for the running header, so the two always
// read the same.
QString draftText(bool fa) {
  return pick(fa, u"DRAFT — NOT VALID FOR DISPENSING",
              u"پیش‌نویس — فاقد اعتبار برای تحویل دارو");
}

// A paper printed from a signing the clinic's record may still refuse.
QString notYetKeptText(bool fa) {
  return pick(fa, u"Signed on this device; not yet in the clinic's record when printed.",
              u"در این دستگاه امضا شد و هنگام چاپ هنوز در سابقهٔ مطب ثبت نشده بود.");
}

PdfTextStyle red(double size) {
  PdfTextStyle s = PdfTextStyle::sized(size, true);
  s.color = ClinicalPdf::kWarningRed;
  return s;
}

// Allergies and medical alerts as the header's detail. Alerts that could not
// be read are said to be missing: a prescriber must never take silence for
// "no allergies".
PdfElementPtr alertBlock(const RxPdfData& d) {
  using clinical_pdf::line;
  const bool fa = d.fa;
  const QString heading =
      pick(fa, u"Allergies and medical alerts", u"حساسیت‌ها و هشدارهای پزشکی");
  auto column = std::make_shared<PdfColumn>();
  // Three states are told apart: a summary with content is printed in full, an empty summary is a
  // real answer and gets a sentence of its own, and an absent summary must not be worded as an
  // answer at all.
  if (d.summary && !d.summary->isEmpty()) {
    column->add(line(heading + u':', fa, red(12)));
    if (d.summary->allergies)
      column->add(pdfLabelled(pick(fa, u"Allergies", u"حساسیت‌ها"), *d.summary->allergies, fa));
    if (!d.summary->told.isEmpty())
      column->add(pdfLabelled(toldAllergiesLabel(fa), d.summary->told.join(pick(fa, u"; ", u"؛ ")), fa));
    for (const QString& l : d.summary->conditions) column->add(pdfStoredText(l, fa));
    for (const QString& l : d.summary->lines) column->add(pdfStoredText(l, fa));
  } else if (d.summary && d.alertsLoaded) {
    // This branch also requires that the alerts were read, because "Not recorded" and "No known
    // allergies" are claims about the record. The second is used only when the intake form itself
    // said so.
    column->add(pdfLabelled(heading,
                            d.summary->intakeSaysNone
                                ? pick(fa, u"No known allergies (intake form)",
                                       u"حساسیت شناخته‌شده‌ای ندارد (فرم پذیرش)")
                                : pick(fa, u"Not recorded", u"ثبت نشده"),
                            fa, PdfTextStyle::sized(12, true)));
  }
  // Tested apart from the branches above, so the warning can follow real content: if the alerts
  // failed but the intake form gave allergies, the paper shows those allergies and this line
  // beneath them.
  if (!d.alertsLoaded)
    column->add(line(pick(fa, u"Medical alerts could not be loaded — check the patient's record before dispensing.",
                          u"هشدارهای پزشکی بارگیری نشد — پیش از تحویل دارو پروندهٔ بیمار را بررسی کنید."),
                     fa, red(10)));
  return column;
}

// The single path from a stored medication to its printed words; the table and
// prescriptionRowCells both go through it and so cannot drift apart.
RxDocumentLine printedLine(const Medication& m, bool fa) { return medicationForDocument(rxLineForDocument(m), fa); }

// Returns five cells in the order of prescriptionHeaders; a change to one needs the same change in
// the other. Name and dosage share the first cell: "Amoxicillin" and "500 mg" give "Amoxicillin
// 500 mg", and an empty dosage leaves no trailing space.
QStringList cellsOf(const RxDocumentLine& l) {
  QStringList first;
  for (const QString& part : {l.name, l.dosage})
    if (!part.isEmpty()) first.append(part);
  return {first.join(u' '), l.dose, l.frequency, l.duration, l.quantity};
}

// The cells of one medication as printed; a catalog drug in a Persian script
// keeps its English name under the Persian one, as pharmacies read it.
QList<PdfElementPtr> rowBlocks(const Medication& m, bool fa) {
  using clinical_pdf::grey;
  const RxDocumentLine l = printedLine(m, fa);
  QList<PdfElementPtr> blocks;
  for (const QString& text : cellsOf(l)) blocks.append(pdfStoredText(text, fa));
  // The drug cell is still first here because rows are built in reading order; the caller reverses
  // them for Persian only afterwards. Reversing earlier would put the English name under the
  // quantity.
  if (l.latinName)
    blocks.first() = std::make_shared<PdfColumn>(
        QList<PdfElementPtr>{blocks.first(), pdfStoredText(*l.latinName, fa, grey(8, ClinicalPdf::kSmallGrey))});
  return blocks;
}

}  // namespace

// Headings in reading order, drug first, for both languages. The order on the page is settled
// later, in prescriptionDocument.
QStringList ClinicalPdf::prescriptionHeaders(bool fa) {
  if (fa)
    return {QStringLiteral("دارو"), QStringLiteral("مقدار هر نوبت"), QStringLiteral("دفعات"), QStringLiteral("مدت"),
            QStringLiteral("تعداد")};
  return {QStringLiteral("Medication"), QStringLiteral("Dose"), QStringLiteral("Frequency"), QStringLiteral("Duration"),
          QStringLiteral("Quantity")};
}

QStringList ClinicalPdf::prescriptionRowCells(const Medication& medication, bool fa) {
  return cellsOf(printedLine(medication, fa));
}

// Reads the acknowledgements out of the same JSON that holds the medications and words them
// through two callbacks, one for drug names and one for pieces of text set into the sentence. An
// empty list means the document leaves the whole section out.
QStringList ClinicalPdf::rxAcknowledgementLines(const QString& medicationsJson, bool fa) {
  // Drugs are named as the table names them: the catalog's name in the
  // document's language, else the name as written.
  const RxTextMap nameOf = [fa](const QString& name) {
    // A name the catalog does not know gives a null entry, and the trimmed name as written is used
    // instead.
    const DrugEntry* entry = catalogDrugNamed(name);
    return entry ? entry->name(fa) : name.trimmed();
  };
  const RxTextMap run = [fa](const QString& text) { return pdfRun(text, fa); };
  return rxAcknowledgementWords(readRxAcknowledgements(medicationsJson), nameOf, fa, run);
}

// The parameters are taken by value because this is a coroutine: they live in its frame and stay
// valid across each co_await, where a reference to a caller's temporary might not.
QCoro::Task<RxPdfData> ClinicalPdf::gatherPrescription(RxPdfSources sources, QString clinicName, bool fa,
                                                       QString patientName, Prescription prescription) {
  RxPdfData d;
  d.clinicName = clinicName;
  d.fa = fa;
  d.patientName = patientName;
  d.prescription = prescription;
  const QString id = prescription.patientId;
  // All sources start at once; each is awaited within its own limit.
  auto patientTask = attempt<std::optional<Patient>>(
      sources.patient ? std::function([=] { return sources.patient(id); }) : nullptr, "patient");
  // The lambdas copy what they use, and a source that is not set becomes an empty function, which
  // attempt answers with nothing instead of calling it.
  auto alertsTask = attempt<QList<PatientAlert>>(
      sources.alerts ? std::function([=] { return sources.alerts(id); }) : nullptr, "alerts");
  auto intakeTask = attempt<std::optional<IntakeForm>>(
      sources.intake ? std::function([=] { return sources.intake(id); }) : nullptr, "intake");
  auto toldTask = attempt<QStringList>(
      sources.toldAllergies ? std::function([=] { return sources.toldAllergies(id, fa); }) : nullptr, "told");
  // Whether the clinic's record has the signing yet is a question only for a signed script, so for
  // a draft the source is not called and the flag ends up false.
  const bool signedHere = RxStatus::normalize(prescription.status) == RxStatus::signedStatus;
  auto keptTask = attempt<bool>(sources.printedBeforeKept && signedHere
                                    ? std::function([=] { return sources.printedBeforeKept(prescription.id); })
                                    : nullptr,
                                "kept");
  const QList<RxImage> images = prescription.images();
  // Two layers of optional: the outer one is empty when the read failed or timed out, the inner
  // one when the source answered but had no bytes. Both end up counted as missing.
  std::vector<QCoro::Task<std::optional<std::optional<QByteArray>>>> photoTasks;
  for (const RxImage& image : images)
    photoTasks.push_back(attempt<std::optional<QByteArray>>(
        sources.attachment ? std::function([=] { return sources.attachment(image); }) : nullptr, "attachment"));

  // Awaiting one after another does not make the reads sequential, since they are already running;
  // the total wait is close to that of the slowest source, not to the sum of them.
  const auto patient = co_await patientTask;
  const auto alerts = co_await alertsTask;
  const auto intake = co_await intakeTask;
  const auto told = co_await toldTask;
  // Unknown, the paper claims nothing.
  d.notYetKept = (co_await keptTask).value_or(false);
  // Awaited in the order of the images, so the photos keep that order whichever finishes first.
  // With three images of which the second fails, two are appended and attachmentsMissing becomes
  // 1.
  for (auto& task : photoTasks) {
    const auto bytes = co_await task;
    if (bytes && *bytes && !(*bytes)->isEmpty()) d.attachments.append(**bytes);
    else ++d.attachmentsMissing;
  }
  // The outer optional says the read succeeded, the inner one whether a patient was found. Only
  // the inner one is kept, so d.patient is empty in both cases.
  if (patient) d.patient = *patient;
  // Having a value is what counts, not having entries: a patient with no alerts gives an empty
  // list and still counts as loaded.
  d.alertsLoaded = alerts.has_value();
  // Patient, alerts and intake count as failed even when their source was not supplied. An
  // unsupplied toldAllergies source is not a failure, only one that was asked and did not answer.
  const bool anyFailed = !patient || !alerts || !intake || (sources.toldAllergies && !told);
  // One answer from alerts, intake or patient is enough to build a summary, with empty values
  // standing in for the rest. Told allergies alone suffice only if there are some, since an empty
  // list from them adds nothing.
  if (alerts || intake || patient || (told && !told->isEmpty())) {
    const AlertSummary summary =
        PatientSummaryRules::alertSummary(alerts.value_or(QList<PatientAlert>{}), intake.value_or(std::nullopt), d.fa,
                                          patient.value_or(std::nullopt), told.value_or(QStringList{}));
    // A failed source never leads to "Not recorded" or "No known allergies".
    if (!(anyFailed && summary.isEmpty())) d.summary = summary;
  }
  co_return d;
}

// Lays the script out from top to bottom using only its arguments. The order of calls on the
// document matters, because page headers are set for the script's pages first and for the photo
// pages after a new sequence has begun.
std::shared_ptr<PdfDocument> ClinicalPdf::prescriptionDocument(const RxPdfData& d,
                                                               const std::optional<QByteArray>& logo) {
  using clinical_pdf::grey;
  using clinical_pdf::line;
  using clinical_pdf::PdfBoxed;
  using clinical_pdf::runningHeader;
  using clinical_pdf::startOf;
  using clinical_pdf::twoEndedFooter;
  const bool fa = d.fa;
  const ClinicalPdfLabels labels(fa);
  const Prescription& rx = d.prescription;
  const bool isSigned = RxStatus::normalize(rx.status) == RxStatus::signedStatus;
  const DateTime date = rxScriptDate(rx);
  const QString title = QStringLiteral("Rx  ") + pick(fa, u"Prescription", u"نسخه");
  auto doc = newDocument(fa, title);

  QList<PdfElementPtr> details;
  if (d.patient) {
    // This local string hides the `line` function brought in above, which is why the call that
    // follows names its namespace in full.
    const QString line = rxPatientDetails(*d.patient, fa, date);
    if (!line.isEmpty()) details.append(clinical_pdf::line(line, fa));
  }
  details.append(alertBlock(d));
  doc->add(header(d.clinicName, title, d.patientName, fa, d.patient ? d.patient->fileNumber : std::nullopt, logo, date,
                  details));
  doc->add(std::make_shared<PdfSpacer>(8));
  // Anything whose normalized status is not signed is treated as a draft, including a status that
  // is not recognized as signed.
  if (!isSigned) {
    doc->add(
        std::make_shared<PdfBoxed>(line(draftText(fa), fa, red(13), Qt::AlignHCenter), 6, 1.2, QColor(229, 115, 115)));
    doc->add(std::make_shared<PdfSpacer>(8));
  }
  // A blank or whitespace-only name prints a dash, so the label is not left without a value.
  doc->add(pdfLabelled(pick(fa, u"Doctor", u"پزشک"),
                       rx.doctorName.trimmed().isEmpty() ? QStringLiteral("—") : rx.doctorName.trimmed(), fa));
  // The signing time is optional even on a signed script; without it the line is left out.
  if (isSigned && rx.signedAt)
    doc->add(line(pick(fa, u"Signed on", u"تاریخ امضا") + QStringLiteral(": ") + AppDate::formatAtFor(*rx.signedAt, fa),
                  fa));
  if (isSigned && d.notYetKept) doc->add(line(notYetKeptText(fa), fa, red(10)));
  doc->add(std::make_shared<PdfSpacer>(12));
  const QList<Medication> meds = decodeMedications(rx.medicationsJson);
  // An empty list gets a sentence instead of a table with headings and no rows.
  if (meds.isEmpty()) {
    doc->add(line(labels.nothingRecorded(), fa));
  } else {
    QList<QList<PdfElementPtr>> rows;
    for (const Medication& m : meds) {
      QList<PdfElementPtr> row = rowBlocks(m, fa);
      // In Persian the cells run from quantity to drug. The headings go through laidOut for the
      // same purpose, and both orders have to agree or cells would stand under the wrong heading.
      if (fa) std::reverse(row.begin(), row.end());
      rows.append(row);
    }
    doc->add(table(laidOut(prescriptionHeaders(fa), fa), rows, fa, startOf(fa)));
  }
  // The non-empty test also protects the call to first() below.
  if (const QStringList acknowledged = rxAcknowledgementLines(rx.medicationsJson, fa); !acknowledged.isEmpty()) {
    doc->add(std::make_shared<PdfSpacer>(10));
    const PdfElementPtr heading = line(
        pick(fa, u"Warnings acknowledged at signing", u"هشدارهای تأیید‌شده هنگام امضا") +
            u':',
        fa, red(12));
    // The heading never stands alone at the foot of a page.
    doc->add(std::make_shared<PdfKeepTogether>(
        std::make_shared<PdfColumn>(QList<PdfElementPtr>{heading, pdfStoredText(acknowledged.first(), fa)})));
    // Starts at 1 because the first line is already printed together with the heading. The others
    // are added singly, so a long list may break across pages.
    for (qsizetype i = 1; i < acknowledged.size(); ++i) doc->add(pdfStoredText(acknowledged[i], fa));
  }
  if (rx.notes && !rx.notes->trimmed().isEmpty()) {
    doc->add(std::make_shared<PdfSpacer>(10));
    doc->add(pdfLabelled(labels.note(), rx.notes->trimmed(), fa));
  }
  // A draft gets no box, so it offers no place for a signature or stamp.
  if (isSigned) {
    doc->add(std::make_shared<PdfSpacer>(18));
    // The spacer of 44 between the two captions leaves blank room for signing and stamping by
    // hand; the registration number is likewise a line to fill in.
    auto inside = std::make_shared<PdfColumn>(QList<PdfElementPtr>{
        line(pick(fa, u"Prescriber's signature and stamp", u"مهر و امضای پزشک"), fa, PdfTextStyle::sized(9)),
        std::make_shared<PdfSpacer>(44),
        line(pick(fa, u"Registration no.", u"شماره نظام پزشکی") + QStringLiteral(": ______________"), fa,
             PdfTextStyle::sized(9))});
    auto box = std::make_shared<PdfBoxed>(inside, 6, 0.8, kDisclaimerGrey, QSizeF(240, 90));
    // Right edge of English pages, left edge of Persian ones.
    QList<PdfRow::Child> row{{std::make_shared<PdfSpacer>(0, 0), 1}, {box, 0}};
    // The row is fixed to left-to-right whatever the language, so the order of its children alone
    // decides the side: spacer then box in English, box then spacer in Persian.
    if (fa) std::reverse(row.begin(), row.end());
    doc->add(
        std::make_shared<PdfKeepTogether>(std::make_shared<PdfRow>(row, PdfRow::CrossAlign::top, Qt::LeftToRight)));
  }
  doc->add(std::make_shared<PdfSpacer>(20));
  doc->add(footer(labels));

  // Every page but the first says whose script it continues; a draft says
  // on every page that it is not for dispensing.
  std::optional<QString> fileNumber;
  // Stays empty when the patient was not loaded or the stored number does not normalize, so the
  // running header shows no raw or malformed number.
  if (d.patient)
    if (const auto number = normalizeFileNumber(d.patient->fileNumber))
      fileNumber = labels.fileNumber() + QStringLiteral(": ") + fileNumberForDocument(*number, fa);
  const QString running = joinParts({pick(fa, u"Prescription", u"نسخه"), d.patientName, fileNumber,
                                     labels.date() + QStringLiteral(": ") + AppDate::formatAtFor(date, fa)},
                                    fa);
  // Makes the header callback for one kind of page. Both lambdas capture by value because the
  // document keeps the callback after this function has returned, when its locals are gone.
  const auto continuation = [=](bool attachment) {
    return [=](int page, int) -> PdfElementPtr {
      // Page 1 of the script already carries the full header, so it gets no running one. Photo
      // pages have no such header and are marked from their first page on.
      if (!attachment && page == 1) return nullptr;
      QList<PdfElementPtr> lines;
      if (attachment)
        lines.append(line(
            pick(fa, u"Attachments — not a prescription", u"پیوست‌ها — این برگه نسخه نیست"),
            fa, PdfTextStyle::sized(12, true)));
      lines.append(pdfStoredText(running, fa, grey(8, kSmallGrey)));
      if (!isSigned) lines.append(line(draftText(fa), fa, red(10)));
      return runningHeader(lines);
    };
  };
  doc->setPageHeader(continuation(false));
  const QString number = rxScriptNumber(rx.id);
  const QString printed = AppDate::formatAtFor(DateTime::now(), fa);
  // A script without a usable number leaves that part empty, and the footer then starts with the
  // print time.
  const QString footerStart =
      joinParts({number.isEmpty() ? std::nullopt
                                  : std::optional(pick(fa, u"Script no. ", u"شماره نسخه ") + pdfLtrRun(number, fa)),
                 pick(fa, u"Printed ", u"تاریخ چاپ: ") + printed},
                fa);
  doc->setPageFooter([fa, footerStart](int page, int count) {
    return twoEndedFooter(footerStart, pdfPageOfText(page, count, fa), fa, grey(8, kSmallGrey));
  });

  // The count is tested as well as the list, so even if each photo failed the reader still learns
  // that some were attached.
  if (!d.attachments.isEmpty() || d.attachmentsMissing > 0) {
    // Photos follow on pages of their own, marked as not being a prescription.
    doc->beginSequence();
    doc->setPageHeader(continuation(true));
    // English needs separate wording for one and for several: 1 gives "1 attached photo", 2 gives
    // "2 attached photos". Persian uses one form for both, with Persian digits.
    if (d.attachmentsMissing > 0)
      doc->add(line(fa ? faDigits(QString::number(d.attachmentsMissing)) + QStringLiteral(" عکس پیوست بارگیری نشد.")
                       : (d.attachmentsMissing == 1
                              ? QStringLiteral("1 attached photo could not be loaded.")
                              : QStringLiteral("%1 attached photos could not be loaded.").arg(d.attachmentsMissing)),
                    fa, red(10)));
    for (const QByteArray& bytes : d.attachments) {
      if (auto image = PdfImage::fromBytes(bytes, kContentWidth, 220)) {
        doc->add(std::make_shared<PdfSpacer>(8));
        doc->add(image);
      }
    }
  }
  return doc;
}

// The data is gathered inside the callback, so the exporter decides when loading starts and covers
// it together with the layout. The exporter is held by reference and must outlive the returned
// task; the other arguments are copied.
QCoro::Task<QString> ClinicalPdf::prescription(PdfExport& exporter, RxPdfSources sources, QString clinicName, bool fa,
                                               QString patientName, Prescription prescription) {
  co_return co_await exporter.present(
      [=]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        const RxPdfData data = co_await gatherPrescription(sources, clinicName, fa, patientName, prescription);
        const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
        co_return prescriptionDocument(data, logo);
      },
      QStringLiteral("prescription"));
}

}  // namespace qiv
