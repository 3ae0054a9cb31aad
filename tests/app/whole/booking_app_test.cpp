#include "core/di/service_registry.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/jalali.h"
#include "data/appointments/appointment_repository.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "domain/team/provider_repository.h"
#include "local_backend/reminder_copy_timer.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/navigation/tab_bar.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/schedule/calendar_page.h"
#include "presentation/features/schedule/schedule_week.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>

namespace qiv::test {
namespace {

template <typename W>
W* shownTopLevel(const QString& name = {}) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible() && (name.isEmpty() || w->objectName() == name))
      return found;
  return nullptr;
}

// Picks the patient through the form's field: the sheet, a search by name, the patient's row.
bool pickPatientInForm(AppointmentFormPage* form, const Patient& patient) {
  QTest::mouseClick(qobject_cast<QAbstractButton*>(form->patientField()->button()), Qt::LeftButton);
  BookingPatientSheet* sheet = nullptr;
  if (!AppHarness::waitUntil([&] { return (sheet = shownTopLevel<BookingPatientSheet>()) != nullptr; })) {
    ADD_FAILURE() << "the patient sheet did not open";
    return false;
  }
  // The demo's names are Persian, which key events cannot carry.
  sheet->searchField()->setText(patient.firstName + u' ' + patient.lastName);
  int row = -1;
  for (int i = 0; i < sheet->rows().size(); ++i)
    if (sheet->rows()[i].id == patient.id) row = i;
  if (row < 0) {
    ADD_FAILURE() << "the patient is not offered: " << sheet->rows().size() << " rows";
    return false;
  }
  const QModelIndex index = sheet->list()->model()->index(row, 0);
  sheet->list()->scrollTo(index);
  if (!AppHarness::waitUntil(
          [&] { return sheet->list()->viewport()->rect().contains(sheet->list()->visualRect(index)); })) {
    ADD_FAILURE() << "the row is not shown";
    return false;
  }
  QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, sheet->list()->visualRect(index).center());
  if (!AppHarness::waitUntil([&] { return form->patientField()->value() == patient.id; })) {
    ADD_FAILURE() << "the row did not choose the patient; the sheet is "
                  << (shownTopLevel<BookingPatientSheet>() ? "open" : "closed");
    return false;
  }
  return true;
}

// Presses save and answers every booking question with "Book anyway" until the form closes.
bool saveThroughQuestions(QPointer<AppointmentFormPage> form, QStringList* asked) {
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  return AppHarness::waitUntil([&] {
    for (const char* name : {"booking-past", "booking-issues", "booking-double"})
      if (auto* d = shownTopLevel<QDialog>(QString::fromLatin1(name))) {
        asked->append(QString::fromLatin1(name));
        d->findChild<QWidget*>(QStringLiteral("confirm"))->setFocus();
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("confirm")), Qt::LeftButton);
      }
    return !form || !form->isVisible();
  });
}

