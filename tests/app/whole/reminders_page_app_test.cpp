// The reminders pages through the app's own wiring: the clinic's list from
// the palette, a patient's from the profile's tile; marking done with undo,
// adding a reminder in the dialog, setting a recall, and sending a copy to
// the patient through the backend's "send-sms" with the communication log.

#include "app/startup/region_seams.h"
#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "data/local/app_database.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/reminder.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/reminders/add_reminder_dialog.h"
#include "presentation/features/reminders/reminders_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/comms_text.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

QDialog* openDialogNamed(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// Chooses the menu entry of a reminder's tile as a person does: a click on
// the tile's menu button, then the entry.
bool chooseFromTileMenu(RemindersPage* page, const QString& reminderId, const QString& label) {
  QWidget* list = page->tileHost(reminderId);
  const QRect more = page->menuRect(reminderId);
  if (!list || more.isEmpty()) return false;
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, more.center());
  QMenu* menu = nullptr;
  if (!AppHarness::waitUntil([&] {
        menu = page->findChild<QMenu*>(QStringLiteral("reminderMenu"));
        return menu && menu->isVisible();
      }))
    return false;
  for (QAction* a : menu->actions())
    if (a->text() == label) {
      menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
  return false;
}

Reminder reminderFor(const QString& id, const QString& patientId, const QString& title, DateTime due,
                     const QString& channel = QStringLiteral("notification")) {
  Reminder r;
  r.id = id;
  r.patientId = patientId;
  r.title = title;
  r.dueDate = due;
  r.channel = channel;
  return r;
}

TEST(RemindersPageAppTest, StaffWorkTheClinicsAndAPatientsRemindersAndSendACopy) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  auto& patients = registry.get<PatientRepository>();
  const QString patientId = jsonString(app.backend().rows(QStringLiteral("patients")).first(), "id");
  std::optional<Patient> patient;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (patient = runTask(patients.getPatientById(patientId))).has_value(); }));

  auto& reminders = registry.get<ReminderRepository>();
  const DateTime now = Clock::now();
  runTask(reminders.saveReminder(
      reminderFor(QStringLiteral("rem-late"), patientId, QStringLiteral("Call about the crown"), now.subtract(2h))));
  runTask(reminders.saveReminder(
      reminderFor(QStringLiteral("rem-clinic"), QString(), QStringLiteral("Order gloves"), now.add(72h))));
  // The SMS function carries visit and recall messages.
  Reminder smsCopy = reminderFor(QStringLiteral("rem-sms"), patientId, QStringLiteral("Your cleaning"), now.add(96h),
                                 QStringLiteral("sms"));
  smsCopy.type = ReminderType::recall;
  runTask(reminders.saveReminder(smsCopy));

  // The palette's "Reminders" opens the clinic's list.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Reminders"), QString::fromUtf16(u"یادآوری‌ها")},
                                  QStringLiteral("/reminders")));
  auto* page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->patientPage());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-sms")).has_value(); }));
  ASSERT_TRUE(page->tileOf(QStringLiteral("rem-late")));
  ASSERT_TRUE(page->tileOf(QStringLiteral("rem-clinic")));
  // The clinic's list has no history.
  EXPECT_FALSE(page->sectionTitles().contains(QStringLiteral("History")));
  EXPECT_FALSE(page->sectionTitles().contains(QString::fromUtf16(u"تاریخچه")));
  // The clinic's list names the patient on each tile.
  const QString name = patient->fullName().trimmed();
  EXPECT_TRUE(page->tileOf(QStringLiteral("rem-late"))->subtitle.contains(name));
  EXPECT_FALSE(page->tileOf(QStringLiteral("rem-clinic"))->opensPatient);
  EXPECT_EQ(page->actionLabels(QStringLiteral("rem-clinic")),
            (QStringList{page->actionLabel(ReminderRowAction::done), page->actionLabel(ReminderRowAction::dismiss),
                         page->actionLabel(ReminderRowAction::delete_)}));
  ASSERT_TRUE(app.waitForSplashDone());
  app.shootEveryLook(QStringLiteral("reminders"), QStringLiteral("clinic"));
  page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-late")).has_value(); }));

  // A patient's reminder opens the patient over the list; closing the
  // patient comes back to the same list, read again.
  {
    EXPECT_TRUE(page->tileOf(QStringLiteral("rem-late"))->opensPatient);
    const QRect late = page->tileRect(QStringLiteral("rem-late"));
    QTest::mouseClick(page->tileHost(QStringLiteral("rem-late")), Qt::LeftButton, Qt::NoModifier,
                      QPoint(late.center().x(), late.top() + 6));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patientId));
    ASSERT_TRUE(app.pageAs<PatientProfilePage>());
    const auto loads = std::make_shared<int>(0);  // owned by the connection, which outlives this block
    QObject::connect(&page->cubit(), &RemindersCubit::stateChanged, page, [loads](const RemindersState& s) {
      if (s.loading) ++*loads;
    });
    ASSERT_TRUE(app.router().pop());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RemindersPage>() == page; }));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return *loads > 0 && !page->cubit().state().loading; }));
    ASSERT_TRUE(page->tileOf(QStringLiteral("rem-late")));
  }

  // Mark done, then undo twice: the reminder is pending again once.
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rem-late"), page->actionLabel(ReminderRowAction::done)));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return !page->busy(QStringLiteral("rem-late")) && !page->tileOf(QStringLiteral("rem-late")); }));
  auto stored = [&](const QString& id) -> std::optional<Reminder> {
    for (const Reminder& r : runTask(reminders.getRemindersForPatient(patientId)))
      if (r.id == id) return r;
    return std::nullopt;
  };
  EXPECT_EQ(stored(QStringLiteral("rem-late"))->status, u"done");
  NoticeCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (card = AppHarness::currentNotice(page->window())) != nullptr; }));
  ASSERT_TRUE(card->request().action);
  card->request().action->onPressed();
  card->request().action->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-late")).has_value(); }));
  EXPECT_EQ(stored(QStringLiteral("rem-late"))->status, u"pending");

  // Deleting the clinic's own reminder: a cancelled question changes nothing
  // and leaves it free; a confirmed one takes it off the list and the store.
  for (int choice : {0, 1}) {
    ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rem-clinic"), page->actionLabel(ReminderRowAction::delete_)));
    QDialog* question = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openDialogNamed(QStringLiteral("remindersDialog"))); }));
    EXPECT_TRUE(question->findChild<QLabel*>(QStringLiteral("dialogText"))->text().contains(u"Order gloves"));
    QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("choice%1").arg(choice)), Qt::LeftButton);
    if (choice == 0) {
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !openDialogNamed(QStringLiteral("remindersDialog")); }));
      EXPECT_FALSE(page->busy(QStringLiteral("rem-clinic")));
      EXPECT_TRUE(page->tileOf(QStringLiteral("rem-clinic")));
    }
  }
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->tileOf(QStringLiteral("rem-clinic")); }));
  for (const Reminder& r : runTask(reminders.getPendingReminders())) EXPECT_NE(r.id, u"rem-clinic");
  EXPECT_FALSE(page->busy(QStringLiteral("rem-clinic")));

  // The profile's Reminders tile opens the patient's own list.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.reminders") tile = w;
  ASSERT_TRUE(tile);
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patientId + QStringLiteral("/reminders")));
  page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->patientPage());
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->openForAdditions() && page->tileOf(QStringLiteral("rem-sms")); }));
  EXPECT_FALSE(page->tileOf(QStringLiteral("rem-clinic")));

  // Add a reminder: a blank title is refused, a typed one is written.
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  AddReminderDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return (dialog = qobject_cast<AddReminderDialog*>(openDialogNamed(QStringLiteral("addReminderDialog"))));
  }));
  EXPECT_FALSE(dialog->emailOffered());  // the build's channel is SMS
  QTest::keyClicks(dialog->titleField(), QStringLiteral("   "));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->titleError()->isHidden());
  QTest::keyClicks(dialog->titleField(), QStringLiteral("  "));
  EXPECT_FALSE(dialog->titleError()->isHidden()) << "spaces are still no title";
  QTest::keyClicks(dialog->titleField(), QStringLiteral("Check the bite"));
  EXPECT_TRUE(dialog->titleError()->isHidden());
  {
    // Left open past its due time, the dialog refuses to save it.
    std::chrono::hours shift{0};
    ClockOverride clock([&shift] { return DateTime::now().add(shift); });
    shift = 72h;
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    shift = 0h;
  }
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->timeError()->isHidden());
  EXPECT_EQ(dialog->timeError()->text(), u"Pick a time that's still ahead.");
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  QString addedId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Reminder& r : page->cubit().state().items)
      if (r.title == u"Check the bite") addedId = r.id;
    return !addedId.isEmpty() && page->tileOf(addedId);
  }));
  EXPECT_EQ(stored(addedId)->channel, u"notification");
  EXPECT_TRUE(stored(addedId)->dueDate.isAfter(now));

  // Set a recall. The pending SMS copy is a recall still open, so the page
  // asks first: cancelling writes nothing, "Set another" writes one reminder
  // named after the patient.
  const auto deskRecalls = [&] {
    QList<Reminder> out;
    for (const Reminder& r : runTask(reminders.getRemindersForPatient(patientId)))
      if (r.type == ReminderType::recall && r.channel == u"notification") out.append(r);
    return out;
  };
  for (int choice : {0, 1}) {
    QTest::mouseClick(page->recallButton(), Qt::LeftButton);
    QDialog* ask = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (ask = openDialogNamed(QStringLiteral("remindersDialog"))); }));
    EXPECT_TRUE(ask->findChild<QLabel*>(QStringLiteral("dialogText"))->text().contains(name));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("choice%1").arg(choice)), Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->recallButton()->isVisibleTo(page); }));
    if (choice == 0) EXPECT_TRUE(deskRecalls().isEmpty());
  }
  ASSERT_TRUE(AppHarness::waitUntil([&] { return deskRecalls().size() == 1; }));
  EXPECT_EQ(deskRecalls()[0].title, name);
  EXPECT_TRUE(deskRecalls()[0].dueDate.isAfter(now));

  // Send the SMS copy now: confirmed, it goes through "send-sms" and is logged.
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rem-sms"), page->actionLabel(ReminderRowAction::send)));
  QDialog* confirm = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (confirm = openDialogNamed(QStringLiteral("remindersDialog"))); }));
  // While the question is open the reminder is busy: its menu gives way to a
  // spinner, and another action on it does nothing.
  EXPECT_TRUE(page->busy(QStringLiteral("rem-sms")));
  EXPECT_TRUE(page->tileOf(QStringLiteral("rem-sms"))->busy);
  EXPECT_TRUE(page->menuRect(QStringLiteral("rem-sms")).isEmpty());
  runTask(page->act(smsCopy, ReminderRowAction::cancelSms));
  EXPECT_EQ(stored(QStringLiteral("rem-sms"))->status, u"pending");
  auto* address = confirm->findChild<QLabel*>(QStringLiteral("recipientAddress"));
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->text().remove(u' ').contains(patient->phoneNumber.value_or(QStringLiteral("?")).right(7)));
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.backend().sentMessages().size() == 1; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(QStringLiteral("rem-sms")); }));
  auto& log = registry.get<CommunicationLogRepository>();
  QList<CommunicationEntry> entries;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    entries = runTask(log.getForPatient(patientId));
    return entries.size() == 1;
  }));
  EXPECT_EQ(entries[0].status, u"sent");
  EXPECT_EQ(entries[0].subject, u"Your cleaning");
  EXPECT_EQ(entries[0].channel, u"sms");
  EXPECT_NE(entries[0].body, u"Your cleaning");  // what went out, not the note as if it had been sent
  app.shootEveryLook(QStringLiteral("reminders"), QStringLiteral("patient"));

  // With SMS switched off for the clinic the refusal is told and logged as failed.
  app.backend().setSmsOff(app.demoClinicId());
  page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-sms")).has_value(); }));
  const QStringList labels = page->actionLabels(QStringLiteral("rem-sms"));
  const QString sendLabel = labels.contains(page->actionLabel(ReminderRowAction::send))
                                ? page->actionLabel(ReminderRowAction::send)
                                : page->actionLabel(ReminderRowAction::sendAgain);
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rem-sms"), sendLabel));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (confirm = openDialogNamed(QStringLiteral("remindersDialog"))); }));
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    entries = runTask(log.getForPatient(patientId));
    return entries.size() == 2;
  }));
  int failed = 0;
  for (const CommunicationEntry& e : entries) failed += e.failed() ? 1 : 0;
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(app.backend().sentMessages().size(), 1);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(QStringLiteral("rem-sms")); }));
}

