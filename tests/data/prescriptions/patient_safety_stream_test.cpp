// The live patient safety picture: five sources that deliver data, errors
// and ends in any order, driven here by hand, and the same picture over the
// real store's watches.

#include "data/prescriptions/patient_safety_watch.h"
#include "domain/interview/interview_records.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QObject>
#include <QSignalSpy>

namespace qiv::test {
namespace {

// A source the test drives: what it was listened with, and whether it was ended.
template <typename T>
struct HandFeed {
  // The three callbacks stay empty until the stream calls listen on the feed. Calling an empty
  // std::function throws std::bad_function_call, so a test has to call the stream's listen()
  // before it drives a source.
  std::function<void(T)> data;
  std::function<void(std::exception_ptr)> error;
  std::function<void()> end;
  int listens = 0;
  // Set once the token that listen handed out is destroyed, and never reset, so it shows a
  // subscription that was ended at some point.
  bool cancelled = false;

  // The feed captures this, so the HandFeed must stay at its address and outlive the stream. The
  // tests declare their hands before the stream: locals are destroyed in reverse order, and a
  // token released by the stream's destructor can still write cancelled.
  SafetyFeed<T> feed() {
    SafetyFeed<T> f;
    f.listen = [this](std::function<void(T)> d, std::function<void(std::exception_ptr)> e,
                      std::function<void()> en) -> std::unique_ptr<QObject> {
      ++listens;
      // The callbacks are kept here, apart from the token, so a test can still call them after the
      // subscription has ended. A second listen would replace them, and only the latest listener
      // would then be driven.
      data = std::move(d);
      error = std::move(e);
      end = std::move(en);
      auto token = std::make_unique<QObject>();
      // QObject emits destroyed from its own destructor, so releasing the token is what marks the
      // feed cancelled; no separate cancel call is needed.
      QObject::connect(token.get(), &QObject::destroyed, [this] { cancelled = true; });
      return token;
    };
    return f;
  }
};

struct SafetyHands {
  HandFeed<std::optional<Patient>> patient;
  HandFeed<QList<IntakeForm>> intake;
  HandFeed<QList<PatientAlert>> alerts;
  HandFeed<std::vector<Interview>> interviews;
  HandFeed<std::vector<InterviewItem>> rows;

