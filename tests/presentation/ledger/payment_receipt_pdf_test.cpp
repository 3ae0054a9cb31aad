// Receipts read back with pdftotext: the original, then a copy with both
// print dates; optional lines; a credit; Persian with the receipt number and
// reference left to right.

#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "domain/ledger/payment_request_rules.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace qiv::test {
namespace {

PaymentReceipt sampleReceipt(bool fa) {
  PaymentReceipt r;
  r.reference = QStringLiteral("PR-3F2A9C");
  r.patientName = fa ? QStringLiteral("سارا راد") : QStringLiteral("Sara Rad");
  r.clinicName = QStringLiteral("Lotus Dental");
  r.amount = 80_money;
  r.note = fa ? QStringLiteral("روکش") : QStringLiteral("Crown");
  r.paidOn = DateTime::utc(2026, 5, 1, 10);
  r.receiptNumber = receiptNumber(QStringLiteral("pr-3f2a9c"));
  r.requestedAmount = 100_money;
  r.balanceAfter = 20_money;
  r.receivedBy = QStringLiteral("  Mina ");
  return r;
}

QString labelsOf(const PaymentReceipt& r) {
  QStringList labels;
  for (const PaymentReceiptLine& line : PaymentReceiptPdf::lines(r, false)) labels << line.label;
  return labels.join(u'|');
}

TEST(PaymentReceiptPdfTest, OriginalThenCopy) {
  const PaymentReceipt original = sampleReceipt(false);
  EXPECT_EQ(labelsOf(original),
            "Receipt no.|Reference|Patient|Paid on|Received by|For|Amount requested|Balance after this payment");
  const PdfReadback first(PaymentReceiptPdf::buildDocument(false, original)->toBytes());
  const QString firstText = readable(first.text(true));
  EXPECT_TRUE(firstText.contains(QStringLiteral("PaymentReceipt")));
  EXPECT_FALSE(firstText.contains(QStringLiteral("COPY")));
  EXPECT_TRUE(firstText.contains(readable(original.receiptNumber)));
  EXPECT_TRUE(firstText.contains(readable(QStringLiteral("Amount paid") + pdfMoney(false, 80))));
  EXPECT_TRUE(firstText.contains(QStringLiteral("Thankyouforyourpayment.")));

  const PaymentReceipt copy =
      original.markedAs(ReceiptCopy{DateTime::utc(2026, 5, 1, 11), DateTime::utc(2026, 5, 20, 11)});
  EXPECT_EQ(PaymentReceiptPdf::title(copy, false), QStringLiteral("Payment Receipt — COPY"));
  EXPECT_EQ(PaymentReceiptPdf::lines(copy, false).at(1).label, "Copy printed on");
  EXPECT_EQ(PaymentReceiptPdf::lines(copy, false).at(2).label, "Original printed on");
  const PdfReadback second(PaymentReceiptPdf::buildDocument(false, copy)->toBytes());
  second.renderFirstPage(QStringLiteral("receipt_copy_en"));
  const QString secondText = readable(second.text(true));
  EXPECT_TRUE(secondText.contains(QStringLiteral("PaymentReceipt—COPY")));
  EXPECT_TRUE(secondText.contains(QStringLiteral("Copyprintedon")));
  EXPECT_TRUE(secondText.contains(QStringLiteral("Originalprintedon")));

  // A copy whose print history could not be read says so in place of the first print.
  const PaymentReceipt unknown = original.markedAs(ReceiptCopy{std::nullopt, DateTime::utc(2026, 5, 20, 11)});
  EXPECT_EQ(PaymentReceiptPdf::title(unknown, false), QStringLiteral("Payment Receipt — COPY"));
  EXPECT_EQ(PaymentReceiptPdf::lines(unknown, false).at(2).label, QStringLiteral("Original printed on"));
  EXPECT_EQ(PaymentReceiptPdf::lines(unknown, false).at(2).value, QStringLiteral("Print history unavailable"));
  EXPECT_EQ(PaymentReceiptPdf::lines(unknown, true).at(2).value, QStringLiteral("سابقهٔ چاپ در دسترس نیست"));
}

TEST(PaymentReceiptPdfTest, OptionalLinesAndCredit) {
  PaymentReceipt bare = sampleReceipt(false);
  bare.reference.clear();
  bare.receivedBy = QStringLiteral("   ");
  bare.note.reset();
  bare.requestedAmount.reset();
  bare.balanceAfter = -15_money;
  EXPECT_EQ(labelsOf(bare), "Receipt no.|Patient|Paid on|Credit after this payment");
  EXPECT_EQ(PaymentReceiptPdf::lines(bare, false).last().value, pdfMoney(false, 15));
}

TEST(PaymentReceiptPdfTest, PersianKeepsNumbersLeftToRight) {
  const PaymentReceipt r =
      sampleReceipt(true).markedAs(ReceiptCopy{DateTime::utc(2026, 5, 1, 11), DateTime::utc(2026, 5, 20, 11)});
  const auto lines = PaymentReceiptPdf::lines(r, true);
  EXPECT_EQ(lines.at(0).value, pdfLtrRun(r.receiptNumber, true));
  EXPECT_EQ(lines.at(3).value, pdfLtrRun(QStringLiteral("PR-3F2A9C"), true));
  const PdfReadback back(PaymentReceiptPdf::buildDocument(true, r)->toBytes());
  back.renderFirstPage(QStringLiteral("receipt_copy_fa"));
  const QString text = readable(back.text(true));
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ").
  for (const QString& expected :
       {QStringLiteral("—رونوشت"), QStringLiteral("چاپاصل"), QStringLiteral("باتشکراز"), QStringLiteral("روکشبابت")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
  // Read left to right, each value stands before its label, the number and the reference unbroken.
  EXPECT_TRUE(text.contains(readable(r.receiptNumber) + QStringLiteral("شمار"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("PR-3F2A9Cکد"))) << text.toStdString();
}

// An English receipt of a clinic that counts in Toman: every amount reads
// figure then currency, left to right, as the amount paid does; a typed
// Persian name keeps its own direction.
TEST(PaymentReceiptPdfTest, EnglishAmountsInTomanReadFigureFirst) {
  PdfClinicFacts::setProvider([] {
    PdfClinicFacts facts;
    facts.currencySymbol = QStringLiteral("تومان");
    facts.money = [](bool, double amount) { return QLocale(QLocale::English).toString(qint64(amount)) + " تومان"; };
    return facts;
  });
  PaymentReceipt r = sampleReceipt(false);
  r.amount = 2500000_money;
  r.requestedAmount = 3000000_money;
  r.balanceAfter = Money();
  const PdfReadback back(PaymentReceiptPdf::buildDocument(false, r)->toBytes());
  back.renderFirstPage(QStringLiteral("receipt_toman_en"));
  const QList<PdfReadback::Word> words = back.words();
  // Each figure and the currency word nearest after it on its line.
  const auto currencyRightOf = [&](const QString& figure) {
    for (const PdfReadback::Word& w : words) {
      if (w.text != figure) continue;
      for (const PdfReadback::Word& c : words)
        if (c.text != figure && !c.text.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]"))) &&
            std::abs((c.yMin + c.yMax) / 2 - (w.yMin + w.yMax) / 2) < 3)
          return c.xMin > w.xMax;
    }
    ADD_FAILURE() << figure.toStdString() << " not found";
    return false;
  };
  for (const QString& figure : {QStringLiteral("0"), QStringLiteral("3,000,000"), QStringLiteral("2,500,000")})
    EXPECT_TRUE(currencyRightOf(figure)) << figure.toStdString();
  PdfClinicFacts::resetProvider();
}

}  // namespace
}  // namespace qiv::test
