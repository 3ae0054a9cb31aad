/*
 * Runs the booking form's bloc against the fixture's real repositories and checks both the state
 * it ends in and the rows left in the database. Tests run save or cancelSeries to completion with
 * runTask, then read the bloc's state, table counts and the recorded reminder calls. The bloc's
 * visit writes pass through a wrapper that can fail one chosen save, while the checks read the
 * repository beneath it or the tables. Clock and write permission are lambdas over fixture
 * members, so a test can change either after the bloc is built.
 */
#include "presentation/features/calendar/appointment_form_bloc.h"

#include "data/appointments/appointment_store_fixture.h"
#include "data/patients/offline_patient_repository.h"
#include "domain/reminders/booking_reminders.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Records what the reminder step is asked; it may be told to fail.
class FormRemindersProbe : public BookingReminders {
 public:
  bool copiesQueued() override { return true; }
  QString channelWord() override { return QStringLiteral("sms"); }
  QCoro::Task<std::optional<QString>> addressFor(Patient patient) override {
    // Counted apart from the calls, so a test can tell one lookup per save from one per visit.
    ++lookups;
    co_return patient.phoneNumber;
  }
  QCoro::Task<> forAppointment(Appointment visit, bool sendReminder, int leadDays, QString channel,
                               std::optional<QString> address, std::optional<QString> patientName) override {
    // Recorded before the throw below, so a failing reminder still leaves its call in the list.
    calls.push_back({visit.id, sendReminder, leadDays, channel, address, patientName});
    // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task, not
    // when it makes the call.
    if (fail) throw AppException(QStringLiteral("reminders down"));
    co_return;
  }
  struct Call {
    QString id;
    bool send;
    int leadDays;
    QString channel;
    std::optional<QString> address;
    std::optional<QString> name;
  };
  std::vector<Call> calls;
  int lookups = 0;
  bool fail = false;
};

// The real repository, except that the n-th save fails once.
class FlakyVisits : public AppointmentRepository {
 public:
  explicit FlakyVisits(AppointmentRepository& real) : real_(real) {}
  // Reads and status writes hand back the real repository's task as it is. Only the two save
  // methods count and may fail.
  QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString id) override {
    return real_.getAppointmentsForPatient(id);
  }
  QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime d) override {
    return real_.getAppointmentsForDate(d);
  }
  QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString id) override {
    return real_.getAppointmentsForSeries(id);
  }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString id) override {
    return real_.watchAppointmentsForPatient(id);
  }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime d) override {
    return real_.watchAppointmentsForDate(d);
  }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime a, DateTime b) override {
    return real_.watchAppointmentsBetween(a, b);
  }
  std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime a, DateTime b) override {
    return real_.watchVisitCountsBetween(a, b);
  }
  QCoro::Task<> saveAppointment(Appointment a) override {
    // The counter goes up before it is compared, and the throw comes before the real save. With
    // failAt = 3, saves 1 and 2 are written, save 3 writes nothing and save 4 passes again.
    if (++saves == failAt) throw AppException(QStringLiteral("disk full"));
    co_await real_.saveAppointment(a);
  }
  QCoro::Task<> saveAppointmentEdit(Appointment a, Appointment opened) override {
    // Edits share the counter with new bookings, so failAt counts saves of both kinds together.
    if (++saves == failAt) throw AppException(QStringLiteral("disk full"));
    co_await real_.saveAppointmentEdit(a, opened);
  }
  QCoro::Task<> deleteAppointment(QString id) override { return real_.deleteAppointment(id); }
  QCoro::Task<bool> setVisitStatus(QString id, QString s) override { return real_.setVisitStatus(id, s); }
  QCoro::Task<bool> setConfirmationStatus(QString id, QString s) override { return real_.setConfirmationStatus(id, s); }
  QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString id, QString e, QString s) override {
    return real_.setConfirmationStatusFrom(id, e, s);
  }
  QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked a) override {
    return real_.setVisitStatusFrom(std::move(a));
  }
  QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment b, Appointment a) override {
    return real_.undoVisitStatus(std::move(b), std::move(a));
  }
  int saves = 0;
  // Counted from 1; the first save already makes the counter 1, so the default 0 fails none.
  int failAt = 0;

 private:
  // Borrowed, not owned: the wrapper can be called only while the fixture's repository lives.
  AppointmentRepository& real_;
};