// Every road of sending a copy now that ends before, at or after the backend:
// a visit already under way, no number on file, a minor's head of household,
// a kind the SMS function does not carry, a dropped connection, and the page
// closed while the message is on its way.
TEST(RemindersPageAppTest, SendingACopyNowToldOnEveryRoad) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  BackendStandIn& backend = app.backend();
  const QString clinic = app.demoClinicId();
  const DateTime now = DateTime::now().truncatedToSeconds();
  const QDate today = QDate::currentDate();
  backend.putRow("families", backendFamilyRow("rs-family", clinic, "rs-mother"));
  backend.putRow("patients", backendPatientRow("rs-mother", clinic, "Mina", "Rad", QStringLiteral("09121110032"),
                                               today.addYears(-38), QStringLiteral("rs-family")));
  backend.putRow("patients", backendPatientRow("rs-child", clinic, "Nika", "Rad", std::nullopt, today.addYears(-9),
                                               QStringLiteral("rs-family")));
  backend.putRow("patients", backendPatientRow("rs-adult", clinic, "Arash", "Kamali", QStringLiteral("09121110031")));
  backend.putRow("patients", backendPatientRow("rs-none", clinic, "Sara", "Nouri", std::nullopt));
  backend.putRow("appointments", Json{{"id", "rs-visit"},
                                      {"clinic_id", clinic},
                                      {"patient_id", "rs-adult"},
                                      {"operatory_id", "Chair 1"},
                                      {"start_time", backendInstant(now.subtract(10min))},
                                      {"end_time", backendInstant(now.add(20min))},
                                      {"status", "Scheduled"},
                                      {"visit_status", "scheduled"},
                                      {"confirmation_status", "confirmed"},
                                      {"created_at", backendInstant(now)},
                                      {"updated_at", backendInstant(now)},
                                      {"deleted", false}});
  auto& patients = registry.get<PatientRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return runTask(patients.getPatientById(QStringLiteral("rs-none"))).has_value() &&
           runTask(patients.getPatientById(QStringLiteral("rs-child"))).has_value() &&
           runTask(patients.getPatientById(QStringLiteral("rs-mother"))).has_value();
  }));
  auto& reminders = registry.get<ReminderRepository>();
  const auto copy = [&](const QString& id, const QString& patient, ReminderType type, int hours) {
    Reminder r = reminderFor(id, patient, id, now.add(std::chrono::hours(hours)), QStringLiteral("sms"));
    r.type = type;
    return r;
  };
  Reminder started = copy(QStringLiteral("rs-started"), QStringLiteral("rs-adult"), ReminderType::appointment, 1);
  started.relatedId = QStringLiteral("rs-visit");
  const QList<Reminder> copies = {
      started,
      copy(QStringLiteral("rs-nophone"), QStringLiteral("rs-none"), ReminderType::recall, 2),
      copy(QStringLiteral("rs-child"), QStringLiteral("rs-child"), ReminderType::recall, 3),
      copy(QStringLiteral("rs-custom"), QStringLiteral("rs-adult"), ReminderType::custom, 4),
      copy(QStringLiteral("rs-drop"), QStringLiteral("rs-adult"), ReminderType::recall, 5),
      copy(QStringLiteral("rs-close"), QStringLiteral("rs-adult"), ReminderType::recall, 6)};
  for (const Reminder& r : copies) runTask(reminders.saveReminder(r));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);

  ASSERT_TRUE(app.go(QStringLiteral("/reminders")));
  QPointer<RemindersPage> page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Reminder& r : copies)
      if (!page->tileOf(r.id)) return false;
    return true;
  }));
  QWidget* window = page->window();
  const AppLocalizations& texts = AppLocalizations::of(page);
  auto& log = registry.get<CommunicationLogRepository>();
  const auto logOf = [&](const QString& id) { return runTask(log.getForPatient(id)); };
  const QString sendLabel = page->actionLabel(ReminderRowAction::send);
  const auto confirmSend = [&]() -> QDialog* {
    QDialog* confirm = nullptr;
    if (!AppHarness::waitUntil([&] { return (confirm = openDialogNamed(QStringLiteral("remindersDialog"))); }))
      return nullptr;
    return confirm;
  };

  // Told before anything is asked or sent: the visit under way, no number.
  struct Early {
    const char* id;
    QString told;
  } early[] = {
      {"rs-started", QStringLiteral("This visit has already started or is no longer booked — nothing was sent.")},
      {"rs-nophone", CommsChannelText::noAddress(texts, PatientChannel::sms)},
  };
  for (const Early& e : early) {
    ASSERT_TRUE(chooseFromTileMenu(page, QString::fromLatin1(e.id), sendLabel)) << e.id;
    EXPECT_TRUE(AppHarness::sawNotice(window, e.told)) << e.id;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(QString::fromLatin1(e.id)); })) << e.id;
    EXPECT_FALSE(openDialogNamed(QStringLiteral("remindersDialog"))) << e.id;
  }
  EXPECT_TRUE(backend.sentMessages().isEmpty());
  EXPECT_TRUE(logOf(QStringLiteral("rs-adult")).isEmpty());
  EXPECT_TRUE(logOf(QStringLiteral("rs-none")).isEmpty());

  // A minor's copy goes to the head of household, named in the question, the
  // notice and (in the clinic's language, Persian here) the log.
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rs-child"), sendLabel));
  QDialog* confirm = confirmSend();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("recipientLine"))->text(),
            QStringLiteral("To \u2068Mina Rad\u2069, head of household"));
  EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("recipientAddress"))->text().contains(u"0912 111 0032"));
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(window, QStringLiteral("Sent to \u2068Mina Rad\u2069, head of household")));
  ASSERT_EQ(backend.sentMessages().size(), 1);
  EXPECT_EQ(jsonString(backend.sentMessages().last(), "to"), u"09121110032");
  QList<CommunicationEntry> entries;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (entries = logOf(QStringLiteral("rs-child"))).size() == 1; }));
  EXPECT_EQ(entries[0].status, u"sent");
  EXPECT_TRUE(entries[0].body.startsWith(jsonString(backend.sentMessages().last(), "text")));
  EXPECT_TRUE(entries[0].body.endsWith(QString::fromUtf16(u"به \u2068Mina Rad\u2069، سرپرست خانواده")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(QStringLiteral("rs-child")); }));

  // The question in Persian, the number kept left to right; cancelled, it
  // sends nothing and leaves the copy free.
  app.setLook(true, false);
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rs-drop"), page->actionLabel(ReminderRowAction::send)));
  confirm = confirmSend();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("recipientLine"))->text(),
            QString::fromUtf16(u"به \u2068Arash Kamali\u2069"));
  EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("recipientAddress"))->layoutDirection(), Qt::LeftToRight);
  {
    const QString dir = testBuildDir() + QStringLiteral("/shots/reminders");
    QDir().mkpath(dir);
    savePicture(confirm->grab(), dir + QStringLiteral("/send_question_fa.png"));
  }
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice0")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(QStringLiteral("rs-drop")); }));
  EXPECT_EQ(backend.sentMessages().size(), 1);
  app.setLook(false, false);

  // Refused or lost on the way: the reason is told, the attempt logged as
  // failed, and the copy stays open and free.
  StandInFault dropped;
  dropped.path = QStringLiteral("/functions/v1/send-sms");
  dropped.action = StandInFault::Action::drop;
  dropped.skip = 1;    // the custom copy's call passes to be refused
  dropped.times = -1;  // the network layer tries a dropped call once more by itself
  backend.addFault(dropped);
  struct Failed {
    const char* id;
    CommsFailure failure;
  } failed[] = {{"rs-custom", CommsFailure::unsupported}, {"rs-drop", CommsFailure::offline}};
  int attempts = 0;
  for (const Failed& c : failed) {
    const QString id = QString::fromLatin1(c.id);
    ASSERT_TRUE(chooseFromTileMenu(page, id, sendLabel)) << c.id;
    confirm = confirmSend();
    ASSERT_TRUE(confirm) << c.id;
    QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
    EXPECT_TRUE(AppHarness::sawNotice(window, commsFailureText(texts, c.failure, PatientChannel::sms))) << c.id;
    ++attempts;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (entries = logOf(QStringLiteral("rs-adult"))).size() == attempts; }))
        << c.id;
    for (const CommunicationEntry& e : entries) EXPECT_EQ(e.status, u"failed") << c.id;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(id) && page->tileOf(id); })) << c.id;
    EXPECT_TRUE(page->actionLabels(id).contains(sendLabel)) << c.id;
  }
  EXPECT_EQ(backend.sentMessages().size(), 1);
  backend.clearFaults();

  // The page closed while the message is on its way: it still goes out, is
  // logged, and the notice reaches the window the page was on.
  // The server holds the message until the page is gone.
  StandInFault held;
  held.path = QStringLiteral("/functions/v1/send-sms");
  held.action = StandInFault::Action::hold;
  backend.addFault(held);
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rs-close"), sendLabel));
  confirm = confirmSend();
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return backend.heldCount() == 1; }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  // The page goes at the next turn of the app's main loop, which the test's
  // waits do not run: its deletion is run here as that loop would.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page.isNull();
  }));
  EXPECT_EQ(logOf(QStringLiteral("rs-adult")).size(), 2);
  backend.releaseHeld();
  EXPECT_TRUE(AppHarness::sawNotice(window, CommsChannelText::sent(texts, PatientChannel::sms)));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return logOf(QStringLiteral("rs-adult")).size() == 3; }));
  EXPECT_EQ(backend.sentMessages().size(), 2);
  int sent = 0;
  for (const CommunicationEntry& e : logOf(QStringLiteral("rs-adult"))) sent += e.status == u"sent" ? 1 : 0;
  EXPECT_EQ(sent, 1);
}

