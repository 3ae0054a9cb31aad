// A payment request and its ledger write commit in one unit on the real
// store: a refused part leaves neither, nor their outbox and audit entries.

#include "support/chart_store_fixture.h"
#include "support/clinic_data_schema.h"
#include "support/money_literals.h"

#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/ledger/request_ledger_writer.h"
#include "data/local/app_database.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/payment_request_rules.h"
#include "support/store_unit.h"

#include <functional>

namespace qiv::test {
namespace {

// Both repositories share the fixture's store, engine, session and permissions, and the writer is
// built on those two repositories. That is why it is created last in SetUp and reset first in
// TearDown.
class RequestLedgerWriterTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    ledger_ = std::make_unique<OfflineLedgerRepository>(*db_, *engine_, session_, *permissions_);
    requests_ = std::make_unique<OfflinePaymentRequestRepository>(*db_, *engine_, session_, *permissions_);
    writer_ = std::make_unique<RequestLedgerWriter>(*ledger_, *requests_, *engine_);
    // Each test starts as a desk member. The take-back test relies on this role for its refused
    // void and signs in as the owner later.
    signInAs(UserRole::receptionist);
  }
  void TearDown() override {
    // Reset in reverse order of creation, and before the base fixture takes down the store and
    // engine they were built on.
    writer_.reset();
    requests_.reset();
    ledger_.reset();
    ChartStoreFixture::TearDown();
  }
  // Sets no status, and the tests read such a request back as kRequestPending, so the default
  // status is the pending one. The fixed creation time lets two calls with the same arguments
  // build equal requests: one to save, one to alter as the caller's copy.
  static PaymentRequest pending(const QString& id, const QString& patient) {
    PaymentRequest r;
    r.id = id;
    r.patientId = patient;
    r.amount = 100_money;
    r.reference = paymentReference(id);
    r.createdAt = DateTime::utc(2024, 4, 1, 9);
    return r;
  }
  std::vector<LedgerEntry> ledgerOf(const QString& patient) { return runTask(ledger_->getLedgerForPatient(patient)); }

  std::unique_ptr<OfflineLedgerRepository> ledger_;
  std::unique_ptr<OfflinePaymentRequestRepository> requests_;
  std::unique_ptr<RequestLedgerWriter> writer_;
};

TEST_F(RequestLedgerWriterTest, AReceiptWritesBothOrNeither) {
  const QString id = QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001");
  runTask(requests_->save(pending(id, QStringLiteral("patient-1"))));
  PaymentRequest paid = pending(id, QStringLiteral("patient-1"));
  paid.status = kRequestPaid;
  paid.ledgerEntryId = paymentEntryIdFor(id);
  paid.paidAt = DateTime::utc(2024, 4, 2, 9);
  // The amount received is passed apart from the request: 80 comes in here where the request asks
  // for 100.
  const LedgerEntry payment = ledgerPaymentForRequest(paid, paymentEntryIdFor(id), *paid.paidAt, 80_money);
  // Counted after the save above, so entries queued by that save can't satisfy the greater-than
  // checks below.
  const int outbox = outboxCount();
  const int audit = auditCount();
  runTask(writer_->receive({.received = paid, .fromStatus = kRequestPending, .payment = payment}));
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 1u);
  EXPECT_EQ(runTask(requests_->getById(id))->status, kRequestPaid);
  EXPECT_GT(outboxCount(), outbox);
  EXPECT_GT(auditCount(), audit);

  // The same id under another patient: the request refuses, and the payment written first goes with it.
  const QString other = QStringLiteral("e5f6a7b8-0000-4000-8000-000000000002");
  // Stored under patient-2, while the copy handed to the writer names patient-1. The id matches a
  // stored request but the patient doesn't, which is what raises the mismatch.
  runTask(requests_->save(pending(other, QStringLiteral("patient-2"))));
  PaymentRequest moved = pending(other, QStringLiteral("patient-1"));
  moved.status = kRequestPaid;
  moved.ledgerEntryId = paymentEntryIdFor(other);
  // Counted again because saving the second request may have added entries of its own. The checks
  // after the refusal are for equality, so the earlier counts would not do.
  const int outboxBefore = outboxCount();
  const int auditBefore = auditCount();
  EXPECT_THROW(runTask(writer_->receive({.received = moved,
                                         .fromStatus = kRequestPending,
                                         .payment = ledgerPaymentForRequest(moved, paymentEntryIdFor(other),
                                                                            DateTime::utc(2024, 4, 2, 9), 10_money)})),
               LedgerPatientMismatch);
  // The one entry is the 80 payment from the first receipt. Had the refused 10 payment stayed,
  // patient-1 would have two.
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 1u);
  EXPECT_EQ(runTask(requests_->getById(other))->status, kRequestPending);
  EXPECT_EQ(outboxCount(), outboxBefore);
  EXPECT_EQ(auditCount(), auditBefore);
}

