// The shared receipt printing routine: the print log comes from the service
// registry when the app registered one, and prints are stamped with the sync clock.

#include "presentation/shared/records/payment_receipt_print.h"
#include "core/di/service_registry.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/receipt_print_fixture.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Runs the printing routine against the fixture's print log and keeps the receipts it hands over.
// The service registry is shared by the whole process, so it is emptied before and after each
// test; a log registered by one test would otherwise be found by the next.
class PaymentReceiptPrintTest : public ReceiptPrintFixture {
 protected:
  void SetUp() override {
    sl().reset();
    ReceiptPrintFixture::SetUp();
  }
  void TearDown() override {
    sl().reset();
    ReceiptPrintFixture::TearDown();
  }

  // The lambda captures the fixture, so a print has to finish within its test; runTask sees to
  // that.
  PrintReceipt keep() {
    return [this](PaymentReceipt r) -> QCoro::Task<> {
      handed_.push_back(std::move(r));
      co_return;
    };
  }

  // Fixed values let a test compare whole receipts with a freshly made one.
  static PaymentReceipt receipt() {
    PaymentReceipt r;
    r.patientName = QStringLiteral("Sara Ahmadi");
    r.clinicName = QStringLiteral("Lotus Dental");
    r.amount = 120_money;
    r.paidOn = DateTime::local(2026, 5, 1, 9);
    r.receiptNumber = QStringLiteral("R-0A1B2C3D");
    return r;
  }

  std::vector<PaymentReceipt> handed_;
};

TEST_F(PaymentReceiptPrintTest, APaymentPrintedBeforeGoesOutAsACopyStampedWithTheSyncClock) {
  sl().registerExisting<ReceiptPrintRepository>(*device_->log);
  const DateTime first = DateTime::local(2026, 5, 1, 9, 30);
  runTask(device_->log->recordPrint(QStringLiteral("pr-1"), first));
  // The device clock runs a day ahead of the server's.
  SyncClock::setOffset(std::chrono::hours(24));

  // The stamp must fall between two readings of the same shifted clock, which a time from the
  // unshifted device clock, a day off, would not.
  const DateTime before = SyncClock::now();
  EXPECT_TRUE(runTask(printPaymentReceipt(QStringLiteral("pr-1"), keep(), receipt())));
  const DateTime after = SyncClock::now();
  ASSERT_EQ(handed_.size(), 1u);
  ASSERT_TRUE(handed_[0].copy);
  EXPECT_EQ(handed_[0].copy->firstPrintedAt, first);
  EXPECT_GE(handed_[0].copy->printedAt, before);
  EXPECT_LE(handed_[0].copy->printedAt, after);
  // Taking the copy mark off again shows that nothing else in the receipt changed.
  EXPECT_EQ(handed_[0].markedAs(std::nullopt), receipt());

  const auto rows = device_->prints();
  ASSERT_EQ(rows.size(), 2u) << "this print was recorded";
  // The log keeps whole seconds, so the stamp is truncated before comparing.
  EXPECT_EQ(rows[1].printedAt, handed_[0].copy->printedAt.truncatedToSeconds());

  // A payment never printed goes out as the original.
  EXPECT_FALSE(runTask(printPaymentReceipt(QStringLiteral("pr-2"), keep(), receipt())));
  EXPECT_EQ(handed_.back(), receipt());
}

TEST_F(PaymentReceiptPrintTest, WithoutAPrintLogEveryPrintIsAnOriginalAndNothingIsRecorded) {
  ASSERT_FALSE(sl().isRegistered<ReceiptPrintRepository>());
  // The log exists and knows pr-1, but it isn't registered, so the print below neither becomes a
  // copy nor adds a second row.
  runTask(device_->log->recordPrint(QStringLiteral("pr-1"), DateTime::local(2026, 5, 1, 9, 30)));
  EXPECT_FALSE(runTask(printPaymentReceipt(QStringLiteral("pr-1"), keep(), receipt())));
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0], receipt());
  EXPECT_EQ(device_->prints().size(), 1u);
}

}  // namespace
}  // namespace qiv::test