class AppointmentFormBlocTest : public AppointmentRepositoryTest {
 protected:
  void SetUp() override {
    // Must come first, as the steps below use the base fixture's database, session and
    // repositories.
    AppointmentRepositoryTest::SetUp();
    run([](Connection& c) {
      auto p = PatientsCompanion::insert("p2", "Reza", "Karimi", "c1", DateTime::local(2024, 1, 1),
                                         DateTime::local(2024, 1, 1));
      // Gives addressFor something to return; the reminder test expects this same number as the
      // address.
      p.phoneNumber = QStringLiteral("09121234567");
      c.insert(p);
    });
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    flaky_ = std::make_unique<FlakyVisits>(*repo_);
    // Needs patients_ and flaky_ to exist already. The constant 2 is what the recorded calls show
    // as leadDays.
    bloc_ = std::make_unique<AppointmentFormBloc>(
        *flaky_, *patients_, *series_, reminders_, [this] { return mayWrite; }, [] { return 2; },
        [this] { return now; });
    // Finished here, so that every test starts with the patient list loaded.
    runTask(bloc_->loadPatients());
  }
  void TearDown() override {
    // The bloc goes before the patient repository it was given, and both go before the base
    // fixture is torn down.
    bloc_.reset();
    patients_.reset();
    AppointmentRepositoryTest::TearDown();
  }
  // A valid 30-minute request for p2 that tests alter field by field. It sets no repeat, reminder
  // or existing visit.
  SaveAppointment request(const DateTime& start) const {
    SaveAppointment r;
    r.patientId = QStringLiteral("p2");
    r.start = start;
    r.end = start.add(30min);
    r.operatoryId = QStringLiteral("Op 1");
    // The padding matters: the stored note is expected without it, as "check-up".
    r.notes = QStringLiteral("  check-up ");
    r.status = QStringLiteral("Scheduled");
    r.typeCode = QStringLiteral("exam");
    return r;
  }
  // Counts table rows not marked deleted. A visit whose status is Cancelled still counts.
  int liveVisits() {
    return run([](Connection& c) { return int(c.selectRows<AppointmentsTable>("WHERE deleted = 0").size()); });
  }
  int seriesRows() {
    return run([](Connection& c) { return int(c.selectRows<AppointmentSeriesTable>("WHERE deleted = 0").size()); });
  }

  DateTime now = DateTime::local(2024, 5, 1, 9);
  bool mayWrite = true;
  FormRemindersProbe reminders_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<FlakyVisits> flaky_;
  std::unique_ptr<AppointmentFormBloc> bloc_;
};

TEST_F(AppointmentFormBlocTest, SingleVisitWithItsReminder) {
  EXPECT_FALSE(bloc_->state().isLoadingPatients);
  ASSERT_EQ(bloc_->state().patients.size(), 2);
  SaveAppointment r = request(nine);
  r.frequency = QStringLiteral("weekly");  // a count of 1 is one plain visit
  r.sendReminder = true;
  runTask(bloc_->save(r));
  ASSERT_TRUE(bloc_->state().success) << bloc_->state().failure.operator bool();
  EXPECT_EQ(bloc_->state().savedAppointment->id, bloc_->visitId());
  EXPECT_EQ(liveVisits(), 1);
  EXPECT_EQ(seriesRows(), 0);
  const AppointmentRow stored = row(bloc_->visitId());
  EXPECT_EQ(stored.notes, QStringLiteral("check-up"));
  EXPECT_EQ(stored.typeCode, QStringLiteral("exam"));
  // One visit gives one call, carrying p2's phone number from addressFor and the first and last
  // names joined by a space.
  ASSERT_EQ(reminders_.calls.size(), 1u);
  EXPECT_EQ(reminders_.calls[0].address, QStringLiteral("09121234567"));
  EXPECT_EQ(reminders_.calls[0].name, QStringLiteral("Reza Karimi"));
  EXPECT_EQ(reminders_.calls[0].channel, QStringLiteral("sms"));
  EXPECT_EQ(reminders_.calls[0].leadDays, 2);
}

