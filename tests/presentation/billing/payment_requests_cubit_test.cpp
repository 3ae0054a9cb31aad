// The payment requests state holder over the real store: every operation
// re-reads what it acts on and answers an outcome; a request and its payment
// are written in one unit; sending through a scripted message service.

#include "presentation/features/billing/payment_requests_cubit.h"
#include "data/ledger/request_ledger_writer.h"
#include "data/messaging/email_reminder_service.h"
#include "data/messaging/offline_communication_log_repository.h"
#include "data/messaging/sms_comms_sender.h"
#include "data/patients/offline_patient_tag_repository.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/payment_request_rules.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/ledger/ledger_screen_fixture.h"
#include "support/backend/run_task.h"
#include "support/store_unit.h"
#include "support/test_gate.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qiv::test {
namespace {

class PaymentRequestsCubitTest : public LedgerScreenTest {
 protected:
  void SetUp() override {
    LedgerScreenTest::SetUp();
    together_ = std::make_unique<RequestLedgerWriter>(*ledger_, *requests_, *engine_);
    log_ = std::make_unique<OfflineCommunicationLogRepository>(*db_, *engine_, session_, *permissions_);
    contactPrefs_ = std::make_unique<OfflinePatientContactPrefsRepository>(*db_, *engine_, session_, *permissions_);
    sms_ = std::make_unique<SmsCommsSender>([this](QString name, Json body) -> QCoro::Task<FunctionResponse> {
      calls_.append({name, body});
      // Read before the wait: a silent answer comes once the test has ended.
      const int status = answerStatus_;
      if (silent_) {
        // No answer within the limit the holder waits: the service answers
        // when the test is over, while the sender and the store are still
        // there for the rest of the send.
        co_await qCoro(&lateAnswers_, &TestGate::opened);
      }
      co_return FunctionResponse{
          status, status == 200 ? Json{{"stamped", false}, {"text", "Sent text"}} : Json{{"error", "provider_down"}}};
    });
    addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  }
  void TearDown() override {
    lateAnswers_.open();
    settleEvents();
    cubit_.reset();
    sms_.reset();
    log_.reset();
    contactPrefs_.reset();
    together_.reset();
    LedgerScreenTest::TearDown();
  }
  PaymentRequestsCubit& makeCubit(const QString& patientId = QStringLiteral("p1")) {
    PaymentRequestsDeps deps;
    deps.requests = requests_.get();
    deps.ledger = ledger_.get();
    deps.together = together_.get();
    deps.patients = patients_.get();
    deps.sender = sms_.get();
    deps.log = log_.get();
    deps.isAdmin = [this] { return session_.role == UserRole::owner; };
    deps.mayContact = [this] { return mayContact_; };
    deps.defaultLocale = [this] { return clinicLocale_; };
    deps.contactPrefs = contactPrefs_.get();
    deps.now = [this] { return now_; };
    deps.sendLimit = std::chrono::milliseconds(100);
    cubit_ = std::make_unique<PaymentRequestsCubit>(patientId, deps);
    runTask(cubit_->load());
    return *cubit_;
  }
  // The request the create made (all share the clock's one moment).
  PaymentRequest made(Money amount, const QString& note = QStringLiteral("Crown")) {
    QSet<QString> before;
    for (const PaymentRequest& r : runTask(requests_->getForPatient(QStringLiteral("p1")))) before.insert(r.id);
    const PrResult r = runTask(cubit_->create(amount, note));
    EXPECT_EQ(r.outcome, PrOutcome::done);
    for (const PaymentRequest& r : runTask(requests_->getForPatient(QStringLiteral("p1"))))
      if (!before.contains(r.id)) return r;
    ADD_FAILURE() << "no request made";
    return {};
  }
  std::optional<LedgerEntry> stored(const QString& id) {
    for (const LedgerEntry& e : runTask(ledger_->getLedgerForPatient(QStringLiteral("p1"))))
      if (e.id == id) return e;
    return std::nullopt;
  }
  std::optional<PaymentRequest> request(const QString& id) { return runTask(requests_->getById(id)); }

