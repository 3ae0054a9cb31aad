#pragma once

#include "core/utils/statement_window.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;
class PdfExport;

// One insurance claim as a document in English or Persian: letterhead,
// header fields, its lines, totals, a note for the insurer when the patient
// already paid in full, and a footer saying it is no electronic submission.
class ClaimPdf {
 public:
  using LedgerOfPatient = std::function<QCoro::Task<QList<LedgerEntry>>(QString patientId)>;

  struct HeaderField {
    QString label;
    bool stored = false;  // typed by users in either script
    QString value;
    friend bool operator==(const HeaderField&, const HeaderField&) = default;
  };

  // Reads the patient's ledger (none, or a failed read: no reimbursement
  // note) and hands the document over under the stem "claim".
  static QCoro::Task<QString> generate(PdfExport& exporter, InsuranceClaim claim, QString clinicName, bool fa,
                                       Patient patient, LedgerOfPatient readLedger = {});
  static std::shared_ptr<PdfDocument> buildDocument(const InsuranceClaim& claim, const QString& clinicName, bool fa,
                                                    const Patient& patient, bool paidInFull,
                                                    const std::optional<QByteArray>& logo = std::nullopt);

  static QList<HeaderField> headerFields(const Patient& patient, const InsuranceClaim& claim, bool fa);
  // In reading order (the document lays a Persian row out from the right).
  static QStringList tableHeaders(bool fa);
  static QList<QStringList> tableRows(const InsuranceClaim& claim, bool fa);
  static QStringList totalLines(const InsuranceClaim& claim, bool fa);
  static bool showsReimbursementNote(const InsuranceClaim& claim, bool fa, bool paidInFull);
  static QString footer(bool fa);
  // The patient owes nothing and paid at least this claim, which bills no
  // insurer share and has no insurer payment in force.
  static bool patientPaidInFull(const InsuranceClaim& claim, const QList<LedgerEntry>& entries);
  static QString statusLabel(const QString& status, bool fa);
  static QString nationalIdText(const QString& id, bool fa);
};

// What an insurer statement totals: the claims not denied, and the shares the paid ones carry.
// Summed in money, each stored amount read once.
struct InsurerStatementTotals {
  Money billed;
  Money insurerShare;
  Money patientShare;
  Money paidByInsurer;
  int deniedCount = 0;
  static InsurerStatementTotals of(const QList<InsuranceClaim>& claims);
};

// A statement for one insurer over one month: every claim, the shares, and
// what the insurer owes, paid and still owes. Prints what it is given.
class InsuranceStatementPdf {
 public:
  struct Input {
    PayerContract contract;
    StatementWindow window;
    QList<InsuranceClaim> claims;
    QHash<QString, QString> patientNames;
    bool fa = false;
    QString clinicName;
    std::optional<QByteArray> logo;
  };
  struct TotalLine {
    bool strong = false;
    QString text;
    friend bool operator==(const TotalLine&, const TotalLine&) = default;
  };

  static QCoro::Task<QString> generate(PdfExport& exporter, Input in);
  static std::shared_ptr<PdfDocument> buildDocument(const Input& in);
  // By service day (the date of service, else the claim date).
  static QList<InsuranceClaim> oldestFirst(QList<InsuranceClaim> claims);
  static QString claimCountLine(int count, bool fa);
  static QStringList tableHeaders(bool fa);
  static QList<QStringList> tableRows(const QList<InsuranceClaim>& claims, const QHash<QString, QString>& patientNames,
                                      bool fa);
  static QList<TotalLine> totalLines(const InsurerStatementTotals& totals, bool fa);
};

}  // namespace qiv
