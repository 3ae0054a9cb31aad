#pragma once

// What insurers still owe on submitted claims, aged by the service day, with
// the drafts not yet sent, the claims without a stored split and what each
// insurer paid in a month; and the claims whose insurer was typed by hand.
// Computed from plain lists; reads nothing.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "core/utils/statement_window.h"
#include "domain/entities/ledger_entry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct PayerReceivable {
  QString nameEn;
  QString nameFa;
  int submittedCount = 0;  // submitted claims with a stored insurer share
  Money outstanding;
  Money aged0to30;
  Money aged31to60;
  Money agedOver60;
  int drafts = 0;
  Money paidInWindow;
  int unpriced = 0;  // submitted claims without a stored insurer share

  QString nameFor(bool fa) const;
  friend bool operator==(const PayerReceivable&, const PayerReceivable&) = default;
};

// The submitted claims without a payer id, oldest service day first, and what was paid in the month on such claims.
struct UnfiledReceivables {
  QList<InsuranceClaim> claims;
  Money paidInWindow;
  Money billed() const;
  friend bool operator==(const UnfiledReceivables&, const UnfiledReceivables&) = default;
};

// By insurer, largest outstanding first. `now` ages the claims.
QList<PayerReceivable> insuranceReceivables(const QList<InsuranceClaim>& claims, const QList<LedgerEntry>& ledger,
                                            const StatementWindow& window, const DateTime& now = DateTime::now());
UnfiledReceivables unfiledReceivables(const QList<InsuranceClaim>& claims, const QList<LedgerEntry>& ledger,
                                      const StatementWindow& window);
// Claim id to its payment entries in force ("claim-<id>" and "claim-<id>~n" not reversed), in ledger order.
QHash<QString, QList<LedgerEntry>> claimPaymentsInForce(const QList<LedgerEntry>& ledger);
// The claim a payment entry id names, or none.
std::optional<QString> claimIdOfPayment(const QString& entryId);

}  // namespace qiv
