#pragma once

#include "domain/ledger/payment_receipt.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace qiv {

class PdfDocument;
class PdfExport;

// A payment receipt in English or Persian: letterhead, the title (with
// "COPY" on a reprint), the details, the amount paid and a thank-you line.
class PaymentReceiptPdf {
 public:
  // Builds and hands the document over under the stem "receipt"; answers the file path.
  static QCoro::Task<QString> generate(PdfExport& exporter, PaymentReceipt receipt, bool fa);
  static std::shared_ptr<PdfDocument> buildDocument(bool fa, const PaymentReceipt& receipt,
                                                    const std::optional<QByteArray>& logo = std::nullopt);
  static QString title(const PaymentReceipt& receipt, bool fa);
  // (label, value) in reading order.
  static QList<std::pair<QString, QString>> lines(const PaymentReceipt& receipt, bool fa);
};

}  // namespace qiv