// The clinic's list flows into as many columns as the window holds (laid
// from the right in Persian), a burst of table changes reloads it once, and
// reloads leave it scrolled where the reader left it.
TEST(RemindersPageAppTest, TheListFlowsIntoColumnsReloadsOncePerBurstAndKeepsItsPlace) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  auto& reminders = registry.get<ReminderRepository>();
  const DateTime now = Clock::now();
  QStringList ids;
  for (int i = 0; i < 30; ++i) {
    ids.append(QStringLiteral("lay-%1").arg(i, 2, 10, QChar(u'0')));
    // A day apart from tomorrow on: all upcoming, in this order.
    runTask(reminders.saveReminder(reminderFor(ids.last(), QString(), QStringLiteral("Order item %1").arg(i),
                                               now.add(std::chrono::hours(24 * (i + 1))))));
  }
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  ASSERT_TRUE(app.go(QStringLiteral("/reminders")));
  auto* page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(ids.last()).has_value(); }));
  auto* live = page->findChild<LiveTables*>();
  ASSERT_TRUE(live);

  // Twenty change notices in one turn of the event loop: one reload.
  // Counted in a value the connection owns, which may outlive this test's locals.
  struct LoadCount {
    int loads = 0;
    bool wasLoading = false;
  };
  const auto count = std::make_shared<LoadCount>();
  count->wasLoading = page->cubit().state().loading;
  QObject::connect(&page->cubit(), &RemindersCubit::stateChanged, page, [count](const RemindersState& s) {
    if (s.loading && !count->wasLoading) ++count->loads;
    count->wasLoading = s.loading;
  });
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !live->pending() && !page->cubit().state().loading; }));
  count->loads = 0;
  auto& db = registry.get<AppDatabase>();
  for (int i = 0; i < 20; ++i) Q_EMIT db.tablesChanged({QStringLiteral("reminders")});
  EXPECT_TRUE(live->pending());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return count->loads == 1 && !page->cubit().state().loading; }));
  EXPECT_FALSE(live->pending());
  EXPECT_EQ(count->loads, 1);

  // Side by side in a wide window, the first on the reading side.
  QWidget* window = page->window();
  const auto rowOf = [&](int i) { return page->tileRect(ids[i]); };
  const auto sideBySide = [&](bool rightToLeft) {
    const QRect a = rowOf(0), b = rowOf(1);
    return a.top() == b.top() && (rightToLeft ? a.left() > b.right() : a.right() < b.left());
  };
  window->resize(1440, 860);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sideBySide(false); }));
  app.setLook(true, false);
  page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(ids[1]) && sideBySide(true); }));
  app.setLook(false, false);
  // One column in a narrow one.
  window->resize(720, 860);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QRect a = rowOf(0), b = rowOf(1);
    return b.top() > a.bottom() && a.left() == b.left();
  }));

  // Scrolled halfway, the reader stays there when a reminder is added below
  // and when one is dismissed.
  auto* list = page->findChild<QScrollArea*>(QStringLiteral("reminders:list"));
  ASSERT_TRUE(list);
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return bar->maximum() > 600; }));
  const int halfway = bar->maximum() / 2;
  bar->setValue(halfway);
  runTask(reminders.saveReminder(
      reminderFor(QStringLiteral("lay-later"), QString(), QStringLiteral("Service the chair"), now.add(24h * 40))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("lay-later")).has_value(); }));
  EXPECT_EQ(bar->value(), halfway);
  bar->setValue(halfway);
  // The reader dismisses a reminder in sight; those after it move up.
  QString inSight;
  for (const QString& id : ids) {
    const QRect tile(page->tileHost(id)->mapTo(list->viewport(), page->tileRect(id).topLeft()),
                     page->tileRect(id).size());
    if (list->viewport()->rect().contains(tile)) {
      inSight = id;
      break;
    }
  }
  ASSERT_FALSE(inSight.isEmpty());
  ASSERT_TRUE(chooseFromTileMenu(page, inSight, page->actionLabel(ReminderRowAction::dismiss)));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->tileOf(inSight) && !page->busy(inSight); }));
  EXPECT_EQ(bar->value(), halfway);

  // The add dialog in every look, each opened from the page as a person does.
  const QString dir = testBuildDir() + QStringLiteral("/shots/reminders");
  QDir().mkpath(dir);
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      app.setLook(fa, dark);
      page = app.pageAs<RemindersPage>();
      ASSERT_TRUE(page);
      QTest::mouseClick(page->addButton(), Qt::LeftButton);
      AddReminderDialog* dialog = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] {
        return (dialog = qobject_cast<AddReminderDialog*>(openDialogNamed(QStringLiteral("addReminderDialog"))));
      }));
      dialog->titleField()->insert(fa ? QString::fromUtf16(u"سفارش دستکش") : QStringLiteral("Order gloves"));
      EXPECT_EQ(dialog->layoutDirection(), fa ? Qt::RightToLeft : Qt::LeftToRight);
      EXPECT_EQ(dialog->windowTitle(), fa ? QString::fromUtf16(u"افزودن یادآوری") : QStringLiteral("Add reminder"));
      auto* counter = dialog->findChild<QLabel*>(QStringLiteral("titleCounter"));
      ASSERT_TRUE(counter);
      EXPECT_EQ(counter->text(), fa ? QString::fromUtf16(u"۱۱/۱۲۰") : QStringLiteral("12/120"));
      // The counter's new text is laid out before the picture is taken.
      ASSERT_TRUE(AppHarness::waitUntil([&] { return counter->width() >= counter->sizeHint().width(); }));
      savePicture(dialog->grab(), dir + QStringLiteral("/add_dialog_%1%2.png")
                                            .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                 dark ? QStringLiteral("_dark") : QString()));
      dialog->reject();
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !openDialogNamed(QStringLiteral("addReminderDialog")); }));
    }
  app.setLook(false, false);
}

