#include "core/utils/money.h"
#include "core/errors/app_exception.h"

#include <gtest/gtest.h>
#include <limits>

namespace qiv {
namespace {

TEST(MoneyTest, AStoredRealIsRoundedOnceHalfAwayFromZero) {
  struct Case {
    double stored;
    qint64 units;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {12.5, 125000},
      {0.1, 1000},
      {0.00005, 1},
      {-0.00005, -1},
      {0.000049, 0},
      {1.00015, 10002},
      {2.67345, 26735},
      {-2.67345, -26735},
      {1234567.89, 12345678900},
      {0.29, 2900},  // 0.29 * 10000 is 2899.9999999999995 as a double product
      {1e14, 1000000000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(Money::fromReal(c.stored).units(), c.units) << c.stored;
}

// Decimals of up to fifteen digits are their doubles' shortest forms, so the
// count they stand for is known exactly: every one, with up to four places
// and with more (rounded half away from zero), comes back as that count.
TEST(MoneyTest, EveryShortDecimalGivesTheCountItWritesOut) {
  const qint64 tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  quint64 state = 0x9e3779b97f4a7c15ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int places = 0; places <= 7; ++places) {
    for (int k = 0; k < 20000; ++k) {
      // Digits up to 10^11 in all, the fraction's included.
      const qint64 digits = qint64(next() % 100'000'000'000ull) / (k % 3 == 0 ? 1 : 1'000'000);
      const bool negative = k % 2;
      const double stored = (negative ? -double(digits) : double(digits)) / double(tens[places]);
      qint64 units = 0;
      if (places <= 4) {
        units = digits * tens[4 - places];
      } else {
        const qint64 cut = tens[places - 4];
        units = digits / cut + (digits % cut >= cut / 2 ? 1 : 0);
      }
      ASSERT_EQ(Money::fromReal(stored).units(), negative ? -units : units)
          << digits << " / 10^" << places << (negative ? " negative" : "");
    }
  }
}

TEST(MoneyTest, DamagedAmountsAreRefusedNotTakenAsZero) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e15, -1e300})
    EXPECT_THROW(Money::fromReal(bad), AppException) << bad;
  const Money top = Money::fromUnits(std::numeric_limits<qint64>::max());
  EXPECT_THROW(top + Money::fromUnits(1), AppException);
  EXPECT_THROW(Money::fromUnits(std::numeric_limits<qint64>::min()) - Money::fromUnits(1), AppException);
  EXPECT_THROW(-Money::fromUnits(std::numeric_limits<qint64>::min()), AppException);
  // The same sums tried: none where they would throw.
  const Money bottom = Money::fromUnits(std::numeric_limits<qint64>::min());
  EXPECT_EQ(Money::tryAdd(top, Money::fromUnits(1)), std::nullopt);
  EXPECT_EQ(Money::tryAdd(bottom, Money::fromUnits(-1)), std::nullopt);
  EXPECT_EQ(Money::tryAdd(top, bottom), Money::fromUnits(-1));
}

// Ten thousand payments of 0.1 make exactly 1000; a running double drifts.
TEST(MoneyTest, SumsDoNotDrift) {
  Money sum;
  double running = 0;
  for (int i = 0; i < 10000; ++i) {
    sum += Money::fromReal(0.1);
    running += 0.1;
  }
  EXPECT_EQ(sum, Money::fromReal(1000));
  EXPECT_NE(running, 1000.0);
  EXPECT_EQ(sum.toReal(), 1000.0);

  // A balance: charges minus payments and adjustments.
  Money balance = Money::fromReal(150.35) + Money::fromReal(49.65) - Money::fromReal(120.1) - Money::fromReal(79.9);
  EXPECT_TRUE(balance.isZero());
  EXPECT_TRUE((Money::fromReal(5) - Money::fromReal(7.25)).isNegative());
  EXPECT_LT(Money::fromReal(1.9999), Money::fromReal(2));
}

TEST(MoneyTest, TextShowsTheDigitsThatCount) {
  EXPECT_EQ(Money().toString(), "0");
  EXPECT_EQ(Money::fromReal(3).toString(), "3");
  EXPECT_EQ(Money::fromReal(12.5).toString(), "12.5");
  EXPECT_EQ(Money::fromReal(-0.0001).toString(), "-0.0001");
  EXPECT_EQ(Money::fromReal(1234.0567).toString(), "1234.0567");
  EXPECT_EQ(Money::fromUnits(std::numeric_limits<qint64>::min()).toString(), "-922337203685477.5808");
}

}  // namespace
}  // namespace qiv