  std::unique_ptr<RequestLedgerWriter> together_;
  std::unique_ptr<OfflineCommunicationLogRepository> log_;
  std::unique_ptr<OfflinePatientContactPrefsRepository> contactPrefs_;
  QString clinicLocale_ = QStringLiteral("en");
  std::unique_ptr<SmsCommsSender> sms_;
  std::unique_ptr<PaymentRequestsCubit> cubit_;
  QList<std::pair<QString, Json>> calls_;
  int answerStatus_ = 200;
  bool silent_ = false;
  TestGate lateAnswers_;
  bool mayContact_ = true;
  DateTime now_ = clinicAt(2026, 3, 21, 0, 30);
};

TEST_F(PaymentRequestsCubitTest, ARequestIsCreatedPendingWithItsReferenceAndOnlyForAnAmount) {
  auto& cubit = makeCubit();
  for (const std::optional<Money>& bad : {std::optional<Money>(), std::optional(0_money), std::optional(-5_money)})
    EXPECT_EQ(runTask(cubit.create(bad, {})).outcome, PrOutcome::invalidAmount);
  const PaymentRequest r = made(100_money, QStringLiteral("  Crown  "));
  EXPECT_EQ(r.reference, paymentReference(r.id));
  EXPECT_EQ(r.note, QStringLiteral("Crown"));
  EXPECT_EQ(r.status, kRequestPending);
  EXPECT_EQ(r.createdBy, QStringLiteral("u1"));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().requests.size() == 1; }));
  EXPECT_EQ(cubit.state().patientName, QStringLiteral("Sara Karimi"));
}

TEST_F(PaymentRequestsCubitTest, MarkReceivedPostsThePaymentWithTheRequestAndAPartialOneLeavesTheRest) {
  auto& cubit = makeCubit();
  const PaymentRequest r = made(100_money);
  // Tomorrow is refused; 80 of 100 today keeps the moment and leaves 20.
  EXPECT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 22), 80_money)).outcome, PrOutcome::futureDate);
  EXPECT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 120_money)).outcome,
            PrOutcome::invalidAmount);
  const PrResult received = runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 80_money));
  ASSERT_EQ(received.outcome, PrOutcome::done);
  EXPECT_EQ(received.remainder, 20_money);
  EXPECT_EQ(received.request->status, kRequestPending);
  const auto payment = stored(paymentEntryIdFor(r.id));
  ASSERT_TRUE(payment);
  EXPECT_EQ(payment->amount, 80_money);
  EXPECT_TRUE(payment->date.isAtSameMomentAs(now_));
  EXPECT_EQ(payment->description, r.reference + QStringLiteral(" · Crown"));
  const auto paid = request(r.id);
  EXPECT_EQ(paid->status, kRequestPaid);
  EXPECT_EQ(paid->ledgerEntryId, paymentEntryIdFor(r.id));
  EXPECT_TRUE(paid->paidAt->isAtSameMomentAs(now_));
  EXPECT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 80_money)).outcome, PrOutcome::alreadyPaid);

  // An earlier day is noon of it on the clinic's clock; 100.004 leaves nothing.
  const PaymentRequest second = made(100_money);
  const PrResult exact = runTask(cubit.markReceived(second.id, DateTime::local(2026, 3, 19), 100.004_money));
  EXPECT_EQ(exact.remainder, 0_money);
  EXPECT_TRUE(stored(paymentEntryIdFor(second.id))->date.isAtSameMomentAs(clinicAt(2026, 3, 19, 12, 0)));
}

TEST_F(PaymentRequestsCubitTest, ASecondOperationOnOneRequestWhileTheFirstRunsPostsNothing) {
  auto& cubit = makeCubit();
  const PaymentRequest r = made(50_money);
  auto first = cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 50_money);
  const PrResult second = runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 50_money));
  EXPECT_EQ(second.outcome, PrOutcome::inFlight);
  EXPECT_TRUE(cubit.state().busyIds.contains(r.id));
  EXPECT_EQ(runTask(std::move(first)).outcome, PrOutcome::done);
  EXPECT_FALSE(cubit.state().busyIds.contains(r.id));
  EXPECT_EQ(runTask(ledger_->getLedgerForPatient(QStringLiteral("p1"))).size(), 1u);
}

