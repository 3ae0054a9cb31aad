// Patient messages through the app's own wiring: the registered sender takes
// a message to the backend's "send-sms" on 127.0.0.1, the registered log
// keeps it, and staff read it where the app offers it (the palette's
// communication log, the patient profile's tile and the timeline).

#include "core/di/service_registry.h"
#include "data/messaging/sms_comms_sender.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/messaging/comms_template.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/communication/communication_log_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QUuid>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

CommunicationEntry loggedAttempt(const Patient& patient, const CommsSendResult& result, const QString& body) {
  CommunicationEntry e;
  e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  e.patientId = patient.id;
  e.channel = PatientComms::channel();
  e.subject = QStringLiteral("Time for your next check-up");
  e.body = result.sentText.value_or(body);
  e.status = result.ok() ? QStringLiteral("sent") : QStringLiteral("failed");
  e.sentAt = SyncClock::now();
  return e;
}

TEST(CommunicationAppTest, AMessageGoesOutThroughTheBackendAndStaffReadItsLog) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();

  // The build lists SMS: the one registered sender is the SMS sender.
  CommsSender& sender = registry.get<CommsSender>();
  ASSERT_TRUE(dynamic_cast<SmsCommsSender*>(&sender));
  EXPECT_TRUE(PatientComms::smsActive());

  // A demo patient as this device holds it once the first pull is in.
  const QString patientId = jsonString(app.backend().rows(QStringLiteral("patients")).first(), "id");
  auto& patients = registry.get<PatientRepository>();
  std::optional<Patient> patient;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (patient = runTask(patients.getPatientById(patientId))).has_value(); }));
  const auto recipient = runTask(PatientComms::resolve(*patient, registry.get<FamilyRepository>(), patients));
  ASSERT_TRUE(recipient);
  EXPECT_FALSE(recipient->head);
  EXPECT_TRUE(recipient->address.startsWith(QStringLiteral("09")));

  const QString body = QStringLiteral("It's time for your dental check-up.");
  const Json recall = reminderEmailTemplate(ReminderType::recall, body, patient->fullName());
  const CommsSendResult sent =
      runTask(sendWithOutcome(sender, QStringLiteral("Time for your next check-up"), recall, recipient->address, body));
  ASSERT_TRUE(sent.ok());
  ASSERT_TRUE(sent.sentText);
  ASSERT_EQ(app.backend().sentMessages().size(), 1);
  EXPECT_EQ(jsonString(app.backend().sentMessages()[0], "to"), recipient->address);

  app.backend().setSmsOff(app.demoClinicId());
  const CommsSendResult refused =
      runTask(sendWithOutcome(sender, QStringLiteral("Time for your next check-up"), recall, recipient->address, body));
  EXPECT_EQ(refused, CommsSendResult::failed(CommsFailure::notConfigured));

  auto& log = registry.get<CommunicationLogRepository>();
  const CommunicationEntry first = loggedAttempt(*patient, sent, body);
  runTask(log.log(first));
  CommunicationEntry second = loggedAttempt(*patient, refused, body);
  second.sentAt = first.sentAt.add(1s);
  runTask(log.log(second));
  // The rows go to the backend with the next push.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return app.backend().row(QStringLiteral("communication_log"), second.id).has_value(); }, 30000));
  EXPECT_EQ(jsonString(*app.backend().row(QStringLiteral("communication_log"), first.id), "body"), *sent.sentText);

  // The palette's "Communication log".
  // The app speaks the clinic's language: Persian for the demo clinic.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Communication log"), QString::fromUtf16(u"گزارش ارتباطات")},
                                  QStringLiteral("/communications")));
  auto* page = app.pageAs<CommunicationLogPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shownEntries().size() == 2; }));
  EXPECT_EQ(page->shownEntries()[0].id, second.id);
  EXPECT_TRUE(page->shownEntries()[0].failed());
  EXPECT_EQ(page->shownEntries()[1].patientName, patient->fullName().trimmed());
  QTest::mouseClick(page->failedOnlyChip(), Qt::LeftButton);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->shownEntries().size() == 1 && !page->cubit().state().loading; }));
  EXPECT_EQ(page->shownEntries()[0].id, second.id);

  // The patient profile's tile opens the patient's own log.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.communications") tile = w;
  ASSERT_TRUE(tile);
  // The tile's card under the pointer takes the click, as a person's would.
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patientId + QStringLiteral("/communications")))
      << app.location().toStdString() << " " << tile->isVisible();
  page = app.pageAs<CommunicationLogPage>();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->cubit().clinicWide());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shownEntries().size() == 2; }));
  EXPECT_FALSE(page->olderButton()->isVisibleTo(page));

  // The timeline lists both messages from the log's patient stream.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return timeline->cubit().state().communications.size() == 2; }));
}

}  // namespace
}  // namespace qiv::test