// A build whose channel list leads to e-mail: the add dialog offers the
// patient an e-mail copy (its message, or the title when left blank), the
// recall asks whether to e-mail too, and a copy goes out now through the
// backend's "send-reminder", logged with its note.
TEST(RemindersPageAppTest, WithEmailAsTheChannelCopiesAreOfferedAndSentByEmail) {
  AppHarness app;
  app.overrides = [](ServiceRegistry& registry) {
    RegionConfig region = registry.get<RegionConfig>();
    region.patientChannels = {CommsChannel::inAppOnly};
    registry.registerSingleton<RegionConfig>(std::make_unique<RegionConfig>(region));
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  BackendStandIn& backend = app.backend();
  const QString clinic = app.demoClinicId();
  Json row = backendPatientRow("em-adult", clinic, "Arash", "Kamali", QStringLiteral("09121110041"));
  row["email"] = "arash.kamali@example.com";
  backend.putRow("patients", row);
  auto& patients = registry.get<PatientRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return runTask(patients.getPatientById(QStringLiteral("em-adult"))).has_value();
  }));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/em-adult/reminders")));
  auto* page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->openForAdditions(); }));
  auto& reminders = registry.get<ReminderRepository>();
  const auto stored = [&] { return runTask(reminders.getRemindersForPatient(QStringLiteral("em-adult"))); };
  const auto ofTitle = [&](const QString& title, const QString& channel) -> std::optional<Reminder> {
    for (const Reminder& r : stored())
      if (r.title == title && r.channel == channel) return r;
    return std::nullopt;
  };

  // Added with an e-mail copy: the typed message is its text; left blank, the title is.
  struct Added {
    const char* title;
    const char* message;
    const char* note;
  } added[] = {{"Bring your X-rays", "Please bring last year's X-rays.", "Please bring last year's X-rays."},
               {"Fasting blood test", "  ", "Fasting blood test"}};
  for (const Added& a : added) {
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    AddReminderDialog* dialog = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      dialog = qobject_cast<AddReminderDialog*>(openDialogNamed(QStringLiteral("addReminderDialog")));
      return dialog && dialog->emailOffered();
    })) << a.title;
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("recipientLine"))->text(),
              QStringLiteral("To \u2068Arash Kamali\u2069"));
    EXPECT_TRUE(
        dialog->findChild<QLabel*>(QStringLiteral("recipientAddress"))->text().contains(u"arash.kamali@example.com"));
    dialog->titleField()->insert(QString::fromLatin1(a.title));
    dialog->emailSwitch()->click();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return dialog->messageField()->isVisibleTo(dialog); }));
    dialog->messageField()->setPlainText(QString::fromLatin1(a.message));
    if (&a == &added[0]) {
      const QString dir = testBuildDir() + QStringLiteral("/shots/reminders");
      QDir().mkpath(dir);
      ASSERT_TRUE(AppHarness::waitUntil([&] { return dialog->height() >= dialog->minimumSizeHint().height(); }));
      savePicture(dialog->grab(), dir + QStringLiteral("/add_dialog_email_en.png"));
    }
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(
        AppHarness::sawNotice(page->window(), QStringLiteral("Reminder added — an email goes out when it's due.")))
        << a.title;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return ofTitle(QString::fromLatin1(a.title), QStringLiteral("email")).has_value();
    })) << a.title;
    EXPECT_EQ(ofTitle(QString::fromLatin1(a.title), QStringLiteral("email"))->note, QString::fromLatin1(a.note));
    EXPECT_TRUE(ofTitle(QString::fromLatin1(a.title), QStringLiteral("notification"))) << a.title;
  }

  // A recall with an e-mail too: the check-up message in the clinic's language (Persian here).
  QTest::mouseClick(page->recallButton(), Qt::LeftButton);
  QDialog* ask = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (ask = openDialogNamed(QStringLiteral("remindersDialog"))); }));
  EXPECT_EQ(ask->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), u"Also email a check-up reminder?");
  EXPECT_TRUE(
      ask->findChild<QLabel*>(QStringLiteral("recipientAddress"))->text().contains(u"arash.kamali@example.com"));
  QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("choice2")), Qt::LeftButton);
  const QString subject = QString::fromUtf16(u"زمان معاینهٔ دوره‌ای شما رسیده است");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ofTitle(subject, QStringLiteral("email")).has_value(); }));
  EXPECT_EQ(ofTitle(subject, QStringLiteral("email"))->type, ReminderType::recall);
  EXPECT_TRUE(ofTitle(subject, QStringLiteral("email"))
                  ->note.value_or(QString())
                  .startsWith(u"زمان معاینهٔ دوره‌ای"));
  ASSERT_TRUE(ofTitle(QStringLiteral("Arash Kamali"), QStringLiteral("notification")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->recallButton()->isVisibleTo(page); }));

  // The patient chose English for their messages: the next recall's e-mail is English.
  {
    auto& prefs = registry.get<PatientContactPrefsRepository>();
    const PatientContactPrefs before = runTask(prefs.getFor(QStringLiteral("em-adult")));
    PatientContactPrefs after = before;
    after.language = QStringLiteral("en");
    runTask(prefs.save(after, before));
    QTest::mouseClick(page->recallButton(), Qt::LeftButton);
    // A recall is open already: set another.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (ask = openDialogNamed(QStringLiteral("remindersDialog"))); }));
    const QPointer<QDialog> another(ask);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
    // The e-mail question follows once the first has gone.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return (!another || !another->isVisible()) && (ask = openDialogNamed(QStringLiteral("remindersDialog"))) &&
             ask != another.data();
    }));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("choice2")), Qt::LeftButton);
    const QString english = QStringLiteral("Time for your next check-up");
    ASSERT_TRUE(AppHarness::waitUntil([&] { return ofTitle(english, QStringLiteral("email")).has_value(); }));
    EXPECT_TRUE(ofTitle(english, QStringLiteral("email"))->note.value_or(QString()).startsWith(u"It's time"));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->recallButton()->isVisibleTo(page); }));
  }

  // Sent now by e-mail: the confirmed copy goes through "send-reminder", the
  // log holds its note, and the server's stamp moves it to the history.
  const Reminder copy = *ofTitle(QStringLiteral("Bring your X-rays"), QStringLiteral("email"));
  // The server stamps only a copy it already holds.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return backend.row(QStringLiteral("reminders"), copy.id).has_value();
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(copy.id).has_value(); }));
  const QString sendLabel = page->actionLabel(ReminderRowAction::send);
  EXPECT_EQ(sendLabel, u"Send email now");
  EXPECT_EQ(page->actionLabels(copy.id), (QStringList{sendLabel, page->actionLabel(ReminderRowAction::cancelEmail),
                                                      page->actionLabel(ReminderRowAction::delete_)}));
  ASSERT_TRUE(chooseFromTileMenu(page, copy.id, sendLabel));
  QDialog* confirm = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (confirm = openDialogNamed(QStringLiteral("remindersDialog"))); }));
  EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), sendLabel);
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice1")), Qt::LeftButton);
  const AppLocalizations& texts = AppLocalizations::of(page);
  EXPECT_TRUE(AppHarness::sawNotice(page->window(), CommsChannelText::sent(texts, PatientChannel::email)));
  ASSERT_EQ(backend.sentMessages().size(), 1);
  EXPECT_EQ(jsonString(backend.sentMessages().last(), "function"), u"send-reminder");
  EXPECT_EQ(jsonString(backend.sentMessages().last(), "to"), u"arash.kamali@example.com");
  auto& log = registry.get<CommunicationLogRepository>();
  QList<CommunicationEntry> entries;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (entries = runTask(log.getForPatient(QStringLiteral("em-adult")))).size() == 1; }));
  EXPECT_EQ(entries[0].channel, u"email");
  EXPECT_EQ(entries[0].status, u"sent");
  EXPECT_EQ(entries[0].subject, u"Bring your X-rays");
  EXPECT_EQ(entries[0].body, u"Please bring last year's X-rays.");
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->sectionTitles().contains(u"History") &&
           page->actionLabels(copy.id).contains(page->actionLabel(ReminderRowAction::sendAgain));
  }));
  EXPECT_TRUE(page->tileOf(copy.id)->subtitle.contains(u"Emailed "));
  // "Send again" says when it went; cancelled, nothing more goes out.
  ASSERT_TRUE(chooseFromTileMenu(page, copy.id, page->actionLabel(ReminderRowAction::sendAgain)));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (confirm = openDialogNamed(QStringLiteral("remindersDialog"))); }));
  EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), u"Send again");
  ASSERT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("sentBefore")));
  EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("sentBefore"))->text().startsWith(u"Emailed \u2068"));
  QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("choice0")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(copy.id); }));
  EXPECT_EQ(backend.sentMessages().size(), 1);

  // The other copy cancelled: it won't be sent, and undo brings it back.
  const Reminder other = *ofTitle(QStringLiteral("Fasting blood test"), QStringLiteral("email"));
  ASSERT_TRUE(chooseFromTileMenu(page, other.id, page->actionLabel(ReminderRowAction::cancelEmail)));
  EXPECT_TRUE(AppHarness::sawNotice(page->window(), QStringLiteral("Email cancelled — it won't be sent")));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return ofTitle(QStringLiteral("Fasting blood test"), QStringLiteral("email"))->status == u"dismissed"; }));
  NoticeCard* card = AppHarness::currentNotice(page->window());
  ASSERT_TRUE(card && card->request().action);
  card->request().action->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return ofTitle(QStringLiteral("Fasting blood test"), QStringLiteral("email"))->status == u"pending"; }));
  EXPECT_EQ(backend.sentMessages().size(), 1);
}

}  // namespace
}  // namespace qiv::test