// The page closes, and its holder goes, while a receipt is being written:
// the write runs to its end, the payment posted with the request.
TEST_F(PaymentRequestsCubitTest, AReceiptStillBeingWrittenWhenTheHolderGoesIsWrittenWhole) {
  makeCubit();
  const PaymentRequest r = made(60_money);
  auto marking = cubit_->markReceived(r.id, DateTime::local(2026, 3, 21), 60_money);
  cubit_->close();
  cubit_.reset();
  EXPECT_EQ(runTask(std::move(marking)).outcome, PrOutcome::done);
  EXPECT_EQ(request(r.id)->status, kRequestPaid);
  const auto payment = stored(paymentEntryIdFor(r.id));
  ASSERT_TRUE(payment);
  EXPECT_EQ(payment->amount, 60_money);
}

TEST_F(PaymentRequestsCubitTest, AStrayPaymentIsMatchedAndBlocksCancelDeleteAndSend) {
  auto& cubit = makeCubit();
  const PaymentRequest r = made(60_money);
  // Its payment arrived from another device while the request here is still pending.
  put(entry(paymentEntryIdFor(r.id), "Payment", 60_money, clinicAt(2026, 3, 20), r.reference));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().strayPaymentOf(r).has_value(); }));
  EXPECT_EQ(runTask(cubit.cancel(r.id)).outcome, PrOutcome::hasLedgerPayment);
  EXPECT_EQ(runTask(cubit.remove(r.id)).outcome, PrOutcome::hasLedgerPayment);
  EXPECT_EQ(runTask(cubit.emailRequest(r.id)).outcome, PrOutcome::hasLedgerPayment);
  EXPECT_TRUE(calls_.isEmpty());
  const Money owed = runTask(ledger_->getPatientBalance(QStringLiteral("p1")));
  ASSERT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 20), 55_money)).outcome, PrOutcome::done);
  // The stray stays as posted, taken back by its reversal; the receipt posts under the next id: counted once.
  EXPECT_EQ(stored(paymentEntryIdFor(r.id))->amount, 60_money);
  EXPECT_EQ(stored(ledgerReversalIdFor(paymentEntryIdFor(r.id)))->amount, -60_money);
  EXPECT_EQ(request(r.id)->ledgerEntryId, paymentEntryIdFor(r.id, 1));
  EXPECT_EQ(stored(paymentEntryIdFor(r.id, 1))->amount, 55_money);
  EXPECT_EQ(runTask(ledger_->getPatientBalance(QStringLiteral("p1"))), owed + 5_money);

  // A cancelled request is received only while a stray payment of it is on the ledger.
  const PaymentRequest other = made(30_money);
  ASSERT_EQ(runTask(cubit.cancel(other.id)).outcome, PrOutcome::done);
  EXPECT_EQ(runTask(cubit.markReceived(other.id, DateTime::local(2026, 3, 21), 30_money)).outcome,
            PrOutcome::alreadyCancelled);
  put(entry(paymentEntryIdFor(other.id, 1), "Payment", 30_money, clinicAt(2026, 3, 20), other.reference));
  ASSERT_EQ(runTask(cubit.markReceived(other.id, DateTime::local(2026, 3, 21), 30_money)).outcome, PrOutcome::done);
  EXPECT_TRUE(stored(ledgerReversalIdFor(paymentEntryIdFor(other.id, 1))));
  EXPECT_EQ(request(other.id)->status, kRequestPaid);
  EXPECT_NE(request(other.id)->ledgerEntryId, paymentEntryIdFor(other.id, 1));
}

