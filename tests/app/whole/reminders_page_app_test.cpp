// The reminders pages through the app's own wiring: the clinic's list from
// the palette, a patient's from the profile's tile; marking done with undo,
// adding a reminder in the dialog, setting a recall, and sending a copy to
// the patient through the backend's "send-sms" with the communication log.

#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/reminder.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/reminders/add_reminder_dialog.h"
#include "presentation/features/reminders/reminders_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

NoticeCard* remindersNoticeCard(QWidget* window) {
  if (SnackBarHost* host = SnackBarHost::of(window))
    if (NoticeCard* card = host->current()) return card;
  return OverlayNotice::current();
}

QDialog* openDialogNamed(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// Chooses the menu entry of a reminder's tile as a person does.
bool chooseFromTileMenu(RemindersPage* page, const QString& reminderId, const QString& label) {
  QWidget* tile = page->tileOf(reminderId);
  if (!tile) return false;
  auto* more = tile->findChild<QWidget*>(QStringLiteral("tileMenu"));
  if (!more) return false;
  QTest::mouseClick(more, Qt::LeftButton);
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
  runTask(reminders.saveReminder(reminderFor(QStringLiteral("rem-late"), patientId,
                                             QStringLiteral("Call about the crown"), now.subtract(2h))));
  runTask(reminders.saveReminder(
      reminderFor(QStringLiteral("rem-clinic"), QString(), QStringLiteral("Order gloves"), now.add(72h))));
  // The SMS function carries visit and recall messages.
  Reminder smsCopy = reminderFor(QStringLiteral("rem-sms"), patientId, QStringLiteral("Your cleaning"), now.add(96h),
                                 QStringLiteral("sms"));
  smsCopy.type = ReminderType::recall;
  runTask(reminders.saveReminder(smsCopy));

  // The palette's "Reminders" opens the clinic's list.
  ShellFrame* frame = app.frame();
  ASSERT_TRUE(frame->openPalette());
  QPointer<CommandPalette> palette = frame->palette();
  auto* query = palette->findChild<QLineEdit*>(QStringLiteral("paletteQuery"));
  ASSERT_TRUE(query);
  app.type(query, QStringLiteral("Reminders"));
  QListWidgetItem* row = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (int i = 0; palette && i < palette->rows()->count() && !row; ++i)
      if (const QString title = palette->rows()->item(i)->text().split(u'\n').first();
          title == QStringLiteral("Reminders") || title == QString::fromUtf16(u"یادآوری‌ها"))
        row = palette->rows()->item(i);
    return row != nullptr;
  }));
  QTest::mouseClick(palette->rows()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    palette->rows()->visualItemRect(row).center());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reminders")));
  auto* page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->patientPage());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-sms")) != nullptr; }));
  ASSERT_TRUE(page->tileOf(QStringLiteral("rem-late")));
  ASSERT_TRUE(page->tileOf(QStringLiteral("rem-clinic")));
  // The clinic's list has no history.
  EXPECT_FALSE(page->sectionTitles().contains(QStringLiteral("History")));
  EXPECT_FALSE(page->sectionTitles().contains(QString::fromUtf16(u"تاریخچه")));
  // The clinic's list names the patient on each tile.
  const QString name = patient->fullName().trimmed();
  EXPECT_TRUE(page->tileOf(QStringLiteral("rem-late"))
                  ->findChild<QLabel*>(QStringLiteral("tileSubtitle"))
                  ->text()
                  .contains(name));
  EXPECT_FALSE(page->tileOf(QStringLiteral("rem-clinic"))->property("opensPatient").toBool());
  EXPECT_EQ(page->actionLabels(QStringLiteral("rem-clinic")),
            (QStringList{page->actionLabel(ReminderRowAction::done), page->actionLabel(ReminderRowAction::dismiss),
                         page->actionLabel(ReminderRowAction::delete_)}));
  ASSERT_TRUE(app.waitForSplashDone());
  app.shootEveryLook(QStringLiteral("reminders"), QStringLiteral("clinic"));
  page = app.pageAs<RemindersPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-late")) != nullptr; }));

  // Mark done, then undo twice: the reminder is pending again once.
  ASSERT_TRUE(chooseFromTileMenu(page, QStringLiteral("rem-late"), page->actionLabel(ReminderRowAction::done)));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !page->busy(QStringLiteral("rem-late")) && !page->tileOf(QStringLiteral("rem-late"));
  }));
  auto stored = [&](const QString& id) -> std::optional<Reminder> {
    for (const Reminder& r : runTask(reminders.getRemindersForPatient(patientId)))
      if (r.id == id) return r;
    return std::nullopt;
  };
  EXPECT_EQ(stored(QStringLiteral("rem-late"))->status, u"done");
  NoticeCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (card = remindersNoticeCard(page->window())) != nullptr; }));
  ASSERT_TRUE(card->request().action);
  card->request().action->onPressed();
  card->request().action->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-late")) != nullptr; }));
  EXPECT_EQ(stored(QStringLiteral("rem-late"))->status, u"pending");

  // Deleting the clinic's own reminder: a cancelled question changes nothing
  // and leaves it free; a confirmed one takes it off the list and the store.
  for (int choice : {0, 1}) {
    ASSERT_TRUE(
        chooseFromTileMenu(page, QStringLiteral("rem-clinic"), page->actionLabel(ReminderRowAction::delete_)));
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
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->openForAdditions() && page->tileOf(QStringLiteral("rem-sms")); }));
  EXPECT_FALSE(page->tileOf(QStringLiteral("rem-clinic")));

  // Add a reminder: a blank title is refused, a typed one is written.
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  AddReminderDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (dialog = qobject_cast<AddReminderDialog*>(openDialogNamed(QStringLiteral("addReminderDialog")))); }));
  EXPECT_FALSE(dialog->emailOffered());  // the build's channel is SMS
  {
    const QString dir = testBuildDir() + QStringLiteral("/shots/reminders");
    QDir().mkpath(dir);
    dialog->grab().save(dir + QStringLiteral("/add_dialog.png"));
  }
  QTest::keyClicks(dialog->titleField(), QStringLiteral("   "));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->titleError()->isHidden());
  QTest::keyClicks(dialog->titleField(), QStringLiteral("Check the bite"));
  EXPECT_TRUE(dialog->titleError()->isHidden());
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
  EXPECT_FALSE(page->tileOf(QStringLiteral("rem-sms"))->findChild<QWidget*>(QStringLiteral("tileMenu")));
  runTask(page->act(smsCopy, ReminderRowAction::cancelSms));
  EXPECT_EQ(stored(QStringLiteral("rem-sms"))->status, u"pending");
  auto* address = confirm->findChild<QLabel*>(QStringLiteral("recipientAddress"));
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->text().contains(patient->phoneNumber.value_or(QStringLiteral("?")).right(7)));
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
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(QStringLiteral("rem-sms")) != nullptr; }));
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

}  // namespace
}  // namespace qiv::test
