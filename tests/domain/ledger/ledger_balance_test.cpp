/*
 * Checks the patient ledger's money arithmetic and its reversal, correction, date and provider
 * rules against literal entries. balanceLine builds most of those entries. The rules read an entry
 * through its type, the sign of its amount and id prefixes such as rev-, pr-, tp- and claim-, so
 * the ids in the tables are inputs and not mere labels. The date tests share a fixture that sets
 * ClinicClock's zone before each test and clears it afterwards, because that setting outlives the
 * test object.
 */
#include "domain/ledger/ledger_balance.h"
#include "core/utils/clinic_clock.h"
#include "domain/entities/appointment.h"
#include "domain/ledger/statement_totals.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Leaves date and provider unset. A test whose rule depends on either must set it on the returned
// entry, as the payment provider test does.
LedgerEntry balanceLine(const QString& id, const QString& type, Money amount) {
  LedgerEntry e;
  e.id = id;
  e.patientId = QStringLiteral("p");
  e.type = type;
  e.amount = amount;
  return e;
}

// The rule works on the decimal value: the double nearest to 1.005 lies slightly below it and
// would round to 1.00, not 1.01.
TEST(LedgerMoneyTest, RoundsHalvesAwayFromZeroOnTheDecimalValue) {
  const struct {
    Money in;
    Money out;
  } cases[] = {
      {1.005_money, 1.01_money},   {0.125_money, 0.13_money},
      {-0.125_money, -0.13_money}, {-0.004_money, 0_money},
      {0.0049_money, 0_money},     {2.0149_money, 2.01_money},
      {-1.005_money, -1.01_money}, {123456.785_money, 123456.79_money},
  };
  for (const auto& c : cases) EXPECT_EQ(roundMoney(c.in), c.out) << c.in.toString().toStdString();
  // Half of 2.01 is 1.005, which is 1.01 in cents.
  EXPECT_EQ(roundMoney(Money::fromUnits((2.01_money).units() / 2)), 1.01_money);
  // Exactly half a cent counts as settled on both sides of zero, although rounding halves away
  // from zero would turn 0.005 into 0.01. The check is therefore not the same as rounding and
  // comparing with zero.
  EXPECT_TRUE(isSettled(0.005_money));
  EXPECT_TRUE(isSettled(-0.005_money));
  EXPECT_FALSE(isSettled(0.0051_money));
}

TEST(LedgerMoneyTest, BalanceIsExact) {
  EXPECT_EQ(ledgerBalance({}), 0_money);
  EXPECT_EQ(ledgerBalance({balanceLine("c", "Charge", 100.10_money), balanceLine("p1", "Payment", 50.05_money),
                           balanceLine("p2", "Payment", 50.05_money)}),
            0_money);
  // Ten thousand charges of a tenth: exactly a thousand.
  QList<LedgerEntry> many(10000, balanceLine("c", "Charge", 0.1_money));
  // Adding 0.1 ten thousand times in binary floating point drifts away from 1000, so this equality
  // needs sums in exact units.
  EXPECT_EQ(ledgerBalance(many), 1000_money);
  // A refund raises the balance, a discount lowers it; an unknown type subtracts.
  EXPECT_EQ(ledgerBalance({balanceLine("c", "Charge", 100_money), balanceLine("r", "Payment", -30_money),
                           balanceLine("d", "Adjustment", 20_money), balanceLine("x", "Refund", 5_money)}),
            105_money);
}

TEST(LedgerMoneyTest, StatementTotals) {
  const QList<LedgerEntry> small{balanceLine("c", "Charge", 0.004_money)};
  const StatementTotals settled = StatementTotals::of(small, {}, QStringLiteral("p"));
  EXPECT_EQ(settled.balance, 0_money);
  EXPECT_EQ(settled.due(), 0_money);
  EXPECT_EQ(settled.credit(), 0_money);
  // The first value is the balance, the second an amount taken off what is due. On a negative
  // balance due() stays at zero instead of going negative, and credit() returns 12.5 with the sign
  // turned.
  const StatementTotals credit{-12.5_money, 0_money};
  EXPECT_EQ(credit.due(), 0_money);
  EXPECT_EQ(credit.credit(), 12.5_money);
  EXPECT_EQ((StatementTotals{300_money, 120_money}).due(), 180_money);
  EXPECT_EQ((StatementTotals{100_money, 99.996_money}).due(), 0_money);
}

