#include "presentation/features/navigation/patient_quick_actions.h"
#include "access_world.h"
#include "data/appointments/appointment_repository.h"
#include "data/sync/sync_clock.h"
#include "domain/ledger/payment_ledger.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/feedback/app_notice.h"

#include "data/session/clinic_config.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace qiv::test {
namespace {

// The ledger's issue implements the real one; this one keeps what it is given.
struct KeptLedger : PaymentLedger {
  // The balance of 120 with 50 awaited from insurance leaves 70 for the patient, the suggestion
  // the payment test expects.
  Money balance = 120_money, awaiting = 50_money;
  QList<LedgerEntry> written;
  QCoro::Task<Money> patientBalance(QString) override { co_return balance; }
  QCoro::Task<Money> awaitingInsurance(QString) override { co_return awaiting; }
  std::optional<QString> provider;
  QCoro::Task<std::optional<QString>> paymentProvider(QString) override { co_return provider; }
  // The entry is stored exactly as handed over, so any rounding or stamping seen in written was
  // done before the ledger was called.
  QCoro::Task<> addLedgerEntry(LedgerEntry entry) override {
    written.append(entry);
    co_return;
  }
};

// Visits of one patient, and the status writes asked for.
struct VisitsStub : AppointmentRepository {
  QList<Appointment> visits;
  QStringList writes;
  // Set to false, the status writes below answer that the visit is gone, as when it was deleted
  // meanwhile.
  bool exists = true;
  QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString) override { co_return visits; }
  QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime) override { co_return {}; }
  QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString) override { co_return {}; }
  // The watches are null pointers, so an action tested over this stub must not follow one.
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString) override { return {}; }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime) override { return {}; }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime, DateTime) override { return {}; }
  std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime, DateTime) override { return {}; }
  QCoro::Task<> saveAppointment(Appointment) override { co_return; }
  QCoro::Task<> deleteAppointment(QString) override { co_return; }
  // The status writes log the same "id:status" text whichever of them is called, so a test does
  // not depend on the one an action picks. They log before answering, so an attempt on a missing
  // visit is recorded too.
  QCoro::Task<bool> setVisitStatus(QString id, QString status) override {
    writes << id + u':' + status;
    co_return exists;
  }
  QCoro::Task<bool> setConfirmationStatus(QString id, QString status) override {
    writes << id + u':' + status;
    co_return exists;
  }
  QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString id, QString, QString status) override {
    writes << id + u':' + status;
    co_return exists ? GuardedWrite::written : GuardedWrite::gone;
  }
  QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked a) override {
    writes << a.id + u':' + a.status;
    co_return VisitStatusWritten{exists ? GuardedWrite::written : GuardedWrite::gone, std::nullopt, std::nullopt};
  }
  QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment, Appointment) override { co_return VisitStatusWritten{}; }
};

// One clinic screen with a role of the test's choice. The members are switches set before an
// action runs, or records of what the action asked for.
struct QuickWorld : AccessWorld {
  KeptLedger ledger;
  VisitsStub visits;
  bool hasLedger = true;
  // Three decimals, so that the rounding to 70.13 can be seen; an empty value stands for a
  // cancelled dialog.
  std::optional<Money> typed = 70.126_money;
  std::optional<Money> suggested;
  // No real call passes -1, so a later 0 proves that the amount was asked for with nothing
  // awaited.
  Money awaitingShown = -1_money;
  QWidget screen;

  // Left empty, it means receipt printing is not there. It is copied into the services by
  // actions(), so setting it afterwards has no effect on an object already made.
  std::function<QCoro::Task<>(QWidget*, LedgerEntry)> printReceipt;

  explicit QuickWorld(UserRole role) : AccessWorld(role) {}
  // The tests call actions() and the action in one expression inside runTask: the temporary object
  // then lives until the task is done. The services point into this world, which has to outlive
  // both.
  PatientQuickActions actions() {
    PatientQuickActions::Services s;
    s.permissions = &permissions;
    s.appointments = &visits;
    // The ledger is handed over as a function that may answer null, which is how a clinic without
    // one is played.
    s.ledger = [this]() -> PaymentLedger* { return hasLedger ? &ledger : nullptr; };
    s.askAmount = [this](QWidget*, std::optional<Money> suggestion, Money awaiting,
                         QString) -> QCoro::Task<std::optional<Money>> {
      suggested = suggestion;
      awaitingShown = awaiting;
      co_return typed;
    };
    s.printReceipt = printReceipt;
    return PatientQuickActions(s);
  }
};