// A desk payment of what a pending request asks, settled as the request's
// payment: the request offered is the newest that asks it; one received,
// cancelled or paid elsewhere while the question was open, or on the unit's
// way after it, is not paid twice (the payment stays one of its own); what
// changed of it meanwhile (its sending) is kept.
class DeskSettlementTest : public PaymentRequestsCubitTest {
 protected:
  // Passes the unit on after what happens on its way.
  struct OnTheWay : RequestLedgerWrites {
    RequestLedgerWrites& real;
    std::function<void()> before;
    explicit OnTheWay(RequestLedgerWrites& w) : real(w) {}
    QCoro::Task<> receive(Receipt receipt) override {
      if (before) before();
      co_await real.receive(std::move(receipt));
    }
    QCoro::Task<> takeBack(PaymentRequest reopened, std::optional<QString> voidEntryId,
                           std::optional<LedgerEntry> reversal) override {
      co_await real.takeBack(std::move(reopened), std::move(voidEntryId), std::move(reversal));
    }
  };
  PaymentRequest asking(const char* id, Money amount, DateTime createdAt) {
    PaymentRequest r;
    r.id = QString::fromLatin1(id);
    r.patientId = QStringLiteral("p1");
    r.amount = amount;
    r.reference = paymentReference(r.id);
    r.status = kRequestPending;
    r.createdAt = createdAt;
    runTask(requests_->save(r));
    return r;
  }
  LedgerEntry deskPayment(Money amount) const {
    LedgerEntry e;
    e.id = QStringLiteral("desk-payment");
    e.patientId = QStringLiteral("p1");
    e.type = QStringLiteral("Payment");
    e.amount = amount;
    e.date = clinicAt(2026, 3, 21, 11);
    e.providerId = QStringLiteral("prov-1");
    return e;
  }
};

