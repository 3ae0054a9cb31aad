#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient.h"
#include "domain/ledger/ar_aging.h"
#include "domain/ledger/statement_totals.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qiv {

class PdfDocument;
class PdfExport;

// What a statement prints. `now` is when it is printed (the date line and
// the aging date).
struct StatementPdfInput {
  Patient patient;
  QList<LedgerEntry> entries;  // the patient's live entries
  bool fa = false;
  QString clinicName;
  QList<InsuranceClaim> claims;
  DateTime now;
  std::optional<QByteArray> logo;
};

// A patient's account statement in English or Persian: letterhead, patient
// and date, every entry with a running balance, the totals (what insurers
// are expected to pay set apart) and the aging of what is owed.
class StatementPdf {
 public:
  // The patient's claims; none while no claim repository is registered.
  using ClaimsOfPatient = std::function<QCoro::Task<QList<InsuranceClaim>>(QString patientId)>;

  // Builds and hands the document over under the stem "statement"; claims
  // not given are read from `claims` (a failing read: none). Answers the file path.
  static QCoro::Task<QString> generate(PdfExport& exporter, Patient patient, QList<LedgerEntry> entries, bool fa,
                                       QString clinicName, std::optional<QList<InsuranceClaim>> claims,
                                       ClaimsOfPatient readClaims = {});
  static std::shared_ptr<PdfDocument> buildDocument(const StatementPdfInput& in);

  static QStringList tableHeaders(bool fa);
  // Date, description, charges, payments, balance, oldest first, in reading order.
  static QList<QStringList> tableRows(const QList<LedgerEntry>& entries, bool fa);
  static QString rowDescription(const LedgerEntry& entry, bool fa, bool reversed);
  // (strong, "label: amount") lines.
  static QList<std::pair<bool, QString>> summary(const StatementTotals& totals, bool fa);
  // Residues after reversal pairs leave, the insurers' share taken off the newest first.
  static ArBuckets agingBuckets(const QList<LedgerEntry>& entries, const DateTime& asOf, Money awaitingInsurance);
  static QStringList agingHeaders(bool fa);
};

}  // namespace qiv