TEST_F(RequestLedgerWriterTest, ATakeBackReversesOrVoidsWithTheReopenedRequest) {
  const QString id = QStringLiteral("0badcafe-0000-4000-8000-000000000003");
  PaymentRequest paid = pending(id, QStringLiteral("patient-1"));
  paid.status = kRequestPaid;
  paid.ledgerEntryId = paymentEntryIdFor(id);
  const LedgerEntry payment =
      ledgerPaymentForRequest(paid, paymentEntryIdFor(id), DateTime::utc(2024, 4, 2, 9), 40_money);
  runTask(requests_->save(pending(id, QStringLiteral("patient-1"))));
  runTask(writer_->receive({.received = paid, .fromStatus = kRequestPending, .payment = payment}));
  // A desk member may not void: nothing changes, the request stays received.
  EXPECT_THROW(runTask(writer_->takeBack(reopenedRequest(paid), payment.id, std::nullopt)), LedgerVoidNeedsAdmin);
  // Both halves are covered by the refusal: the void didn't happen and the request was not
  // reopened on its own.
  EXPECT_EQ(runTask(requests_->getById(id))->status, kRequestPaid);
  // The second argument names an entry to void, the third is a reversal to add, and each call here
  // gives one of them. A reversal is open to the desk member who was just refused the void.
  runTask(writer_->takeBack(reopenedRequest(paid), std::nullopt, ledgerReversalOf(payment, DateTime::utc(2024, 4, 3))));
  // A reversal adds an entry and leaves the original in place: the 40 payment and its reversal
  // make 2.
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 2u);
  EXPECT_EQ(runTask(requests_->getById(id))->status, kRequestPending);

  // The repositories keep working with the same session, so the new role counts for the next calls
  // without rebuilding them.
  signInAs(UserRole::owner);
  // The first payment is still in the ledger under paymentEntryIdFor(id), reversed but not gone.
  // The second receipt therefore needs a fresh id, which the extra argument 1 gives.
  runTask(writer_->receive(
      {.received = paid,
       .fromStatus = kRequestPending,
       .payment = ledgerPaymentForRequest(paid, paymentEntryIdFor(id, 1), DateTime::utc(2024, 4, 4), 40_money)}));
  runTask(writer_->takeBack(reopenedRequest(paid), paymentEntryIdFor(id, 1), std::nullopt));
  // Three entries were written by now: the first payment, its reversal and the second payment. The
  // voided one drops out of the patient's ledger, which leaves 2.
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 2u);
  // Reopening also clears the link to the payment, so the pending request doesn't point at a
  // voided entry.
  EXPECT_FALSE(runTask(requests_->getById(id))->ledgerEntryId);
}

