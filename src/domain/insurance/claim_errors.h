#pragma once

#include "core/errors/app_exception.h"
#include "domain/entities/ledger_entry.h"
#include "domain/insurance/claim_procedure.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The claim is not as the screen showed it: another status, or deleted (no status).
class ClaimChangedException : public AppException {
 public:
  explicit ClaimChangedException(std::optional<QString> status);
  const std::optional<QString>& status() const { return status_; }

 private:
  std::optional<QString> status_;
};

// A filing refused before anything was written: the stored claim's content
// (its lines, amounts, payer, member or referral numbers, dates) is not what
// the screen showed, as another desk changed it since. The member reads it
// as it stands and files it again.
class ClaimContentChanged : public AppException {
 public:
  explicit ClaimContentChanged(QString claimId);
};

// Whether two copies of a claim hold the same content to file: its patient,
// dates, lines, amounts, payer, member and referral numbers (its status and
// marks aside).
bool sameFiledContent(const InsuranceClaim& a, const InsuranceClaim& b);

// The status move is not one the claim may make.
class ClaimMoveRefused : public AppException {
 public:
  ClaimMoveRefused(QString from, QString to);
  const QString& from() const { return from_; }
  const QString& to() const { return to_; }

 private:
  QString from_;
  QString to_;
};

// A line's charge was reversed or voided since the claim was built.
class ClaimChargesTakenBack : public AppException {
 public:
  ClaimChargesTakenBack(QString claimId, QList<ClaimProcedure> procedures);
  const QList<ClaimProcedure>& procedures() const { return procedures_; }

 private:
  QString claimId_;
  QList<ClaimProcedure> procedures_;
};

// A paid claim is moved off paid before it can be deleted.
class ClaimPaidDeleteRefused : public AppException {
 public:
  explicit ClaimPaidDeleteRefused(QString claimId);
};

}  // namespace qiv
