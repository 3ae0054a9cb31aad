// Printing a payment's receipt: original first, copies after, and a print log
// that may fail without stopping the print.

#include "data/ledger/issue_payment_receipt.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/receipt_print_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qiv::test {
namespace {

// Every time in these tests falls in April 2026, so only the day and hour vary.
DateTime at(int day, int hour) { return DateTime::local(2026, 4, day, hour); }

// A part payment whose figures agree: 80 paid of 100 requested leaves a balance of -20. The copy
// mark is left unset, so as it stands this is an original.
PaymentReceipt receipt() {
  PaymentReceipt r;
  r.reference = QStringLiteral("PR-3F2A9C");
  r.patientName = QStringLiteral("Sara Ahmadi");
  r.clinicName = QStringLiteral("Lotus Dental");
  r.amount = 80_money;
  r.note = QStringLiteral("Filling");
  r.paidOn = at(1, 9);
  r.receiptNumber = QStringLiteral("R-0A1B2C3D");
  r.requestedAmount = 100_money;
  r.balanceAfter = -20_money;
  r.receivedBy = QStringLiteral("Dr Owner");
  return r;
}

// Keeps every receipt it is handed; fails instead when told to.
struct Printer {
  std::vector<PaymentReceipt> handed;
  bool fail = false;
  PrintReceipt action() {
    // The action holds a pointer to this Printer, which therefore has to outlive each print
    // started with it.
    return [this](PaymentReceipt r) -> QCoro::Task<> {
      // Throws before the receipt is kept, so a failed print leaves nothing in the list.
      if (fail) throw std::runtime_error("printer jammed");
      handed.push_back(std::move(r));
      co_return;
    };
  }
};

// A print log whose reads and writes can be made to fail.
class ScriptedLog : public ReceiptPrintRepository {
 public:
  // A fixed answer set by the test. Recording a print does not change it, so reads and writes can
  // be scripted apart.
  std::optional<DateTime> first;
  bool readFails = false;
  bool writeFails = false;
  std::vector<std::pair<QString, DateTime>> recorded;

  QCoro::Task<> recordPrint(QString ledgerEntryId, DateTime printedAt) override {
    // Fails before anything is added, so the number of records counts successful writes only.
    if (writeFails) throw std::runtime_error("disk full");
    recorded.emplace_back(std::move(ledgerEntryId), printedAt);
    co_return;
  }
  QCoro::Task<std::optional<DateTime>> firstPrintOf(QString) override {
    if (readFails) throw std::runtime_error("store locked");
    co_return first;
  }
};

using IssuePaymentReceiptTest = ReceiptPrintFixture;

TEST_F(IssuePaymentReceiptTest, FirstPrintIsTheOriginalAndEveryLaterPrintACopy) {
  Printer printer;
  ReceiptPrintRepository* log = device_->log.get();
  // The result tells whether a copy went out: false here for the original, true for the later
  // prints.
  EXPECT_FALSE(runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(2, 10), printer.action(), log, receipt())));
  ASSERT_EQ(printer.handed.size(), 1u);
  EXPECT_EQ(printer.handed[0], receipt());
  EXPECT_EQ(runTask(log->firstPrintOf(QStringLiteral("pr-1"))), at(2, 10));

  EXPECT_TRUE(runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(3, 15), printer.action(), log, receipt())));
  EXPECT_TRUE(runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(4, 8), printer.action(), log, receipt())));
  ASSERT_EQ(printer.handed.size(), 3u);
  EXPECT_EQ(printer.handed[1], receipt().markedAs(ReceiptCopy{at(2, 10), at(3, 15)}));
  EXPECT_EQ(printer.handed[2], receipt().markedAs(ReceiptCopy{at(2, 10), at(4, 8)})) << "copies keep the first print";
  // Removing the mark gives back the original receipt, so a copy differs in nothing else.
  EXPECT_EQ(printer.handed[2].markedAs(std::nullopt), receipt());
  // Copies are logged and queued like the original: three prints, three records, three entries to
  // send.
  EXPECT_EQ(device_->prints().size(), 3u);
  EXPECT_EQ(device_->queued(QStringLiteral("receipt_prints")).size(), 3u);

  // Another payment has its own history.
  EXPECT_FALSE(runTask(issuePaymentReceipt(QStringLiteral("pr-2"), at(4, 9), printer.action(), log, receipt())));
  EXPECT_EQ(printer.handed.back().copy, std::nullopt);
}

