#include "presentation/features/ledger/ledger_receipt_printing.h"

#include "core/utils/app_date.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/payment_request_rules.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "presentation/shared/records/payment_receipt_print.h"
#include "uikit/pdf/pdf_export.h"

#include <QWidget>

namespace qiv {

QCoro::Task<> LedgerReceiptPrinting::print(QWidget* context, LedgerEntry payment) {
  // The language is read before the first wait: the screen may close meanwhile.
  const bool fa = AppDate::isFa(context);
  const Sources sources = sources_;
  const std::vector<LedgerEntry> read = co_await sources.ledger->getLedgerForPatient(payment.patientId);
  const std::optional<Patient> patient = co_await sources.patients->getPatientById(payment.patientId);
  const QString name =
      patient ? (patient->firstName.trimmed() + u' ' + patient->lastName.trimmed()).trimmed() : QString();
  const PaymentReceipt receipt =
      buildLedgerPaymentReceipt(payment, sources.clinicName ? sources.clinicName() : QString(),
                                QList<LedgerEntry>(read.begin(), read.end()), name, std::nullopt);
  std::shared_ptr<PdfExport> exporter = sources.exporter ? sources.exporter : std::make_shared<PdfExport>();
  co_await printPaymentReceipt(
      payment.id,
      [exporter, fa](PaymentReceipt shown) -> QCoro::Task<> {
        co_await PaymentReceiptPdf::generate(*exporter, std::move(shown), fa);
      },
      receipt);
}

}  // namespace qiv
