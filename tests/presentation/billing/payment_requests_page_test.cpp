// The payment requests page over the real store: the menu each request
// offers, a new request from the prefill, mark received with its notice and
// undo, the receipt of a request whose payment was taken back, the missing
// patient; shots in both languages.

#include "presentation/features/billing/payment_requests_page.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "data/ledger/request_ledger_writer.h"
#include "presentation/features/lab_case/lab_date_field.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/ledger/ledger_screen_fixture.h"
#include "support/team_fakes.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace qiv::test {
namespace {

// Drives the payment requests page over the stores the base fixture owns, and checks both what the
// page shows and what ends up stored. A test first saves requests and ledger entries, then opens
// the page in one of two ways: open() swaps the dialogs for coroutines that return answers held in
// the fixture, while openWithItsDialogs() leaves the real ones to be found by object name and
// clicked. With the first way an answer has to be set before the action runs, since it is read
// when the page asks. The page catches up with the stores asynchronously, so tests wait for its
// state or cards before they compare anything.
class PaymentRequestsPageTest : public LedgerScreenTest {
 protected:
  void SetUp() override {
    LedgerScreenTest::SetUp();
    // The base SetUp has to come first, because the writer is built on the ledger, requests and
    // engine by reference. Patient p1 is the one add() files its requests under.
    together_ = std::make_unique<RequestLedgerWriter>(*ledger_, *requests_, *engine_);
    addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  }
  void TearDown() override {
    // The page goes first, since it was given raw pointers to the writer and to the base's stores.
    // The writer goes next, as it refers to stores that belong to the base.
    page_.reset();
    together_.reset();
    LedgerScreenTest::TearDown();
  }
  PaymentRequestsPage& open(const QString& patient = QStringLiteral("p1")) {
    // The page gets plain pointers and the fixture keeps ownership, so nothing passed here may be
    // reset while a page is open.
    PaymentRequestsPageDeps deps;
    deps.cubit.requests = requests_.get();
    deps.cubit.ledger = ledger_.get();
    deps.cubit.together = together_.get();
    deps.cubit.patients = patients_.get();
    // Both permissions are callbacks that read the fixture at each call, so a test can change the
    // role or mayContact_ after opening and the page sees the new value.
    deps.cubit.isAdmin = [this] { return session_.role == UserRole::owner; };
    deps.cubit.mayContact = [this] { return mayContact_; };
    deps.smsChannel = true;
    deps.askNewRequest = [this](QWidget*, std::optional<Money> initial, Money awaiting,
                                Money requested) -> QCoro::Task<std::optional<std::pair<Money, QString>>> {
      // The figures are kept before answering, so a test can check the prefill even though no
      // dialog is shown.
      asked_.append({initial, awaiting, requested});
      co_return newAnswer_;
    };
    // What the page offers here is ignored. The day and amount of the real dialog are covered by
    // the tests that use openWithItsDialogs().
    deps.askReceived = [this](QWidget*, PaymentRequest,
                              std::optional<LedgerEntry>) -> QCoro::Task<std::optional<std::pair<Money, DateTime>>> {
      co_return receivedAnswer_;
    };
    // Answers yes to each question, so no action stops halfway for want of a click.
    deps.confirm = [](QWidget*, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    page_ = std::make_unique<PaymentRequestsPage>(patient, std::move(deps));
    page_->resize(1100, 700);
    page_->show();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // Progress being over doesn't promise that later writes have arrived, so tests still wait for
    // the cards they need.
    EXPECT_TRUE(waitUntil([&] { return !page_->showsProgress(); }));
    return *page_;
  }
  PaymentRequest add(Money amount, const QString& status = QStringLiteral("pending"), const QString& tail = "1") {
    PaymentRequest r;
    // The fixed part is 35 characters long, so a tail of one character completes a 36-character
    // id. Requests in one test need different tails, or they would share an id.
    r.id = QStringLiteral("3f2a9c00-0000-4000-8000-00000000000") + tail;
    r.patientId = QStringLiteral("p1");
    r.amount = amount;
    r.reference = paymentReference(r.id);
    r.note = QStringLiteral("Crown");
    // The status is stored as given and ledgerEntryId is not set, so a "paid" request made here
    // has no payment behind it unless the test adds one.
    r.status = status;
    // A fixed creation day, so that tests can place ledger entries before or after the request.
    r.createdAt = clinicAt(2026, 3, 1);
    runTask(requests_->save(r));
    return r;
  }
  // The page with its own dialogs, as the app builds it.
  PaymentRequestsPage& openWithItsDialogs() {
    // The three dialog callbacks stay unset here, which leaves the page to its own dialogs. Unlike
    // open(), this doesn't wait for loading to end; the caller does.
    PaymentRequestsPageDeps deps;
    deps.cubit.requests = requests_.get();
    deps.cubit.ledger = ledger_.get();
    deps.cubit.together = together_.get();
    deps.cubit.patients = patients_.get();
    deps.cubit.isAdmin = [] { return true; };
    deps.cubit.mayContact = [] { return true; };
    page_ = std::make_unique<PaymentRequestsPage>(QStringLiteral("p1"), std::move(deps));
    page_->resize(1100, 700);
    page_->show();
    return *page_;
  }
  // Starts "Mark received" on the request and answers its dialog once open.
  QDialog* startMarkReceived(const PaymentRequest& request) {
    // Detached, because the run goes on until the dialog is answered, and the test itself has to
    // answer it. Waiting for the run here would never get as far as the click.
    startDetached(page_->run(request, RequestAction::markReceived), QStringLiteral("test"), QStringLiteral("receive"));
    QDialog* dialog = nullptr;
    // The dialog is found by name among the visible top-level windows, so one that an earlier case
    // closed is passed over. On a timeout the result is null, which callers must check.
    EXPECT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == u"markReceived") dialog = qobject_cast<QDialog*>(w);
      return dialog != nullptr;
    }));
    return dialog;
  }
  // Keeps the menu's order, so comparing the lists checks the order of the items as well as their
  // presence.
  static QStringList labels(const QList<std::pair<RequestAction, QString>>& menu) {
    QStringList out;
    for (const auto& [action, label] : menu) out << label;
    return out;
  }

  // Declared before page_, so that the page is also destroyed first when members are destroyed in
  // reverse order.
  std::unique_ptr<RequestLedgerWriter> together_;
  std::unique_ptr<PaymentRequestsPage> page_;
  bool mayContact_ = true;
  // The figures the page passed to the new request dialog, one entry for each time it asked.
  struct Asked {
    std::optional<Money> initial;
    Money awaiting, requested;
  };
  QList<Asked> asked_;
  // While empty, the page is told that no answer was given.
  std::optional<std::pair<Money, QString>> newAnswer_;
  std::optional<std::pair<Money, DateTime>> receivedAnswer_;
};