TEST(LedgerReversalTest, KindsPairsAndReversedIds) {
  // Refunds keep the type Payment, so the kind needs sign and id together: -30 under a plain id is
  // a refund, +30 under a rev- id takes one back.
  EXPECT_EQ(ledgerKindOf(balanceLine("r", "Payment", -30_money)), LedgerKind::refund);
  EXPECT_EQ(ledgerKindOf(balanceLine("rev-r", "Payment", 30_money)), LedgerKind::refundReversal);

  const LedgerEntry charge = balanceLine("x", "Charge", 100_money);
  EXPECT_EQ(withoutReversalPairs({charge, balanceLine("rev-x", "Adjustment", 100_money)}), QList<LedgerEntry>{});
  const QList<LedgerEntry> partial{charge, balanceLine("rev-x", "Adjustment", 90_money)};
  EXPECT_EQ(withoutReversalPairs(partial), partial);

  // X, its reversal R1 and R1's reversal R2: R1 and R2 pair, X stands.
  const QList<LedgerEntry> nested{charge, balanceLine("rev-x", "Adjustment", 100_money),
                                  balanceLine("rev-rev-x", "Adjustment", -100_money)};
  // The newest link of the chain has to be matched first. Pairing X with R1 would drop both and
  // leave R2 as an adjustment with nothing to reverse.
  EXPECT_EQ(withoutReversalPairs(nested), QList<LedgerEntry>{charge});
  // This set goes by ids, not by what still stands: x is in it because rev-x exists, even though
  // rev-x was itself reversed.
  EXPECT_EQ(reversedLedgerIds(nested), (QSet<QString>{"x", "rev-x"}));
  // The pair is decided on the rounded sum: 100.004 against 100.00 cancels.
  EXPECT_TRUE(
      withoutReversalPairs({balanceLine("y", "Charge", 100.004_money), balanceLine("rev-y", "Adjustment", 100_money)})
          .isEmpty());
  EXPECT_EQ(ledgerOriginalId(balanceLine("rev-rev-x", "Adjustment", 1_money)), "rev-x");
}

// The expected results also fix which block is reported when several apply. pr-r1 is both reversed
// and a request payment and gives alreadyReversed; rev-pr-r1 without admin rights gives
// paymentRequest, not reversalNeedsAdmin.
TEST(LedgerReversalTest, CorrectionsOfferedPerEntry) {
  using A = LedgerCorrectionAction;
  using B = LedgerCorrectionBlock;
  const auto act = [](A a) { return LedgerCorrection{a, std::nullopt}; };
  const auto blocked = [](B b) { return LedgerCorrection{std::nullopt, b}; };
  // legacy-1 has no telling prefix, so membership in this set is what ties it to a payment
  // request.
  const QSet<QString> requestEntries{"legacy-1"};
  const QSet<QString> reversed{"u2", "pr-r1"};
  const struct {
    const char* id;
    bool admin;
    LedgerCorrection expected;
  } cases[] = {
      {"tp-l1", true, blocked(B::planCharge)},
      {"rev-tp-l1", true, blocked(B::planCharge)},
      {"claim-c1", true, blocked(B::claimPayment)},
      {"legacy-1", true, blocked(B::paymentRequest)},
      {"pr-r1", true, blocked(B::alreadyReversed)},
      {"pr-r2", true, blocked(B::paymentRequest)},
      {"rev-pr-r1", false, blocked(B::paymentRequest)},
      {"u2", true, blocked(B::alreadyReversed)},
      {"rev-u2", false, blocked(B::reversalNeedsAdmin)},
      {"rev-u2", true, act(A::voidEntry)},
      {"u1", false, act(A::reverse)},
      {"u1", true, act(A::voidEntry)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ledgerCorrectionFor(balanceLine(c.id, "Payment", 10_money), c.admin, requestEntries, reversed),
              c.expected)
        << c.id << (c.admin ? " admin" : "");
}

TEST(LedgerReversalTest, RequestOfAPayment) {
  // One id is the start of the other, so a plain prefix match could hand a payment of abc to ab.
  const QStringList both{"ab", "abc"};
  EXPECT_EQ(requestIdOfPayment("rev-pr-abc-2", both), std::optional<QString>("abc"));
  EXPECT_EQ(requestIdOfPayment("pr-ab", both), std::optional<QString>("ab"));
  EXPECT_EQ(requestIdOfPayment("pr-abcd", {"abc"}), std::nullopt);
  EXPECT_EQ(requestIdOfPayment("abc", {"abc"}), std::nullopt);
  EXPECT_TRUE(isRequestPaymentEntryId(u"pr-x"));
  EXPECT_FALSE(isRequestPaymentEntryId(u"rev-pr-x"));
}

// The clinic's wall clock decides the day, whatever the device's zone.
class LedgerDatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  // An empty provider takes the override away; otherwise later tests in the same process would
  // still run in Tehran time.
  void TearDown() override { ClinicClock::setZoneProvider({}); }
};

