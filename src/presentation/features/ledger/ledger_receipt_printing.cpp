#include "presentation/features/ledger/ledger_receipt_printing.h"

#include "core/utils/app_date.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/payment_request_rules.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "presentation/shared/records/payment_receipt_print.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/pdf/pdf_export.h"

#include <QPointer>
#include <QWidget>

namespace qiv {

QCoro::Task<> LedgerReceiptPrinting::print(QWidget* context, LedgerEntry payment) {
  // The language is read before the first wait: the screen may close meanwhile.
  const bool fa = AppDate::isFa(context);
  QPointer<QWidget> screen(context);
  const Sources sources = sources_;
  const std::vector<LedgerEntry> read = co_await sources.ledger->getLedgerForPatient(payment.patientId);
  const std::optional<Patient> patient = co_await sources.patients->getPatientById(payment.patientId);
  const QString name =
      patient ? (patient->firstName.trimmed() + u' ' + patient->lastName.trimmed()).trimmed() : QString();
  // The stored payment names who took it; the one just made here has no author yet.
  for (const LedgerEntry& e : read)
    if (e.id == payment.id) payment.createdBy = e.createdBy;
  const std::optional<QString> receivedBy =
      screen ? StaffByContext::staffDocumentNameOf(screen, payment.createdBy) : std::nullopt;
  const PaymentReceipt receipt =
      buildLedgerPaymentReceipt(payment, sources.clinicName ? sources.clinicName() : QString(),
                                QList<LedgerEntry>(read.begin(), read.end()), name, receivedBy);
  const std::shared_ptr<PdfExport> exporter = sources.exporter ? sources.exporter : std::make_shared<PdfExport>();
  // The receipt goes out as the ledger page's do.
  co_await printPaymentReceipt(
      payment.id,
      [exporter, fa](PaymentReceipt shown) { return LedgerPage::presentReceipt(exporter, std::move(shown), fa); },
      receipt);
}

}  // namespace qiv
