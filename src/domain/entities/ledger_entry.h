#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "core/utils/money.h"
#include "domain/insurance/claim_procedure.h"
#include "domain/insurance/insurance_codes.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One charge, payment or adjustment on a patient's account. Amounts are in
// the clinic's currency.
struct LedgerEntry {
  QString id;
  QString patientId;
  QString type;  // "Charge", "Payment" or "Adjustment"
  Money amount;
  DateTime date;
  QString description;
  std::optional<QString> providerId;
  std::optional<QString> createdBy;
  // The catalog procedure the line charges for; none for free text.
  std::optional<QString> procedureCode;

  static LedgerEntry fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const LedgerEntry&, const LedgerEntry&) = default;
};

struct InsuranceClaim {
  QString id;
  QString patientId;
  DateTime claimDate;
  QString status = QStringLiteral("Draft");
  double totalAmount = 0;
  QString proceduresList = QStringLiteral("[]");  // the lines as JSON
  std::optional<QString> payerName;
  std::optional<QString> memberId;
  std::optional<DateTime> dateOfService;
  std::optional<QString> payerId;
  std::optional<double> insurerShare;
  std::optional<double> patientShare;
  std::optional<QString> referralNumber;
  std::optional<double> referralCeiling;
  // Stored past its draft (or paid) once, on this device's knowledge, even
  // if reopened since: such a claim is part of the books. Not in its row form.
  bool leftDraft = false;

  static QString encodeProcedures(const QList<ClaimProcedure>& lines);
  // Never fails: one unreadable line reads the whole text as no lines.
  static QList<ClaimProcedure> decodeProcedures(const QString& text);
  // The lines' fees summed in money (a fee money cannot hold is damaged data and throws).
  static Money totalOf(const QList<ClaimProcedure>& lines);
  QList<ClaimProcedure> procedures() const { return decodeProcedures(proceduresList); }
  // "draft", "submitted", "paid" or "denied".
  QString statusKey() const { return ClaimStatus::normalize(status); }

  static InsuranceClaim fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const InsuranceClaim&, const InsuranceClaim&) = default;
};

// The insurer's answer to an electronic submission.
struct TaminSubmissionStatus {
  // "pending", "accepted", "rejected" or "paid"; anything else is "pending".
  static QString normalize(const QString& text);
};

// One electronic submission of a claim.
struct ClaimSubmission {
  QString id;
  QString claimId;
  QString payer = QStringLiteral("tamin");
  std::optional<QString> submissionRef;
  QString responseStatus = QStringLiteral("pending");

  QString statusKey() const { return TaminSubmissionStatus::normalize(responseStatus); }

  static ClaimSubmission fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const ClaimSubmission&, const ClaimSubmission&) = default;
};

struct PayerContract {
  QString id;
  QString payerId;
  QString payerNameEn;
  QString payerNameFa;
  QString kind = QStringLiteral("supplementary");
  double patientSharePercent = 0;
  std::optional<double> defaultAnnualCeiling;
  bool requiresReferral = false;
  QString coverageRules = QStringLiteral("[]");
  std::optional<QString> notes;
  bool active = true;
  DateTime updatedAt;

  QString kindKey() const { return PayerKind::normalize(kind); }
  QString nameFor(bool fa) const;

  static PayerContract fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const PayerContract&, const PayerContract&) = default;
};

struct PatientCoverage {
  QString id;
  QString patientId;
  QString payerId;
  QString payerNameEn;
  QString payerNameFa;
  QString kind = QStringLiteral("basic");
  std::optional<QString> memberId;
  std::optional<QString> policyNumber;
  std::optional<DateTime> expiryDate;
  std::optional<double> annualCeiling;
  std::optional<QString> notes;
  bool active = true;
  bool coversFamily = false;

  QString nameFor(bool fa) const;

  static PatientCoverage fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const PatientCoverage&, const PatientCoverage&) = default;
};

struct PaymentRequest {
  QString id;
  QString patientId;
  Money amount;
  QString reference;
  QString note;
  QString status = QStringLiteral("pending");  // "pending", "paid" or "cancelled"
  std::optional<QString> ledgerEntryId;
  DateTime createdAt;
  std::optional<DateTime> emailedAt;
  std::optional<DateTime> paidAt;
  std::optional<QString> createdBy;

  static PaymentRequest fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const PaymentRequest&, const PaymentRequest&) = default;
};

}  // namespace qiv