TEST_F(LedgerDatesTest, EntryDateAndFutureDays) {
  // 22:00 UTC is already the next day (01:30) in the clinic.
  const DateTime now = DateTime::utc(2026, 3, 9, 22);
  EXPECT_EQ(ledgerEntryDate(DateTime::local(2026, 3, 10), now), now);
  // A past day carries no time of its own and is placed at noon in the clinic: 12:00 at UTC+3:30
  // is 08:30 UTC.
  const DateTime backDated = ledgerEntryDate(DateTime::local(2026, 3, 9), now);
  EXPECT_EQ(backDated.toUtc(), DateTime::utc(2026, 3, 9, 8, 30)) << "noon in Tehran";
  // Days are compared, not instants: one minute past 23:59 is already a future day, while 23 hours
  // past midnight is still the same one.
  EXPECT_TRUE(isFutureLedgerDay(DateTime::local(2026, 3, 11), DateTime::local(2026, 3, 10, 23, 59)));
  EXPECT_FALSE(isFutureLedgerDay(DateTime::local(2026, 3, 10, 23), DateTime::local(2026, 3, 10)));
}

TEST_F(LedgerDatesTest, DefaultProviderPrefersTodaysArrivedVisit) {
  const DateTime now = DateTime::utc(2026, 3, 10, 9);
  const auto visit = [](const char* provider, DateTime start, const char* status) {
    Appointment a;
    a.providerId = QString::fromLatin1(provider);
    a.startTime = start;
    a.visitStatus = QString::fromLatin1(status);
    return a;
  };
  const auto active = [](const QString& id) { return id != u"gone"; };
  const Appointment lastWeek = visit("d-old", now.subtract(std::chrono::hours(24 * 7)), "completed");
  const Appointment arrived = visit("d-today", now.subtract(std::chrono::hours(1)), "arrived");
  const Appointment later = visit("d-later", now.add(std::chrono::hours(2)), "scheduled");
  // The three calls remove one preference at a time: the visit that arrived today, then last
  // week's completed one, then the one merely scheduled.
  EXPECT_EQ(defaultLedgerProvider({lastWeek, arrived, later}, active, now), std::optional<QString>("d-today"));
  EXPECT_EQ(defaultLedgerProvider({lastWeek, later}, active, now), std::optional<QString>("d-old"));
  EXPECT_EQ(defaultLedgerProvider({later}, active, now), std::optional<QString>("d-later"));
  EXPECT_EQ(defaultLedgerProvider({visit("gone", now, "arrived")}, active, now), std::nullopt);
}

// Payment provider: the provider a new payment takes is the one of the
// charge it settles, the oldest still open once earlier payments, credits and
// reversals are counted; none when nothing is open or that charge names none.
TEST(LedgerPaymentProviderTest, APaymentTakesTheProviderOfTheChargeItSettles) {
  // An empty provider leaves providerId unset instead of storing an empty string. The hour is
  // fixed, so the day alone decides which charge is older.
  const auto line = [](const char* id, const char* type, double amount, int day, const char* provider) {
    LedgerEntry e = balanceLine(QString::fromLatin1(id), QString::fromLatin1(type), Money::fromReal(amount));
    e.date = DateTime::local(2026, 3, day, 10, 0);
    if (*provider) e.providerId = QString::fromLatin1(provider);
    return e;
  };
  struct Case {
    const char* name;
    QList<LedgerEntry> entries;
    std::optional<QString> expected;
  };
  // Payments and credits are used up on the oldest charge first. With charges of 100 and 50,
  // paying 100 closes c1 and moves on to dr-b, while paying 60 leaves 40 open on c1 and stays with
  // dr-a. A payment of 100 and its reversal of -100 close nothing.
  const Case cases[] = {
      {"one charge", {line("c1", "Charge", 100, 1, "dr-a")}, QStringLiteral("dr-a")},
      {"the oldest open charge, whatever order they are read in",
       {line("c2", "Charge", 50, 5, "dr-b"), line("c1", "Charge", 100, 1, "dr-a")},
       QStringLiteral("dr-a")},
      {"the first charge paid: the next one's",
       {line("c1", "Charge", 100, 1, "dr-a"), line("c2", "Charge", 50, 5, "dr-b"), line("p1", "Payment", 100, 6, "")},
       QStringLiteral("dr-b")},
      {"a credit counts as paid",
       {line("c1", "Charge", 100, 1, "dr-a"), line("c2", "Charge", 50, 5, "dr-b"),
        line("d1", "Adjustment", 100, 6, "")},
       QStringLiteral("dr-b")},
      {"a part paid charge is still the one settled",
       {line("c1", "Charge", 100, 1, "dr-a"), line("c2", "Charge", 50, 5, "dr-b"), line("p1", "Payment", 60, 6, "")},
       QStringLiteral("dr-a")},
      {"a reversed payment pays nothing",
       {line("c1", "Charge", 100, 1, "dr-a"), line("c2", "Charge", 50, 5, "dr-b"), line("p1", "Payment", 100, 6, ""),
        line("rev-p1", "Payment", -100, 7, "")},
       QStringLiteral("dr-a")},
      {"everything paid: no provider", {line("c1", "Charge", 100, 1, "dr-a"), line("p1", "Payment", 100, 2, "")}, {}},
      {"the open charge names nobody", {line("c1", "Charge", 100, 1, "")}, {}},
      {"no charge at all", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(settledChargeProvider(c.entries), c.expected) << c.name;
}

}  // namespace
}  // namespace qiv
