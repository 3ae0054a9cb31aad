/*
 * Checks which ledger entries are refused for their type or sign, which raw numbers can become an
 * amount, and how the reversal of an entry is built. The first and last depend on each other:
 * reversing a reversal gives a negative adjustment, so the check has to accept under a rev- id
 * what it refuses under a plain one.
 */
#include "domain/ledger/ledger_entry_check.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace qiv {
namespace {

TEST(LedgerEntryCheckTest, RefusesWhatTheBalanceCannotMean) {
  // The same -50 adjustment is refused as a1 and accepted as rev-a1. Type names are matched with
  // their case, so \"charge\" is unknown.
  const struct {
    const char* id;
    const char* type;
    Money amount;
    std::optional<LedgerEntryProblem> problem;
  } cases[] = {
      {"c0", "Charge", 0_money, std::nullopt},
      {"c1", "Charge", -0.01_money, LedgerEntryProblem::negativeCharge},
      {"a1", "Adjustment", -50_money, LedgerEntryProblem::negativeAdjustment},
      {"rev-a1", "Adjustment", -50_money, std::nullopt},
      {"a2", "Adjustment", 50_money, std::nullopt},
      {"r1", "Payment", -20_money, std::nullopt},
      {"x1", "Refund", 20_money, LedgerEntryProblem::unknownType},
      {"x2", "charge", 20_money, LedgerEntryProblem::unknownType},
  };
  for (const auto& c : cases) {
    LedgerEntry e;
    e.id = QString::fromLatin1(c.id);
    e.type = QString::fromLatin1(c.type);
    e.amount = c.amount;
    EXPECT_EQ(ledgerEntryProblem(e), c.problem) << c.id;
  }
  // 1e300 is finite, so testing for NaN and infinity alone would let it through.
  for (double bad :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300})
    EXPECT_EQ(ledgerAmountOf(bad), std::nullopt) << bad;
  EXPECT_EQ(ledgerAmountOf(12.345), 12.345_money);
  EXPECT_EQ(QString::fromUtf8(InvalidLedgerEntry("e1", LedgerEntryProblem::negativeCharge).what()),
            "InvalidLedgerEntry: e1 (negativeCharge)");
  EXPECT_EQ(QString::fromUtf8(LedgerVoidNeedsAdmin("e2").what()), "LedgerVoidNeedsAdmin: e2");
}

TEST(LedgerEntryCheckTest, ReversalCancelsTheEntry) {
  LedgerEntry charge;
  charge.id = QStringLiteral("c1");
  charge.patientId = QStringLiteral("p1");
  charge.type = QStringLiteral("Charge");
  charge.amount = 120_money;
  charge.description = QStringLiteral("Crown");
  charge.providerId = QStringLiteral("d1");
  charge.createdBy = QStringLiteral("u1");
  const DateTime at = DateTime::utc(2026, 1, 2, 3);
  const LedgerEntry undo = ledgerReversalOf(charge, at);
  EXPECT_EQ(undo.id, "rev-c1");
  EXPECT_EQ(undo.type, "Adjustment");
  EXPECT_EQ(undo.amount, 120_money);
  EXPECT_EQ(undo.date, at);
  EXPECT_EQ(undo.providerId, charge.providerId);
  EXPECT_EQ(undo.createdBy, std::nullopt);
  // undo is an adjustment of 120, so reversing it needs one of -120.
  EXPECT_EQ(ledgerEntryProblem(ledgerReversalOf(undo, at)), std::nullopt) << "rev-rev-c1 may be negative";

  LedgerEntry payment = charge;
  payment.type = QStringLiteral("Payment");
  payment.amount = 80_money;
  const LedgerEntry back = ledgerReversalOf(payment, at);
  EXPECT_EQ(back.type, "Payment");
  // A payment is undone by its own type with the sign turned, whereas the charge above needed an
  // Adjustment of the same sign, since adjustments already lower the balance.
  EXPECT_EQ(back.amount, -80_money);
}

}  // namespace
}  // namespace qiv