TEST_F(AppointmentFormBlocTest, SeriesRetriedAfterAFailureRewritesTheSameRows) {
  SaveAppointment r = request(nine);
  r.frequency = QStringLiteral("weekly");
  r.count = 4;
  r.sendReminder = true;
  // The third of four saves fails. The retry's saves count on from 4, past this number, so they go
  // through.
  flaky_->failAt = 3;
  runTask(bloc_->save(r));
  EXPECT_FALSE(bloc_->state().success);
  EXPECT_TRUE(bloc_->state().failure);
  // Has to drop after a failure too, or the form would stay busy and could not be sent again.
  EXPECT_FALSE(bloc_->state().isSubmitting);
  EXPECT_EQ(liveVisits(), 2);  // written before the failure, kept
  runTask(bloc_->save(r));
  ASSERT_TRUE(bloc_->state().success);
  // Four, not 2 + 4 = 6: the retry uses the same occurrence ids, so the two visits already written
  // are not booked twice.
  EXPECT_EQ(liveVisits(), 4);
  EXPECT_EQ(seriesRows(), 1);
  EXPECT_EQ(bloc_->state().savedAppointment->id, bloc_->occurrenceId(0));
  // A series reports its first visit as the saved one, not the last one written.
  EXPECT_EQ(bloc_->state().savedAppointment->startTime, nine);
  const auto visits = runTask(repo_->getAppointmentsForSeries(bloc_->seriesId()));
  ASSERT_EQ(visits.size(), 4);
  for (const Appointment& a : visits) {
    EXPECT_EQ(a.patientId, QStringLiteral("p2"));
    EXPECT_EQ(a.operatoryId, QStringLiteral("Op 1"));
  }
  // One lookup of the address per save.
  EXPECT_EQ(reminders_.lookups, 2);
  // Ids must be stable between tries yet differ between occurrences, or the visits would overwrite
  // one another.
  EXPECT_NE(bloc_->occurrenceId(0), bloc_->occurrenceId(1));
}

TEST_F(AppointmentFormBlocTest, SeriesShorterThanAMinuteBooksHours) {
  SaveAppointment r = request(nine);
  // Start and end are equal, a length of 0 minutes; each visit is expected to last 60 minutes
  // instead.
  r.end = nine;
  r.frequency = QStringLiteral("daily");
  r.interval = 3;
  r.count = 2;
  runTask(bloc_->save(r));
  ASSERT_TRUE(bloc_->state().success);
  const auto visits = runTask(repo_->getAppointmentsForSeries(bloc_->seriesId()));
  ASSERT_EQ(visits.size(), 2);
  for (const Appointment& a : visits) EXPECT_EQ(a.endTime.difference(a.startTime), 60min);
  // Without copies the reminder still follows each visit, with no address.
  ASSERT_EQ(reminders_.calls.size(), 2u);
  EXPECT_FALSE(reminders_.calls[0].send);
  EXPECT_FALSE(reminders_.calls[0].address);
  // With no reminder asked for, the address is not even looked up.
  EXPECT_EQ(reminders_.lookups, 0);
}

TEST_F(AppointmentFormBlocTest, EditKeepsWhatTheFormDoesNotChange) {
  Appointment old = visit(QStringLiteral("v1"), nine);
  old.planId = QStringLiteral("plan-1");
  old.visitNumber = 2;
  old.seriesId = QStringLiteral("s-old");
  old.typeCode = QStringLiteral("cleaning");
  old.createdAt = DateTime::local(2024, 4, 1, 8);
  save(old);
  // Read back so that old is the visit as stored, which the request then hands over as the version
  // the form opened.
  old = runTask(repo_->getAppointmentsForSeries(QStringLiteral("s-old"))).first();
  SaveAppointment r = request(nine.add(1h));
  r.existing = old;
  r.patientId = QStringLiteral("p1");
  // Blank notes and a missing type are treated differently: the blanks clear the notes, while the
  // missing type keeps "cleaning".
  r.notes = QStringLiteral("   ");
  r.typeCode.reset();
  r.frequency = QStringLiteral("weekly");
  // Repeat fields are ignored for an existing visit: one live visit and no series row are
  // expected, not five visits.
  r.count = 5;
  runTask(bloc_->save(r));
  ASSERT_TRUE(bloc_->state().success);
  EXPECT_EQ(liveVisits(), 1);
  EXPECT_EQ(seriesRows(), 0);
  const Appointment saved = *bloc_->state().savedAppointment;
  EXPECT_EQ(saved.id, QStringLiteral("v1"));
  EXPECT_EQ(saved.createdAt, old.createdAt);
  EXPECT_EQ(saved.createdBy, old.createdBy);
  EXPECT_EQ(saved.planId, QStringLiteral("plan-1"));
  EXPECT_EQ(saved.visitNumber, 2);
  EXPECT_EQ(saved.seriesId, QStringLiteral("s-old"));
  EXPECT_EQ(saved.typeCode, QStringLiteral("cleaning"));
  EXPECT_FALSE(saved.notes);
  EXPECT_EQ(row(QStringLiteral("v1")).startTime, nine.add(1h));
}

