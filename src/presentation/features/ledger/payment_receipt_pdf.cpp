/*
 * Turns a filled payment receipt into a PDF in English or Persian and hands it to the exporter.
 * The build runs as a task: it first reads the letterhead logo, then lays out the page from the
 * receipt's own values, so no balance is worked out here. Which details appear, and under which
 * label, is settled before any layout; the layout only places them. Mirroring for Persian is done
 * by hand, by choosing the alignment and swapping the cells of two-part rows.
 */
#include "presentation/features/ledger/payment_receipt_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

namespace qiv {
namespace {

Qt::LayoutDirection directionOf(bool fa) { return fa ? Qt::RightToLeft : Qt::LeftToRight; }
// The step to a floating value is for display only; sums and sign checks stay in Money.
QString money(bool fa, Money amount) { return pdfMoney(fa, amount.toReal()); }

// The direction follows the document's language and not the characters of the value, so use it for
// text the system writes.
PdfElementPtr text(const QString& value, bool fa, Qt::Alignment alignment, const PdfTextStyle& style) {
  return std::make_shared<PdfText>(value, directionOf(fa), alignment, style);
}

}  // namespace

// The result is both the printed heading and the title given to the new document, so a reprint is
// marked in both places.
QString PaymentReceiptPdf::title(const PaymentReceipt& receipt, bool fa) {
  const QString base = pick(fa, u"Payment Receipt", u"رسید پرداخت");
  if (!receipt.copy) return base;
  return base + QStringLiteral(" — ") + pick(fa, u"COPY", u"رونوشت");
}

QList<PaymentReceiptLine> PaymentReceiptPdf::lines(const PaymentReceipt& r, bool fa) {
  const auto day = [fa](const DateTime& at) { return AppDate::formatAtFor(at, fa); };
  QList<PaymentReceiptLine> out;
  out.append({pick(fa, u"Receipt no.", u"شمارهٔ رسید"), pdfLtrRun(r.receiptNumber, fa)});
  if (r.copy) {
    out.append({pick(fa, u"Copy printed on", u"تاریخ چاپ رونوشت"), day(r.copy->printedAt)});
    // The first print date of a copy can be absent. The line is kept and says so, so that a copy
    // does not pass for one with a known history.
    out.append({pick(fa, u"Original printed on", u"تاریخ چاپ اصل"),
                r.copy->firstPrintedAt ? day(*r.copy->firstPrintedAt)
                                       : pick(fa, u"Print history unavailable", u"سابقهٔ چاپ در دسترس نیست")});
  }
  if (!r.reference.isEmpty()) out.append({pick(fa, u"Reference", u"کد پیگیری"), pdfLtrRun(r.reference, fa)});
  out.append({pick(fa, u"Patient", u"بیمار"), r.patientName, true});
  out.append({pick(fa, u"Paid on", u"تاریخ پرداخت"), day(r.paidOn)});
  // A name made only of blanks counts as no name, and the line is left out.
  if (r.receivedBy && !r.receivedBy->trimmed().isEmpty())
    out.append({pick(fa, u"Received by", u"دریافت‌کننده"), r.receivedBy->trimmed(), true});
  if (r.note) out.append({pick(fa, u"For", u"بابت"), *r.note, true});
  if (r.requestedAmount) out.append({pick(fa, u"Amount requested", u"مبلغ درخواست"), money(fa, *r.requestedAmount)});
  // The sign chooses the label and is then dropped from the figure: -25 prints as a credit of 25,
  // while 25 and 0 both print as a balance.
  if (!r.balanceAfter.isNegative())
    out.append({pick(fa, u"Balance after this payment", u"ماندهٔ حساب پس از این پرداخت"), money(fa, r.balanceAfter)});
  else
    out.append(
        {pick(fa, u"Credit after this payment", u"مانده بستانکار پس از این پرداخت"), money(fa, -r.balanceAfter)});
  return out;
}

std::shared_ptr<PdfDocument> PaymentReceiptPdf::buildDocument(bool fa, const PaymentReceipt& receipt,
                                                              const std::optional<QByteArray>& logo) {
  const Qt::Alignment start = fa ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment end = fa ? Qt::AlignLeft : Qt::AlignRight;
  const QString heading = title(receipt, fa);
  auto doc = ClinicalPdf::newDocument(fa, heading);
  doc->add(PdfLetterhead::block(logo, receipt.clinicName, fa));
  doc->add(std::make_shared<PdfSpacer>(8));
  doc->add(text(heading, fa, start, PdfTextStyle::sized(18, true)));
  doc->add(std::make_shared<PdfSpacer>(12));

  // Label then value; value then label in Persian, where the table is handed over mirrored.
  QList<QList<PdfTable::Cell>> rows;
  const PdfTextStyle cellStyle = PdfTextStyle::sized(10);
  for (const PaymentReceiptLine& line : lines(receipt, fa)) {
    // An amount "0 تومان" set by its first letter would read "تومان 0" in English.
    PdfElementPtr value =
        line.typed ? pdfStoredText(line.value, fa, cellStyle) : text(line.value, fa, start, cellStyle);
    QList<PdfTable::Cell> row{{text(line.label, fa, start, cellStyle), start | Qt::AlignVCenter},
                              {std::move(value), start | Qt::AlignVCenter}};
    if (fa) std::swap(row[0], row[1]);
    rows.append(row);
  }
  PdfTableStyle plain;
  plain.borderColor = QColor(Qt::transparent);  // a grid without lines
  plain.padding = 3;
  // The header list is empty because each row carries its own label.
  doc->add(std::make_shared<PdfTable>(QList<PdfTable::Cell>{}, rows, plain));

  doc->add(std::make_shared<PdfSpacer>(16));
  doc->add(std::make_shared<PdfRule>(0.5, QColor(189, 189, 189)));
  const PdfTextStyle strong = PdfTextStyle::sized(14, true);
  QList<PdfRow::Child> amountRow{
      {text(pick(fa, u"Amount paid", u"مبلغ پرداخت‌شده"), fa, start, strong), 1},
      {text(money(fa, receipt.amount), fa, end, strong), 0}};
  // The row below is laid out left to right in both languages, so this swap alone moves the
  // Persian label to the right edge. Change one and the other must change too.
  if (fa) std::swap(amountRow[0], amountRow[1]);
  doc->add(std::make_shared<PdfRow>(amountRow, PdfRow::CrossAlign::center, Qt::LeftToRight));
  doc->add(std::make_shared<PdfSpacer>(24));
  doc->add(
      text(pick(fa, u"Thank you for your payment.", u"با تشکر از پرداخت شما."), fa, start, PdfTextStyle::sized(10)));
  return doc;
}

QCoro::Task<QString> PaymentReceiptPdf::generate(PdfExport& exporter, PaymentReceipt receipt, bool fa) {
  // The receipt and the language are copied into the closure. A lambda coroutine reads its
  // captures from the closure object even after a wait, so the closure has to outlive the logo
  // read. The exporter is held by reference and must outlive the whole task.
  auto build = [receipt, fa]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
    const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
    co_return buildDocument(fa, receipt, logo);
  };
  co_return co_await exporter.present(build, QStringLiteral("receipt"));
}

}  // namespace qiv