TEST_F(DeskSettlementTest, SettlesTheNewestRequestAskingItUnlessItChangedMeanwhile) {
  const PaymentRequest older = asking("0aa00000-0000-4000-8000-000000000001", 500000_money, clinicAt(2026, 3, 1));
  const PaymentRequest newer = asking("0bb00000-0000-4000-8000-000000000002", 500000_money, clinicAt(2026, 3, 10));
  const auto paidElsewhere = [this](const PaymentRequest& r) {
    PaymentRequest paid = r;
    paid.status = kRequestPaid;
    paid.ledgerEntryId = QStringLiteral("online-payment");
    runTask(requests_->save(paid));
  };
  const auto cancelled = [this](const PaymentRequest& r) {
    PaymentRequest gone = r;
    gone.status = kRequestCancelled;
    runTask(requests_->save(gone));
  };
  const auto removed = [this](const PaymentRequest& r) { runTask(requests_->remove(r.id)); };
  // A request that changed meanwhile is told, and the member's choice
  // (`separately`) decides whether the money is a payment of its own.
  const struct {
    const char* name;
    std::function<void(const PaymentRequest&)> duringTheQuestion;
    std::function<void(const PaymentRequest&)> onTheUnitsWay;
    bool settles;
    bool received = false;
    bool separately = false;
  } cases[] = {
      {"nothing meanwhile", {}, {}, true},
      {"emailed during the question",
       [this](const PaymentRequest& r) { runTask(requests_->markEmailed(r.id, clinicAt(2026, 3, 21, 10))); },
       {},
       true},
      {"received during the question", paidElsewhere, {}, false, true},
      {"received during the question, recorded apart", paidElsewhere, {}, false, true, true},
      {"cancelled during the question", cancelled, {}, false},
      {"removed during the question", removed, {}, false},
      {"removed during the question, recorded apart", removed, {}, false, false, true},
      {"received on the unit's way", {}, paidElsewhere, false, true},
      {"cancelled on the unit's way", {}, cancelled, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The newer request is the one asked about, as it stands before this case.
    runTask(requests_->save(newer));
    onStore(*db_, [](Connection& conn) { conn.execute(QStringLiteral("DELETE FROM ledger_entries")); });
    OnTheWay together(*together_);
    if (c.onTheUnitsWay) together.before = [&] { c.onTheUnitsWay(newer); };
    QString asked;
    QString told;
    DeskRequestSettlement settlement(
        {.requests = requests_.get(),
         .ledger = ledger_.get(),
         .together = &together,
         .ask = [&](QWidget*, QString title, QString message, QString, QString) -> QCoro::Task<bool> {
           if (title == DeskRequestSettlement::settledMeanwhileTitle(false)) {
             told = message;
             co_return !c.separately;
           }
           asked = message;
           if (c.duringTheQuestion) c.duringTheQuestion(newer);
           co_return true;
         }});
    QWidget screen;
    const std::optional<PaymentRequest> before = request(newer.id);
    const DeskPayment paid = runTask(settlement.settle(&screen, deskPayment(500000_money)));
    const std::optional<LedgerEntry> settled =
        paid.way == DeskPayment::Way::request ? std::optional(paid.entry) : std::nullopt;
    EXPECT_TRUE(asked.contains(newer.reference)) << asked.toStdString();
    EXPECT_FALSE(asked.contains(older.reference));
    EXPECT_EQ(request(older.id)->status, kRequestPending);
    const std::optional<PaymentRequest> after = request(newer.id);
    if (c.settles) {
      ASSERT_TRUE(after);
      EXPECT_TRUE(told.isEmpty()) << told.toStdString();
      ASSERT_TRUE(settled);
      EXPECT_EQ(settled->id, paymentEntryIdFor(newer.id));
      EXPECT_EQ(settled->providerId, QStringLiteral("prov-1"));
      EXPECT_EQ(after->status, kRequestPaid);
      EXPECT_EQ(after->ledgerEntryId, settled->id);
      EXPECT_TRUE(stored(settled->id));
      if (c.duringTheQuestion) EXPECT_TRUE(after->emailedAt) << "what changed meanwhile is kept";
    } else {
      EXPECT_FALSE(settled) << "a request that changed meanwhile is not paid again";
      if (after) EXPECT_NE(after->ledgerEntryId, paymentEntryIdFor(newer.id));
      EXPECT_FALSE(stored(paymentEntryIdFor(newer.id)));
      // Told, never posted silently as a payment of its own: the member chose.
      EXPECT_EQ(told, DeskRequestSettlement::settledMeanwhileText(false, newer.reference, c.received));
      EXPECT_EQ(paid.way, c.separately ? DeskPayment::Way::separate : DeskPayment::Way::notRecorded);
    }
  }
}

TEST_F(PaymentRequestsCubitTest, UndoReceivedReversesForADeskVoidsForTheOwnerAndChecksWhatWasConfirmed) {
  auto& cubit = makeCubit();
  const PaymentRequest r = made(40_money);
  ASSERT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 40_money)).outcome, PrOutcome::done);
  // The user saw it on the ledger; a desk member posts a reversal.
  EXPECT_EQ(runTask(cubit.undoReceived(r.id, RequestPaymentStanding::takenBack)).outcome, PrOutcome::changed);
  const PrResult undone = runTask(cubit.undoReceived(r.id, RequestPaymentStanding::onLedger));
  EXPECT_EQ(undone.outcome, PrOutcome::reversed);
  EXPECT_TRUE(stored(ledgerReversalIdFor(paymentEntryIdFor(r.id))));
  EXPECT_EQ(request(r.id)->status, kRequestPending);
  EXPECT_FALSE(request(r.id)->ledgerEntryId);
  EXPECT_EQ(runTask(cubit.undoReceived(r.id, RequestPaymentStanding::onLedger)).outcome, PrOutcome::notPaid);
  // The next receipt is the next round; the owner's undo voids it.
  ASSERT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 40_money)).outcome, PrOutcome::done);
  EXPECT_EQ(request(r.id)->ledgerEntryId, paymentEntryIdFor(r.id, 1));
  signInAs(UserRole::owner);
  EXPECT_EQ(runTask(cubit.undoReceived(r.id, RequestPaymentStanding::onLedger)).outcome, PrOutcome::voided);
  EXPECT_FALSE(stored(paymentEntryIdFor(r.id, 1)));
  // A paid request whose payment is not on this ledger only reopens.
  PaymentRequest elsewhere = made(10_money);
  elsewhere.status = kRequestPaid;
  elsewhere.ledgerEntryId = paymentEntryIdFor(elsewhere.id);
  runTask(requests_->save(elsewhere));
  const int entries = int(runTask(ledger_->getLedgerForPatient(QStringLiteral("p1"))).size());
  EXPECT_EQ(runTask(cubit.undoReceived(elsewhere.id, RequestPaymentStanding::notOnLedger)).outcome,
            PrOutcome::reopenedOnly);
  EXPECT_EQ(int(runTask(ledger_->getLedgerForPatient(QStringLiteral("p1"))).size()), entries);
}