TEST(PatientQuickActionsTest, PaymentIsRoundedStampedAndSuggestedWithoutWhatInsuranceOwes) {
  QuickWorld world(UserRole::receptionist);
  // Read from the same clock family as the sync code before the payment starts, as the lower bound
  // for the entry's date.
  const DateTime before = SyncClock::now();
  EXPECT_TRUE(runTask(world.actions().takePayment(&world.screen, "p1")));
  EXPECT_EQ(world.suggested, 70_money);
  EXPECT_EQ(world.awaitingShown, 50_money);
  ASSERT_EQ(world.ledger.written.size(), 1);
  const LedgerEntry& entry = world.ledger.written.first();
  EXPECT_EQ(entry.type, "Payment");
  EXPECT_EQ(entry.patientId, "p1");
  // 70.126 was typed; the entry holds 70.13, rounded to the nearest hundredth.
  EXPECT_EQ(entry.amount, 70.13_money);
  EXPECT_FALSE(entry.date.isBefore(before));
  EXPECT_EQ(entry.id.size(), 36);

  // A credit: no suggestion and no awaiting line; cancelling writes nothing.
  world.ledger.balance = -10_money;
  // Typing nothing back plays a cancel. The dialog is still asked, which is why suggested and
  // awaitingShown are overwritten: 70 becomes empty and 50 becomes 0.
  world.typed.reset();
  EXPECT_FALSE(runTask(world.actions().takePayment(&world.screen, "p1")));
  EXPECT_EQ(world.suggested, std::nullopt);
  EXPECT_EQ(world.awaitingShown, 0_money);
  // Still the one entry of the first payment.
  EXPECT_EQ(world.ledger.written.size(), 1);
}

// The notice of a recorded payment offers its receipt: printed through the
// ledger's receipt printing, or, while there is none, a plain word that
// receipts are not available yet; a failed print says so.
TEST(PatientQuickActionsTest, RecordedPaymentOffersItsReceipt) {
  // Presses the receipt button on the notice and returns the messages of the notices that follow.
  // It returns a value, so the ASSERT macros, which need a void function, cannot be used; a
  // missing notice is reported as a message that no test expects.
  const auto pressPrint = [](QWidget& screen) -> QStringList {
    NoticeCard* recorded = nullptr;
    for (auto* card : screen.findChildren<NoticeCard*>())
      if (card->request().message == u"Payment recorded") recorded = card;
    if (!recorded || !recorded->actionButton()) return {QStringLiteral("no notice with an action")};
    EXPECT_EQ(recorded->request().action->label, QStringLiteral("Print receipt"));
    QTest::mouseClick(recorded->actionButton(), Qt::LeftButton);
    // A notice that follows waits for the pressed one to fade out.
    QStringList messages;
    // The list is rebuilt at each poll, so a notice seen twice is not counted twice. The result of
    // the wait is ignored: when no notice follows, the time runs out and the empty list is itself
    // the answer.
    waitUntil(
        [&] {
          messages.clear();
          for (auto* card : screen.findChildren<NoticeCard*>())
            if (card->request().message != u"Payment recorded") messages << card->request().message;
          return !messages.isEmpty();
        },
        std::chrono::milliseconds(1500));
    return messages;
  };
  {
    QuickWorld world(UserRole::receptionist);
    world.screen.resize(600, 400);
    world.screen.show();
    // The object behind takePayment is gone once this line ends, while the notice stays on the
    // screen. The button pressed next must therefore work without it.
    ASSERT_TRUE(runTask(world.actions().takePayment(&world.screen, "p1")));
    EXPECT_EQ(pressPrint(world.screen), QStringList{PatientQuickActions::receiptsNotAvailable(false)});
  }
  {
    QuickWorld world(UserRole::receptionist);
    QList<LedgerEntry> printed;
    world.printReceipt = [&](QWidget*, LedgerEntry e) -> QCoro::Task<> {
      printed.append(e);
      co_return;
    };
    world.screen.resize(600, 400);
    world.screen.show();
    ASSERT_TRUE(runTask(world.actions().takePayment(&world.screen, "p1")));
    // An empty list means that no further notice came up during the whole wait: a receipt that
    // printed is not announced.
    EXPECT_EQ(pressPrint(world.screen), QStringList{});
    ASSERT_EQ(printed.size(), 1);
    // The receipt is made from the very entry that was written, with its id and the rounded
    // amount, not from what was typed.
    EXPECT_EQ(printed.first().id, world.ledger.written.first().id);
    EXPECT_EQ(printed.first().amount, 70.13_money);
  }
  {
    QuickWorld world(UserRole::receptionist);
    world.printReceipt = [](QWidget*, LedgerEntry) -> QCoro::Task<> {
      // The co_return below makes this lambda a coroutine, so the error reaches whoever awaits the
      // printing.
      throw std::runtime_error("printer gone");
      co_return;
    };
    world.screen.resize(600, 400);
    world.screen.show();
    ASSERT_TRUE(runTask(world.actions().takePayment(&world.screen, "p1")));
    EXPECT_EQ(pressPrint(world.screen), QStringList{QStringLiteral("Export failed")});
  }
}