TEST_F(PaymentRequestsPageTest, EachRequestOffersWhatItsStatusAllows) {
  const PaymentRequest pending = add(100_money, QStringLiteral("pending"), "1");
  const PaymentRequest paid = add(50_money, QStringLiteral("paid"), "2");
  const PaymentRequest cancelled = add(30_money, QStringLiteral("cancelled"), "3");
  auto& page = open();
  ASSERT_TRUE(waitUntil([&] { return page.cards().size() == 3; }));
  EXPECT_EQ(labels(page.menuOf(pending)), (QStringList{"Send SMS now", "Mark received", "Cancel request", "Delete"}));
  EXPECT_EQ(labels(page.menuOf(paid)), (QStringList{"Print receipt", "Undo received"}));
  EXPECT_EQ(labels(page.menuOf(cancelled)), (QStringList{"Delete"}));
  // The open page is not rebuilt: menuOf() asks again and drops the SMS item.
  mayContact_ = false;
  EXPECT_EQ(labels(page.menuOf(pending)), (QStringList{"Mark received", "Cancel request", "Delete"}));
  // A stray payment of the cancelled one lets it be received.
  put(entry(paymentEntryIdFor(cancelled.id), "Payment", 30_money, clinicAt(2026, 3, 2)));
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().strayPaymentOf(cancelled).has_value(); }));
  EXPECT_EQ(labels(page.menuOf(cancelled)), (QStringList{"Mark received", "Delete"}));
  EXPECT_TRUE(page.card(cancelled.id)->hintText().startsWith(QStringLiteral("A payment of ")));
  // The paid request was saved without any ledger entry, which is what this hint tells the user.
  EXPECT_EQ(
      page.card(paid.id)->hintText(),
      QStringLiteral("Its payment is not on this device's ledger: it was taken off, or has not synced here yet."));
  EXPECT_EQ(page.card(pending.id)->statusText(), QStringLiteral("Pending"));
  EXPECT_EQ(page.card(paid.id)->statusText(), QStringLiteral("Paid"));
}

