/*
 * Builds the printable treatment plan in English or Persian and hands it to the exporter. The
 * exporter gets a builder that first reads the patient's file number, then the logo, and only then
 * assembles the document in one synchronous pass. Blocks are added in reading order: header,
 * status, chart pictures, item tables, total, insurance estimates, amounts by decision, footer.
 * The language flag from the input picks wording and direction throughout, so each helper must be
 * given the same one. A missing file number, picture or estimate leaves its block out and the rest
 * still prints.
 */
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "data/session/clinic_config.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/patient_repository.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/clinical_pdf/clinical_pdf_parts.h"
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text.h"

#include <algorithm>

namespace qiv {
namespace {

// The headers go through laidOut here because planItemHeaders returns them in plain order, while
// planItemRows has already passed each row through it. Both must be arranged for the same
// language, or the headings would stand over the wrong columns.
PdfElementPtr planTable(const QList<TreatmentPlanItem>& items, const TreatmentPlanPdfInput& in) {
  using clinical_pdf::startOf;
  return ClinicalPdf::table(ClinicalPdf::laidOut(ClinicalPdf::planItemHeaders(in.fa), in.fa),
                            ClinicalPdf::planItemRows(items, in.fa), in.fa, startOf(in.fa));
}

// The pictures of today and after treatment side by side; nothing without either.
PdfElementPtr chartPair(const TreatmentPlanPdfInput& in) {
  using clinical_pdf::line;
  // Points at the optional inside the input instead of copying the image bytes, so a Shown must
  // not outlive the call that was given the input.
  struct Shown {
    const std::optional<QByteArray>* bytes;
    QString caption;
  };
  // The count sets the cell width before any cell is built. With both pictures and a content width
  // of 500, each cell gets (500 - 10) / 2 = 245; with one picture there is no gap to subtract and
  // it gets the full 500.
  const int count = int(in.todayPicture.has_value()) + int(in.afterPicture.has_value());
  if (count == 0) return nullptr;
  const QList<Shown> shown{{&in.todayPicture, pick(in.fa, u"Today", u"نمای امروز")},
                           {&in.afterPicture, pick(in.fa, u"After treatment", u"پس از درمان")}};
  const double cellWidth = (ClinicalPdf::kContentWidth - (count - 1) * 10) / count;
  QList<PdfRow::Child> cells;
  for (const Shown& s : shown) {
    if (!s.bytes->has_value()) continue;
    auto cell = std::make_shared<PdfColumn>();
    // Bytes that yield no picture still leave their cell and caption in place, since the width was
    // already shared out by the number of pictures present.
    if (auto picture = PdfImage::fromBytes(**s.bytes, cellWidth, 150)) cell->add(picture);
    cell->add(std::make_shared<PdfSpacer>(3));
    cell->add(line(s.caption, in.fa, PdfTextStyle::sized(8), Qt::AlignHCenter));
    // The gap goes in only before a second cell, which matches the (count - 1) * 10 taken off the
    // width above. Changing the 10 in one place means changing it in the other.
    if (!cells.isEmpty()) cells.append({std::make_shared<PdfSpacer>(0, 10), 0});
    cells.append({cell, 1});
  }
  auto column = std::make_shared<PdfColumn>();
  column->add(std::make_shared<PdfRow>(cells));
  column->add(std::make_shared<PdfSpacer>(12));
  return column;
}

// Expects n of at least 1, which estimateBlock checks before calling. Persian keeps the noun
// singular after a number, so one sentence serves every count there, while English needs a
// separate form for 1.
QString claimedSentence(int n, bool fa) {
  if (fa)
    return faDigits(QString::number(n)) +
           QStringLiteral(
               " خدمت از این طرح پیش‌تر در مطالبهٔ بیمه از همین بیمه‌گر آمده و در "
               "این برآورد حساب نشده است.");
  if (n == 1) return QStringLiteral("1 line is already on a claim to this insurer and is not in this estimate.");
  return QStringLiteral("%1 lines are already on a claim to this insurer and are not in this estimate.").arg(n);
}

// One payer's estimate at the end of the row, its lines aligned to the block's
// right edge in both languages.
PdfElementPtr estimateBlock(const PayerEstimate& e, bool fa) {
  using clinical_pdf::directionOf;
  using clinical_pdf::grey;
  // Alignment is fixed to the right, unlike line and atEnd, which switch sides with the language;
  // only the text direction follows fa.
  auto right = [fa](const QString& text, const PdfTextStyle& style = {}) -> PdfElementPtr {
    return std::make_shared<PdfText>(text, directionOf(fa), Qt::AlignRight, style);
  };
  auto column = std::make_shared<PdfColumn>();
  column->add(
      right(pick(fa, u"Insurance estimate — ", u"برآورد بیمه — ") + e.payerName, PdfTextStyle::sized(12, true)));
  if (e.billedAlone)
    column->add(right(pick(fa, u"If billed to this insurer alone",
                           u"اگر فقط از همین بیمه‌گر مطالبه شود"),
                      grey(8, ClinicalPdf::kSmallGrey)));
  // An estimate without lines prints no shares, so a payer whose lines were all claimed before
  // shows its name and the claimed sentence, not a pair of zero amounts.
  if (!e.estimate.lines.isEmpty()) {
    column->add(right(ClinicalPdf::labelledAmount(pick(fa, u"Insurer share", u"سهم بیمه‌گر"), fa,
                                                  e.estimate.insurerTotal.toReal())));
    column->add(right(
        ClinicalPdf::labelledAmount(pick(fa, u"Patient share", u"سهم بیمار"), fa, e.estimate.patientTotal.toReal())));
    // At most one reason for the limit is printed. When both flags are set, the referral letter's
    // limit wins and the ceiling is not mentioned.
    if (e.estimate.referralLimited)
      column->add(right(
          pick(
              fa, u"Limited to the referral letter's approved amount — the excess is the patient's.",
              u"سهم بیمه‌گر به مبلغ تأییدشدهٔ معرفی‌نامه محدود شد — مازاد بر عهدهٔ بیمار است."),
          PdfTextStyle::sized(8)));
    else if (e.estimate.ceilingReached)
      column->add(right(pick(fa, u"Annual ceiling reached — the excess is the patient's.",
                             u"سقف تعهد سالانه پر شده — مازاد بر عهدهٔ بیمار است."),
                        PdfTextStyle::sized(8)));
  }
  if (e.alreadyClaimedLines > 0) column->add(right(claimedSentence(e.alreadyClaimedLines, fa), PdfTextStyle::sized(8)));
  // The empty spacer takes one share of the row and the estimate two, so the block fills about two
  // thirds of the width.
  QList<PdfRow::Child> row{{std::make_shared<PdfSpacer>(0, 0), 1}, {column, 2}};
  // The row is pinned to left-to-right, so the order of the children alone decides the side:
  // spacer then column puts the block at the right in English, and the reversed list puts it at
  // the left in Persian.
  if (fa) std::reverse(row.begin(), row.end());
  return std::make_shared<PdfRow>(row, PdfRow::CrossAlign::top, Qt::LeftToRight);
}

}  // namespace

// The order here is the contract with planItemRows: procedure, tooth, fee, status, decision. A
// column added or moved in one must be added or moved in the other.
QStringList ClinicalPdf::planItemHeaders(bool fa) {
  if (fa)
    return {QStringLiteral("خدمت"), QStringLiteral("دندان"), QStringLiteral("هزینه"), QStringLiteral("وضعیت"),
            QStringLiteral("تصمیم")};
  return {QStringLiteral("Procedure"), QStringLiteral("Tooth"), QStringLiteral("Fee"), QStringLiteral("Status"),
          QStringLiteral("Decision")};
}

QList<QStringList> ClinicalPdf::planItemRows(const QList<TreatmentPlanItem>& items, bool fa) {
  // Procedure and tooth names come from the shared clinic configuration at the time of the call,
  // so the same items can print differently after that configuration changes.
  const ClinicConfig& config = ClinicConfig::instance();
  QList<QStringList> rows;
  rows.reserve(items.size());
  for (const TreatmentPlanItem& i : items) {
    const QString name = config.procedureCatalog.displayName(i.procedureCode, fa, i.description);
    // Starts as the stored status, so a value other than the three known ones is printed as it
    // stands and not dropped. The comparison is exact: "In-Progress" matches, "in-progress" does
    // not.
    QString status = i.status;
    if (status == u"Planned") status = pick(fa, u"Planned", u"برنامه‌ریزی‌شده");
    else if (status == u"In-Progress") status = pick(fa, u"In progress", u"در حال انجام");
    else if (status == u"Completed") status = pick(fa, u"Completed", u"انجام‌شده");
    // The decision is resolved from the whole item and not read from one field. Whatever is
    // neither "Accepted" nor "Declined" prints as undecided.
    const QString decision = resolveItemAcceptance(i);
    const QString decisionText = decision == u"Accepted"   ? pick(fa, u"Accepted", u"پذیرفته‌شده")
                                 : decision == u"Declined" ? pick(fa, u"Declined", u"ردشده")
                                                           : pick(fa, u"Undecided", u"بدون تصمیم");
    rows.append(laidOut({name, config.tooth(i.toothNumber, fa), pdfMoney(fa, i.fee), status, decisionText}, fa));
  }
  return rows;
}

// The amount as pdfMoney writes it, a Latin symbol's already in its own run:
// a Persian amount read after its label, the currency after it ("۵۰۰ تومان").
QString ClinicalPdf::labelledAmount(const QString& label, bool fa, double amount) {
  return label + QStringLiteral(": ") + pdfMoney(fa, amount);
}

// Does no waiting, so the file number and logo must be fetched beforehand; either may be absent.
std::shared_ptr<PdfDocument> ClinicalPdf::treatmentPlanDocument(const TreatmentPlanPdfInput& in,
                                                                const std::optional<QString>& fileNumber,
                                                                const std::optional<QByteArray>& logo) {
  using clinical_pdf::atEnd;
  using clinical_pdf::grey;
  using clinical_pdf::line;
  const bool fa = in.fa;
  const ClinicalPdfLabels labels(fa);
  const QString title = pick(fa, u"Treatment Plan", u"طرح درمان");
  auto doc = newDocument(fa, title);
  doc->add(header(in.clinicName, title, in.patientName, fa, fileNumber, logo));
  doc->add(line(pick(fa, u"Status", u"وضعیت") + QStringLiteral(": ") + planStatusName(in.plan.status, fa), fa));
  doc->add(std::make_shared<PdfSpacer>(12));
  if (auto pictures = chartPair(in)) doc->add(pictures);

  const QList<VisitGroup> groups = groupItemsByVisit(in.items);
  if (in.items.isEmpty()) {
    // An empty plan prints a short notice in place of a table, but the rule and total below are
    // still added.
    doc->add(line(labels.nothingRecorded(), fa));
  } else if (groups.size() == 1) {
    // With a single visit the heading and subtotal are left out, as the subtotal would only repeat
    // the total that follows.
    doc->add(planTable(groups.first().items, in));
  } else {
    for (const VisitGroup& group : groups) {
      doc->add(std::make_shared<PdfSpacer>(8));
      const QString number = fa ? faDigits(QString::number(group.visitNumber)) : QString::number(group.visitNumber);
      PdfElementPtr heading = line(pick(fa, u"Visit ", u"ویزیت ") + number, fa, PdfTextStyle::sized(13, true));
      doc->add(std::make_shared<PdfKeepTogether>(
          std::make_shared<PdfColumn>(QList<PdfElementPtr>{heading, std::make_shared<PdfSpacer>(4)})));
      doc->add(planTable(group.items, in));
      const PlanValueSummary value = summarizePlanValue(group.items);
      // A subtotal needs at least one line that was not declined. A visit with 3 lines, all
      // declined, gets none; with 2 of 3 declined it gets one.
      if (value.lineCount > value.declinedCount) {
        doc->add(std::make_shared<PdfSpacer>(4));
        doc->add(atEnd(labelledAmount(pick(fa, u"Subtotal", u"جمع جزئی"), fa, value.estimate().toReal()), fa,
                       PdfTextStyle::sized(12, true)));
      }
    }
  }
  doc->add(std::make_shared<PdfSpacer>(12));
  doc->add(std::make_shared<PdfRule>(1, QColor(0xBD, 0xBD, 0xBD)));
  // The total leaves the declined lines out.
  doc->add(atEnd(labelledAmount(pick(fa, u"Total", u"جمع کل"), fa, summarizePlanValue(in.items).estimate().toReal()),
                 fa, PdfTextStyle::sized(14, true)));

  // This caption is shared by the unavailable notice and the payer blocks, so it is added once
  // when either is present. The two are not exclusive: both print if the input carries both.
  if (!in.estimates.isEmpty() || in.estimatesUnavailable) {
    doc->add(std::make_shared<PdfSpacer>(6));
    doc->add(atEnd(pick(fa, u"For the treatment still to do",
                        u"برای درمان‌هایی که هنوز انجام نشده‌اند"),
                   fa, grey(9, kSmallGrey)));
  }
  if (in.estimatesUnavailable) doc->add(atEnd(insuranceEstimateUnavailableText(fa), fa, PdfTextStyle::sized(10)));
  for (const PayerEstimate& e : in.estimates) {
    doc->add(std::make_shared<PdfSpacer>(6));
    doc->add(estimateBlock(e, fa));
  }

  // Work begun or done counts as accepted whatever its decision field says.
  const ItemAcceptanceSummary decisions = summarizeAcceptance(in.items);
  // Nothing is printed while no money has been accepted or declined, since the undecided amount
  // alone would say no more than the total. Once the section opens, the accepted line is printed
  // even at zero: accepted 0, declined 200, undecided 0 gives an accepted line of 0 and a declined
  // line of 200.
  if (decisions.accepted + decisions.declined > Money()) {
    doc->add(std::make_shared<PdfSpacer>(4));
    doc->add(
        atEnd(labelledAmount(pick(fa, u"Accepted", u"پذیرفته‌شده"), fa, decisions.accepted.toReal()), fa));
    if (decisions.declined > Money())
      doc->add(atEnd(labelledAmount(pick(fa, u"Declined", u"ردشده"), fa, decisions.declined.toReal()), fa));
    if (decisions.undecided > Money())
      doc->add(atEnd(labelledAmount(pick(fa, u"Undecided", u"بدون تصمیم"), fa, decisions.undecided.toReal()), fa));
  }
  doc->add(std::make_shared<PdfSpacer>(20));
  doc->add(footer(labels));
  return doc;
}

// Returns nothing for a null repository, an unknown patient or a failed read, so callers need not
// tell these apart. The id is taken by value because the coroutine may be suspended after the
// caller's string is gone; the repository is a bare pointer and must stay alive until the task
// ends.
QCoro::Task<std::optional<QString>> ClinicalPdf::patientFileNumber(PatientRepository* patients, QString patientId) {
  if (!patients) co_return std::nullopt;
  try {
    const std::optional<Patient> patient = co_await patients->getPatientById(patientId);
    if (!patient) co_return std::nullopt;
    co_return normalizeFileNumber(patient->fileNumber);
  } catch (const std::exception& e) {
    // The plan is printed without the file number rather than not at all.
    AppLogger::warning(QStringLiteral("ClinicalPdf"), QStringLiteral("file number not read: ") + errorLogText(e));
    co_return std::nullopt;
  }
}

// The input and file number are taken by value so that they live in the coroutine while the logo
// is awaited; the synchronous builder can then safely borrow them by reference.
QCoro::Task<std::shared_ptr<PdfDocument>> ClinicalPdf::buildTreatmentPlanDocument(TreatmentPlanPdfInput input,
                                                                                  std::optional<QString> fileNumber) {
  const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
  co_return treatmentPlanDocument(input, fileNumber, logo);
}

QCoro::Task<QString> ClinicalPdf::treatmentPlan(PdfExport& exporter, PatientRepository* patients,
                                                TreatmentPlanPdfInput input) {
  // The lambda's captures belong to the closure and not to the coroutine it starts, so the closure
  // has to stay alive until the returned task is done. The file number is read inside it, when the
  // builder runs.
  co_return co_await exporter.present(
      [patients, input]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        const std::optional<QString> number = co_await patientFileNumber(patients, input.plan.patientId);
        co_return co_await buildTreatmentPlanDocument(input, number);
      },
      QStringLiteral("treatment-plan"));
}

}  // namespace qiv