TEST_F(IssuePaymentReceiptTest, AFailedPrintReachesTheCallerAndLeavesNoRecord) {
  Printer printer;
  printer.fail = true;
  // The record may be written only once the printer has finished. Logged earlier, this failure
  // would turn the next print into a copy of a receipt nobody received.
  EXPECT_THROW(
      runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(2, 10), printer.action(), device_->log.get(), receipt())),
      std::runtime_error);
  EXPECT_TRUE(device_->prints().empty());
  EXPECT_TRUE(device_->queued(QStringLiteral("receipt_prints")).empty());

  // The next print is still the original.
  printer.fail = false;
  // An hour later the same payment still answers false, as the failed attempt left no trace in the
  // log.
  EXPECT_FALSE(
      runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(2, 11), printer.action(), device_->log.get(), receipt())));
  EXPECT_EQ(printer.handed.at(0).copy, std::nullopt);
}

// Runs the log's failures against a working printer. A log that cannot be read makes the receipt a
// copy with no known first print, since calling it an original might be untrue. A log that cannot
// be written changes neither the receipt nor the answer.
TEST(IssuePaymentReceiptLogTest, TheReceiptGoesOutWhateverTheLogDoes) {
  struct Case {
    const char* what;
    std::optional<DateTime> first;
    bool readFails, writeFails, withLog;
    std::optional<ReceiptCopy> expectedCopy;
    size_t expectedRecords;
  };
  // In "unreadable log" a first print on 1 April exists, but the read throws, so the copy names
  // only its own time, 2 April at 10. Writing still works, which gives one record. With no log at
  // all, the receipt goes out as an original.
  const Case cases[] = {
      {"no print log", std::nullopt, false, false, false, std::nullopt, 0},
      {"unreadable log", at(1, 8), true, false, true, ReceiptCopy{std::nullopt, at(2, 10)}, 1},
      {"unwritable log, first print", std::nullopt, false, true, true, std::nullopt, 0},
      {"unwritable log, copy", at(1, 8), false, true, true, ReceiptCopy{at(1, 8), at(2, 10)}, 0},
      {"unreadable and unwritable", at(1, 8), true, true, true, ReceiptCopy{std::nullopt, at(2, 10)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLog log;
    log.first = c.first;
    log.readFails = c.readFails;
    log.writeFails = c.writeFails;
    Printer printer;
    const bool copy = runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(2, 10), printer.action(),
                                                  c.withLog ? &log : nullptr, receipt()));
    // The answer and the mark on the receipt must agree, so a caller can rely on either.
    EXPECT_EQ(copy, c.expectedCopy.has_value());
    ASSERT_EQ(printer.handed.size(), 1u);
    EXPECT_EQ(printer.handed[0], receipt().markedAs(c.expectedCopy));
    ASSERT_EQ(log.recorded.size(), c.expectedRecords);
    // Cases without a record have no first element to look at.
    if (c.expectedRecords) {
      EXPECT_EQ(log.recorded[0].first, QStringLiteral("pr-1"));
      EXPECT_EQ(log.recorded[0].second, at(2, 10));
    }
  }
}

// The receipt printed before while the store was open must not come out as a
// second original once the log cannot be read.
TEST_F(IssuePaymentReceiptTest, AClosedStoreStillPrintsTheReceiptAsACopyOfUnknownHistory) {
  // Logged directly, without a print, so the printer's list later holds just the one receipt under
  // test.
  runTask(device_->log->recordPrint(QStringLiteral("pr-1"), at(1, 8)));
  runTask(device_->db->close());
  Printer printer;
  EXPECT_TRUE(
      runTask(issuePaymentReceipt(QStringLiteral("pr-1"), at(2, 10), printer.action(), device_->log.get(), receipt())));
  ASSERT_EQ(printer.handed.size(), 1u);
  // The print of 1 April is in the store, but the closed database cannot give its date, so the
  // copy leaves it empty and does not guess.
  EXPECT_EQ(printer.handed[0].copy, (ReceiptCopy{std::nullopt, at(2, 10)})) << "the log could not tell";
}

}  // namespace
}  // namespace qiv::test