TEST(BookingAppTest, ShellBookActionBooksASeriesAndTheProfileReopensIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  const QString before = app.location();
  // The demo clinic's patients reach this device with the first pull after sign-in.
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));

  // The shell's Book button pushes the form over the page.
  auto* tabs = app.frame()->findChild<TabBar*>();
  ASSERT_TRUE(tabs);
  Q_EMIT tabs->bookTapped();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  EXPECT_EQ(app.location(), QStringLiteral("/schedule/new"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
  ASSERT_TRUE(pickPatientInForm(form, patient));
  // A week ahead, so that no reminder of the series is due while the test runs.
  const DateTime day = form->snapshot().date;
  form->setDate(DateTime::local(day.year(), day.month(), day.day() + 7));
  form->repeatBox()->setCurrentIndex(form->repeatBox()->findData(int(AppointmentFormPage::Repeat::weekly)));
  form->countField()->clear();
  app.type(form->countField(), QStringLiteral("4"));
  form->notesField()->setPlainText(QStringLiteral("weekly cleaning"));
  const QList<DateTime> starts = form->occurrenceStarts();
  ASSERT_EQ(starts.size(), 4);
  const QString seriesId = form->bloc()->seriesId();
  QStringList asked;
  ASSERT_TRUE(saveThroughQuestions(form, &asked)) << asked.join(u' ').toStdString();
  // Back on the page the book action was pressed on.
  ASSERT_TRUE(app.waitSettled());
  EXPECT_EQ(app.location(), before);

  auto& visits = app.registry().get<AppointmentRepository>();
  const QList<Appointment> series = runTask(visits.getAppointmentsForSeries(seriesId));
  ASSERT_EQ(series.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(series[i].startTime, starts[i]);
    EXPECT_EQ(series[i].patientId, patient.id);
    EXPECT_EQ(series[i].notes, QStringLiteral("weekly cleaning"));
  }

  // The reminder automation made the visits' reminders.
  const QList<Reminder> reminders =
      runTask(app.registry().get<ReminderRepository>().getRemindersForPatient(patient.id));
  int remindedVisits = 0;
  for (const Appointment& visit : series)
    for (const Reminder& r : reminders)
      if (r.relatedId == visit.id) {
        ++remindedVisits;
        break;
      }
  EXPECT_GE(remindedVisits, 3);

  // The profile books through the same form, with its patient filled in.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* bookTile = nullptr;
  for (QWidget* tile : profile->actionTiles())
    if (tile->property("profileTile").toString() == QStringLiteral("patients.profile")) bookTile = tile;
  ASSERT_TRUE(bookTile);
  QTest::mouseClick(bookTile, Qt::LeftButton, {}, bookTile->rect().center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  form = app.pageAs<AppointmentFormPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
  EXPECT_EQ(form->patientField()->value(), patient.id);
  EXPECT_EQ(form->patientField()->shownText(), patient.firstName + u' ' + patient.lastName);
  // Its back action returns to the profile without writing.
  QTest::mouseClick(form->findChild<QAbstractButton*>(QStringLiteral("back")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientProfilePage>() != nullptr; }));
  EXPECT_EQ(runTask(visits.getAppointmentsForSeries(seriesId)).size(), 4);
}

// The clinic's providers reach the form through the app's wiring: the field
// lists the active ones by name, and the one chosen is the visit's provider.
TEST(BookingAppTest, TheFormOffersTheClinicsProvidersAndBooksWithTheOneChosen) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  auto& providerStore = app.registry().get<ProviderRepository>();
  QList<Provider> providers;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    providers = runTask(providerStore.getProviders(true));
    return providers.size() >= 2;
  }));
  // The demo clinic's patients reach this device with the first pull after sign-in.
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));

  ASSERT_TRUE(app.go(QStringLiteral("/schedule/new")));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  ASSERT_TRUE(form);
  QComboBox* field = form->providerBox();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return field->count() == providers.size() + 1; }));
  EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("provider-box"))->isVisibleTo(form));
  // A provider books her own visits: the owner, who treats patients, stands chosen.
  const std::optional<QString> own = ClinicSession::instance().providerId;
  ASSERT_TRUE(own);
  EXPECT_EQ(field->itemData(field->currentIndex()).toString(), *own);
  EXPECT_EQ(form->snapshot().providerId, own);
  const bool fa = form->layoutDirection() == Qt::RightToLeft;
  EXPECT_EQ(field->itemText(0), fa ? QStringLiteral("بدون درمانگر") : QStringLiteral("No provider"));
  for (int i = 0; i < providers.size(); ++i) {
    EXPECT_EQ(field->itemText(i + 1), providers[i].displayName());
    EXPECT_EQ(field->itemData(i + 1).toString(), providers[i].id);
  }

  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
  ASSERT_TRUE(pickPatientInForm(form, patient));
  const DateTime day = form->snapshot().date;
  form->setDate(DateTime::local(day.year(), day.month(), day.day() + 7));
  const Provider chosen = providers.last();
  // Chosen from the keyboard, as the arrow keys step through the entries.
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Home);
  for (int i = 0; i < field->findData(chosen.id); ++i) QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(form->snapshot().providerId, chosen.id);
  const QString visitId = form->bloc()->visitId();
  QStringList asked;
  ASSERT_TRUE(saveThroughQuestions(form, &asked)) << asked.join(u' ').toStdString();
  std::optional<Appointment> saved;
  for (const Appointment& a :
       runTask(app.registry().get<AppointmentRepository>().getAppointmentsForPatient(patient.id)))
    if (a.id == visitId) saved = a;
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->providerId, chosen.id);
  EXPECT_EQ(saved->patientId, patient.id);
}

