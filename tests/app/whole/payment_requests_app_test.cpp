// Payment requests through the app's own wiring, as a receptionist: the
// profile's tile opens them; a request is created, sent by SMS through the
// local backend's "send-sms" (then refused by a scripted daily cap), marked
// 80 of 100 received and undone from the notice; the ledger page's button
// and the palette open the same page. An owner pays a request, voids the
// payment and pays again: two payments with two receipt numbers.

#include "core/di/service_registry.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/entity_json.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/billing/payment_requests_page.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace qiv::test {
namespace {

// Drives payment requests through the app's pages and reads the outcome from the page's cubit, the
// repositories, the current notice and the local backend. The first test carries one request
// through creation, sending, a refused sending, a part payment and its undo, mixing real clicks
// with direct calls to the page. The second swaps the static receipt presenter for one that
// collects receipts, then pays, voids and pays again through the cubit. Most steps finish later
// than the call that starts them, so they are followed by waits. Expected texts are given in
// English and Persian, since the language is not set here.
QString sayIn(QWidget* w, const char16_t* en, const char16_t* fa) {
  return QString::fromUtf16(AppDate::isFa(w) ? fa : en);
}

// An empty string stands for no host or no current notice, so this can be polled before the notice
// appears.
QString requestsNotice(QWidget* w) {
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().message;
  return {};
}

// Closing the notice between steps keeps an old message from satisfying the wait for the next one.
// With no notice up it does nothing.
void stepDown(QWidget* w) {
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current()) host->current()->close(false);
}

