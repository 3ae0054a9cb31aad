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

namespace qiv::test {
namespace {

class RequestLedgerWriterTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    ledger_ = std::make_unique<OfflineLedgerRepository>(*db_, *engine_, session_, *permissions_);
    requests_ = std::make_unique<OfflinePaymentRequestRepository>(*db_, *engine_, session_, *permissions_);
    writer_ = std::make_unique<RequestLedgerWriter>(*ledger_, *requests_, *engine_);
    signInAs(UserRole::receptionist);
  }
  void TearDown() override {
    writer_.reset();
    requests_.reset();
    ledger_.reset();
    ChartStoreFixture::TearDown();
  }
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
  const LedgerEntry payment = ledgerPaymentForRequest(paid, paymentEntryIdFor(id), *paid.paidAt, 80_money);
  const int outbox = outboxCount();
  const int audit = auditCount();
  runTask(writer_->receive(paid, payment));
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 1u);
  EXPECT_EQ(runTask(requests_->getById(id))->status, kRequestPaid);
  EXPECT_GT(outboxCount(), outbox);
  EXPECT_GT(auditCount(), audit);

  // The same id under another patient: the request refuses, and the payment written first goes with it.
  const QString other = QStringLiteral("e5f6a7b8-0000-4000-8000-000000000002");
  runTask(requests_->save(pending(other, QStringLiteral("patient-2"))));
  PaymentRequest moved = pending(other, QStringLiteral("patient-1"));
  moved.status = kRequestPaid;
  moved.ledgerEntryId = paymentEntryIdFor(other);
  const int outboxBefore = outboxCount();
  const int auditBefore = auditCount();
  EXPECT_THROW(runTask(writer_->receive(moved, ledgerPaymentForRequest(moved, paymentEntryIdFor(other),
                                                                       DateTime::utc(2024, 4, 2, 9), 10_money))),
               LedgerPatientMismatch);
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
  runTask(writer_->receive(paid, payment));
  // A desk member may not void: nothing changes, the request stays received.
  EXPECT_THROW(runTask(writer_->takeBack(reopenedRequest(paid), payment.id, std::nullopt)), LedgerVoidNeedsAdmin);
  EXPECT_EQ(runTask(requests_->getById(id))->status, kRequestPaid);
  runTask(writer_->takeBack(reopenedRequest(paid), std::nullopt, ledgerReversalOf(payment, DateTime::utc(2024, 4, 3))));
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 2u);
  EXPECT_EQ(runTask(requests_->getById(id))->status, kRequestPending);

  signInAs(UserRole::owner);
  runTask(writer_->receive(
      paid, ledgerPaymentForRequest(paid, paymentEntryIdFor(id, 1), DateTime::utc(2024, 4, 4), 40_money)));
  runTask(writer_->takeBack(reopenedRequest(paid), paymentEntryIdFor(id, 1), std::nullopt));
  EXPECT_EQ(ledgerOf(QStringLiteral("patient-1")).size(), 2u);
  EXPECT_FALSE(runTask(requests_->getById(id))->ledgerEntryId);
}

// A write whose unit committed is done, whatever the bookkeeping after it
// meets: the store closing right after the commit (the app locking) fails
// the pending count's read. Before, that failure reached the writer, so the
// screen said the payment failed and a payment typed again stood twice.
class CommittedThenClosed : public RequestLedgerWriterTest {
 protected:
  void writeThenClose(QCoro::Task<> write, const QString& entryId) {
    QCoro::Task<> closing = db_->close();  // posted behind the write's unit
    EXPECT_FALSE(failureOf(std::move(write))) << "the committed write is reported done";
    runTask(std::move(closing));
    // The write stands: the store read again holds the entry.
    AppDatabase again(fixedKeyStore(dir_.filePath(QStringLiteral("chart.db"))));
    EXPECT_EQ(onStore(again,
                      [entryId](Connection& c) {
                        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_entries WHERE id = ?"), {entryId})
                            .toInteger();
                      }),
              1);
    runTask(again.close());
  }
  LedgerEntry payment() const {
    PaymentRequest paid = pending(kId, QStringLiteral("patient-1"));
    return ledgerPaymentForRequest(paid, paymentEntryIdFor(kId), DateTime::utc(2024, 4, 2, 9), 40_money);
  }
  static inline const QString kId = QStringLiteral("0badcafe-0000-4000-8000-000000000004");
};

TEST_F(CommittedThenClosed, OneRowWrite) { writeThenClose(ledger_->addLedgerEntry(payment()), payment().id); }

TEST_F(CommittedThenClosed, AUnitOfSeveralRows) {
  PaymentRequest paid = pending(kId, QStringLiteral("patient-1"));
  paid.status = kRequestPaid;
  paid.ledgerEntryId = paymentEntryIdFor(kId);
  writeThenClose(writer_->receive(paid, payment()), payment().id);
}

}  // namespace
}  // namespace qiv::test