// The time boxes of the booking form edit the part clicked, in Persian as in
// English: digits typed after a click on the hours set the hours, after a
// click on the minutes the minutes, and the arrow keys step the part clicked.
// The visit is saved at the time the member set.
TEST(BookingAppTest, TheStartTimeIsTypedAndSteppedInThePartClickedInEitherLanguage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patient = p;
    return !patient.id.isEmpty();
  }));
  for (const bool fa : {true, false}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    app.setLook(fa, false);
    ASSERT_TRUE(app.go(QStringLiteral("/schedule/new")));
    QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
    ASSERT_TRUE(form);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
    ASSERT_TRUE(pickPatientInForm(form, patient));
    const DateTime day = form->snapshot().date;
    form->setDate(DateTime::local(day.year(), day.month(), day.day() + (fa ? 8 : 9)));
    auto* start = form->findChild<QTimeEdit*>(QStringLiteral("start-time"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->layoutDirection(), fa ? Qt::RightToLeft : Qt::LeftToRight);
    start->setFocus();
    const auto typeDigits = [&](const QString& digits) {
      for (const QChar digit : digits) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, QString(digit));
        QCoreApplication::sendEvent(start, &key);
      }
    };
    // The hour, the minutes, then the hour corrected in the same focus.
    const int minutesBefore = start->time().minute();
    clickTimePart(start, true);
    typeDigits(fa ? QStringLiteral(u"۱۰") : QStringLiteral("10"));
    EXPECT_EQ(start->time(), QTime(10, minutesBefore));
    clickTimePart(start, false);
    typeDigits(fa ? QStringLiteral(u"۴۵") : QStringLiteral("45"));
    EXPECT_EQ(start->time(), QTime(10, 45));
    clickTimePart(start, true);
    typeDigits(fa ? QStringLiteral(u"۱۱") : QStringLiteral("11"));
    EXPECT_EQ(start->time(), QTime(11, 45));
    clickTimePart(start, true);
    QTest::keyClick(start, Qt::Key_Up);
    EXPECT_EQ(start->time(), QTime(12, 45));
    clickTimePart(start, false);
    QTest::keyClick(start, Qt::Key_Down);
    EXPECT_EQ(start->time(), QTime(12, 44));
    EXPECT_EQ(start->text(), fa ? QStringLiteral(u"۱۲:۴۴") : QStringLiteral("12:44"));
    // A picture of the form with the minutes clicked, in each theme.
    for (const bool dark : {false, true}) {
      app.setLook(fa, dark);
      clickTimePart(start, false);
      const QString dir = testBuildDir() + QStringLiteral("/shots/booking");
      QDir().mkpath(dir);
      savePicture(form->grab(), dir + QStringLiteral("/start_minutes_clicked_") +
                                    (fa ? QStringLiteral("fa") : QStringLiteral("en")) +
                                    (dark ? QStringLiteral("_dark") : QString()) + QStringLiteral(".png"));
      EXPECT_EQ(start->currentSection(), QDateTimeEdit::MinuteSection);
    }
    app.setLook(fa, false);
    const QString visitId = form->bloc()->visitId();
    QStringList asked;
    ASSERT_TRUE(saveThroughQuestions(form, &asked)) << asked.join(u' ').toStdString();
    std::optional<Appointment> saved;
    for (const Appointment& a :
         runTask(app.registry().get<AppointmentRepository>().getAppointmentsForPatient(patient.id)))
      if (a.id == visitId) saved = a;
    ASSERT_TRUE(saved);
    const DateTime at = saved->startTime.toLocal();
    EXPECT_EQ(QTime(at.hour(), at.minute()), QTime(12, 44));
  }
  app.setLook(false, false);
}