// A pending request whose balance a payment of its own has paid since says
// so, so that the patient is not asked to pay twice; a deposit asked before
// anything was charged, or a balance still owed, says nothing.
TEST_F(PaymentRequestsPageTest, APendingRequestPaidAtTheDeskWithoutItSaysNothingIsOwed) {
  // The whole text is compared, so a case that expects no warning only rules out this hint, not
  // some other one.
  const QString warning = QStringLiteral(
      "Nothing is owed on the ledger now: it may have been paid at the desk. Cancel the request so the patient "
      "doesn't pay it twice.");
  // The request dates from 1 March and asks for 100. A charge of 100 paid in full on 2 March
  // leaves 0 and warns; 60 paid leaves 40 owed and doesn't. A payment on 21 February also leaves
  // 0, but it came before the request, so there is no warning. An empty ledger is at 0 too, with
  // nothing ever charged.
  const struct {
    const char* name;
    std::vector<LedgerEntry> ledger;
    bool warns;
  } cases[] = {
      {"a deposit before any charge", {}, false},
      {"paid at the desk since",
       {entry("c1", "Charge", 100_money, clinicAt(2026, 2, 20)),
        entry("d1", "Payment", 100_money, clinicAt(2026, 3, 2))},
       true},
      {"part paid, the rest owed",
       {entry("c1", "Charge", 100_money, clinicAt(2026, 2, 20)),
        entry("d1", "Payment", 60_money, clinicAt(2026, 3, 2))},
       false},
      {"paid before the request was made",
       {entry("c1", "Charge", 100_money, clinicAt(2026, 2, 20)),
        entry("d1", "Payment", 100_money, clinicAt(2026, 2, 21))},
       false},
  };
  // Without this role, taking a payment back posts a reversing entry instead, and the wait for an
  // empty ledger below would not end.
  signInAs(UserRole::owner);  // clears each case's entries away
  const PaymentRequest pending = add(100_money);
  auto& page = open();
  ASSERT_TRUE(waitUntil([&] { return page.cards().size() == 1; }));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (LedgerEntry e : c.ledger) {
      // The counter runs on across the cases, giving c11 and d12, then c13 and d14, so no entry
      // takes the id of one already deleted.
      e.id += QString::number(++n);
      put(e);
    }
    ASSERT_TRUE(waitUntil([&] { return page.cubit().state().ledger.size() == int(c.ledger.size()); }));
    EXPECT_EQ(page.card(pending.id)->hintText() == warning, c.warns) << page.card(pending.id)->hintText().toStdString();
    const QList<LedgerEntry> shown = page.cubit().state().ledger;  // a copy: each void publishes a new state
    for (const LedgerEntry& e : shown) runTask(ledger_->deleteLedgerEntry(e.id));
    // The next case counts its entries from zero, so the old ones have to be gone from the page's
    // state first.
    ASSERT_TRUE(waitUntil([&] { return page.cubit().state().ledger.isEmpty(); }));
  }
}