// The form stood open while the visit was marked arrived (on another device,
// pulled here): saving a note keeps the arrival, and a status the member
// chose on the form over it is refused as changed elsewhere, writing nothing.
TEST_F(AppointmentFormBlocTest, AnEditKeepsAStatusTheStoreGotWhileTheFormStoodOpen) {
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "the member chose a status" : "the status left as it was");
    const QString id = chosen ? QStringLiteral("v-chosen") : QStringLiteral("v-left");
    save(visit(id, nine));
    // Must be read before the status changes below. Read later, the opened copy would already say
    // "arrived" and there would be no conflict to detect.
    const auto opened = runTask(repo_->getAppointmentsForDate(nine));
    const auto it = std::find_if(opened.begin(), opened.end(), [&id](const Appointment& a) { return a.id == id; });
    ASSERT_NE(it, opened.end());
    ASSERT_TRUE(runTask(repo_->setVisitStatus(id, QStringLiteral("arrived"))));
    SaveAppointment r = request(nine);
    r.existing = *it;
    r.patientId = it->patientId;
    r.operatoryId = it->operatoryId;
    // Left alone, the status equals the opened copy, so the stored arrival wins. "Cancelled"
    // differs from that copy while the store has moved on too, so the save is refused.
    r.status = chosen ? QStringLiteral("Cancelled") : it->status;
    r.notes = QStringLiteral("bring the old films");
    r.typeCode = it->typeCode;
    runTask(bloc_->save(r));
    ASSERT_EQ(bloc_->state().success, !chosen);
    const AppointmentRow stored = row(id);
    // A refusal covers the whole edit: the note is not stored either, though only the status
    // clashed.
    EXPECT_EQ(stored.notes, chosen ? std::nullopt : std::optional<QString>(QStringLiteral("bring the old films")));
    EXPECT_EQ(stored.visitStatus, QStringLiteral("arrived"));
  }
}

TEST_F(AppointmentFormBlocTest, ReminderFailureIsAWarningOnASavedBooking) {
  reminders_.fail = true;
  // The request asks for no reminder, but the reminder step is still called for the visit, so its
  // failure shows here.
  runTask(bloc_->save(request(nine)));
  EXPECT_TRUE(bloc_->state().success);
  EXPECT_TRUE(bloc_->state().reminderFailed);
  EXPECT_FALSE(bloc_->state().failure);
  EXPECT_EQ(liveVisits(), 1);
}

TEST_F(AppointmentFormBlocTest, RefusedMemberWritesNothing) {
  mayWrite = false;
  runTask(bloc_->save(request(nine)));
  ASSERT_TRUE(bloc_->state().failure);
  // The state holds an exception pointer; rethrowing it is how the test checks the type.
  EXPECT_THROW(std::rethrow_exception(bloc_->state().failure), SchedulingWriteRefused);
  EXPECT_EQ(liveVisits(), 0);
  save(visit(QStringLiteral("v1"), nine.add(240h)));
  runTask(bloc_->cancelSeries(QStringLiteral("s1")));
  EXPECT_THROW(std::rethrow_exception(bloc_->state().failure), SchedulingWriteRefused);
  EXPECT_EQ(liveVisits(), 1);
}

TEST_F(AppointmentFormBlocTest, CancellingASeriesTakesOnlyOpenFutureVisits) {
  struct Kept {
    const char* id;
    DateTime start;
    const char* status;
    // True when the row must still be live after the series is cancelled.
    bool stays;
  };
  // A visit goes only if it starts strictly after now and is still open. The one at exactly now
  // stays, as do completed and already cancelled ones; at 24 and 96 hours ahead, Scheduled and
  // Confirmed go.
  const Kept visits[] = {
      {"past", now.subtract(24h), "Scheduled", true},        {"exactly-now", now, "Scheduled", true},
      {"future", now.add(24h), "Scheduled", false},          {"future-done", now.add(48h), "Completed", true},
      {"future-cancelled", now.add(72h), "Cancelled", true}, {"future-confirmed", now.add(96h), "Confirmed", false},
  };
  // Creates a live series row, so that the count of 0 after cancelling proves that the series went
  // as well as its visits.
  runTask(series_->createSeries({QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("Op 1"), std::nullopt,
                                 QStringLiteral("weekly"), 1, 6, now, 30, std::nullopt, now}));
  for (const Kept& k : visits) {
    Appointment a = visit(QString::fromLatin1(k.id), k.start, QString::fromLatin1(k.status));
    a.seriesId = QStringLiteral("s1");
    save(a);
  }
  runTask(bloc_->cancelSeries(QStringLiteral("s1")));
  ASSERT_TRUE(bloc_->state().success);
  EXPECT_EQ(seriesRows(), 0);
  // Cancelled visits are marked deleted, not erased, so each row can still be read and its flag
  // compared.
  for (const Kept& k : visits) EXPECT_EQ(row(QString::fromLatin1(k.id)).deleted, !k.stays) << k.id;
}

}  // namespace
}  // namespace qiv::test