// In each case the world would answer 70.126 if asked, so a false result is a refusal and not a
// cancelled dialog.
TEST(PatientQuickActionsTest, PaymentIsRefusedWithoutLedgerRightOrScope) {
  {
    QuickWorld world(UserRole::owner);
    // The owner has the right to take payments; the absent ledger alone is the reason here.
    world.hasLedger = false;
    EXPECT_FALSE(runTask(world.actions().takePayment(&world.screen, "p1")));
  }
  {
    QuickWorld world(UserRole::lab);
    EXPECT_FALSE(runTask(world.actions().takePayment(&world.screen, "p1")));
    EXPECT_TRUE(world.ledger.written.isEmpty());
  }
  {
    // A receptionist whose patient-record write was taken away personally.
    QuickWorld world(UserRole::receptionist);
    // The role would allow it, as the first payment test shows; the personal setting of false wins
    // over the role.
    world.session.capabilities.insert(QStringLiteral("patientRecordsWrite"), false);
    EXPECT_FALSE(runTask(world.actions().takePayment(&world.screen, "p1")));
    EXPECT_TRUE(world.ledger.written.isEmpty());
  }
}

TEST(PatientQuickActionsTest, VisitChangesNeedTheSchedulingRight) {
  QuickWorld lab(UserRole::lab);
  // The stub would have accepted the visit, so the empty log shows that the right was checked
  // before any write was tried.
  EXPECT_FALSE(runTask(lab.actions().markNoShow(&lab.screen, "a1")));
  EXPECT_TRUE(lab.visits.writes.isEmpty());

  QuickWorld desk(UserRole::owner);
  EXPECT_TRUE(runTask(desk.actions().markNoShow(&desk.screen, "a1")));
  EXPECT_TRUE(runTask(desk.actions().confirmAppointment(&desk.screen, "a2")));
  // Compared before the next call, because the stub logs an attempt on a missing visit as well.
  EXPECT_EQ(desk.visits.writes, (QStringList{"a1:no_show", "a2:confirmed"}));
  desk.visits.exists = false;
  // The right is there but the visit is not: the answer to the write, not the attempt, decides the
  // result.
  EXPECT_FALSE(runTask(desk.actions().markNoShow(&desk.screen, "gone")));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The payment dialog as a user meets it: what is refused, what the field
// shows as the amount is typed (grouped, in the screen's digits, whichever
// digits are typed) and what Save records.
TEST(PaymentDialogTest, RefusesWhatIsNoAmountAndReadsPersianDigits) {
  QWidget screen;
  screen.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  screen.show();
  // The coroutine runs up to the point where it waits for the user and then returns here. The task
  // is kept, since it carries the answer collected at the end of the test.
  auto dialogTask = PatientQuickActions::askAmountDialog(&screen, 70.5_money, 50_money);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = screen.window()->findChild<QDialog*>("paymentDialog")) != nullptr; }));
  auto* field = dialog->findChild<QLineEdit*>("paymentAmount");
  auto* error = dialog->findChild<QLabel*>("paymentError");
  // The suggestion of 70.5 is already in the field, in Persian digits and with the Persian decimal
  // sign.
  EXPECT_EQ(field->text(), QStringLiteral("۷۰٫۵"));
  for (const QString& bad : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("abc")}) {
    // Without this the keys would be added to the suggestion or to the last refused text, and
    // another amount would be tested.
    field->clear();
    QTest::keyClicks(field, bad);
    QTest::keyClick(field, Qt::Key_Return);
    // Return must neither close the dialog nor finish the task; the error label tells the user
    // why.
    EXPECT_TRUE(dialog->isVisible()) << bad.toStdString();
    EXPECT_FALSE(error->isHidden()) << bad.toStdString();
  }
  field->clear();
  // keyClicks handles Latin characters, so each Persian one is sent as a key event that carries it
  // as text and has no key code of its own.
  for (QChar c : QStringLiteral("۱۲۵٫۵")) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), {});
  EXPECT_TRUE(error->isHidden());  // typing again clears the error
  EXPECT_EQ(field->text(), QStringLiteral("۱۲۵٫۵"));
  QTest::keyClick(field, Qt::Key_Return);
  // The Persian text is read back as the number 125.5, whatever digits it was typed in.
  EXPECT_EQ(runTask(std::move(dialogTask)), 125.5_money);
}