// The text message of a visit's reminder names the visit's own time in the
// clinic's zone (not the time the reminder fell due, which for a visit booked
// late is the booking's), in the patient's language: English for a patient
// who chose it, the clinic's Persian for one who chose none.
TEST(BookingAppTest, TheReminderTextGivesTheVisitsTimeInThePatientsLanguage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  const QString clinic = app.demoClinicId();
  const QString stamp = DateTime::now().toUtc().toIso8601String();
  const struct {
    const char* id;
    const char* phone;
    const char* language;  // the patient's own choice; none for the clinic's
  } cases[] = {{"sms-en", "09121234501", "en"}, {"sms-fa", "09121234502", nullptr}};
  for (const auto& c : cases) {
    app.backend().putRow(QStringLiteral("patients"), Json{{"id", c.id},
                                                          {"clinic_id", clinic},
                                                          {"first_name", "Sara"},
                                                          {"last_name", c.id},
                                                          {"phone_number", c.phone},
                                                          {"status", "active"},
                                                          {"created_at", stamp},
                                                          {"updated_at", stamp},
                                                          {"deleted", false}});
    if (c.language)
      app.backend().putRow(QStringLiteral("patient_contact_prefs"), Json{{"id", c.id},
                                                                         {"patient_id", c.id},
                                                                         {"clinic_id", clinic},
                                                                         {"language", c.language},
                                                                         {"created_at", stamp},
                                                                         {"updated_at", stamp},
                                                                         {"deleted", false}});
  }
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(QStringLiteral("sms-en"))) &&
               runTask(patients.getPatientById(QStringLiteral("sms-fa")));
      },
      90000));

  ReminderRepository& reminders = app.registry().get<ReminderRepository>();
  QHash<QString, DateTime> starts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<Patient> patient = runTask(patients.getPatientById(QString::fromLatin1(c.id)));
    ASSERT_TRUE(patient);
    ASSERT_TRUE(app.go(QStringLiteral("/schedule/new")));
    QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
    ASSERT_TRUE(form);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
    ASSERT_TRUE(pickPatientInForm(form, *patient));
    // Tomorrow at 08:00: the reminder falls due at once, at the booking's time.
    const DateTime today = form->snapshot().date;
    form->setDate(DateTime::local(today.year(), today.month(), today.day() + 1));
    form->findChild<QTimeEdit*>(QStringLiteral("start-time"))->setTime(QTime(8, 0));
    const QString visitId = form->bloc()->visitId();
    QStringList asked;
    ASSERT_TRUE(saveThroughQuestions(form, &asked)) << asked.join(u' ').toStdString();
    for (const Appointment& a :
         runTask(app.registry().get<AppointmentRepository>().getAppointmentsForPatient(patient->id)))
      if (a.id == visitId) starts.insert(patient->id, a.startTime);
    ASSERT_TRUE(starts.contains(patient->id));
    std::optional<Reminder> copy;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (const Reminder& r : runTask(reminders.getRemindersForPatient(patient->id)))
        if (r.channel == u"sms" && r.relatedId == visitId) copy = r;
      return copy.has_value();
    }));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return app.backend().row(QStringLiteral("reminders"), copy->id).has_value() &&
             app.backend().row(QStringLiteral("appointments"), visitId).has_value();
    }));
  }
  // Both due within the day: sent by the backend's round.
  app.backend().setClockOffsetSeconds(86'400);
  EXPECT_EQ(app.backend().sendDueReminderCopies(), 2);
  app.backend().setClockOffsetSeconds(0);
  QHash<QString, QString> texts;
  for (const Json& m : app.backend().sentMessages())
    if (m.value("function", std::string()) == "send-sms") texts.insert(jsonString(m, "to"), jsonString(m, "text"));

  // The harness puts the demo clinic in the machine's zone, where the desk books.
  const std::optional<Json> settings = app.backend().row(QStringLiteral("clinic_settings"), clinic);
  ASSERT_TRUE(settings);
  const QTimeZone zone(jsonString(*settings, "default_timezone").toUtf8());
  ASSERT_TRUE(zone.isValid());
  const QDateTime at = starts.value(QStringLiteral("sms-en")).toQDateTime().toTimeZone(zone);
  ASSERT_EQ(at.time(), QTime(8, 0)) << "the visit is booked at 08:00 in the clinic's zone";
  const QString english = texts.value(QStringLiteral("09121234501"));
  EXPECT_TRUE(english.contains(QStringLiteral("your visit is on ") + at.date().toString(Qt::ISODate) +
                               QStringLiteral(" at 08:00")))
      << english.toStdString();
  const QString persian = texts.value(QStringLiteral("09121234502"));
  const JalaliDate day = JalaliDate::fromGregorian(at.date());
  const QString jalaliDay = faDigits(
      QStringLiteral("%1/%2/%3").arg(day.year).arg(day.month, 2, 10, QChar(u'0')).arg(day.day, 2, 10, QChar(u'0')));
  EXPECT_TRUE(persian.contains(QStringLiteral(u"نوبت شما ") + jalaliDay + QStringLiteral(u" ساعت ۰۸:۰۰")))
      << persian.toStdString();
  EXPECT_FALSE(persian.contains(QStringLiteral("your visit"))) << persian.toStdString();
}

