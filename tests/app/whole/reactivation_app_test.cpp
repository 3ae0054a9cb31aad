// The win-back worklist through the app's own wiring: opened from the
// palette, candidates ranked, the outreach sheet sending through the
// backend's "send-sms" to a minor's head of household, a generic failure
// told as offline while the device is offline but a refusal with its own
// sentence, and the sheet closed while the message is on its way.

#include "core/di/service_registry.h"
#include "core/utils/json.h"
#include "data/sync/sync_engine.h"
#include "domain/messaging/communication_log_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/reactivation/reactivation_outreach_sheet.h"
#include "presentation/features/reactivation/reactivation_page.h"
#include "presentation/features/recalls/outreach_list.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/comms_text.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

ReactivationOutreachSheet* winBackSheet() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<ReactivationOutreachSheet*>(w); s && s->isVisible()) return s;
  return nullptr;
}

TEST(ReactivationAppTest, StaffDraftAndSendWinBackMessages) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  const QString clinic = app.demoClinicId();
  const DateTime now = DateTime::now().truncatedToSeconds();
  const QDate today = QDate::currentDate();
  BackendStandIn& backend = app.backend();
  backend.putRow("families", backendFamilyRow("wb-family", clinic, "wb-mother"));
  backend.putRow("patients", backendPatientRow("wb-adult", clinic, "Arash", "Kamali", QStringLiteral("09121110011")));
  backend.putRow("patients", backendPatientRow("wb-child", clinic, "Nika", "Rad", std::nullopt, today.addYears(-9),
                                               QStringLiteral("wb-family")));
  backend.putRow("patients", backendPatientRow("wb-mother", clinic, "Mina", "Rad", QStringLiteral("09121110012"),
                                               today.addYears(-38), QStringLiteral("wb-family")));
  backend.putRow("appointments", backendVisitRow("wb-v1", clinic, "wb-adult", now.subtract(24h * 230), "completed"));
  backend.putRow("appointments", backendVisitRow("wb-v2", clinic, "wb-child", now.subtract(24h * 400), "completed"));
  backend.putRow("appointments", backendVisitRow("wb-v3", clinic, "wb-mother", now.add(24h * 20), "scheduled"));
  // The first pull of the whole demo clinic, as the other whole-app tests give it.
  runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Reactivation")}, QStringLiteral("/reactivation")));
  auto* page = app.pageAs<ReactivationPage>();
  ASSERT_TRUE(page);
  const auto ours = [&] {
    QStringList ids;
    for (const QString& id : page->list()->shownIds())
      if (id.startsWith(u"wb-")) ids.append(id);
    return ids;
  };
  // The later recall weighs more; the booked mother is no candidate.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours().size() == 2; }))
      << int(page->list()->shown()) << " " << page->list()->shownIds().join(u',').toStdString();
  EXPECT_EQ(ours(), (QStringList{"wb-child", "wb-adult"}));
  WorklistCard* child = page->list()->cardOf("wb-child");
  QStringList levers;
  for (QLabel* l : child->findChildren<QLabel*>(QStringLiteral("leverText")))
    if (l->isVisibleTo(child)) levers.append(l->text());
  ASSERT_EQ(levers.size(), 1);
  EXPECT_TRUE(levers.first().startsWith(u"Recall ") && levers.first().endsWith(u" days late"));
  app.shootEveryLook(QStringLiteral("reactivation"), QStringLiteral("worklist"));
  page = app.pageAs<ReactivationPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours().size() == 2; }));

  auto& log = registry.get<CommunicationLogRepository>();
  const auto logOf = [&](const QString& id) { return runTask(log.getForPatient(id)); };
  const auto openSheet = [&](const QString& id) -> ReactivationOutreachSheet* {
    WorklistCard* card = page->list()->cardOf(id);
    if (!card) return nullptr;
    // The card's actions as now shown (ones it replaced may linger until deleted).
    QWidget* draft =
        card->trailing() ? card->trailing()->findChild<QWidget*>(QStringLiteral("draftOutreach")) : nullptr;
    if (!draft) return nullptr;
    QTest::mouseClick(draft, Qt::LeftButton);
    ReactivationOutreachSheet* sheet = nullptr;
    if (!AppHarness::waitUntil([&] { return (sheet = winBackSheet()) && sheet->canSend(); })) {
      ADD_FAILURE() << "sheet " << (winBackSheet() ? winBackSheet()->recipientLineText().toStdString() : "none")
                    << AppHarness::logLines(QStringLiteral("Reactivation")).join(u'\n').toStdString() << " visible "
                    << draft->isVisible() << " enabled " << draft->isEnabled() << " size " << draft->width();
      return nullptr;
    }
    return sheet;
  };

  // To the child's mother: named on the sheet, texted, named in the log and the notice.
  ReactivationOutreachSheet* sheet = openSheet(QStringLiteral("wb-child"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->recipientLineText(), QStringLiteral("To \u2068Mina Rad\u2069, head of household"));
  EXPECT_TRUE(sheet->noteText().startsWith(u"By SMS the patient gets the clinic's set recall message"));
  EXPECT_TRUE(sheet->subjectField()->isHidden());
  // The demo clinic writes Persian: the draft is Persian whatever the screen.
  EXPECT_TRUE(sheet->persian());
  EXPECT_TRUE(
      sheet->messageField()->toPlainText().startsWith(QString::fromUtf16(u"زمان معاینهٔ دوره‌ای")));
  {
    const QString dir = testBuildDir() + QStringLiteral("/shots/reactivation");
    QDir().mkpath(dir);
    savePicture(sheet->grab(), dir + QStringLiteral("/sheet_en.png"));
  }
  // A blank message turns the button off.
  sheet->messageField()->setPlainText(QStringLiteral("   "));
  EXPECT_FALSE(sheet->sendButton()->isEnabled());
  sheet->messageField()->setPlainText(sheet->draft().body);
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !winBackSheet() && logOf("wb-child").size() == 1; }));
  EXPECT_EQ(jsonString(backend.sentMessages().last(), "to"), u"09121110012");
  EXPECT_EQ(jsonString(backend.sentMessages().last(), "kind"), u"recall");
  CommunicationEntry entry = logOf("wb-child").first();
  EXPECT_EQ(entry.status, u"sent");
  EXPECT_TRUE(entry.body.startsWith(jsonString(backend.sentMessages().last(), "text")));
  EXPECT_TRUE(entry.body.endsWith(QString::fromUtf16(u"به \u2068Mina Rad\u2069، سرپرست خانواده")));
  EXPECT_TRUE(AppHarness::sawNotice(page->window(), QStringLiteral("Sent to \u2068Mina Rad\u2069, head of household")));

  // A generic failure while the device is offline reads as offline; the
  // sheet stays open with its text, the attempt logged as failed.
  const AppLocalizations& texts = AppLocalizations::of(page);
  StandInFault broken;
  broken.path = QStringLiteral("/functions/v1/send-sms");
  broken.status = 500;
  broken.times = -1;
  backend.addFault(broken);
  sheet = openSheet(QStringLiteral("wb-adult"));
  ASSERT_TRUE(sheet);
  // The device reads as offline until the test says otherwise, whatever the
  // engine publishes meanwhile.
  SyncStatus& status = SyncEngine::globalStatus();
  bool forceOffline = true;
  const auto keepOffline = [&status, &forceOffline](const SyncSnapshot& now) {
    if (!forceOffline || now.phase == SyncPhase::offline) return;
    SyncSnapshot s = now;
    s.phase = SyncPhase::offline;
    status.publish(s);
  };
  QMetaObject::Connection holding = QObject::connect(&status, &SyncStatus::changed, &status, keepOffline);
  keepOffline(status.value());
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet->sending() && logOf("wb-adult").size() == 1; }));
  EXPECT_EQ(winBackSheet(), sheet);
  EXPECT_EQ(logOf("wb-adult").first().status, u"failed");
  EXPECT_TRUE(AppHarness::sawNotice(sheet, commsFailureText(texts, CommsFailure::offline, PatientChannel::sms)));
  backend.clearFaults();

  // A refusal keeps its own sentence, offline or not.
  backend.setSmsOff(clinic);
  ASSERT_TRUE(sheet->canSend());
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet->sending() && logOf("wb-adult").size() == 2; }));
  EXPECT_TRUE(AppHarness::sawNotice(sheet, commsFailureText(texts, CommsFailure::notConfigured, PatientChannel::sms)));
  backend.setSmsOff(clinic, false);
  forceOffline = false;
  QObject::disconnect(holding);
  SyncSnapshot online = status.value();
  online.phase = SyncPhase::idle;
  status.publish(online);

  // The sheet closed while the message is on its way: it still goes out and
  // is logged. The server holds the send until the sheet is gone.
  StandInFault slow;
  slow.path = QStringLiteral("/functions/v1/send-sms");
  slow.action = StandInFault::Action::hold;
  backend.addFault(slow);
  const int calls = backend.requestCount(QStringLiteral("/functions/v1/send-sms"));
  QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return backend.requestCount(QStringLiteral("/functions/v1/send-sms")) > calls && backend.heldCount() == 1;
  }));
  sheet->reject();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !winBackSheet(); }));
  EXPECT_EQ(logOf("wb-adult").size(), 2);
  backend.releaseHeld();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return logOf("wb-adult").size() == 3; }));
  for (const CommunicationEntry& e : logOf("wb-adult"))
    if (e.status == u"sent") EXPECT_FALSE(e.body.contains(u"Hello"));
}

}  // namespace
}  // namespace qiv::test