// fa sets the language of the screen and not of the keys, so the digits typed and the digits shown
// can differ. saved is the amount the dialog must answer with.
struct TypedAmountCase {
  bool fa;
  QString typed;
  QString shown;
  Money saved;
};

TEST(PaymentDialogTest, AnAmountIsGroupedInTheScreensDigitsAsItIsTyped) {
  // The pictures below change the app's look; it is put back however the test ends.
  struct LookBack {
    ~LookBack() { applyLook(nullptr, false, false); }
  } lookBack;
  // Beside the plain cases: an amount typed with its own commas must not get them twice, a decimal
  // part is not grouped, and 999 is too short for a separator.
  const QList<TypedAmountCase> cases{
      {false, QStringLiteral("2500000"), QStringLiteral("2,500,000"), 2500000_money},
      {false, QStringLiteral("۲۵۰۰۰۰۰"), QStringLiteral("2,500,000"), 2500000_money},
      {false, QStringLiteral("1234.5"), QStringLiteral("1,234.5"), 1234.5_money},
      {false, QStringLiteral("2,500,000"), QStringLiteral("2,500,000"), 2500000_money},
      {true, QStringLiteral("2500000"), QStringLiteral("۲٬۵۰۰٬۰۰۰"), 2500000_money},
      {true, QStringLiteral("۲۵۰۰۰۰۰"), QStringLiteral("۲٬۵۰۰٬۰۰۰"), 2500000_money},
      {true, QStringLiteral("۱۲۳۴٫۵"), QStringLiteral("۱٬۲۳۴٫۵"), 1234.5_money},
      {true, QStringLiteral("999"), QStringLiteral("۹۹۹"), 999_money},
  };
  for (const TypedAmountCase& c : cases) {
    SCOPED_TRACE((c.fa ? "fa " : "en ") + c.typed.toStdString());
    // A new screen for each case, so the search by object name cannot find the dialog of the case
    // before.
    QWidget screen;
    screen.setLocale(c.fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    screen.show();
    // With no suggestion the field starts empty, so nothing has to be cleared before typing.
    auto dialogTask = PatientQuickActions::askAmountDialog(&screen, std::nullopt, 0_money);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen.window()->findChild<QDialog*>("paymentDialog")) != nullptr; }));
    auto* field = dialog->findChild<QLineEdit*>("paymentAmount");
    // One event for each character, because the field is regrouped after each: "2,500" followed by
    // 0 has to become "25,000", with the next digit landing behind it.
    for (QChar ch : c.typed) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), {});
    EXPECT_EQ(field->text(), c.shown);
    EXPECT_EQ(field->cursorPosition(), field->text().size());  // typing goes on at the end
    // Pictures are taken of the long amount alone. Their names hold just the language and the
    // look, so cases in the same language write over each other and four files remain.
    if (c.saved == 2500000_money)
      for (const bool dark : {false, true}) {
        QDir().mkpath(testBuildDir() + QStringLiteral("/shots/payment"));
        applyLook(dialog, c.fa, dark);
        savePicture(dialog->grab(), testBuildDir() + QStringLiteral("/shots/payment/payment_dialog_%1%2.png")
                                                         .arg(c.fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                              dark ? QStringLiteral("_dark") : QString()));
      }
    // Pressed after the looks have been changed, so the amount must also survive a restyled
    // dialog.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(dialogTask)), c.saved);
  }
}