// A visit booked from the form for tomorrow queues its reminder's SMS copy
// (the clinic's message settings leave visit reminders on), which reaches the
// local backend with the next sync, and the backend's own timer sends it once
// it is due: recorded as sent and stamped on the reminder, which the app pulls.
TEST(BookingAppTest, AVisitBookedForTomorrowQueuesItsSmsReminderAndTheBackendSendsIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  const QString clinic = app.demoClinicId();
  const QString stamp = DateTime::now().toUtc().toIso8601String();
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", "remind-p1"},
                                                        {"clinic_id", clinic},
                                                        {"first_name", "Nima"},
                                                        {"last_name", "Reminded"},
                                                        {"phone_number", "09121234567"},
                                                        {"status", "active"},
                                                        {"created_at", stamp},
                                                        {"updated_at", stamp},
                                                        {"deleted", false}});
  SyncEngine& sync = app.registry().get<SyncEngine>();
  std::optional<Patient> patient;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        patient = runTask(app.registry().get<PatientRepository>().getPatientById(QStringLiteral("remind-p1")));
        return patient.has_value();
      },
      90000));

  ASSERT_TRUE(app.go(QStringLiteral("/schedule/new")));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  ASSERT_TRUE(form);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->bloc()->state().isLoadingPatients; }));
  ASSERT_TRUE(pickPatientInForm(form, *patient));
  const DateTime today = form->snapshot().date;
  form->setDate(DateTime::local(today.year(), today.month(), today.day() + 1));
  const QString visitId = form->bloc()->visitId();
  QStringList asked;
  ASSERT_TRUE(saveThroughQuestions(form, &asked)) << asked.join(u' ').toStdString();

  ReminderRepository& reminders = app.registry().get<ReminderRepository>();
  std::optional<Reminder> copy;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Reminder& r : runTask(reminders.getRemindersForPatient(patient->id)))
      if (r.channel == u"sms" && r.relatedId == visitId) copy = r;
    return copy.has_value();
  })) << "the booking queues the reminder's SMS copy";
  EXPECT_TRUE(copy->isPending());
  EXPECT_FALSE(copy->emailSentAt);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("reminders"), copy->id).has_value();
  }));

  // Not due yet: the backend's timer sends nothing; a day later it sends it, once.
  local_backend::ReminderCopyTimer timer(app.backend(), std::chrono::milliseconds(20));
  QSignalSpy rounds(&timer, &local_backend::ReminderCopyTimer::roundDone);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rounds.size() >= 2; }));
  EXPECT_EQ(rounds.first().first().toInt(), 0);
  const auto sentTo = [&] {
    int n = 0;
    for (const Json& m : app.backend().sentMessages())
      if (m.value("function", std::string()) == "send-sms" && m.value("kind", std::string()) == "appointment") ++n;
    return n;
  };
  EXPECT_EQ(sentTo(), 0);
  app.backend().setClockOffsetSeconds(2 * 86'400);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sentTo() == 1; }));
  rounds.clear();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rounds.size() >= 2; }));
  EXPECT_EQ(sentTo(), 1) << "a sent copy is not sent again";
  app.backend().setClockOffsetSeconds(0);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    for (const Reminder& r : runTask(reminders.getRemindersForPatient(patient->id)))
      if (r.id == copy->id) return r.isTexted();
    return false;
  })) << "the stamp of the sent copy comes back";
}