  // The braces fill the feeds by position: patient, intake, alerts, interviews, rows. alertsOnly
  // is not given, so it keeps its default until a test sets it.
  PatientSafetyFeeds feeds() { return {patient.feed(), intake.feed(), alerts.feed(), interviews.feed(), rows.feed()}; }
};

// The label doubles as the id, so two alerts in one list need different labels to have different
// ids.
PatientAlert safetyAlert(const char* label) {
  PatientAlert a;
  a.id = QString::fromUtf8(label);
  a.patientId = QStringLiteral("p1");
  a.label = QString::fromUtf8(label);
  return a;
}

TEST(PatientSafetyStreamTest, ThePictureComesOnceAllFiveDelivered) {
  SafetyHands hands;
  QStringList reported;
  PatientSafetyStream stream(false, hands.feeds(),
                             [&](const QString& source, std::exception_ptr) { reported << source; });
  // The spy is attached before listen(), so a picture sent while listening starts would be counted
  // too. The hands call the stream directly and the counts are read straight after, with no event
  // loop run, so pictures must be emitted synchronously.
  QSignalSpy pictures(&stream, &PatientSafetyStream::picture);
  // Nothing is read until someone listens.
  EXPECT_EQ(hands.patient.listens, 0);
  stream.listen();
  EXPECT_EQ(hands.alerts.listens, 1);

  Patient p;
  p.id = QStringLiteral("p1");
  p.dateOfBirth = DateTime::local(2000, 1, 1);
  hands.patient.data(p);
  // An empty list is a delivery like any other: it counts towards the five.
  hands.intake.data({});
  hands.alerts.data({safetyAlert("Penicillin allergy")});
  // An end without data also counts as this source's turn. It does not mark the records unread:
  // recordsRead becomes true further down although the interviews never deliver anything.
  hands.interviews.end();
  EXPECT_EQ(pictures.count(), 0) << "four of five";
  // The items fail before ever delivering: counted, start value, not all read.
  hands.rows.error(std::make_exception_ptr(std::runtime_error("offline")));
  // Asserted rather than expected, because the lines below dereference latest(), which has a value
  // only once a picture came.
  ASSERT_EQ(pictures.count(), 1);
  EXPECT_EQ(reported, QStringList{QStringLiteral("interview rows")});
  EXPECT_FALSE(stream.latest()->safety.recordsRead);
  EXPECT_FALSE(stream.latest()->intake) << "no forms: no intake";
  EXPECT_TRUE(stream.latest()->safety.allergies.join(u' ').contains(QStringLiteral("Penicillin")));
  // Only the presence of an age is checked, since the number of years for a fixed birth date
  // changes with the day the test runs.
  EXPECT_TRUE(stream.latest()->safety.ageYears.has_value());
  // It delivers again: read in full; a later change of the alerts, one more picture.
  hands.rows.data({});
  ASSERT_EQ(pictures.count(), 2);
  EXPECT_TRUE(stream.latest()->safety.recordsRead);
  // The empty list replaces the alerts delivered before rather than adding to them, so the
  // penicillin alert is gone from the third picture.
  hands.alerts.data({});
  ASSERT_EQ(pictures.count(), 3);
  EXPECT_TRUE(stream.latest()->alerts.isEmpty());
  // An end after data counts for nothing new.
  hands.alerts.end();
  EXPECT_EQ(pictures.count(), 3);
}

// What the patient told comes with the interview feeds, beyond the record
// only: an allergy the alerts already say adds nothing, and one filed into
// the record since is no longer told.
TEST(PatientSafetyStreamTest, TheInterviewFeedsAddWhatThePatientToldBeyondTheRecord) {
  SafetyHands hands;
  PatientSafetyStream stream(false, hands.feeds());
  stream.listen();
  // A default Patient is still a patient that was found. std::nullopt would mean none was found
  // and leave recordsRead false.
  hands.patient.data(Patient{});
  hands.intake.data({});
  // The alert reads "Sulfa drugs" while the patient's answer below reads "sulfa", so the check
  // that an allergy is already on record cannot be plain equality of texts.
  hands.alerts.data({safetyAlert("Sulfa drugs")});
  Interview interview;
  interview.id = QStringLiteral("iv1");
  interview.patientId = QStringLiteral("p1");
  hands.interviews.data({interview});
  // Builds an allergy answer tied to the interview above; the answers differ only in id and text,
  // so what happens to each depends on its text and, later, on filedTo.
  const auto told = [&](const char* id, const char* text) {
    InterviewItem item;
    item.id = QString::fromUtf8(id);
    item.interviewId = interview.id;
    item.patientId = interview.patientId;
    item.attr = QStringLiteral("allergy.current");
    item.text = QString::fromUtf8(text);
    item.recordedAt = DateTime::local(2024, 5, 14, 9, 30);
    return item;
  };
  // The fifth delivery, so the first picture comes here. Of the two answers, i2 is covered by the
  // sulfa alert and dropped, and i1 is in no record and stays, which gives a told size of 1.
  hands.rows.data({told("i1", "penicillin"), told("i2", "sulfa")});
  ASSERT_TRUE(stream.latest());
  ASSERT_EQ(stream.latest()->safety.told.size(), 1u);
  EXPECT_EQ(stream.latest()->safety.toldAllergyTexts(), QStringList{QStringLiteral("penicillin")});
  // The time is the one recorded with the answer, not the time the picture was built.
  EXPECT_EQ(stream.latest()->safety.told.front().recordedAt, DateTime::local(2024, 5, 14, 9, 30));
  EXPECT_TRUE(stream.latest()->safety.recordsRead);
  InterviewItem filed = told("i1", "penicillin");
  // The intake feed still holds no form and the alerts do not mention penicillin, so filedTo alone
  // takes i1 out of told. The list is delivered whole again, with i2 still covered by its alert,
  // and told ends up empty.
  filed.filedTo = QStringLiteral("intake");
  hands.rows.data({filed, told("i2", "sulfa")});
  EXPECT_TRUE(stream.latest()->safety.told.empty());
}

TEST(PatientSafetyStreamTest, CancellingBeforeTheFifthEndsEverySubscription) {
  SafetyHands hands;
  auto stream = std::make_unique<PatientSafetyStream>(false, hands.feeds());
  QSignalSpy pictures(stream.get(), &PatientSafetyStream::picture);
  stream->listen();
  hands.patient.data(std::nullopt);
  hands.intake.data({});
  // Two sources have delivered and three are outstanding. cancel() must release all five tokens
  // while the stream object itself lives on, which is why the flags are checked before it is
  // destroyed.
  stream->cancel();
  EXPECT_TRUE(hands.patient.cancelled && hands.intake.cancelled && hands.alerts.cancelled &&
              hands.interviews.cancelled && hands.rows.cancelled);
  // What a source still delivers after the end changes nothing.
  hands.alerts.data({});
  // With these calls every source has had its turn, which without the cancel would complete the
  // picture; the count staying at 0 shows that late callbacks are ignored.
  hands.interviews.end();
  hands.rows.end();
  EXPECT_EQ(pictures.count(), 0);
}

TEST(PatientSafetyStreamTest, SourcesThisDeviceLacksEndAtOnce) {
  SafetyHands hands;
  PatientSafetyFeeds feeds = hands.feeds();
  // An emptied feed has nothing to listen to, so the stream must count it as ended by itself.
  // Three deliveries then complete the picture, and unlike a missing patient, intake or alerts
  // source, a missing interview source leaves recordsRead true.
  feeds.interviews = {};
  feeds.interviewRows = {};
  PatientSafetyStream stream(false, feeds);
  QSignalSpy pictures(&stream, &PatientSafetyStream::picture);
  stream.listen();
  hands.patient.data(Patient{});
  hands.intake.data({});
  hands.alerts.data({});
  ASSERT_EQ(pictures.count(), 1);
  EXPECT_TRUE(stream.latest()->safety.recordsRead) << "no interview store yet is no unread record";
}

// The picture is of all the records only when the patient's row, intake and
// alerts are on this device, the patient was found and the intake's ticked
// conditions could be read; before, each of these read as read and signing
// asked for no acknowledgement. The strip's picture of the alerts alone asks
// for no more than the alerts.
TEST(PatientSafetyStreamTest, AMissingSourceAPatientOfNoneOrUnreadableConditionsLeaveThePictureUnread) {
  IntakeForm unreadable;
  unreadable.conditionsUnreadable = true;
  const struct {
    const char* name;
    bool patientWired, intakeWired, alertsWired, alertsOnly;
    // Delivered only when patientWired is true; in the rows without a patient source the nullopt
    // is just a filler. The same goes for forms and intakeWired.
    std::optional<Patient> patient;
    QList<IntakeForm> forms;
    bool recordsRead;
  } cases[] = {
      {"all read", true, true, true, false, Patient{}, {}, true},
      {"patient reads as none", true, true, true, false, std::nullopt, {}, false},
      {"conditions unreadable", true, true, true, false, Patient{}, {unreadable}, false},
      {"no patient source", false, true, true, false, std::nullopt, {}, false},
      {"no intake source", true, false, true, false, Patient{}, {}, false},
      {"no alerts source", true, true, false, false, Patient{}, {}, false},
      {"the alerts alone", false, false, true, true, std::nullopt, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SafetyHands hands;
    PatientSafetyFeeds feeds = hands.feeds();
    // Sources are removed from the copy before the stream is built from it; the hands keep all
    // five members either way.
    if (!c.patientWired) feeds.patient = {};
    if (!c.intakeWired) feeds.intake = {};
    if (!c.alertsWired) feeds.alerts = {};
    feeds.alertsOnly = c.alertsOnly;
    PatientSafetyStream stream(false, feeds);
    stream.listen();
    // A source that was not wired was never listened to, so its callback is empty and calling it
    // would throw; hence the three conditions.
    if (c.patientWired) hands.patient.data(c.patient);
    if (c.intakeWired) hands.intake.data(c.forms);
    if (c.alertsWired) hands.alerts.data({});
    // Called without a condition because both interview feeds stay wired in every case. The stream
    // therefore has to listen to them even with alertsOnly set, or these calls would throw.
    hands.interviews.end();
    hands.rows.end();
    ASSERT_TRUE(stream.latest());
    EXPECT_EQ(stream.latest()->safety.recordsRead, c.recordsRead);
  }
}

}  // namespace
}  // namespace qiv::test

#include "core/utils/app_logger.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/offline_interview_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "support/rx_device_fixture.h"

#include <QTest>

namespace qiv::test {
namespace {

using PatientSafetyStreamsTest = RxStoreFixture;

// Over the real store: the patient's row, intake and alerts, followed live.
TEST_F(PatientSafetyStreamsTest, TheStoresWatchesFeedThePicture) {
  OfflinePatientRepository patients(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflinePatientAlertRepository alerts(*device_->db, *device_->engine, device_->session, *device_->permissions);
  Patient p;
  p.id = QStringLiteral("p-live");
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Live");
  p.createdAt = DateTime::now();
  // Saved before the stream opens, so the first picture finds the patient; a patient read as none
  // would leave recordsRead false.
  runTask(patients.savePatient(p, false));
  OfflineIntakeFormRepository intakes(*device_->db, *device_->engine, device_->session, *device_->permissions);
  PatientSafetyStreams streams(intakes, patients, alerts);
  auto stream = streams.open(p.id, false);
  QSignalSpy pictures(stream.get(), &PatientSafetyStream::picture);
  stream->listen();
  // Unlike the hand-driven sources, the store's watches deliver in their own time, so the test
  // waits for a state, at most five seconds, instead of counting pictures.
  ASSERT_TRUE(waitUntil([&] { return stream->latest().has_value(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(stream->latest()->safety.recordsRead);
  EXPECT_TRUE(stream->latest()->safety.allergies.isEmpty());
  PatientAlert allergy;
  allergy.id = QStringLiteral("a-live");
  allergy.patientId = p.id;
  allergy.label = QStringLiteral("Latex allergy");
  allergy.createdAt = DateTime::now();
  runTask(alerts.saveAlert(allergy));
  ASSERT_TRUE(waitUntil([&] { return stream->latest()->safety.allergies.join(u' ').contains(QStringLiteral("Latex")); },
                        std::chrono::seconds(5)));
}

// With the interview store, an answer the patient gives after the picture
// came is in the next one.
TEST_F(PatientSafetyStreamsTest, AnInterviewAnswerReachesThePictureLive) {
  OfflinePatientRepository patients(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflinePatientAlertRepository alerts(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflineIntakeFormRepository intakes(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflineInterviewRepository interviews(*device_->db, *device_->engine, device_->session);
  Patient p;
  p.id = QStringLiteral("p-told");
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Told");
  p.createdAt = DateTime::now();
  runTask(patients.savePatient(p, false));
  // The interview repository is an optional last argument, passed by pointer; hasInterviews()
  // below confirms that it was wired in.
  PatientSafetyStreams streams(intakes, patients, alerts, &interviews);
  auto stream = streams.open(p.id, false);
  EXPECT_TRUE(stream->hasInterviews());
  stream->listen();
  ASSERT_TRUE(waitUntil([&] { return stream->latest().has_value(); }, std::chrono::seconds(5)));
  // The baseline: nothing is told yet, so what the later wait finds can only come from the answer
  // saved below.
  EXPECT_TRUE(stream->latest()->safety.told.empty());
  Interview interview;
  interview.id = QStringLiteral("iv-told");
  interview.patientId = p.id;
  interview.startedAt = DateTime::now();
  runTask(interviews.saveInterview(interview));
  InterviewItem allergy;
  allergy.id = QStringLiteral("iv-told:allergy.current");
  allergy.interviewId = interview.id;
  allergy.patientId = p.id;
  allergy.attr = QStringLiteral("allergy.current");
  allergy.text = QStringLiteral("penicillin");
  allergy.recordedAt = DateTime::now();
  runTask(interviews.saveItems({allergy}));
  ASSERT_TRUE(waitUntil([&] { return !stream->latest()->safety.told.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(stream->latest()->safety.toldAllergyTexts(), QStringList{QStringLiteral("penicillin")});
  EXPECT_TRUE(stream->latest()->safety.recordsRead);
}

// Interview rows that cannot be read are logged as the strip's failure and
// leave the picture unread, built from the other sources.
TEST_F(PatientSafetyStreamsTest, UnreadableInterviewRowsAreLoggedAndThePictureComesFromTheRest) {
  OfflinePatientRepository patients(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflinePatientAlertRepository alerts(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflineIntakeFormRepository intakes(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflineInterviewRepository interviews(*device_->db, *device_->engine, device_->session);
  Patient p;
  p.id = QStringLiteral("p-rows");
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Rows");
  p.createdAt = DateTime::now();
  runTask(patients.savePatient(p, false));
  PatientAlert latex;
  latex.id = QStringLiteral("a-rows");
  latex.patientId = p.id;
  latex.label = QStringLiteral("Latex allergy");
  latex.createdAt = DateTime::now();
  runTask(alerts.saveAlert(latex));
  device_->exec(QStringLiteral("ALTER TABLE interview_items RENAME TO interview_items_gone"));
  device_->exec(QStringLiteral("CREATE TABLE interview_items (id TEXT)"));
  PatientSafetyStreams streams(intakes, patients, alerts, &interviews);
  auto stream = streams.open(p.id, false);
  stream->listen();
  ASSERT_TRUE(waitUntil([&] { return stream->latest().has_value(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(stream->latest()->safety.recordsRead);
  EXPECT_TRUE(stream->latest()->safety.allergies.join(u' ').contains(QStringLiteral("Latex")));
  const QStringList logged = AppLogger::recentLines();
  // Both texts must stand in the same line, while unrelated log lines are tolerated. If none
  // matches, the whole log is printed with the failure.
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString& line) {
    return line.contains(QStringLiteral("PatientSafetyStrip")) &&
           line.contains(QStringLiteral("watching the interview rows failed"));
  })) << logged.join(u'\n').toStdString();
}

// A store whose intake cannot be read from the start still gives a picture,
// one that says the records were not all read.
TEST_F(PatientSafetyStreamsTest, AnUnreadableSourceStillGivesAPictureMarkedUnread) {
  OfflinePatientRepository patients(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflinePatientAlertRepository alerts(*device_->db, *device_->engine, device_->session, *device_->permissions);
  device_->exec(QStringLiteral("ALTER TABLE intake_forms RENAME TO intake_forms_gone"));
  device_->exec(QStringLiteral("CREATE TABLE intake_forms (id TEXT)"));
  QStringList failed;
  OfflineIntakeFormRepository intakes(*device_->db, *device_->engine, device_->session, *device_->permissions);
  // Built from patientSafetyFeeds directly so that the test can pass its own error callback. No
  // patient p-none was saved, which by itself also leaves recordsRead false, so it is the list of
  // failed sources that shows the intake error. That list holds intake alone: a patient that is
  // not found is not reported as a failure.
  PatientSafetyStream stream(false, patientSafetyFeeds(intakes, patients, alerts, QStringLiteral("p-none")),
                             [&](const QString& source, std::exception_ptr) { failed << source; });
  stream.listen();
  ASSERT_TRUE(waitUntil([&] { return stream.latest().has_value(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(stream.latest()->safety.recordsRead);
  EXPECT_EQ(failed, QStringList{QStringLiteral("intake")});
}

}  // namespace
}  // namespace qiv::test