// A digit typed inside a grouped amount lands where it was typed, the groups
// redone around it.
TEST(PaymentDialogTest, ADigitTypedInsideTheAmountKeepsItsPlace) {
  QWidget screen;
  screen.setLocale(QLocale(QLocale::English));
  screen.show();
  auto dialogTask = PatientQuickActions::askAmountDialog(&screen, 250000_money, 0_money);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = screen.window()->findChild<QDialog*>("paymentDialog")) != nullptr; }));
  auto* field = dialog->findChild<QLineEdit*>("paymentAmount");
  EXPECT_EQ(field->text(), QStringLiteral("250,000"));
  // The new digit makes 2150000, regrouped as "2,150,000". Two digits stand before the cursor, and
  // the separator between them pushes it to position 3; keeping the old offset of 2 would leave it
  // in front of the 1.
  field->setCursorPosition(1);  // after the "2"
  QTest::keyClicks(field, QStringLiteral("1"));
  EXPECT_EQ(field->text(), QStringLiteral("2,150,000"));
  EXPECT_EQ(field->cursorPosition(), 3);  // after "2,1"
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(runTask(std::move(dialogTask)), 2150000_money);
}

// What insurance still owes is written as the clinic's money: its currency,
// Persian digits and signs, no fraction of a toman.
TEST(PaymentDialogTest, TheAmountAwaitingInsuranceIsTheClinicsMoney) {
  // The configuration is one object shared by the tests in this program, so the symbol is
  // remembered here and put back on the last line.
  const QString symbol = ClinicConfig::instance().currencySymbol;
  ClinicConfig::instance().currencySymbol = QStringLiteral("تومان");
  QWidget screen;
  screen.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  screen.show();
  auto dialogTask = PatientQuickActions::askAmountDialog(&screen, 70_money, Money::fromReal(1250000.25));
  QPointer<QDialog> dialog;
  ASSERT_TRUE(waitUntil([&] { return (dialog = screen.window()->findChild<QDialog*>("paymentDialog")) != nullptr; }));
  // Gathers the labels that mention insurance. Comparing the whole list checks the sentence and
  // also that it appears once.
  QStringList lines;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text().contains(u"بیمه")) lines << label->text();
  EXPECT_EQ(lines,
            QStringList{QStringLiteral("۱٬۲۵۰٬۰۰۰٫۲۵ تومان در انتظار پرداخت بیمه است و در این مبلغ نیامده است.")});
  // Closing without saving ends the task with no amount, which is different from an amount of
  // zero.
  dialog->reject();
  EXPECT_EQ(runTask(std::move(dialogTask)), std::nullopt);
  ClinicConfig::instance().currencySymbol = symbol;
}

// Saved by a key press that the running event loop delivers, as on a real
// screen: closing the dialog must not take the answer's way back with it.
// The suggested amount is whole and ends in a zero.
TEST(PaymentDialogTest, AnAnswerGivenInsideTheEventLoopComesBack) {
  QWidget screen;
  screen.show();
  auto dialogTask = PatientQuickActions::askAmountDialog(&screen, 40_money, 0_money);
  // Looked up without a wait: the dialog exists by the time the call above returns. The QPointer
  // turns null when the dialog is deleted, which the last check relies on.
  QPointer<QDialog> dialog = screen.window()->findChild<QDialog*>("paymentDialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("paymentAmount")->text(), "40");  // a whole amount keeps its zero
  // A delay of zero puts the key press into the event loop that runTask starts below. The dialog
  // is the timer's context, so the press is dropped if the dialog goes first.
  QTimer::singleShot(0, dialog,
                     [dialog] { QTest::keyClick(dialog->findChild<QLineEdit*>("paymentAmount"), Qt::Key_Return); });
  // The dialog closes while the loop is still inside the key event, and the amount must arrive all
  // the same; the limit turns a lost answer into a failure.
  EXPECT_EQ(runTask(std::move(dialogTask), std::chrono::seconds(5)), 40_money);
  ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));  // and the dialog goes afterwards
}

}  // namespace
}  // namespace qiv::test
