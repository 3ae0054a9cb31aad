/*
 * Builds two radiograph documents, a clinical report with measurements and a signature box, and a
 * consultation that explains findings to the patient. Each has an entry point that gives the
 * exporter a builder, which awaits the logo and then calls a synchronous function that adds blocks
 * from top to bottom. The report also installs callbacks that draw a header on later pages and a
 * footer, and these run after the building function has returned. Both documents repeat a warning
 * in red when the input carries a name found in the image file.
 */
#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/clinical_pdf/clinical_pdf_parts.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"

namespace qiv {
namespace {

// Ignores case and surrounding spaces, so " Severe " gives the severe label. A missing, empty or
// unknown severity gives nothing, and consultLineHeading then leaves out the brackets altogether.
std::optional<QString> findingSeverityLabel(const std::optional<QString>& severity, bool fa) {
  const QString s = severity.value_or(QString()).trimmed().toLower();
  if (s == u"mild") return pick(fa, u"Mild", u"خفیف");
  if (s == u"moderate") return pick(fa, u"Moderate", u"متوسط");
  if (s == u"severe") return pick(fa, u"Severe", u"شدید");
  return std::nullopt;
}

}  // namespace

// Already passed through laidOut, unlike planItemHeaders, so the result goes to the table as it
// is; arranging it a second time would break its match with the rows.
QStringList ClinicalPdf::radiographMeasurementHeaders(bool fa) {
  const ClinicalPdfLabels labels(fa);
  return laidOut({QStringLiteral("#"), labels.kind(), pick(fa, u"Value", u"مقدار")}, fa);
}

std::shared_ptr<PdfDocument> ClinicalPdf::radiographReportDocument(const RadiographReportInput& in,
                                                                   const std::optional<QByteArray>& logo) {
  using clinical_pdf::grey;
  using clinical_pdf::line;
  using clinical_pdf::PdfBoxed;
  using clinical_pdf::runningHeader;
  using clinical_pdf::startOf;
  using clinical_pdf::twoEndedFooter;
  const bool fa = in.fa;
  const ClinicalPdfLabels labels(fa);
  const QString title = pick(fa, u"Radiograph Report", u"گزارش رادیوگرافی");
  const QString captured = AppDate::formatAtFor(in.capturedAt, fa);
  auto doc = newDocument(fa, title);
  QList<PdfElementPtr> details;
  // The details are worked out for the time of capture, while the header below is given the
  // current time. Without a patient the line stays empty, and it is then skipped both here and in
  // the running header.
  const QString patientLine = in.patient ? rxPatientDetails(*in.patient, fa, in.capturedAt) : QString();
  if (!patientLine.isEmpty()) details.append(line(patientLine, fa));
  doc->add(header(in.clinicName, title, in.patientName, fa, in.patient ? in.patient->fileNumber : std::nullopt, logo,
                  DateTime::now(), details));
  doc->add(std::make_shared<PdfSpacer>(6));
  QString facts = pick(fa, u"Image", u"تصویر") + QStringLiteral(": ") + in.type;
  // Teeth are optional, so the line closes up when none are given; image type and capture date are
  // printed in each case.
  if (!in.teeth.isEmpty()) facts += QStringLiteral("   ") + labels.teeth() + QStringLiteral(": ") + in.teeth;
  facts += QStringLiteral("   ") + pick(fa, u"Captured", u"تاریخ تصویر") + QStringLiteral(": ") + captured;
  doc->add(line(facts, fa, PdfTextStyle::sized(11)));
  // Filed into this patient over another person's name in its file: said
  // beside the film, under the patient it is filed for.
  if (!in.namedInFile.isEmpty()) {
    PdfTextStyle warning = PdfTextStyle::sized(10, true);
    warning.color = kWarningRed;
    doc->add(std::make_shared<PdfSpacer>(3));
    doc->add(line(in.namedInFile, fa, warning));
  }
  // An already decoded picture is preferred, and the raw bytes are tried only when it is null. If
  // those give no image either, the pointer is null and the space above goes with it, leaving no
  // gap in the report.
  if (auto image = !in.picture.isNull() ? std::make_shared<PdfImage>(in.picture, kContentWidth, 300)
                                        : PdfImage::fromBytes(in.image, kContentWidth, 300)) {
    doc->add(std::make_shared<PdfSpacer>(8));
    doc->add(image);
  }
  doc->add(std::make_shared<PdfSpacer>(10));
  doc->add(line(pick(fa, u"Measurements", u"اندازه‌گیری‌ها"), fa, PdfTextStyle::sized(12, true)));
  doc->add(std::make_shared<PdfSpacer>(4));
  // The heading stays and a notice replaces the table, so a reader can tell that nothing was
  // measured.
  if (in.measurements.isEmpty()) {
    doc->add(line(labels.nothingRecorded(), fa, PdfTextStyle::sized(11)));
  } else {
    QList<QStringList> rows;
    for (int i = 0; i < in.measurements.size(); ++i) {
      // Rows are numbered from 1: index 0 prints as "1", or as "۱" in Persian. The cells must
      // follow the order of radiographMeasurementHeaders: number, kind, value.
      const QString n = fa ? faDigits(QString::number(i + 1)) : QString::number(i + 1);
      rows.append(laidOut({n, in.measurements[i].first, in.measurements[i].second}, fa));
    }
    doc->add(table(radiographMeasurementHeaders(fa), rows, fa, startOf(fa)));
  }
  doc->add(std::make_shared<PdfSpacer>(6));
  doc->add(
      line(pick(fa, u"Calibration", u"کالیبراسیون") + QStringLiteral(": ") + in.calibration, fa, grey(9, kSmallGrey)));
  if (!in.note.isEmpty()) {
    doc->add(std::make_shared<PdfSpacer>(8));
    doc->add(pdfLabelled(labels.note(), in.note, fa));
  }
  doc->add(std::make_shared<PdfSpacer>(12));
  // A name of only spaces counts as missing and gives a blank rule to write on by hand.
  const QString dentist =
      in.dentist.trimmed().isEmpty() ? QStringLiteral("______________________") : in.dentist.trimmed();
  auto box = std::make_shared<PdfColumn>(QList<PdfElementPtr>{
      line(pick(fa, u"Dentist's signature and stamp", u"مهر و امضای دندان‌پزشک"), fa,
           PdfTextStyle::sized(9)),
      std::make_shared<PdfSpacer>(20),
      line(pick(fa, u"Registration no.", u"شماره نظام پزشکی") + QStringLiteral(": ______________"), fa,
           PdfTextStyle::sized(9))});
  // Name and signature box are wrapped together so that a page break does not part them. The box
  // is 220 wide with 5 of padding on each side, so its text is laid out in 210; its height is 60
  // or the text's height plus 10, whichever is larger.
  doc->add(std::make_shared<PdfKeepTogether>(std::make_shared<PdfRow>(
      QList<PdfRow::Child>{{pdfLabelled(pick(fa, u"Dentist", u"دندان‌پزشک"), dentist, fa), 1},
                           {std::make_shared<PdfSpacer>(0, 12), 0},
                           {std::make_shared<PdfBoxed>(box, 5, 0.8, kDisclaimerGrey, QSizeF(220, 60)), 0}})));
  // Later pages say whose report they continue; the footer carries the
  // disclaimer and the page count on every page.
  const QString running =
      joinParts({title, in.patientName, pick(fa, u"Captured", u"تاریخ تصویر") + QStringLiteral(": ") + captured}, fa);
  // Taken out of the input first because the callback below captures by value: naming the input
  // there would copy all of it, image included, into the callback.
  const QString named = in.namedInFile;
  // Captures copies, as pages are drawn after this function has returned and a reference to a
  // local or to the input could dangle.
  doc->setPageHeader([=](int page, int) -> PdfElementPtr {
    // The first page already carries the full header, so it gets no running one.
    if (page == 1) return nullptr;
    QList<PdfElementPtr> lines{pdfStoredText(running, fa, grey(8, kSmallGrey))};
    if (!patientLine.isEmpty()) lines.append(line(patientLine, fa, grey(8, kSmallGrey)));
    // The warning is repeated on later pages too, so that a sheet separated from the first still
    // shows it.
    if (!named.isEmpty()) lines.append(line(named, fa, grey(8, kWarningRed)));
    return runningHeader(lines);
  });
  const QString disclaimer = labels.disclaimer();
  doc->setPageFooter([fa, disclaimer](int page, int count) {
    return twoEndedFooter(disclaimer, pdfPageOfText(page, count, fa), fa, grey(8, kSmallGrey));
  });
  return doc;
}

// Joins tooth and title, then adds the severity in brackets: a severity of "mild" ends the English
// heading with " (Mild)". A title of only spaces is handed over as absent, so joinParts gets no
// blank part to join.
QString ClinicalPdf::consultLineHeading(const ConsultLine& l, bool fa) {
  const QString tooth = pick(fa, u"Tooth", u"دندان") + u' ' + ClinicConfig::instance().tooth(l.tooth, fa);
  QString heading =
      joinParts({tooth, l.title.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(l.title)}, fa);
  if (const auto severity = findingSeverityLabel(l.severity, fa)) heading += QStringLiteral(" (") + *severity + u')';
  return heading;
}

std::shared_ptr<PdfDocument> ClinicalPdf::radiographConsultDocument(const RadiographConsultInput& in,
                                                                    const std::optional<QByteArray>& logo) {
  using clinical_pdf::grey;
  using clinical_pdf::line;
  const bool fa = in.fa;
  const QString title = pick(fa, u"Radiograph Consultation", u"گزارش بررسی رادیوگرافی");
  auto doc = newDocument(fa, title);
  doc->add(header(in.clinicName, title, in.patientName, fa, in.fileNumber, logo));
  if (!in.namedInFile.isEmpty()) {
    PdfTextStyle warning = PdfTextStyle::sized(10, true);
    warning.color = kWarningRed;
    doc->add(line(in.namedInFile, fa, warning));
  }
  if (in.image) {
    // Space is added only around an image that could be decoded; with absent or unreadable bytes
    // the summary follows directly.
    if (auto image = PdfImage::fromBytes(*in.image, kContentWidth, 240)) {
      doc->add(std::make_shared<PdfSpacer>(6));
      doc->add(image);
      doc->add(std::make_shared<PdfSpacer>(10));
    }
  }
  doc->add(pdfStoredText(in.report.summary, fa, PdfTextStyle::sized(12, true)));
  // Captures by reference, which holds because it is called only below, before this function
  // returns. An empty list adds nothing, not even its heading, so a report without findings goes
  // from the summary to the closing notice.
  const auto section = [&](const QString& heading, const QList<ConsultLine>& lines) {
    if (lines.isEmpty()) return;
    doc->add(std::make_shared<PdfSpacer>(12));
    doc->add(line(heading, fa, PdfTextStyle::sized(14, true)));
    doc->add(std::make_shared<PdfSpacer>(4));
    for (const ConsultLine& l : lines) {
      doc->add(line(consultLineHeading(l, fa), fa, PdfTextStyle::sized(12, true)));
      // Meaning and next step are each optional, so a finding may print as a heading alone; the
      // space after it is added regardless.
      if (!l.meaning.isEmpty()) doc->add(pdfStoredText(l.meaning, fa, PdfTextStyle::sized(11)));
      if (!l.nextStep.isEmpty())
        doc->add(pdfStoredText(pick(fa, u"Recommended", u"توصیه") + QStringLiteral(": ") + l.nextStep, fa,
                               grey(11, QColor(66, 66, 66))));
      doc->add(std::make_shared<PdfSpacer>(8));
    }
  };
  section(pick(fa, u"Needs attention", u"نیازمند بررسی"), in.report.attention);
  section(pick(fa, u"Existing & noted", u"موارد موجود"), in.report.existing);
  doc->add(std::make_shared<PdfSpacer>(20));
  // Added once as the last block of the content, so it appears at the end of the document and not
  // on each page as the report's footer does.
  doc->add(line(
      pick(
          fa,
          u"This is an AI-assisted summary to help explain your X-ray. It is not a final diagnosis — your "
          u"dentist will confirm.",
          u"این خلاصه با کمک هوش مصنوعی تهیه شده و تشخیص نهایی نیست؛ دندان‌پزشک شما آن را تأیید می‌کند."),
      fa, grey(8, kDisclaimerGrey)));
  return doc;
}

// The input is copied into the builder, so the caller's own may go away while the export runs. The
// exporter is held by reference and must outlive the task.
QCoro::Task<QString> ClinicalPdf::radiographReport(PdfExport& exporter, RadiographReportInput input) {
  co_return co_await exporter.present(
      [input]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
        co_return radiographReportDocument(input, logo);
      },
      QStringLiteral("radiograph-report"));
}

QCoro::Task<QString> ClinicalPdf::radiographConsult(PdfExport& exporter, RadiographConsultInput input) {
  co_return co_await exporter.present(
      [input]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        // The logo is awaited inside the builder because radiographConsultDocument cannot wait; a
        // missing one is passed on as an empty optional.
        const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
        co_return radiographConsultDocument(input, logo);
      },
      QStringLiteral("radiograph-consult"));
}

}  // namespace qiv
