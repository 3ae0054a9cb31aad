#pragma once

#include "domain/ledger/payment_receipt.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;
class PdfExport;

// One line of a receipt's details. A value people typed (a name, a note)
// reads in its own direction; the figures the system writes (numbers, dates,
// amounts) read in the document's.
struct PaymentReceiptLine {
  QString label;
  QString value;
  bool typed = false;
};

// A payment receipt in English or Persian: letterhead, the title (with
// "COPY" on a reprint), the details, the amount paid and a thank-you line.
class PaymentReceiptPdf {
 public:
  // Builds and hands the document over under the stem "receipt"; answers the file path.
  static QCoro::Task<QString> generate(PdfExport& exporter, PaymentReceipt receipt, bool fa);
  static std::shared_ptr<PdfDocument> buildDocument(bool fa, const PaymentReceipt& receipt,
                                                    const std::optional<QByteArray>& logo = std::nullopt);
  static QString title(const PaymentReceipt& receipt, bool fa);
  // The details in reading order.
  static QList<PaymentReceiptLine> lines(const PaymentReceipt& receipt, bool fa);
};

}  // namespace qiv