TEST_F(PaymentRequestsPageTest, ANewRequestOpensWithWhatIsOwedAndMarkReceivedCanBeUndoneFromItsNotice) {
  put(entry("c1", "Charge", 300_money, clinicAt(2026, 3, 1)));
  add(50_money);
  auto& page = open();
  // Both must have arrived, since the prefill is worked out from the charge and the open request
  // together.
  ASSERT_TRUE(waitUntil([&] { return page.cards().size() == 1 && page.cubit().state().ledger.size() == 1; }));
  newAnswer_ = std::pair(100_money, QStringLiteral("Crown"));
  runTask(page.startNewRequest());
  ASSERT_EQ(asked_.size(), 1);
  // 300 charged less the 50 already requested leaves 250 to ask for.
  EXPECT_EQ(asked_[0].initial, 250_money);
  EXPECT_EQ(asked_[0].requested, 50_money);
  ASSERT_TRUE(waitUntil([&] { return page.cards().size() == 2; }));
  // Picks the new request by its amount, so the test doesn't depend on how the page sorts the
  // list.
  const PaymentRequest created = page.cubit().state().requests.first().amount == 100_money
                                     ? page.cubit().state().requests.first()
                                     : page.cubit().state().requests.last();
  // 80 received for a request of 100, so the notice speaks of 20 still owed. That is the rest of
  // this request, not of the patient's whole balance, which is 220.
  receivedAnswer_ = std::pair(80_money, DateTime::local(2026, 3, 20));
  runTask(page.run(created, RequestAction::markReceived));
  const QString money = MoneyContext(false).money(80);
  ASSERT_TRUE(waitUntil([&] {
    return noticeText(&page) == QStringLiteral("Recorded ") + money + QStringLiteral(" on the ledger. ") +
                                    MoneyContext(false).money(20) + QStringLiteral(" is still owed.");
  })) << noticeText(&page).toStdString();
  const auto undo = noticeAction(&page);
  ASSERT_TRUE(undo);
  // The action was taken out of the notice above, so it can still be pressed once the notice has
  // closed.
  SnackBarHost::of(page.window())->current()->close(false);
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] {
    return noticeText(&page) ==
           QStringLiteral(
               "A reversing entry was posted (only an owner or a manager can remove a payment). The "
               "request is pending again.");
  })) << noticeText(&page).toStdString();
  EXPECT_EQ(runTask(requests_->getById(created.id))->status, kRequestPending);
  // Its receipt is refused now that the payment was taken back.
  PaymentRequest stale = *runTask(requests_->getById(created.id));
  stale.status = kRequestPaid;
  stale.ledgerEntryId = paymentEntryIdFor(created.id);
  runTask(requests_->save(stale));
  ASSERT_TRUE(
      waitUntil([&] { return page.cubit().state().paymentStandingOf(stale) == RequestPaymentStanding::takenBack; }));
  // Clears the undo's notice, so that the text read next can only come from the receipt.
  clearNotices(&page);
  runTask(page.run(stale, RequestAction::receipt));
  EXPECT_TRUE(noticeText(&page).startsWith(QStringLiteral("No receipt: ")));
}

TEST_F(PaymentRequestsPageTest, TheReceivedDayStartsOnAStrayPaymentsDayAndClearingItGoesBackToToday) {
  const PaymentRequest request = add(100_money);
  // The entry's id is derived from the request's id, which ties the payment to the request
  // although the request holds no link to it.
  put(entry(paymentEntryIdFor(request.id), "Payment", 100_money, clinicAt(2026, 3, 2)));
  openWithItsDialogs();
  ASSERT_TRUE(waitUntil([&] { return page_->cubit().state().strayPaymentOf(request).has_value(); }));
  QDialog* dialog = startMarkReceived(request);
  ASSERT_TRUE(dialog);
  auto* day = dialog->findChild<LabDateField*>(QStringLiteral("receivedDate"));
  auto* clear = dialog->findChild<QAbstractButton*>(QStringLiteral("receivedDateClear"));
  ASSERT_TRUE(day && clear);
  EXPECT_EQ(day->dayText(), AppDate::formatFor(ClinicClock::dayOf(clinicAt(2026, 3, 2)), false));
  EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear date"));
  // Clearing doesn't leave the field empty: it falls back from 2 March to the clinic's current
  // day.
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(day->dayText(), AppDate::formatFor(ClinicClock::today(), false));
  dialog->reject();
  // The detached run still has to finish after the dialog is rejected. The request's id leaves
  // busyIds when it does, and only then is the stored status worth reading.
  ASSERT_TRUE(waitUntil([&] { return !page_->cubit().state().busyIds.contains(request.id); }));
  EXPECT_EQ(runTask(requests_->getById(request.id))->status, kRequestPending) << "cancelled: nothing written";
}