// Hidden dialogs are passed over. That matters because "newPaymentRequest" is opened twice, and
// the first one may still exist, hidden, when the second is looked for.
QDialog* dialogNamed(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

TEST(WholeAppPaymentRequests, AReceptionistAsksSendsReceivesAndUndoes) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  std::optional<Patient> patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // There is no break, so the last patient who passes is kept. A phone number is required
    // because the request is later sent by SMS, and the first letter is read only after the name
    // is known not to be empty.
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      // A Latin name, so the palette's search is typed key by key.
      if (!p.id.startsWith(u"demo-") && p.phoneNumber && !p.phoneNumber->trimmed().isEmpty() && p.status == u"active" &&
          !p.firstName.isEmpty() && p.firstName.at(0).unicode() < 0x80)
        patient = p;
    return patient.has_value();
  }));
  const QString id = patient->id;
  // The tile, the ledger page's button and the palette are all expected to end on this one route.
  const QString requestsPath = QStringLiteral("/patients/") + id + QStringLiteral("/payment-requests");

  // The profile's tile.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + id));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  // The tile is matched by its property and not by its label, so the language of the app does not
  // matter.
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.paymentRequests") tile = w;
  ASSERT_TRUE(tile);
  // QTest delivers the click to the widget it is given, so the child at the tile's centre is
  // looked up first and the point is mapped into that child's coordinates. Without a child there,
  // the tile takes the click itself.
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  ASSERT_TRUE(app.waitForRoute(requestsPath)) << app.location().toStdString();
  auto* page = app.pageAs<PaymentRequestsPage>();
  ASSERT_TRUE(page);
  // The count taken next is the base for the checks on new requests, so the list has to be loaded
  // before it is read.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().loading; }));
  const qsizetype before = page->cubit().state().requests.size();

  // A new request through its dialog.
  startDetached(page->startNewRequest(), QStringLiteral("test"), QStringLiteral("new request"));
  // The task that opens the dialog runs detached, so the test can go on and fill the dialog in.
  // The wait's condition both assigns the pointer and tests it for null.
  QDialog* dialog = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (dialog = dialogNamed(QStringLiteral("newPaymentRequest"))) != nullptr; }));
  auto* amount = dialog->findChild<QLineEdit*>(QStringLiteral("requestAmount"));
  amount->clear();
  app.type(amount, QStringLiteral("100"));
  app.type(dialog->findChild<QLineEdit*>(QStringLiteral("requestNote")), QStringLiteral("Crown"));
  QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("requestCreate")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().requests.size() == before + 1; }));
  PaymentRequest request;
  // The patient may have other requests, so the new one is picked by amount and note together, and
  // an empty id afterwards means it was not found. This is a copy from the moment of creation:
  // later steps use its id to read the current state.
  for (const PaymentRequest& r : page->cubit().state().requests)
    if (r.amount == 100_money && r.note == u"Crown") request = r;
  ASSERT_FALSE(request.id.isEmpty());
  saveScreenshot(page, QStringLiteral("payment_requests_app"));

  // A second request from the page's own button, as the member finds it:
  // on screen over the list, the widget under its centre.
  OrvaneButton* newButton = page->newButton();
  ASSERT_TRUE(newButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return newButton->isVisible(); }));
  QWidget* top = page->window();
  const QPoint centre = newButton->mapTo(top, newButton->rect().center());
  // Asking the window which widget lies at this point shows whether anything covers the button. An
  // overlay would be returned in its place, and a null result fails the check too, as a button is
  // not an ancestor of null.
  QWidget* underCentre = top->childAt(centre);
  ASSERT_TRUE(underCentre == newButton || newButton->isAncestorOf(underCentre))
      << "under the button's centre: " << (underCentre ? underCentre->metaObject()->className() : "nothing");
  saveScreenshot(page, QStringLiteral("payment_requests_second"));
  QTest::mouseClick(underCentre, Qt::LeftButton, Qt::NoModifier, underCentre->mapFrom(top, centre));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (dialog = dialogNamed(QStringLiteral("newPaymentRequest"))) != nullptr; }));
  amount = dialog->findChild<QLineEdit*>(QStringLiteral("requestAmount"));
  amount->clear();
  // This request serves only to show that the button works. It raises the count to before + 2, and
  // the later steps go on with the request for 100.
  app.type(amount, QStringLiteral("40"));
  QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("requestCreate")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().requests.size() == before + 2; }));

  // Sent by SMS through the backend's function: said as a text message,
  // with the amount in the clinic's currency and the reference to quote.
  const int sentBefore = int(app.backend().sentMessages().size());
  // The action is called email, but the checks below expect it to go out through "send-sms".
  runTask(page->run(request, RequestAction::email));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return requestsNotice(page) == sayIn(page, u"Payment request sent by SMS", u"درخواست پرداخت با پیامک فرستاده شد");
  })) << requestsNotice(page).toStdString();
  ASSERT_EQ(int(app.backend().sentMessages().size()), sentBefore + 1);
  const Json sent = app.backend().sentMessages().last();
  EXPECT_EQ(sent["function"], "send-sms");
  EXPECT_EQ(sent["kind"], "paymentRequest");
  const QString text = QString::fromStdString(sent.value("text", std::string()));
  EXPECT_TRUE(text.contains(request.reference)) << text.toStdString();
  // The currency is taken from the clinic's own settings row, so the test holds for whatever
  // symbol is set there. It must not be empty, because contains() is true for an empty string and
  // the check on the message would prove nothing.
  const Json settings = *app.backend().row(QStringLiteral("clinic_settings"), registry.get<ClinicSession>().clinicId);
  const QString currency = QString::fromStdString(settings.value("currency_symbol", std::string())).trimmed();
  ASSERT_FALSE(currency.isEmpty());
  EXPECT_TRUE(text.contains(currency)) << text.toStdString();
  // The time of sending is kept in emailedAt for an SMS as well. That is why the card's wording is
  // checked both ways below: it must say the request was sent by SMS and must not say it was
  // emailed.
  EXPECT_TRUE(runTask(registry.get<PaymentRequestRepository>().getById(request.id))->emailedAt);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->card(request.id)
        ->shownTexts()
        .join(u'\n')
        .contains(sayIn(page, u"Sent by SMS", u"با پیامک فرستاده شد"));
  })) << page->card(request.id)->shownTexts().join(u'|').toStdString();
  EXPECT_FALSE(page->card(request.id)->shownTexts().join(u'\n').contains(sayIn(page, u"Emailed", u"ایمیل شد")));
  stepDown(page);
  ASSERT_TRUE(app.waitForSplashDone());
  app.shootEveryLook(QStringLiteral("billing"), QStringLiteral("payment_requests_sent_by_sms"), 1100, 860);

  // The backend refuses the next one: the clinic's daily cap.
  StandInFault cap;
  // From addFault until clearFaults, this path is set to answer 429 with the error "daily_cap", so
  // the second sending reaches the refusal through the same call as the first.
  cap.path = QStringLiteral("/functions/v1/send-sms");
  cap.status = 429;
  cap.body = Json{{"error", "daily_cap"}};
  app.backend().addFault(cap);
  runTask(page->run(request, RequestAction::email));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return requestsNotice(page) == sayIn(page, u"Couldn't send the SMS.", u"پیامک فرستاده نشد.");
  })) << requestsNotice(page).toStdString();
  app.backend().clearFaults();
  QList<CommunicationEntry> log;
  // One entry comes from the sending that went through and one from the refused one. The statuses
  // are then looked for without regard to order.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    log = runTask(registry.get<CommunicationLogRepository>().getForPatient(id));
    return log.size() >= 2;
  }));
  QStringList statuses;
  for (const CommunicationEntry& e : log) statuses << e.status;
  EXPECT_TRUE(statuses.contains(QStringLiteral("sent")) && statuses.contains(QStringLiteral("failed")));
  stepDown(page);

  // 80 of the 100 received through the request's menu and its dialog; the notice's Undo takes it back.
  auto* menuButton = page->card(request.id)->findChild<QAbstractButton*>(QStringLiteral("requestMenuButton"));
  ASSERT_TRUE(menuButton);
  bool chosen = false;
  QTest::mouseClick(menuButton, Qt::LeftButton);
  QMenu* menu = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    menu = page->findChild<QMenu*>(QStringLiteral("requestMenu"));
    return menu && menu->isVisible();
  }));
  // The item is found by its text in either language and triggered directly. trigger() does not
  // close an open menu, so the menu is closed by hand afterwards.
  for (QAction* item : menu->actions())
    if (item->text() == u"Mark received" || item->text() == u"ثبت دریافت") {
      chosen = true;
      item->trigger();
    }
  menu->close();
  ASSERT_TRUE(chosen) << "the menu offers Mark received";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = dialogNamed(QStringLiteral("markReceived"))) != nullptr; }));
  amount = dialog->findChild<QLineEdit*>(QStringLiteral("requestAmount"));
  // The dialog starts from the full amount asked for. The field has to be cleared before typing,
  // or the 80 would be added to the 100 already in it.
  EXPECT_EQ(amount->text(), QStringLiteral("100"));
  amount->clear();
  app.type(amount, QStringLiteral("80"));
  QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("receivedSave")), Qt::LeftButton);
  // A part payment already makes the request paid: 80 of 100 sets the status to kRequestPaid, and
  // the 20 left over shows up in the notice, not in the status.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return runTask(registry.get<PaymentRequestRepository>().getById(request.id))->status == kRequestPaid; }));
  // The payment's ledger id is derived from the request's id, so the entry can be found without
  // anything being handed back by the dialog.
  const QString entryId = paymentEntryIdFor(request.id);
  const auto ledger = runTask(registry.get<LedgerRepository>().getLedgerForPatient(id));
  const auto payment =
      std::find_if(ledger.begin(), ledger.end(), [&](const LedgerEntry& e) { return e.id == entryId; });
  ASSERT_NE(payment, ledger.end());
  EXPECT_EQ(payment->amount, 80_money);
  std::optional<NoticeAction> undo;
  // The action is copied out while its notice is up, because the notice is closed before the undo
  // runs. Asking for the "still owed" text as well keeps an action from some other notice from
  // ending the wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(page->window());
    if (host && host->current() && host->current()->request().action) undo = host->current()->request().action;
    return undo.has_value() &&
           requestsNotice(page).contains(sayIn(page, u" is still owed.", u" هنوز پرداخت نشده است."));
  })) << requestsNotice(page).toStdString();
  stepDown(page);
  undo->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return runTask(registry.get<PaymentRequestRepository>().getById(request.id))->status == kRequestPending;
  }));
  // The undo is recognised in the ledger by an entry of its own, whose id is "rev-" followed by
  // the payment's id.
  const auto after = runTask(registry.get<LedgerRepository>().getLedgerForPatient(id));
  EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                          [&](const LedgerEntry& e) { return e.id == QStringLiteral("rev-") + entryId; }));

  // The ledger page's button opens the same page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + id + QStringLiteral("/ledger")));
  auto* ledgerPage = app.pageAs<LedgerPage>();
  ASSERT_TRUE(ledgerPage);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ledgerPage->requestsButton()->isVisible(); }));
  app.click(ledgerPage->requestsButton());
  ASSERT_TRUE(app.waitForRoute(requestsPath)) << app.location().toStdString();
  ASSERT_TRUE(app.pageAs<PaymentRequestsPage>());

  // And the palette: the patient found by name, then the patient's "Payment requests".
  ShellFrame* frame = app.frame();
  ASSERT_TRUE(frame->openPalette());
  // The palette can go away while the test is waiting. A QPointer turns null when that happens, so
  // the waits below test it before each use.
  QPointer<CommandPalette> palette = frame->palette();
  app.type(palette->findChild<QLineEdit*>(QStringLiteral("paletteQuery")),
           patient->firstName + u' ' + patient->lastName);
  QListWidgetItem* found = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The whole name is typed but rows are matched by last name alone, and the first match ends
    // the search.
    for (int i = 0; palette && i < palette->rows()->count() && !found; ++i)
      if (palette->rows()->item(i)->text().contains(patient->lastName)) found = palette->rows()->item(i);
    return found != nullptr;
  }));
  // Item views take mouse input on their viewport, and visualItemRect is given in the viewport's
  // coordinates.
  QTest::mouseClick(palette->rows()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    palette->rows()->visualItemRect(found).center());
  // Picking a patient keeps the palette open and puts the focus on that patient, whose actions are
  // then searched in the second list.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return palette && palette->model().state().focused.has_value(); }));
  EXPECT_EQ(palette->model().state().focused->id, id);
  QListWidgetItem* row = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Only the first line of an action's text is its title. It is compared whole, so an action
    // that merely mentions payment requests further down is not taken.
    for (int i = 0; palette && i < palette->actions()->count() && !row; ++i)
      if (const QString title = palette->actions()->item(i)->text().split(u'\n').first();
          title == QStringLiteral("Payment requests") ||
          title == QString::fromUtf16(u"درخواست‌های پرداخت"))
        row = palette->actions()->item(i);
    return row != nullptr;
  }));
  QTest::mouseClick(palette->actions()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    palette->actions()->visualItemRect(row).center());
  ASSERT_TRUE(app.waitForRoute(requestsPath)) << app.location().toStdString();
}