// Clicks a length chip where the window shows it, once the form has laid
// out what came with the patient (her tags move the chips down).
bool pressLength(AppointmentFormPage* form, int minutes) {
  QPushButton* chip = form->lengthChip(minutes);
  if (!AppHarness::waitUntil([chip] { return widgetWhereShown(chip) == chip; })) {
    ADD_FAILURE() << "the " << minutes << " min chip is not where it is shown";
    return false;
  }
  clickWhereShown(chip);
  return true;
}

// All the texts a booking question shows.
QString questionText(QDialog* dialog) {
  QStringList texts;
  for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  return texts.join(u'\n');
}

// Through the app's own wiring, a week ahead on a day the clinic works and
// the day after: chair 1 holds Monday 23:30 to Tuesday 00:45 and Tuesday
// 01:30 to 02:00. Another patient booked on Tuesday at 00:00 for 30 minutes
// is asked about the evening's visit; the late visit moved to 23:45 and made
// 120 minutes long is asked about the morning's, and once booked anyway
// keeps its end on Tuesday; a new booking at 23:30 given "60 min" is refused
// saying why. Before, neither clash was asked and the 60 minutes became 29.
TEST(BookingAppTest, AChairIsHeldForTheWholeOfAVisitPastMidnight) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients.clear();
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") patients << p;
    return patients.size() >= 3;
  }));
  const ClinicConfig& config = ClinicConfig::instance();
  // The clinic's chairs once its settings are read: a chair named before
  // then is none of them, and the form books the first real one instead.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));
  const QString chair = config.operatories.value(0);
  QDate monday = calendarDate(ClinicClock::today()).addDays(7);
  while (!config.worksOn(monday.dayOfWeek()) || !config.worksOn(monday.addDays(1).dayOfWeek()))
    monday = monday.addDays(1);
  const QDate tuesday = monday.addDays(1);
  const auto at = [](const QDate& day, int hour, int minute) {
    return ClinicClock::instantAt(day, QTime(hour, minute));
  };
  AppointmentRepository& visits = app.registry().get<AppointmentRepository>();
  const auto held = [&](const QString& id, const Patient& p, const DateTime& start, const DateTime& end) {
    Appointment a;
    a.id = id;
    a.patientId = p.id;
    a.startTime = start;
    a.endTime = end;
    a.operatoryId = chair;
    a.createdAt = DateTime::now().truncatedToSeconds();
    runTask(visits.saveAppointment(a));
    for (const Appointment& stored : runTask(visits.getAppointmentsForPatient(p.id)))
      if (stored.id == id) return stored;
    ADD_FAILURE() << "not stored: " << id.toStdString();
    return a;
  };
  const Appointment late = held(QStringLiteral("chair-late"), patients[0], at(monday, 23, 30), at(tuesday, 0, 45));
  held(QStringLiteral("chair-morning"), patients[2], at(tuesday, 1, 30), at(tuesday, 2, 0));

  ASSERT_TRUE(app.go(QStringLiteral("/schedule")));
  QPointer<CalendarPage> schedule = app.pageAs<CalendarPage>();
  ASSERT_TRUE(schedule);
  const auto openForm = [&](std::optional<Appointment> existing, const QDate& day) {
    QPointer<AppointmentFormPage> form;
    startDetached(schedule->openForm(std::move(existing), ScheduleWeek::midnightOf(day), chair), QStringLiteral("test"),
                  QStringLiteral("open the form"));
    AppHarness::waitUntil([&] {
      form = app.pageAs<AppointmentFormPage>();
      return form && form->saveButton() && !form->bloc()->state().isLoadingPatients;
    });
    return form;
  };
  const auto question = [] {
    QDialog* shown = nullptr;
    AppHarness::waitUntil([&] {
      for (const char* name : {"booking-double", "booking-issues"})
        if (!shown) shown = shownTopLevel<QDialog>(QString::fromLatin1(name));
      return shown != nullptr;
    });
    return shown;
  };
  const auto answer = [](QDialog* dialog, const char* button) {
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    return AppHarness::waitUntil([dialog = QPointer<QDialog>(dialog)] { return !dialog || !dialog->isVisible(); });
  };

  // Another patient on Tuesday at 00:00 for 30 minutes: the evening's visit holds the chair.
  const qsizetype othersBefore = runTask(visits.getAppointmentsForPatient(patients[1].id)).size();
  QPointer<AppointmentFormPage> form = openForm(std::nullopt, tuesday);
  ASSERT_TRUE(form);
  ASSERT_TRUE(pickPatientInForm(form, patients[1]));
  form->startEdit()->setTime(QTime(0, 0));
  ASSERT_TRUE(pressLength(form, 30));
  ASSERT_EQ(form->endEdit()->time(), QTime(0, 30));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  QDialog* asked = question();
  ASSERT_TRUE(asked) << noticeText(form).toStdString();
  EXPECT_TRUE(questionText(asked).contains(patients[0].firstName)) << questionText(asked).toStdString();
  ASSERT_TRUE(answer(asked, "cancel"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form->saving(); }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_EQ(runTask(visits.getAppointmentsForPatient(patients[1].id)).size(), othersBefore)
      << "booked over the evening's visit";
  QTest::mouseClick(form->findChild<QAbstractButton*>(QStringLiteral("back")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<CalendarPage>() == schedule.data(); }));

  // The late visit moved to 23:45 and made 120 minutes long: the morning's visit holds the chair at 01:30.
  form = openForm(late, monday);
  ASSERT_TRUE(form);
  ASSERT_EQ(form->endEdit()->time(), QTime(0, 45));
  form->startEdit()->setTime(QTime(23, 45));
  EXPECT_EQ(form->endEdit()->time(), QTime(1, 0)) << "the move keeps its 75 minutes";
  ASSERT_TRUE(pressLength(form, 120));
  ASSERT_EQ(form->endEdit()->time(), QTime(1, 45));
  EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("length-refused"))->isVisibleTo(form));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  asked = question();
  ASSERT_TRUE(asked) << noticeText(form).toStdString();
  EXPECT_TRUE(questionText(asked).contains(patients[2].firstName)) << questionText(asked).toStdString();
  ASSERT_TRUE(answer(asked, "confirm"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !form || !form->isVisible(); }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  std::optional<Appointment> moved;
  for (const Appointment& a : runTask(visits.getAppointmentsForPatient(patients[0].id)))
    if (a.id == late.id) moved = a;
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->startTime, at(monday, 23, 45));
  EXPECT_EQ(moved->endTime, at(tuesday, 1, 45));

  // A new booking at 23:30 given "60 min": refused, saying why; nothing written.
  form = openForm(std::nullopt, tuesday);
  ASSERT_TRUE(form);
  ASSERT_TRUE(pickPatientInForm(form, patients[1]));
  form->startEdit()->setTime(QTime(23, 30));
  ASSERT_TRUE(pressLength(form, 60));
  EXPECT_EQ(form->endEdit()->time(), QTime(0, 30)) << "not cut to 23:59";
  const QString why = QStringLiteral(
      "60 minutes from 11:30 PM would run past midnight: a visit ends on the day it starts. Choose a shorter "
      "length or an earlier start.");
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("length-refused"))->text(), why);
  clearNotices(form);  // the move's "Appointment updated." would stand before it
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeText(form) == why; })) << noticeText(form).toStdString();
  EXPECT_TRUE(form && form->isVisible());
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_EQ(runTask(visits.getAppointmentsForPatient(patients[1].id)).size(), othersBefore);
  clearNotices(form);
}

}  // namespace
}  // namespace qiv::test