TEST_F(PaymentRequestsCubitTest, DeleteKeepsAReceivedRequestAndRestoreWritesADeletedOneBackWhole) {
  auto& cubit = makeCubit();
  const PaymentRequest r = made(25_money, QStringLiteral("Lab fee"));
  ASSERT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 25_money)).outcome, PrOutcome::done);
  EXPECT_EQ(runTask(cubit.remove(r.id)).outcome, PrOutcome::paidKeepsReceipt);
  const PaymentRequest gone = made(15_money, QStringLiteral("X-ray"));
  const PrResult removed = runTask(cubit.remove(gone.id));
  ASSERT_EQ(removed.outcome, PrOutcome::done);
  EXPECT_FALSE(request(gone.id));
  EXPECT_EQ(runTask(cubit.cancel(gone.id)).outcome, PrOutcome::gone);
  EXPECT_EQ(runTask(cubit.restore(*removed.request)).outcome, PrOutcome::done);
  EXPECT_EQ(request(gone.id), removed.request);
  // A request still stored is left as it is.
  EXPECT_EQ(runTask(cubit.restore(*removed.request)).outcome, PrOutcome::done);
}

// The other desk removes the request while this desk's "what was received"
// question stands: answered after, nothing is paid and the desk is told it
// has gone.
TEST_F(PaymentRequestsCubitTest, ARequestRemovedWhileItsQuestionStoodIsNotPaid) {
  auto& cubit = makeCubit();
  const PaymentRequest r = made(40_money);
  const auto entries = [&] { return runTask(ledger_->getLedgerForPatient(QStringLiteral("p1"))).size(); };
  const size_t before = entries();
  runTask(requests_->remove(r.id));
  EXPECT_EQ(runTask(cubit.markReceived(r.id, DateTime::local(2026, 3, 21), 40_money)).outcome, PrOutcome::gone);
  EXPECT_EQ(entries(), before) << "no payment of a removed request";
  EXPECT_FALSE(request(r.id));
}

// "Send SMS now" writes in the patient's own language for messages, else the
// clinic's: the text sent and the one logged.
TEST_F(PaymentRequestsCubitTest, ASentRequestIsWordedInThePatientsLanguage) {
  const struct {
    const char* clinic;
    std::optional<QString> patient;
    bool persian;
  } cases[] = {
      {"en", std::nullopt, false},         {"en", QStringLiteral("fa"), true}, {"fa", std::nullopt, true},
      {"fa", QStringLiteral("en"), false}, {"", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clinic) + " / " + c.patient.value_or(QStringLiteral("-")).toStdString());
    clinicLocale_ = QString::fromLatin1(c.clinic);
    PatientContactPrefs before = runTask(contactPrefs_->getFor(QStringLiteral("p1")));
    PatientContactPrefs after = before;
    after.language = c.patient;
    runTask(contactPrefs_->save(after, before));
    auto& cubit = makeCubit();
    const PaymentRequest r = made(100_money);
    calls_.clear();
    ASSERT_EQ(runTask(cubit.emailRequest(r.id)).outcome, PrOutcome::done);
    ASSERT_EQ(calls_.size(), 1);
    const QString message = QString::fromStdString(calls_[0].second["template"].value("message", std::string()));
    EXPECT_EQ(message.startsWith(u"درخواست پرداخت"), c.persian) << message.toStdString();
    EXPECT_EQ(message.startsWith(u"A payment of"), !c.persian) << message.toStdString();
  }
}