// The day the dialog offers is the clinic's today, so saving it is never
// "in the future", on a device west or east of the clinic and on either side
// of the clinic's midnight; the payment is then recorded at that moment.
TEST_F(PaymentRequestsPageTest, TheClinicsTodayIsReceivedOnADeviceInAnyZone) {
  // Each device zone gets 23:50 on the 20th and 00:10 on the 21st in clinic time: twenty minutes
  // apart, but on different clinic days.
  const struct {
    const char* device;
    int day, hour, minute;
  } cases[] = {
      {"America/Los_Angeles", 20, 23, 50},
      {"America/Los_Angeles", 21, 0, 10},
      {"Asia/Tokyo", 20, 23, 50},
      {"Asia/Tokyo", 21, 0, 10},
  };
  ClockOverride clock(clinicAt(2026, 3, 20));
  int tail = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.day) + "th " + std::to_string(c.hour));
    device_.set(c.device);
    const DateTime at = clinicAt(2026, 3, c.day, c.hour, c.minute);
    clock.set(at);
    // The store is kept across the cases, so each one needs a request with an id of its own.
    const PaymentRequest request = add(100_money, QStringLiteral("pending"), QString::number(++tail));
    auto& page = openWithItsDialogs();
    ASSERT_TRUE(waitUntil([&] { return !page.showsProgress(); }));
    QDialog* dialog = startMarkReceived(request);
    ASSERT_TRUE(dialog);
    auto* day = dialog->findChild<LabDateField*>(QStringLiteral("receivedDate"));
    auto* save = dialog->findChild<QAbstractButton*>(QStringLiteral("receivedSave"));
    ASSERT_TRUE(day && save);
    EXPECT_EQ(day->dayText(), AppDate::formatFor(DateTime::local(2026, 3, c.day), false));
    // The pointer turns null if the dialog is deleted, so the wait below works whether closing
    // hides it or destroys it.
    QPointer<QDialog> open(dialog);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(day->error(), std::nullopt);
    // If the day is refused, the dialog is closed and its run left to finish, so that the
    // remaining cases are still tried. An ASSERT would end the whole test here.
    if (day->error()) {
      dialog->reject();
      ASSERT_TRUE(waitUntil([&] { return !page.cubit().state().busyIds.contains(request.id); }));
      page_.reset();
      continue;
    }
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    // Waits for the run to end and for the page to show the new status, as the two need not happen
    // together.
    ASSERT_TRUE(waitUntil([&] {
      const auto& state = page.cubit().state();
      return !state.busyIds.contains(request.id) &&
             std::any_of(state.requests.begin(), state.requests.end(),
                         [&](const PaymentRequest& r) { return r.id == request.id && r.status != kRequestPending; });
    }));
    const auto stored = runTask(requests_->getById(request.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, kRequestPaid);
    std::optional<LedgerEntry> payment;
    // Payments of earlier cases are still on p1's ledger, so this case's payment is picked out by
    // the id derived from its request.
    for (const LedgerEntry& e : runTask(ledger_->getLedgerForPatient(QStringLiteral("p1"))))
      if (e.id == paymentEntryIdFor(request.id)) payment = e;
    ASSERT_TRUE(payment);
    // The full moment is compared, not just the day: a payment saved at 00:10 on the 21st must
    // carry 00:10, not midnight.
    EXPECT_EQ(payment->date.secondsSinceEpoch(), at.secondsSinceEpoch());
    // Closes this page before the next case changes the device's zone and opens another.
    page_.reset();
  }
}

TEST_F(PaymentRequestsPageTest, APatientNotOnThisDeviceShowsNotFoundWithoutTheNewButton) {
  auto& page = open(QStringLiteral("nobody"));
  ASSERT_TRUE(waitUntil([&] { return page.missingState()->isVisible(); }));
  EXPECT_EQ(page.missingState()->title(), QStringLiteral("Patient not found"));
  EXPECT_FALSE(page.newButton()->isVisible());
}

TEST_F(PaymentRequestsPageTest, ShotsOfTheRequestsInEveryLook) {
  add(1200000_money, QStringLiteral("pending"), "1");
  const PaymentRequest paid = add(500000_money, QStringLiteral("paid"), "2");
  put(entry(paymentEntryIdFor(paid.id), "Payment", 400000_money, clinicAt(2026, 3, 2)));
  // Saved again under the same id, now with its payment linked, so there are still three cards.
  // With 400,000 paid of 500,000, the card has to show both amounts.
  PaymentRequest linked = paid;
  linked.ledgerEntryId = paymentEntryIdFor(paid.id);
  runTask(requests_->save(linked));
  add(90000_money, QStringLiteral("cancelled"), "3");
  auto& page = open();
  ASSERT_TRUE(waitUntil([&] { return page.cards().size() == 3 && page.cubit().state().ledger.size() == 1; }));
  EXPECT_TRUE(page.card(paid.id)->shownTexts().contains(QStringLiteral("Paid ") + MoneyContext(false).money(400000) +
                                                        QStringLiteral(" of ") + MoneyContext(false).money(500000)));
  shootEveryLook(QStringLiteral("billing"), QStringLiteral("payment_requests"), &page,
                 [&](bool fa, bool dark) { applyLook(&page, fa, dark); });
}

