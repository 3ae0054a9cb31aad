/*
 * Turns one periodontal exam into a PDF document and hands it to the exporter. present() waits for
 * the logo bytes, then the synchronous buildDocument() stacks the blocks from top to bottom:
 * letterhead, title, patient lines, a rule, the arch tables and a legend. archesOf() sorts the
 * measurements into two lists, and archTable() turns each list into cells with headers() and
 * row(). Those two must keep the same cell order, because a value is tied to its heading by
 * position alone.
 */
#include "presentation/features/perio/perio_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/dental_constants.h"
#include "domain/patients/file_numbers.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/clinical_pdf/clinical_pdf_parts.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"

#include <QMap>

namespace qiv {
namespace {

// The two lists are filters as well as orders: archesOf() looks up these numbers and nothing else,
// so a tooth number in neither list is not printed.
const QList<int> kUpperPrintOrder = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25,
                                     26, 27, 28, 55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const QList<int> kLowerPrintOrder = {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35,
                                     36, 37, 38, 85, 84, 83, 82, 81, 71, 72, 73, 74, 75};

QString inDigits(const QString& text, bool fa) { return fa ? faDigits(text) : text; }

// The probed check comes first, so a bleeding flag on an unprobed site does not print. The
// bleeding list may be shorter than the sites, and a missing entry counts as no bleeding. A depth
// of 5 that bled gives "5*", with the digit localised and the star left as it is.
QString depthOf(const PerioMeasurement& m, int site, bool fa) {
  if (!m.isProbed(site)) return QStringLiteral("–");
  const bool bled = site < m.bleeding.size() && m.bleeding[site];
  return inDigits(QString::number(m.probingDepths[site]), fa) + (bled ? QStringLiteral("*") : QString());
}

// The attachment list is computed once per row and passed in; a site beyond its end prints the
// same dash as an unprobed one.
QString calOf(const PerioMeasurement& m, const QList<int>& cal, int site, bool fa) {
  if (!m.isProbed(site) || site >= cal.size()) return QStringLiteral("–");
  return inDigits(QString::number(cal[site]), fa);
}

// Grade 0 is a finding and prints as a digit. An empty grade prints the long dash, which the
// legend keeps apart from the short dash of an unprobed site.
QString gradeOf(const std::optional<int>& grade, bool fa) {
  return grade ? inDigits(QString::number(*grade), fa) : QStringLiteral("—");
}

// Headers and rows both pass through here, so a reversed Persian table reverses its headings and
// its values alike.
QStringList laidOutCells(QStringList cells, bool fa) { return ClinicalPdf::laidOut(std::move(cells), fa); }

PdfElementPtr archTable(const QList<PerioMeasurement>& teeth, bool upper, const PerioPdfInput& in) {
  using clinical_pdf::directionOf;
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
  QList<PdfTable::Cell> head;
  for (const QString& h : PerioPdf::headers(in.fa, upper))
    head.append(
        {std::make_shared<PdfText>(h, directionOf(in.fa), Qt::AlignHCenter, PdfTextStyle::sized(11, true)), centred});
  QList<QList<PdfTable::Cell>> body;
  for (const PerioMeasurement& m : teeth) {
    QList<PdfTable::Cell> cells;
    for (const QString& text : PerioPdf::row(m, in.numbering, in.fa))
      cells.append({std::make_shared<PdfText>(text, directionOf(in.fa), Qt::AlignHCenter), centred});
    body.append(cells);
  }
  PdfTableStyle style;
  style.headerFill = QColor(0xEE, 0xEE, 0xEE);
  return std::make_shared<PdfTable>(head, body, style);
}

}  // namespace

std::pair<QList<PerioMeasurement>, QList<PerioMeasurement>> PerioPdf::archesOf(const QList<PerioMeasurement>& teeth) {
  // Keyed by tooth so that insert() overwrites: with two measurements of tooth 16 in the list, the
  // second is the one printed.
  QMap<int, PerioMeasurement> byTooth;
  for (const PerioMeasurement& m : teeth) byTooth.insert(m.toothNumber, m);
  std::pair<QList<PerioMeasurement>, QList<PerioMeasurement>> arches;
  for (int t : kUpperPrintOrder)
    if (byTooth.contains(t)) arches.first.append(byTooth.value(t));
  for (int t : kLowerPrintOrder)
    if (byTooth.contains(t)) arches.second.append(byTooth.value(t));
  return arches;
}

QStringList PerioPdf::headers(bool fa, bool upper) {
  return laidOutCells(
      {pick(fa, u"Tooth", u"دندان"), pick(fa, u"Buccal", u"باکال"),
       upper ? pick(fa, u"Palatal", u"پالاتال") : pick(fa, u"Lingual", u"لینگوال"), pick(fa, u"CAL", u"سطح چسبندگی"),
       pick(fa, u"Mobility", u"لقی"), pick(fa, u"Furcation", u"درگیری فورکا")},
      fa);
}

// Sites 0 to 2 fill the buccal cell and sites 3 to 5 the palatal or lingual one. The attachment
// cell holds both groups with a slash between them, in the outer / inner order the legend names.
QStringList PerioPdf::row(const PerioMeasurement& m, ToothNumberingSystem numbering, bool fa) {
  const QList<int> cal = m.clinicalAttachment();
  // Joins three consecutive sites: starting at 3 it reads sites 3, 4 and 5, giving for example "3
  // 2 4*".
  const auto sites = [&](int first, const auto& cell) {
    return QStringList{cell(first), cell(first + 1), cell(first + 2)}.join(u' ');
  };
  const auto depth = [&](int site) { return depthOf(m, site, fa); };
  const auto attachment = [&](int site) { return calOf(m, cal, site, fa); };
  return laidOutCells({DentalConstants::toothLabel(m.toothNumber, numbering, fa), sites(0, depth), sites(3, depth),
                       sites(0, attachment) + QStringLiteral(" / ") + sites(3, attachment), gradeOf(m.mobility, fa),
                       gradeOf(m.furcation, fa)},
                      fa);
}

std::shared_ptr<PdfDocument> PerioPdf::buildDocument(const PerioPdfInput& in, const std::optional<QByteArray>& logo) {
  using clinical_pdf::line;
  const bool fa = in.fa;
  const QString title = pick(fa, u"Periodontal Charting", u"چارت پریودنتال");
  auto doc = ClinicalPdf::newDocument(fa, title);
  const QString clinicName = ClinicConfig::instance().documentClinicName();
  // Either a name or a logo is enough for the letterhead; with neither, its spacer is left out too
  // and the title comes first.
  if (!clinicName.isEmpty() || logo) {
    doc->add(PdfLetterhead::block(logo, clinicName, fa));
    doc->add(std::make_shared<PdfSpacer>(8));
  }
  doc->add(line(title, fa, PdfTextStyle::sized(22, true)));
  doc->add(std::make_shared<PdfSpacer>(6));
  doc->add(pdfLabelled(pick(fa, u"Patient", u"بیمار"), in.patientName, fa));
  // The line is printed from the normalised number, and is dropped when normalising yields none.
  if (const auto fileNumber = normalizeFileNumber(in.fileNumber))
    doc->add(pdfLabelled(pick(fa, u"File number", u"شماره پرونده"), fileNumberForDocument(*fileNumber, fa), fa));
  doc->add(line(pick(fa, u"Date", u"تاریخ") + QStringLiteral(": ") + AppDate::formatAtFor(in.examDate, fa), fa));
  if (!in.summaryLine.isEmpty()) {
    doc->add(std::make_shared<PdfSpacer>(4));
    doc->add(line(in.summaryLine, fa));
  }
  doc->add(std::make_shared<PdfSpacer>(6));
  doc->add(std::make_shared<PdfRule>(0.5, QColor(189, 189, 189)));
  doc->add(std::make_shared<PdfSpacer>(6));
  // An exam without measurements ends here, with neither tables nor a legend for marks that do not
  // appear.
  if (in.measurements.isEmpty()) {
    doc->add(line(pick(fa, u"Nothing is charted in this exam.", u"در این معاینه چیزی ثبت نشده است."), fa));
    return doc;
  }
  const auto [upper, lower] = archesOf(in.measurements);
  // An arch without teeth adds nothing, not even its heading, so an exam of upper teeth alone
  // shows one table.
  const auto arch = [&](const QList<PerioMeasurement>& teeth, bool isUpper) {
    if (teeth.isEmpty()) return;
    doc->add(line(isUpper ? pick(fa, u"Upper", u"فک بالا") : pick(fa, u"Lower", u"فک پایین"), fa,
                  PdfTextStyle::sized(12, true)));
    doc->add(std::make_shared<PdfSpacer>(4));
    doc->add(archTable(teeth, isUpper, in));
    doc->add(std::make_shared<PdfSpacer>(12));
  };
  arch(upper, true);
  arch(lower, false);
  // This text explains the marks written by depthOf(), calOf() and gradeOf(); a change to a mark
  // there has to be made here in both languages.
  doc->add(line(
      pick(
          fa,
          u"Each face reads mesial to distal · * bleeding on probing · – not probed · CAL: clinical "
          u"attachment level, outer / inner face (mm) · — not assessed",
          u"هر سطح از مزیال به دیستال خوانده می‌شود، * خونریزی هنگام پروب، – پروب‌نشده، سطح چسبندگی "
          u"بالینی (CAL): سطح بیرونی / سطح داخلی (میلی‌متر)، — ارزیابی‌نشده"),
      fa, PdfTextStyle::sized(9)));
  return doc;
}

QCoro::Task<QString> PerioPdf::present(PdfExport& exporter, PerioPdfInput input) {
  co_return co_await exporter.present(
      [input]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        // The logo is awaited here because buildDocument() cannot wait; when there is none, the
        // document is still built.
        const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
        co_return buildDocument(input, logo);
      },
      QStringLiteral("perio"));
}

}  // namespace qiv
