// Patients' accounts through the app's own wiring: the quick payment writes
// through the registered ledger, the profile's balance chip shows it, and a
// payment written on one device reaches another through the local backend
// with its exact balance and its author.

#include "core/di/service_registry.h"
#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "data/access/permissions.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/patients/household_sources.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/navigation/patient_quick_actions.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/saved_files.h"
#include "support/synced_device.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

LedgerEntry appCharge(const QString& id, const QString& patientId, Money amount) {
  LedgerEntry e;
  e.id = id;
  e.patientId = patientId;
  e.type = QStringLiteral("Charge");
  e.amount = amount;
  e.date = DateTime::now().truncatedToSeconds();
  e.description = QStringLiteral("Crown");
  return e;
}

// The balance figure of the profile's summary band, as shown ("Total balance", in either language).
QString shownBalance(QWidget* page) {
  if (!page) return {};
  for (auto* band : page->findChildren<SummaryBand*>())
    for (const auto& [label, value] : band->shownFigures())
      if (label == u"Total balance" || label == u"مانده کل") return value;
  return {};
}

TEST(WholeAppLedger, APaymentTakenHereReachesTheOtherDeviceWithItsExactBalance) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  auto* ledger = dynamic_cast<OfflineLedgerRepository*>(&registry.get<LedgerRepository>());
  ASSERT_TRUE(ledger);
  ASSERT_TRUE(registry.isRegistered<PaymentRequestRepository>());

  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;
  const QString owner = *ClinicSession::instance().userId;
  runTask(ledger->addLedgerEntry(appCharge(QStringLiteral("charge-app-1"), patient, 100.10_money)));

  // The quick payment suggests what is owed and records what is typed.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  QWidget* page = app.page();
  auto taking = registry.get<PatientQuickActions>().takePayment(page, patient);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (dialog = page->window()->findChild<QDialog*>(QStringLiteral("paymentDialog"))) != nullptr; }));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
  ASSERT_TRUE(field);
  // The suggestion in the screen's digits (the demo clinic's screens are Persian).
  EXPECT_EQ(field->text(), AppDate::isFa(field) ? QStringLiteral("۱۰۰٫۱") : QStringLiteral("100.1"));
  field->clear();
  app.type(field, QStringLiteral("50.05"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(runTask(std::move(taking)));
  EXPECT_EQ(runTask(ledger->getPatientBalance(patient)), 50.05_money);
  // The household and the quick payment read the same ledger.
  EXPECT_EQ(runTask(registry.get<PatientLedgerSource>().getPatientBalance(patient)), 50.05_money);
  EXPECT_EQ(runTask(registry.get<PaymentLedger>().patientBalance(patient)), 50.05_money);

  // The profile's balance chip follows the ledger.
  const QString expected = MoneyContext(app.page()).money(50.05);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownBalance(app.page()) == expected; }))
      << shownBalance(app.page()).toStdString() << " shown, " << expected.toStdString() << " expected";

  SyncEngine& sync = registry.get<SyncEngine>();
  // A cycle already running (the one the writes started) takes the request
  // and returns at once: the push is waited for, not the call.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.backend().rows(QStringLiteral("ledger_entries")).size() >= 2; }));
  ASSERT_EQ(app.backend().rows(QStringLiteral("ledger_entries")).size(), 2u);

  // A receptionist's device pulls the account: the same balance, the owner as author.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("desk@clinic.test"),
                                              QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  SyncedDevice second(QDir(secondHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                      UserRole::receptionist);
  OfflineLedgerRepository secondLedger(*second.db, *second.engine, second.session, *second.permissions);
  second.sync();
  EXPECT_EQ(runTask(secondLedger.getPatientBalance(patient)), 50.05_money);
  const auto there = runTask(secondLedger.getLedgerForPatient(patient));
  ASSERT_EQ(there.size(), 2u);
  for (const LedgerEntry& e : there) EXPECT_EQ(e.createdBy, owner) << e.id.toStdString();

  // The receptionist takes the rest; the app pulls it and keeps its own author through the echo.
  LedgerEntry rest = appCharge(QStringLiteral("payment-desk-1"), patient, 50.05_money);
  rest.type = QStringLiteral("Payment");
  runTask(secondLedger.addLedgerEntry(rest));
  second.sync();
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(ledger->getPatientBalance(patient)).isZero(); }));
  const auto here = runTask(ledger->getLedgerForPatient(patient));
  ASSERT_EQ(here.size(), 3u);
  for (const LedgerEntry& e : here)
    EXPECT_EQ(e.createdBy, e.id == u"payment-desk-1" ? std::optional<QString>(member.userId) : owner)
        << e.id.toStdString();
}

// The notice of a payment prints its receipt whichever screen took the
// payment: a page, or a sheet over it that went once the payment was
// recorded, the notice staying on the window. The receipt is a saved PDF
// that names the amount.
TEST(WholeAppLedger, ThePaymentNoticePrintsItsReceiptAfterTheSheetThatTookItGoes) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  auto* ledger = dynamic_cast<OfflineLedgerRepository*>(&registry.get<LedgerRepository>());
  ASSERT_TRUE(ledger);
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;
  runTask(ledger->addLedgerEntry(appCharge(QStringLiteral("charge-app-2"), patient, 2600000_money)));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  QWidget* window = app.page()->window();

  struct Road {
    const char* name;
    bool closes;
  };
  for (const Road road : {Road{"a screen that stays", false}, Road{"a screen that closes", true}}) {
    SCOPED_TRACE(road.name);
    const int before = int(savedFiles(app.home(), QStringLiteral("receipt-*.pdf")).size());
    // A sheet over the page (the end of a visit's) that goes once the payment is taken.
    QPointer<QWidget> transient = road.closes ? new QWidget(app.page()) : nullptr;
    QWidget* context = transient ? transient.data() : app.page();
    auto taking = registry.get<PatientQuickActions>().takePayment(context, patient);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (dialog = window->findChild<QDialog*>(QStringLiteral("paymentDialog"))) != nullptr; }));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
    ASSERT_TRUE(field);
    field->clear();
    app.type(field, QStringLiteral("1250000"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runTask(std::move(taking)));
    delete transient;
    NoticeCard* notice = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (auto* card : window->findChildren<NoticeCard*>())
        if (card->request().message.startsWith(paymentRecordedText(AppDate::isFa(window), false)) &&
            card->actionButton())
          notice = card;
      return notice != nullptr;
    }));
    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    QStringList saved;
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (saved = savedFiles(app.home(), QStringLiteral("receipt-*.pdf"))).size() > before; }, 30000));
    const QString text = pdfTextOfFile(saved.last());
    EXPECT_TRUE(text.contains(formatMoney(AppDate::isFa(window), 1250000))) << text.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
