// The recall worklist through the app's own wiring: opened from the palette,
// the recall message sent now through the backend's "send-sms" (to the
// patient, to a minor's head of household, refused, with no number on file,
// with the page closed while the message is on its way), every attempt in
// the communication log, and a recall reminder set and undone.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/reminders/recall_service.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/recalls/outreach_list.h"
#include "presentation/features/recalls/recalls_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <chrono>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

QDialog* recallsDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == u"recallsDialog") return d;
  return nullptr;
}

// Chooses an entry of a card's menu as a person does.
bool recallsChoose(RecallsPage* page, const QString& patientId, const QString& label) {
  // The card takes a click once its menu button is back (a busy card shows a
  // mark in its place) and no reload runs over the list, which takes no input
  // meanwhile: after an Undo, say, the store's watch reloads it.
  QWidget* more = nullptr;
  if (!AppHarness::waitUntil([&] {
        WorklistCard* card = page->list()->cardOf(patientId);
        more = card ? card->findChild<QWidget*>(QStringLiteral("cardMenu")) : nullptr;
        return more && !page->list()->reloading();
      }))
    return false;
  QTest::mouseClick(more, Qt::LeftButton);
  QMenu* menu = nullptr;
  if (!AppHarness::waitUntil([&] {
        // A menu closed earlier may still wait for its deferred deletion.
        menu = nullptr;
        for (QMenu* m : page->findChildren<QMenu*>(QStringLiteral("recallMenu")))
          if (m->isVisible()) menu = m;
        return menu != nullptr;
      }))
    return false;
  for (QAction* a : menu->actions())
    if (a->text() == label) {
      menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
  menu->close();
  return false;
}

TEST(RecallsAppTest, TheFrontDeskWorksTheRecallWorklist) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  const QString clinic = app.demoClinicId();
  const DateTime now = DateTime::now().truncatedToSeconds();
  const QDate today = QDate::currentDate();

  // An adult with a mobile number, a child without one whose mother has one,
  // and an adult without a number: all last seen long enough ago.
  BackendStandIn& backend = app.backend();
  backend.putRow("families", backendFamilyRow("rc-family", clinic, "rc-mother"));
  backend.putRow("patients", backendPatientRow("rc-adult", clinic, "Arash", "Kamali", QStringLiteral("09121110001")));
  backend.putRow("patients", backendPatientRow("rc-child", clinic, "Nika", "Rad", std::nullopt, today.addYears(-9),
                                               QStringLiteral("rc-family")));
  backend.putRow("patients", backendPatientRow("rc-mother", clinic, "Mina", "Rad", QStringLiteral("09121110002"),
                                               today.addYears(-38), QStringLiteral("rc-family")));
  backend.putRow("patients", backendPatientRow("rc-silent", clinic, "Bahar", "Nouri", std::nullopt));
  backend.putRow("appointments", backendVisitRow("rc-v1", clinic, "rc-adult", now.subtract(24h * 213), "completed"));
  backend.putRow("appointments", backendVisitRow("rc-v2", clinic, "rc-child", now.subtract(24h * 300), "completed"));
  backend.putRow("appointments", backendVisitRow("rc-v3", clinic, "rc-silent", now.subtract(24h * 250), "completed"));
  // The mother is booked, so she is not due herself.
  backend.putRow("appointments", backendVisitRow("rc-v4", clinic, "rc-mother", now.add(24h * 20), "scheduled"));
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);

  // The palette's "Recalls" opens the worklist.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Recalls")}, QStringLiteral("/recalls")));
  auto* page = app.pageAs<RecallsPage>();
  ASSERT_TRUE(page);
  const auto ours = [&] {
    QStringList ids;
    for (const QString& id : page->list()->shownIds())
      if (id.startsWith(u"rc-")) ids.append(id);
    return ids;
  };
  // The longest due first.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours().size() == 3; }));
  EXPECT_EQ(ours(), (QStringList{"rc-child", "rc-silent", "rc-adult"}));
  EXPECT_FALSE(ours().contains(u"rc-mother"));
  WorklistCard* adult = page->list()->cardOf(QStringLiteral("rc-adult"));
  EXPECT_EQ(adult->titleText(), u"Arash Kamali");
  EXPECT_TRUE(adult->subtitleText().startsWith(u"Last visit: "));
  EXPECT_TRUE(adult->subtitleText().contains(u"days overdue"));
  EXPECT_EQ(page->entries(), (QList<RecallsPage::Entry>{RecallsPage::Entry::book, RecallsPage::Entry::schedule,
                                                        RecallsPage::Entry::sendNow}));
  app.shootEveryLook(QStringLiteral("recalls"), QStringLiteral("worklist"));
  page = app.pageAs<RecallsPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours().size() == 3; }));

  auto& log = registry.get<CommunicationLogRepository>();
  const auto logOf = [&](const QString& id) { return runTask(log.getForPatient(id)); };
  const QString sendLabel = page->entryLabel(RecallsPage::Entry::sendNow);
  const auto sendConfirmed = [&](const QString& id, const QString& expectLine, const QString& expectAddress) {
    ASSERT_TRUE(recallsChoose(page, id, sendLabel));
    QDialog* confirm = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (confirm = recallsDialog()) != nullptr; }));
    EXPECT_TRUE(page->busy(id));
    EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("recipientLine"))->text().contains(expectLine));
    EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("recipientAddress"))->text().contains(expectAddress));
    QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
  };

  // To the adult: the server's text goes out and is what the log keeps.
  sendConfirmed(QStringLiteral("rc-adult"), QStringLiteral("To \u2068Arash Kamali\u2069"),
                QStringLiteral("0912 111 0001"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy("rc-adult") && logOf("rc-adult").size() == 1; }));
  ASSERT_FALSE(backend.sentMessages().isEmpty());
  const Json sent = backend.sentMessages().last();
  EXPECT_EQ(jsonString(sent, "to"), u"09121110001");
  EXPECT_EQ(jsonString(sent, "kind"), u"recall");
  CommunicationEntry entry = logOf("rc-adult").first();
  EXPECT_EQ(entry.status, u"sent");
  EXPECT_EQ(entry.channel, u"sms");
  EXPECT_EQ(entry.body, jsonString(sent, "text"));
  EXPECT_TRUE(AppHarness::sawNotice(page->window(), QStringLiteral("SMS sent.")));

  // The child has no number: the mother is asked for, texted and named.
  sendConfirmed(QStringLiteral("rc-child"), QStringLiteral(", head of household"), QStringLiteral("0912 111 0002"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy("rc-child") && logOf("rc-child").size() == 1; }));
  EXPECT_EQ(jsonString(backend.sentMessages().last(), "to"), u"09121110002");
  entry = logOf("rc-child").first();
  // The clinic writes to its patients in Persian unless it chose English.
  EXPECT_TRUE(entry.body.endsWith(QString::fromUtf16(u"به \u2068Mina Rad\u2069، سرپرست خانواده")));
  EXPECT_TRUE(AppHarness::sawNotice(page->window(), QStringLiteral("Sent to \u2068Mina Rad\u2069, head of household")));

  // No number anywhere: nothing is asked, sent or logged.
  const int sentBefore = int(backend.sentMessages().size());
  ASSERT_TRUE(recallsChoose(page, QStringLiteral("rc-silent"), sendLabel));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy("rc-silent"); }));
  EXPECT_FALSE(recallsDialog());
  EXPECT_TRUE(AppHarness::sawNotice(page->window(), [](const QString& m) { return m.contains(u"mobile"); }));
  EXPECT_EQ(int(backend.sentMessages().size()), sentBefore);
  EXPECT_TRUE(logOf("rc-silent").isEmpty());

  // A refusal (SMS off for the clinic) is told and logged as failed.
  backend.setSmsOff(clinic);
  sendConfirmed(QStringLiteral("rc-adult"), QStringLiteral("Arash"), QStringLiteral("0912 111 0001"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy("rc-adult") && logOf("rc-adult").size() == 2; }));
  int failed = 0;
  for (const CommunicationEntry& e : logOf("rc-adult")) failed += e.failed() ? 1 : 0;
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(int(backend.sentMessages().size()), sentBefore);
  backend.setSmsOff(clinic, false);

  // Set a recall reminder: one desktop reminder for tomorrow's morning (this
  // build sends SMS, so no e-mail question); the card says so and moves
  // behind the patients nobody chases yet. Undo takes it away again.
  auto& reminders = registry.get<ReminderRepository>();
  const auto recallRemindersOf = [&](const QString& id) {
    QList<Reminder> out;
    for (const Reminder& r : runTask(reminders.getRemindersForPatient(id)))
      if (r.type == ReminderType::recall) out.append(r);
    return out;
  };
  const QString scheduleLabel = page->entryLabel(RecallsPage::Entry::schedule);
  ASSERT_TRUE(recallsChoose(page, QStringLiteral("rc-child"), scheduleLabel));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return recallRemindersOf("rc-child").size() == 1 && ours() == QStringList{"rc-silent", "rc-adult", "rc-child"} &&
           page->list()->cardOf("rc-child")->subtitleText().contains(u"Reminder set");
  }));
  EXPECT_FALSE(recallsDialog());
  const Reminder set = recallRemindersOf("rc-child").first();
  EXPECT_EQ(set.channel, u"notification");
  EXPECT_EQ(set.status, u"pending");
  EXPECT_EQ(set.title, u"Nika Rad");
  EXPECT_EQ(set.dueDate, RecallService::staffReminderDue(Clock::now(), ClinicConfig::instance().workingDays));
  ASSERT_TRUE(AppHarness::sawNotice(page->window(), QStringLiteral("Recall reminder set")));
  NoticeCard* card = AppHarness::currentNotice(page->window());
  ASSERT_TRUE(card && card->request().action);
  card->request().action->onPressed();
  card->request().action->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return recallRemindersOf("rc-child").isEmpty() && ours() == QStringList{"rc-child", "rc-silent", "rc-adult"};
  }));

  // A second reminder for a chased patient is asked for first; Cancel writes nothing.
  ASSERT_TRUE(recallsChoose(page, QStringLiteral("rc-silent"), scheduleLabel));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !page->busy("rc-silent") && page->list()->cardOf("rc-silent") &&
           page->list()->cardOf("rc-silent")->subtitleText().contains(u"Reminder set");
  }));
  ASSERT_TRUE(recallsChoose(page, QStringLiteral("rc-silent"), scheduleLabel));
  QDialog* another = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (another = recallsDialog()) != nullptr; }));
  EXPECT_TRUE(another->findChild<QLabel*>(QStringLiteral("dialogText"))->text().contains(u"Set another?"));
  QTest::mouseClick(another->findChild<QPushButton*>(QStringLiteral("choice0")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy("rc-silent"); }));
  EXPECT_EQ(recallRemindersOf("rc-silent").size(), 1);

  // The page closed while the message is on its way: it still goes out, is
  // logged, and the outcome is told on the window. The server holds the send
  // until the page is gone.
  StandInFault slow;
  slow.path = QStringLiteral("/functions/v1/send-sms");
  slow.action = StandInFault::Action::hold;
  backend.addFault(slow);
  const int smsCalls = backend.requestCount(QStringLiteral("/functions/v1/send-sms"));
  sendConfirmed(QStringLiteral("rc-adult"), QStringLiteral("Arash"), QStringLiteral("0912 111 0001"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return backend.requestCount(QStringLiteral("/functions/v1/send-sms")) > smsCalls && backend.heldCount() == 1;
  }));
  QWidget* window = page->window();
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  EXPECT_FALSE(app.pageAs<RecallsPage>());
  EXPECT_EQ(logOf("rc-adult").size(), 2);
  backend.releaseHeld();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return logOf("rc-adult").size() == 3; }));
  EXPECT_TRUE(AppHarness::sawNotice(window, QStringLiteral("SMS sent.")));
}

}  // namespace
}  // namespace qiv::test