// The unit checks the request again: one received, cancelled or taken off
// since the caller read it, or whose payment's id a pull brought meanwhile,
// is not received a second time, and nothing of the receipt is written.
TEST_F(RequestLedgerWriterTest, AReceiptOfARequestThatChangedMeanwhileWritesNothing) {
  const QString id = QStringLiteral("c0ffee00-0000-4000-8000-000000000005");
  // Each case is something that happens between the caller's read and its receipt. An empty
  // function marks the case where the request stays pending and the payment row itself arrives
  // first.
  const struct {
    const char* name;
    std::function<void(PaymentRequest&)> meanwhile;
  } cases[] = {
      {"received on another device",
       [](PaymentRequest& r) {
         r.status = kRequestPaid;
         r.ledgerEntryId = QStringLiteral("elsewhere-1");
       }},
      {"cancelled", [](PaymentRequest& r) { r.status = kRequestCancelled; }},
      {"its payment pulled", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one id, so this save puts back the pending request that the case before left
    // paid or cancelled.
    runTask(requests_->save(pending(id, QStringLiteral("patient-1"))));
    PaymentRequest paid = pending(id, QStringLiteral("patient-1"));
    paid.status = kRequestPaid;
    paid.ledgerEntryId = paymentEntryIdFor(id);
    const LedgerEntry payment =
        ledgerPaymentForRequest(paid, paymentEntryIdFor(id), DateTime::utc(2024, 4, 2, 9), 100_money);
    if (c.meanwhile) {
      PaymentRequest changed = pending(id, QStringLiteral("patient-1"));
      c.meanwhile(changed);
      runTask(requests_->save(changed));
    } else {
      runTask(ledger_->addLedgerEntry(payment));
    }
    // Taken after the interfering write, so the comparison is with what that write left. In the
    // pulled case the ledger already holds the payment and must still hold it just once.
    const std::vector<LedgerEntry> before = ledgerOf(QStringLiteral("patient-1"));
    // The whole request is compared, not only its status: in the first case the link to
    // elsewhere-1 has to survive the refused receipt.
    const std::optional<PaymentRequest> stored = runTask(requests_->getById(id));
    const int outbox = outboxCount();
    EXPECT_THROW(runTask(writer_->receive({.received = paid, .fromStatus = kRequestPending, .payment = payment})),
                 PaymentRequestChanged);
    EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")), before);
    EXPECT_EQ(runTask(requests_->getById(id)), stored);
    EXPECT_EQ(outboxCount(), outbox);
    // Clears the table directly, past the repository. A payment left by one case would otherwise
    // let the next be refused for its id rather than for its own reason.
    onStore(*db_, [](Connection& c) { c.execute(QStringLiteral("DELETE FROM ledger_entries")); });
  }
}

// A write whose unit committed is done, whatever the bookkeeping after it
// meets: the store closing right after the commit (the app locking) fails
// the pending count's read. Before, that failure reached the writer, so the
// screen said the payment failed and a payment typed again stood twice.
class CommittedThenClosed : public RequestLedgerWriterTest {
 protected:
  // A QCoro task starts running when it is created, so the write passed in is already under way
  // before close() is called. Calling close() before creating the write would test a closed store
  // instead.
  void writeThenClose(QCoro::Task<> write, const QString& entryId) {
    QCoro::Task<> closing = db_->close();  // posted behind the write's unit
    EXPECT_FALSE(failureOf(std::move(write))) << "the committed write is reported done";
    runTask(std::move(closing));
    // The write stands: the store read again holds the entry.
    AppDatabase again(fixedKeyStore(dir_.filePath(QStringLiteral("chart.db"))));
    // Looks in the file through a second store, since the first is closed. Exactly 1 means the
    // entry was committed and stands once.
    EXPECT_EQ(onStore(again,
                      [entryId](Connection& c) {
                        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_entries WHERE id = ?"), {entryId})
                            .toInteger();
                      }),
              1);
    runTask(again.close());
  }
  // Built anew on each call from a fixed id and time, so the id a test looks up equals that of the
  // entry it wrote in a separate call.
  LedgerEntry payment() const {
    PaymentRequest paid = pending(kId, QStringLiteral("patient-1"));
    return ledgerPaymentForRequest(paid, paymentEntryIdFor(kId), DateTime::utc(2024, 4, 2, 9), 40_money);
  }
  static inline const QString kId = QStringLiteral("0badcafe-0000-4000-8000-000000000004");
};

// Goes through the ledger repository alone, while the next test sends the request and its payment
// through the writer.
TEST_F(CommittedThenClosed, OneRowWrite) { writeThenClose(ledger_->addLedgerEntry(payment()), payment().id); }

TEST_F(CommittedThenClosed, AUnitOfSeveralRows) {
  PaymentRequest paid = pending(kId, QStringLiteral("patient-1"));
  paid.status = kRequestPaid;
  paid.ledgerEntryId = paymentEntryIdFor(kId);
  // Run to its end before the receipt is created, so the receipt is the only write in flight when
  // the store closes.
  runTask(requests_->save(pending(kId, QStringLiteral("patient-1"))));
  writeThenClose(writer_->receive({.received = paid, .fromStatus = kRequestPending, .payment = payment()}),
                 payment().id);
}

}  // namespace
}  // namespace qiv::test