// Amounts typed into the new request's dialog key by key, as a user types
// them in English and in Persian: a grouping sign counts only before a group
// of three digits, so "12,50" and "۰٬۷۵" (a comma typed as the decimal sign)
// are refused under the field instead of asking for 1250 or 75, and an
// exponent is no amount. The refusals are shot in both languages.
TEST_F(PaymentRequestsPageTest, TypedAmountsAreReadAsMeantInEitherLanguage) {
  // An empty asked means the amount must be refused. A shot name is given for one refusal in each
  // language. The Persian rows use U+066C for grouping and U+066B for decimals: ۱۲٬۵۰۰ is 12500
  // and ۱٬۲۵۰٫۵ is 1250.5.
  const struct {
    bool fa;
    const char16_t* typed;
    std::optional<Money> asked;
    const char* shot;
  } cases[] = {
      {false, u"1,250.50", 1250.5_money, nullptr},
      {false, u"12,50", std::nullopt, "payment_request_amount_refused_en"},
      {false, u"0,75", std::nullopt, nullptr},
      {false, u"1e3", std::nullopt, nullptr},
      {true, u"\u06f1\u06f2\u066c\u06f5\u06f0\u06f0", 12500_money, nullptr},
      {true, u"\u06f1\u066c\u06f2\u06f5\u06f0\u066b\u06f5", 1250.5_money, nullptr},
      {true, u"\u06f0\u066c\u06f7\u06f5", std::nullopt, "payment_request_amount_refused_fa"},
  };
  auto& page = openWithItsDialogs();
  ASSERT_TRUE(waitUntil([&] { return !page.showsProgress(); }));
  // Counts accepted amounts only. Requests pile up across the cases, so the page should hold one
  // after the first case and three at the end.
  int created = 0;
  for (const auto& c : cases) {
    const QString typed = QString::fromUtf16(c.typed);
    SCOPED_TRACE(typed.toStdString());
    // The language is set before the dialog opens, because the refusal is looked for in that
    // language.
    applyLook(&page, c.fa, false);
    startDetached(page.startNewRequest(), QStringLiteral("test"), QStringLiteral("new request"));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == u"newPaymentRequest") dialog = qobject_cast<QDialog*>(w);
      return dialog != nullptr;
    }));
    auto* amount = dialog->findChild<QLineEdit*>(QStringLiteral("requestAmount"));
    ASSERT_TRUE(amount);
    amount->setFocus();
    // Empties the field of any prefill, so that it ends up holding just the typed text.
    amount->selectAll();
    QTest::keyClick(amount, Qt::Key_Backspace);
    typeAnyText(amount, typed);
    // The field writes typed Persian digits as Latin ones, the signs as typed.
    ASSERT_EQ(amount->text(), latinDigits(typed));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("requestCreate")), Qt::LeftButton);
    const QString refusal = c.fa ? QStringLiteral("یک مبلغ معتبر وارد کنید") : QStringLiteral("Enter a valid amount");
    if (!c.asked) {
      bool shown = false;
      for (QLabel* label : dialog->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == refusal);
      EXPECT_TRUE(shown) << "the field says why";
      EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
      if (c.shot) saveScreenshot(dialog, QString::fromLatin1(c.shot));
      // Ends the detached run, so that the next case gets a dialog of its own.
      dialog->reject();
      continue;
    }
    ++created;
    ASSERT_TRUE(waitUntil([&] { return page.cubit().state().requests.size() == created; }));
    bool found = false;
    for (const PaymentRequest& r : page.cubit().state().requests) found = found || r.amount == *c.asked;
    EXPECT_TRUE(found) << "a request for the amount meant";
  }
  applyLook(&page, false, false);
  // Lets the detached runs finish before TearDown destroys the page they work on.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().busyIds.isEmpty(); }));
}

}  // namespace
}  // namespace qiv::test