TEST_F(PaymentRequestsCubitTest, SendingAsksWhoMayAndWhoCanReceiveAndTellsEachOutcome) {
  addPatient(QStringLiteral("demo-1"), QStringLiteral("Demo"), QStringLiteral("Patient"));
  auto& cubit = makeCubit();
  const PaymentRequest r = made(100_money);

  mayContact_ = false;
  EXPECT_EQ(runTask(cubit.emailRequest(r.id)).outcome, PrOutcome::notAllowed);
  mayContact_ = true;

  // A successful send logs the text the service sent and marks the request.
  PrResult sent = runTask(cubit.emailRequest(r.id));
  ASSERT_EQ(sent.outcome, PrOutcome::done);
  ASSERT_EQ(calls_.size(), 1);
  EXPECT_EQ(calls_[0].first, QStringLiteral("send-sms"));
  EXPECT_EQ(calls_[0].second["to"], "09121234567");
  EXPECT_EQ(calls_[0].second["template"]["kind"], "paymentRequest");
  EXPECT_EQ(calls_[0].second["template"]["amount"], 100.0);
  EXPECT_EQ(calls_[0].second["template"]["patientName"], "Sara Karimi");
  EXPECT_TRUE(request(r.id)->emailedAt);
  auto logged = runTask(log_->getForPatient(QStringLiteral("p1")));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_EQ(logged[0].status, QStringLiteral("sent"));
  EXPECT_EQ(logged[0].body, QStringLiteral("Sent text"));

  // A refusal is logged as failed and leaves the request as it was.
  const PaymentRequest second = made(50_money);
  answerStatus_ = 500;
  EXPECT_EQ(runTask(cubit.emailRequest(second.id)).outcome, PrOutcome::emailFailed);
  EXPECT_FALSE(request(second.id)->emailedAt);
  logged = runTask(log_->getForPatient(QStringLiteral("p1")));
  ASSERT_EQ(logged.size(), 2);
  EXPECT_EQ(logged[0].status == u"failed" || logged[1].status == u"failed", true);

  // No answer in time: nothing logged, nothing marked.
  answerStatus_ = 200;
  silent_ = true;
  EXPECT_EQ(runTask(cubit.emailRequest(second.id)).outcome, PrOutcome::emailNoAnswer);
  EXPECT_FALSE(request(second.id)->emailedAt);
  EXPECT_EQ(runTask(log_->getForPatient(QStringLiteral("p1"))).size(), 2);
  silent_ = false;

  // Nobody to send to: no number, an archived patient, the demo patient.
  Patient noPhone = *runTask(patients_->getPatientById(QStringLiteral("p1")));
  noPhone.phoneNumber.reset();
  runTask(patients_->savePatient(noPhone, true));
  EXPECT_EQ(runTask(cubit.emailRequest(second.id)).outcome, PrOutcome::noPatientEmail);
  runTask(patients_->setStatus(QStringLiteral("p1"), QStringLiteral("archived")));
  EXPECT_EQ(runTask(cubit.emailRequest(second.id)).outcome, PrOutcome::patientArchived);
  auto& demo = makeCubit(QStringLiteral("demo-1"));
  PaymentRequest forDemo = second;
  forDemo.id = QStringLiteral("dddddddd-0000-4000-8000-000000000001");
  forDemo.patientId = QStringLiteral("demo-1");
  forDemo.reference = paymentReference(forDemo.id);
  runTask(requests_->save(forDemo));
  EXPECT_EQ(runTask(demo.emailRequest(forDemo.id)).outcome, PrOutcome::demoPatient);
}

}  // namespace
}  // namespace qiv::test