// A payment that was voided keeps its id, so paying the request again makes a
// second payment (pr-R-1) with a receipt number of its own, whose first print
// is an original. Before, the new payment took pr-R again: it wrote over the
// voided row and its first receipt came out as a copy of the other payment's.
TEST(WholeAppPaymentRequests, AVoidedPaymentKeepsItsIdAndReceiptWhenTheRequestIsPaidAgain) {
  QList<PaymentReceipt> printed;
  // This is a copy of the presenter, taken before the static is overwritten in the next statement.
  const LedgerPage::PresentReceipt present = LedgerPage::presentReceipt;
  LedgerPage::presentReceipt = [&printed](std::shared_ptr<PdfExport>, PaymentReceipt r, bool) -> QCoro::Task<> {
    printed.append(r);
    co_return;
  };
  // An ASSERT that fails returns from the test at once, and the destructor still puts the
  // presenter back. Since this object is declared before the app, it is destroyed after it, so the
  // replacement stays in place for as long as the app lives.
  struct Restore {
    const LedgerPage::PresentReceipt& saved;
    ~Restore() { LedgerPage::presentReceipt = saved; }
  } restore{present};

  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  std::optional<Patient> patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (!p.id.startsWith(u"demo-") && p.status == u"active") patient = p;
    return patient.has_value();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient->id + QStringLiteral("/payment-requests")));
  auto* page = app.pageAs<PaymentRequestsPage>();
  ASSERT_TRUE(page);
  PaymentRequestsCubit& cubit = page->cubit();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !cubit.state().loading; }));

  ASSERT_EQ(runTask(cubit.create(250_money, QStringLiteral("Crown"))).outcome, PrOutcome::done);
  QString requestId;
  for (const PaymentRequest& r : cubit.state().requests)
    if (r.note == u"Crown" && r.status == kRequestPending) requestId = r.id;
  ASSERT_FALSE(requestId.isEmpty());
  // The request is looked up in the cubit's state on every call, so waits see each change. If it
  // is gone, an empty request comes back and the conditions simply stay false.
  const auto current = [&]() -> PaymentRequest {
    for (const PaymentRequest& r : cubit.state().requests)
      if (r.id == requestId) return r;
    return {};
  };
  // Pays the full 250, waits until the request points at the expected ledger entry, and only then
  // prints, so the receipt belongs to that payment. A failed ASSERT in here leaves only the
  // lambda, not the test, so the count of two checked further down is what guards the access to
  // printed[1].
  const auto payAndPrint = [&](const QString& expectedId) {
    ASSERT_EQ(runTask(cubit.markReceived(requestId, DateTime::now(), 250_money)).outcome, PrOutcome::done);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return current().ledgerEntryId == expectedId; }))
        << current().ledgerEntryId.value_or(QString()).toStdString();
    const qsizetype before = printed.size();
    runTask(page->run(current(), RequestAction::receipt));
    ASSERT_EQ(printed.size(), before + 1);
  };

  payAndPrint(paymentEntryIdFor(requestId));
  ASSERT_EQ(runTask(cubit.undoReceived(requestId, RequestPaymentStanding::onLedger)).outcome, PrOutcome::voided);
  // The second payment has to start from a pending request, so the void must show in the cubit's
  // state first.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return current().status == kRequestPending; }));
  // The 1 asks for the id of the next payment on the same request: pr-R was used by the voided
  // one, so this one is expected as pr-R-1.
  payAndPrint(paymentEntryIdFor(requestId, 1));

  ASSERT_EQ(printed.size(), 2);
  // Receipt numbers are computed from the ledger entry ids. The check that the two differ also
  // covers the case of two distinct ids giving the same number.
  EXPECT_EQ(printed[0].receiptNumber, receiptNumber(paymentEntryIdFor(requestId)));
  EXPECT_EQ(printed[1].receiptNumber, receiptNumber(paymentEntryIdFor(requestId, 1)));
  EXPECT_NE(printed[0].receiptNumber, printed[1].receiptNumber);
  EXPECT_FALSE(printed[0].copy);
  EXPECT_FALSE(printed[1].copy) << "the second payment's first print is an original";

  // Both payments reach the backend: the voided one as voided, the new one live.
  runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  // The voided payment is not removed from the backend: its row stays there with the deleted flag
  // set. Both rows are tested for presence before their flags are read, since either may still be
  // missing in an early round.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto voided = app.backend().row(QStringLiteral("ledger_entries"), paymentEntryIdFor(requestId));
    const auto live = app.backend().row(QStringLiteral("ledger_entries"), paymentEntryIdFor(requestId, 1));
    return voided && live && jsonFlag(*voided, "deleted") && !jsonFlag(*live, "deleted");
  }));
}

}  // namespace
}  // namespace qiv::test
