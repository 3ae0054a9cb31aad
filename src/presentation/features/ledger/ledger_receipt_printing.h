#pragma once

#include "presentation/features/navigation/shell_seams.h"

#include <functional>
#include <memory>

namespace qiv {

class LedgerRepository;
class PatientRepository;
class PdfExport;

// Prints the receipt of any ledger payment (the quick payment's "Print
// receipt"): the account as it stood after the payment, the patient's name,
// original or copy from the clinic's print log.
class LedgerReceiptPrinting : public PaymentReceiptPrinting {
 public:
  struct Sources {
    LedgerRepository* ledger = nullptr;
    PatientRepository* patients = nullptr;
    std::function<QString()> clinicName;
    // The app's, through its file handover; none: one of its own.
    std::shared_ptr<PdfExport> exporter;
  };
  explicit LedgerReceiptPrinting(Sources sources) : sources_(std::move(sources)) {}

  QCoro::Task<> print(QWidget* context, LedgerEntry payment) override;

 private:
  Sources sources_;
};

}  // namespace qiv
