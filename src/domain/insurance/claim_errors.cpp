/*
 * Builds the exceptions that refuse a claim operation and compares two claims by the content a
 * filing sends. Each constructor gives its base a message that starts with the exception's name,
 * and some also keep their arguments as fields. The base is initialised before the fields, so the
 * message reads an argument before it is moved away.
 */
#include "domain/insurance/claim_errors.h"

namespace qiv {

// Without a status the message ends in "deleted" while status_ stays empty, so a handler can tell
// deletion from a status text.
ClaimChangedException::ClaimChangedException(std::optional<QString> status)
    : AppException(QStringLiteral("ClaimChangedException: ") + status.value_or(QStringLiteral("deleted"))),
      status_(std::move(status)) {}

ClaimContentChanged::ClaimContentChanged(QString claimId)
    : AppException(QStringLiteral("ClaimContentChanged: ") + claimId) {}

bool sameFiledContent(const InsuranceClaim& a, const InsuranceClaim& b) {
  // Ids are not compared, so two claims with separate ids can match; amounts must be equal
  // exactly, with no rounding.
  return a.patientId == b.patientId && a.claimDate == b.claimDate && a.totalAmount == b.totalAmount &&
         a.proceduresList == b.proceduresList && a.payerName == b.payerName && a.memberId == b.memberId &&
         a.dateOfService == b.dateOfService && a.payerId == b.payerId && a.insurerShare == b.insurerShare &&
         a.patientShare == b.patientShare && a.referralNumber == b.referralNumber &&
         a.referralCeiling == b.referralCeiling;
}

ClaimMoveRefused::ClaimMoveRefused(QString from, QString to)
    : AppException(QStringLiteral("ClaimMoveRefused: %1 → %2").arg(from, to)),
      from_(std::move(from)),
      to_(std::move(to)) {}

ClaimChargesTakenBack::ClaimChargesTakenBack(QString claimId, QList<ClaimProcedure> procedures)
    : AppException(QStringLiteral("ClaimChargesTakenBack: %1 (%2)").arg(claimId).arg(procedures.size())),
      claimId_(std::move(claimId)),
      procedures_(std::move(procedures)) {}

ClaimPaidDeleteRefused::ClaimPaidDeleteRefused(QString claimId)
    : AppException(QStringLiteral("ClaimPaidDeleteRefused: ") + claimId) {}

}  // namespace qiv
