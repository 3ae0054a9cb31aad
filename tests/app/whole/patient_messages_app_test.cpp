// The clinic's automatic patient messages and one patient's own choices
// through the app's own wiring: the page from the palette, a tick saved over
// the settings row another device changed meanwhile (its change is kept),
// the pause chosen on the calendar, and the profile's Message choices tile.

#include "core/di/service_registry.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "data/session/clinic_config.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/follow_ups/messages/message_choices_sheet.h"
#include "presentation/features/follow_ups/messages/patient_messages_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace qiv::test {
namespace {

// Finds an open dialog by its object name among the application's top-level windows. Hidden
// dialogs are passed over, so one that was closed but not yet deleted can't be taken for a fresh
// one. Null means not open yet, which lets callers poll it inside waitUntil.
QDialog* messagesDialog(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// The clinic's settings row on the server.
std::optional<Json> backendRowOf(AppHarness& app, const QString& clinic) {
  // A row matches on either column, clinic_id or id. The result is a copy, so editing it changes
  // nothing on the server until it is put back with putRow. Callers below dereference it unchecked
  // and so need the row to exist.
  for (const Json& r : app.backend().rows(QStringLiteral("clinic_settings")))
    if (jsonString(r, "clinic_id") == clinic || jsonString(r, "id") == clinic) return r;
  return std::nullopt;
}

// One app runs through the whole test, and the stages depend on their order: the treatment switch
// set on the server must still be on after the reminder tick, and the patient's sheet must stay
// open while the profile behind it is checked.
TEST(PatientMessagesAppTest, TheClinicChoosesItsAutomaticMessagesAndAPatientTheirs) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  runTask(sync.syncNow());
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  const QString clinic = app.demoClinicId();
  auto& settings = registry.get<ClinicSettingsRepository>();
  // Reads the repository anew at each call, so the checks compare what was saved and not what the
  // page happens to show.
  const auto stored = [&] { return runTask(settings.get(clinic)); };
  ASSERT_TRUE(stored());

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Patient messages")}, QStringLiteral("/admin/messages")));
  auto* page = app.pageAs<PatientMessagesPage>();
  ASSERT_TRUE(page);
  // Looks the checkbox up by name at each call and returns null when the type has none, which the
  // loop below relies on. It captures page by reference, so it follows a later reassignment.
  const auto tick = [&](const char* type) {
    return page->findChild<QCheckBox*>(QStringLiteral("messages:%1:sms").arg(QLatin1String(type)));
  };
  // Visit reminders are on until a clinic says otherwise; recalls, unbooked
  // treatment and missed visits wait for the follow-up feature and say so.
  ASSERT_TRUE(tick("reminder"));
  ASSERT_TRUE(tick("reminder")->isChecked());
  for (MessageType waiting : {MessageType::recall, MessageType::treatment, MessageType::missed}) {
    // These types must offer no SMS checkbox at all, not merely a disabled one; a note stands in
    // its place.
    EXPECT_FALSE(tick(code(waiting).toLatin1().constData())) << code(waiting).toStdString();
    ASSERT_TRUE(page->waitingNote(waiting));
    EXPECT_TRUE(page->waitingNote(waiting)->isVisibleTo(page));
  }

  // Another device switches "finish the treatment" on in the stored row.
  Json row0 = *backendRowOf(app, clinic);
  // Starts from the row's own JSON, so the simulated device changes the treatment switch alone and
  // the other choices go back as they were.
  FollowUpChannels other =
      FollowUpChannels::fromJson(jsonString(row0, "follow_up_json"))
          .withTicked(MessageType::treatment, MessageChannel::sms, true, DateTime::now(), {MessageChannel::sms});
  row0["follow_up_json"] = other.toJson();
  // Cutting to whole seconds can move a time back by almost a second. With two seconds added the
  // stamp is still later than now: 10:00:05.7 becomes 10:00:07.
  row0["updated_at"] = DateTime::now().add(std::chrono::seconds(2)).toUtc().truncatedToSeconds().toIso8601String();
  app.backend().putRow(QStringLiteral("clinic_settings"), row0);
  runTask(sync.syncNow());
  // The store must hold the other device's change before the tick, or the save below would not
  // prove that it is kept.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return stored()->followUpChannels.isOn(MessageType::treatment, MessageChannel::sms); }));

  // A tick here is made to the row as stored: the other device's change stays.
  QTest::mouseClick(tick("reminder"), Qt::LeftButton);
  // Waits for both conditions, since saving() alone may be false before a save has begun.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->saving() && !tick("reminder")->isChecked(); }));
  const ClinicSettings after = *stored();
  EXPECT_FALSE(after.followUpChannels.isOn(MessageType::reminder, MessageChannel::sms));
  EXPECT_TRUE(after.followUpChannels.isOn(MessageType::treatment, MessageChannel::sms));
  // The process-wide configuration must follow the save too, not just the stored row.
  EXPECT_FALSE(ClinicConfig::instance().followUpChannels.isOn(MessageType::reminder, MessageChannel::sms));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Parsed again on every poll, as backendRowOf returns a copy that would never change.
    const FollowUpChannels onServer =
        FollowUpChannels::fromJson(jsonString(*backendRowOf(app, clinic), "follow_up_json"));
    return !onServer.isOn(MessageType::reminder, MessageChannel::sms) &&
           onServer.isOn(MessageType::treatment, MessageChannel::sms);
  }));

  // Pause until the end of a day three days on, picked on the calendar.
  QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("messages:pause")), Qt::LeftButton);
  QDialog* picker = nullptr;
  // The assignment inside the condition is intended: it keeps the dialog for the lines below, and
  // a non-null pointer ends the wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = messagesDialog(QStringLiteral("pauseDayPicker"))); }));
  const DateTime today = ClinicClock::today();
  // Counted from the clinic's today, not the machine's. addDays carries over a month's end: 30
  // January gives 2 February.
  const QDate day = calendarDate(today).addDays(3);
  picker->findChild<QCalendarWidget*>()->setSelectedDate(day);
  QTest::mouseClick(picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->saving() && page->paused(); }));
  // The pause lasts through the chosen day: with today the 10th, it ends on the 13th at 23:59
  // clinic time, compared here as an instant.
  EXPECT_EQ(stored()->followUpPausedUntil,
            ClinicClock::instant(DateTime::local(day.year(), day.month(), day.day(), 23, 59)));
  app.shootEveryLook(QStringLiteral("patient_messages"), QStringLiteral("page"));
  // Fetched again in case the page was rebuilt while the looks were changed for the pictures.
  page = app.pageAs<PatientMessagesPage>();
  ASSERT_TRUE(page);
  auto* resume = page->findChild<QWidget*>(QStringLiteral("messages:resume"));
  ASSERT_TRUE(resume && resume->isVisible());
  QTest::mouseClick(resume, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->saving() && !page->paused(); }));
  EXPECT_FALSE(stored()->followUpPausedUntil);

  // The profile's Message choices tile opens the patient's own choices.
  const QString patientId = jsonString(app.backend().rows(QStringLiteral("patients")).first(), "id");
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  // The tiles may arrive after the page itself, so the search below waits until there are some.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.edit") tile = w;
  ASSERT_TRUE(tile);
  // QTest sends the click straight to the widget it is given, without looking for what lies under
  // the point. The child at the centre is therefore found first, as a real press would find it,
  // and the point is mapped into its coordinates: a child at (20, 10) in a tile centred on (60,
  // 40) is clicked at (40, 30).
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  MessageChoicesSheet* sheet = nullptr;
  // An open sheet is not enough: its switches are used only once the patient's choices have
  // loaded.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = qobject_cast<MessageChoicesSheet*>(messagesDialog(QStringLiteral("messageChoicesSheet")));
    return sheet && sheet->prefs().has_value();
  }));
  sheet->switchFor(QStringLiteral("doNotContact"))->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet->saving(); }));
  // Do not contact overrides the single kinds of message, so the billing switch can no longer be
  // changed.
  EXPECT_FALSE(sheet->switchFor(QStringLiteral("billing"))->isEnabled());
  {
    const QString dir = testBuildDir() + QStringLiteral("/shots/patient_messages");
    QDir().mkpath(dir);
    savePicture(sheet->grab(), dir + QStringLiteral("/choices_en.png"));
  }
  // It opens whole, with a Close, and Escape closes it.
  for (QLabel* line : sheet->findChildren<QLabel*>())
    if (line->isVisible() && line->wordWrap())
      EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
  auto* close = sheet->findChild<QAbstractButton*>(QStringLiteral("messageChoices:close"));
  ASSERT_TRUE(close && close->isVisible());
  auto& prefs = registry.get<PatientContactPrefsRepository>();
  EXPECT_TRUE(runTask(prefs.getFor(patientId)).doNotContact);
  // The patient's own language for messages stands on the profile beside the
  // phone the desk reads, as soon as it is chosen.
  EXPECT_EQ(profile->header()->messagesText(), QString()) << "the clinic's language: nothing said";
  QComboBox* language = sheet->languageChoice();
  // Found by its language code, so the test doesn't depend on the item's wording or position.
  // findData gives -1 when the code is absent.
  const int english = language->findData(QStringLiteral("en"));
  ASSERT_GE(english, 0);
  language->setCurrentIndex(english);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal is
  // sent by hand.
  Q_EMIT language->activated(english);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet->saving() && runTask(prefs.getFor(patientId)).language; }));
  // The sheet is still open here: the profile's header must change without the sheet being closed
  // or the page reopened.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return profile->header()->messagesText() == u"Messages in English"; }))
      << profile->header()->messagesText().toStdString();

  // Becomes null if closing deletes the sheet, so the wait below can tell that case from a hidden
  // one without touching a dangling pointer.
  QPointer<MessageChoicesSheet> open(sheet);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(sheet),
                  Qt::Key_Escape);
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !open || !open->isVisible(); })) << "Escape closes the sheet";
  // The check above doesn't stop the test, so a sheet that ignored Escape is closed here before
  // the remaining steps.
  if (open) open->reject();
  runTask(sync.syncNow());
  // A row without do_not_contact counts as false, so only a value that really reached the server
  // ends the wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Json& r : app.backend().rows(QStringLiteral("patient_contact_prefs")))
      if (jsonString(r, "patient_id") == patientId && r.value("do_not_contact", Json(false)) == Json(true)) return true;
    return false;
  }));
  app.setLook(true, false);
  // The header's wording now follows the app's Persian, while the language it names is still the
  // patient's English. The page is fetched on each poll, as it may be missing or replaced while
  // the look changes.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    auto* shown = app.pageAs<PatientProfilePage>();
    return shown && shown->header()->messagesText() == u"پیام‌ها به انگلیسی";
  }));
  app.shootEveryLook(QStringLiteral("patient_messages"), QStringLiteral("profile_message_language"));
}

}  // namespace
}  // namespace qiv::test
