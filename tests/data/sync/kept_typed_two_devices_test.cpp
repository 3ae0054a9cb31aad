// Two desks of a clinic over the local backend, their clocks apart (one runs
// minutes ahead, the acting one seconds behind). The other desk corrects a
// record or signs it; the acting desk, from what its page or editor showed,
// completes the record with the patient or writes a note under it, having
// pulled the other desk's change after its page read the record, or not yet.
// A refusal never throws away what the member or the patient typed: a
// completion refused keeps her answers as a draft over the record as it
// stands (the other desk's correction kept), a note refused under a record
// signed elsewhere keeps its words (in its take-back, and set aside to be
// filed again as an addendum), and a completion over answers changed since
// its editor showed them is refused on the desk before anything goes.

#include "core/utils/clock.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/sync/take_backs.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/wrapup/visit_narrative.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

const QString kKeptPatient = QStringLiteral("p-1");

class KeptDevice : public PatientDevice {
 public:
  KeptDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "visitSign"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
    notes = std::make_unique<OfflineVisitNoteRepository>(*db, *engine, session, *permissions);
  }
  ~KeptDevice() override {
    stop();
    notes.reset();
    wrapups.reset();
    forms.reset();
    intakes.reset();
  }

  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
  std::unique_ptr<OfflineVisitNoteRepository> notes;
};

// Whether the acting desk pulled the other desk's change after its page read the record.
enum class KeptActing { pulledAfterItsRead, notYetPulled };

// What the acting desk does, later, over what its page showed.
using KeptAct = std::function<QCoro::Task<>()>;

struct KeptRoad {
  const char* name;
  std::vector<KeptActing> modes;
  // The record as both desks hold it before either acts.
  std::function<QCoro::Task<>(KeptDevice& front, KeptDevice& acting)> make;
  // What the acting desk's page reads, and what it does over it later.
  std::function<QCoro::Task<KeptAct>(KeptDevice& acting)> open;
  // The other desk's correction or signature, made on its clock.
  std::function<QCoro::Task<>(KeptDevice& front)> other;
  // What stands once both desks synced: `error` is the act's failure.
  std::function<void(std::exception_ptr error, KeptDevice& acting, KeptDevice& front, BackendStandIn& server,
                     KeptActing mode)>
      stands;
};

std::string keptFailureText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

template <typename Refusal>
bool keptRefusedAs(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Refusal&) {
    return true;
  } catch (...) {
  }
  return false;
}

// The other desk's clock, minutes ahead; the acting desk's, seconds behind.
DateTime keptAheadClock() { return DateTime::now().add(2min); }
DateTime keptBehindClock() { return DateTime::now().add(-5s); }

// ---- the intake a tablet completes with the patient

const QString kKeptIntake = QStringLiteral("intake-1");

QCoro::Task<> makeKeptIntake(KeptDevice& front, KeptDevice& acting) {
  IntakeForm f;
  f.id = kKeptIntake;
  f.patientId = kKeptPatient;
  f.chiefComplaint = QStringLiteral("Loose filling");
  f.allergies = QStringLiteral("Latex");
  f.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
  co_await front.intakes->saveForm(f);
  front.sync();
  acting.sync();
}

QCoro::Task<KeptAct> openKeptIntake(KeptDevice& tablet) {
  const std::optional<IntakeForm> shown = co_await tablet.intakes->getFormById(kKeptIntake);
  if (!shown) throw std::runtime_error("no intake on the tablet");
  co_return [&tablet, shown = *shown]() -> QCoro::Task<> {
    const ClockOverride behind(keptBehindClock());
    // The patient answers what the editor shows, and signs.
    IntakeForm done = shown;
    done.medications = QStringLiteral("Metformin 500 mg");
    done.status = QStringLiteral("completed");
    done.signerName = QStringLiteral("Sara Zand");
    done.signedAt = Clock::now().truncatedToSeconds();
    co_await tablet.intakes->saveIntakeEdit(done, shown);
  };
}

QCoro::Task<> correctKeptAllergies(KeptDevice& front) {
  const ClockOverride ahead(keptAheadClock());
  const std::optional<IntakeForm> there = co_await front.intakes->getFormById(kKeptIntake);
  if (!there) throw std::runtime_error("no intake at the front desk");
  IntakeForm corrected = *there;
  corrected.allergies = QStringLiteral("Latex, penicillin");
  co_await front.intakes->saveIntakeEdit(corrected, *there);
}

void keptIntakeStands(std::exception_ptr error, KeptDevice& tablet, KeptDevice& front, BackendStandIn& server,
                      KeptActing mode) {
  const std::optional<Json> row = server.row(QStringLiteral("intake_forms"), kKeptIntake);
  ASSERT_TRUE(row);
  // Never completed over allergies the patient was not shown.
  EXPECT_EQ(row->value("status", Json()), Json("draft")) << row->dump();
  EXPECT_EQ(row->value("allergies", Json()), Json("Latex, penicillin")) << row->dump();
  if (mode == KeptActing::pulledAfterItsRead) {
    // Refused on the tablet, before anything goes: the editor shows the answer first.
    EXPECT_TRUE(keptRefusedAs<IntakeChangedRefused>(error)) << keptFailureText(error);
    EXPECT_EQ(row->value("medications", Json()), Json("")) << row->dump();
  } else {
    EXPECT_FALSE(error) << "the tablet holds nothing newer than what its editor showed: " << keptFailureText(error);
    // What the patient typed is kept, as a draft over the correction.
    EXPECT_EQ(row->value("medications", Json()), Json("Metformin 500 mg")) << row->dump();
  }
  for (KeptDevice* d : {&tablet, &front}) {
    const std::optional<IntakeForm> here = runTask(d->intakes->getFormById(kKeptIntake));
    ASSERT_TRUE(here);
    EXPECT_EQ(here->status, QStringLiteral("draft"));
    EXPECT_EQ(here->allergies, QStringLiteral("Latex, penicillin"));
    if (mode == KeptActing::notYetPulled) EXPECT_EQ(here->medications, QStringLiteral("Metformin 500 mg"));
    EXPECT_EQ(d->queued(QStringLiteral("intake_forms")).size(), 0u);
  }
  const std::vector<take_backs::TakenBack> told = runTask(tablet.engine->takenBackChanges());
  if (mode == KeptActing::pulledAfterItsRead) {
    EXPECT_TRUE(told.empty()) << "nothing left the tablet, nothing was taken back";
    return;
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, kKeptIntake);
  EXPECT_EQ(told[0].act, QStringLiteral("completed"));
  EXPECT_EQ(told[0].cause, QStringLiteral("changed_elsewhere"));
  EXPECT_EQ(told[0].kept, QStringLiteral("draft")) << "told that her answers are kept, unsigned";
}

// ---- a dentist's note under a visit another desk signed first

const QString kKeptRecord = QStringLiteral("vr-1");
const QString kKeptNote = QStringLiteral("n-tramadol");
const QString kKeptNoteWords = QStringLiteral("Tramadol 50 mg given for pain at 10:40.");

QCoro::Task<> makeKeptVisit(KeptDevice& front, KeptDevice& acting) {
  VisitRecord draft;
  draft.id = kKeptRecord;
  draft.patientId = kKeptPatient;
  draft.appointmentId = QStringLiteral("appt-1");
  draft.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  draft.visitKind = QStringLiteral("exam");
  co_await front.wrapups->createDraftIfAbsent(draft);
  draft.narrative = QStringLiteral("Caries on 36.");
  co_await front.wrapups->saveRecord(draft);
  VisitNote own;
  own.id = QStringLiteral("n-own");
  own.patientId = kKeptPatient;
  own.recordId = kKeptRecord;
  own.kind = VisitNoteKind::narrative;
  own.body = QStringLiteral("Caries on 36.");
  own.writtenAt = own.createdAt = DateTime::utc(2025, 3, 4, 9, 30);
  co_await front.notes->saveNote(own);
  front.sync();
  acting.sync();
}

QCoro::Task<KeptAct> openKeptVisit(KeptDevice& dentist) {
  co_return [&dentist]() -> QCoro::Task<> {
    const ClockOverride behind(keptBehindClock());
    VisitNote note;
    note.id = kKeptNote;
    note.patientId = kKeptPatient;
    note.recordId = kKeptRecord;
    note.kind = VisitNoteKind::narrative;
    note.body = kKeptNoteWords;
    note.writtenAt = note.createdAt = Clock::now().truncatedToSeconds();
    co_await dentist.notes->saveNote(note);
  };
}

QCoro::Task<> signKeptVisit(KeptDevice& front) {
  const ClockOverride ahead(keptAheadClock());
  const std::optional<VisitRecord> record = co_await front.wrapups->getRecord(kKeptRecord);
  if (!record) throw std::runtime_error("no visit record at the signing desk");
  VisitRecord signedRecord = *record;
  signedRecord.summary = QStringLiteral("Caries on 36.");
  signedRecord.outcome = VisitOutcome::done;
  co_await front.wrapups->signAsShown(signedRecord,
                                      RecordAsShown{.record = *record,
                                                    .notes = co_await front.notes->notesFor(kKeptRecord),
                                                    .rows = co_await front.wrapups->entriesFor(kKeptRecord)});
}

void keptNoteStands(std::exception_ptr error, KeptDevice& dentist, KeptDevice&, BackendStandIn& server, KeptActing) {
  EXPECT_FALSE(error) << "the desk had not pulled the signature: " << keptFailureText(error);
  const std::optional<Json> record = server.row(QStringLiteral("visit_records"), kKeptRecord);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value("status", Json()), Json("signed"));
  EXPECT_FALSE(server.row(QStringLiteral("visit_notes"), kKeptNote))
      << "no line under a signature that never covered it";
  EXPECT_EQ(dentist.outboxCount(), 0) << "nothing held toward a line that can stand nowhere";
  // Her words stay on her desk, set aside to be filed again as an addendum.
  const std::optional<VisitRecord> here = runTask(dentist.wrapups->getRecord(kKeptRecord));
  ASSERT_TRUE(here);
  ASSERT_TRUE(here->isSigned());
  const QList<VisitNote> aside =
      linesAfterSignature(*here, runTask(dentist.notes->notesFor(kKeptRecord)), dentist.session.userId);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(aside.front().id, kKeptNote);
  EXPECT_EQ(aside.front().body, kKeptNoteWords);
  EXPECT_TRUE(aside.front().setAside);
  const std::vector<take_backs::TakenBack> told = runTask(dentist.engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, kKeptNote);
  EXPECT_EQ(told[0].act, QStringLiteral("added"));
  EXPECT_EQ(told[0].cause, QStringLiteral("signed_elsewhere"));
  EXPECT_EQ(told[0].kept, QStringLiteral("set_aside"));
  EXPECT_EQ(told[0].words, kKeptNoteWords) << "its take-back says what it said";
  // A pull again changes nothing of it: the server never held it.
  dentist.sync();
  EXPECT_EQ(linesAfterSignature(*here, runTask(dentist.notes->notesFor(kKeptRecord)), dentist.session.userId).size(),
            1);
}

// ---- a clinic form completed with the patient

const QString kKeptForm = QStringLiteral("form-1");
const Json kKeptFormDraft = Json{{"phone", "0912 000 0001"}, {"full_name", "Sara Zand"}};

QCoro::Task<> makeKeptForm(KeptDevice& front, KeptDevice& acting) {
  FormSubmission s;
  s.id = kKeptForm;
  s.patientId = kKeptPatient;
  s.templateId = QStringLiteral("tpl-registration");
  s.templateCode = QStringLiteral("registration");
  s.titleEn = QStringLiteral("Registration");
  s.answers = kKeptFormDraft;
  s.requiresSignature = false;
  s.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
  co_await front.forms->saveSubmission(s, std::nullopt);
  front.sync();
  acting.sync();
}

FormSubmission keptFormOn(KeptDevice& d) {
  for (const FormSubmission& s : runTask(d.forms->getSubmissionsForPatient(kKeptPatient)))
    if (s.id == kKeptForm) return s;
  throw std::runtime_error("no form on this desk");
}

// What the patient typed at the desk since the last draft.
const Json kKeptFormTyped = Json{{"email", "sara@example.test"},
                                 {"emergency_contact", "Ali Zand, 0912 000 0009"},
                                 {"payer", "Tamin"},
                                 {"attestation", true}};

// Answers by question, in whatever order they were stored.
bool keptSameAnswers(const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
  for (auto it = b.begin(); it != b.end(); ++it)
    if (!a.contains(it.key()) || a.at(it.key()) != it.value()) return false;
  return true;
}

QCoro::Task<KeptAct> openKeptForm(KeptDevice& desk) {
  const FormSubmission shown = keptFormOn(desk);
  co_return [&desk, shown]() -> QCoro::Task<> {
    const ClockOverride behind(keptBehindClock());
    FormSubmission filled = shown;
    for (auto it = kKeptFormTyped.begin(); it != kKeptFormTyped.end(); ++it) filled.answers[it.key()] = it.value();
    filled.notes = QStringLiteral("Filled with the patient at the desk.");
    filled.status = QStringLiteral("completed");
    filled.signedAt = Clock::now().truncatedToSeconds();
    filled.signerName = QStringLiteral("Sara Zand");
    co_await desk.forms->saveSubmission(filled, shown);
  };
}

QCoro::Task<> correctKeptPhone(KeptDevice& front) {
  const ClockOverride ahead(keptAheadClock());
  const FormSubmission shown = keptFormOn(front);
  FormSubmission corrected = shown;
  corrected.answers["phone"] = "0912 000 0002";
  co_await front.forms->saveSubmission(corrected, shown);
}

void keptFormStands(std::exception_ptr error, KeptDevice& desk, KeptDevice& front, BackendStandIn& server, KeptActing) {
  EXPECT_FALSE(error) << "the desk had not pulled the correction: " << keptFailureText(error);
  Json expected = kKeptFormDraft;
  expected["phone"] = "0912 000 0002";
  for (auto it = kKeptFormTyped.begin(); it != kKeptFormTyped.end(); ++it) expected[it.key()] = it.value();
  const std::optional<Json> row = server.row(QStringLiteral("form_submissions"), kKeptForm);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("status", Json()), Json("draft")) << "not signed over an answer its signer never read";
  EXPECT_TRUE(
      keptSameAnswers(jsonObjectOrEmpty(QString::fromStdString(row->value("answers_json", std::string()))), expected))
      << row->dump();
  EXPECT_EQ(row->value("notes", Json()), Json("Filled with the patient at the desk.")) << row->dump();
  for (KeptDevice* d : {&desk, &front}) {
    const FormSubmission here = keptFormOn(*d);
    EXPECT_EQ(here.status, QStringLiteral("draft"));
    EXPECT_TRUE(keptSameAnswers(here.answers, expected)) << here.answers.dump();
    EXPECT_EQ(d->queued(QStringLiteral("form_submissions")).size(), 0u);
  }
  const std::vector<take_backs::TakenBack> told = runTask(desk.engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, kKeptForm);
  EXPECT_EQ(told[0].act, QStringLiteral("completed"));
  EXPECT_EQ(told[0].cause, QStringLiteral("changed_elsewhere"));
  EXPECT_EQ(told[0].kept, QStringLiteral("draft"));
}

std::vector<KeptRoad> keptRoads() {
  return {
      {"an intake completed on the tablet",
       {KeptActing::pulledAfterItsRead, KeptActing::notYetPulled},
       makeKeptIntake,
       openKeptIntake,
       correctKeptAllergies,
       keptIntakeStands},
      {"a note under a visit signed elsewhere first",
       {KeptActing::notYetPulled},
       makeKeptVisit,
       openKeptVisit,
       signKeptVisit,
       keptNoteStands},
      {"a clinic form completed with the patient",
       {KeptActing::notYetPulled},
       makeKeptForm,
       openKeptForm,
       correctKeptPhone,
       keptFormStands},
  };
}

using KeptCase = std::tuple<size_t, KeptActing>;

class KeptTypedTwoDevicesTest : public SyncedDeviceFixture<KeptDevice>,
                                public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptTypedTwoDevicesTest, ARefusalKeepsWhatTheMemberTyped) {
  const KeptRoad road = keptRoads().at(std::get<0>(GetParam()));
  const KeptActing mode = std::get<1>(GetParam());
  // The other desk is a dentist's too: one who charts may sign the visit.
  auto other = newDevice(QStringLiteral("surgery"),
                         standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                             QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                         UserRole::dentist);
  auto acting = newDevice(QStringLiteral("surgery-2"),
                          standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                              QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                          UserRole::dentist);
  KeptDevice& front = *other;
  Patient sara;
  sara.id = kKeptPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  runTask(road.make(front, *acting));

  const KeptAct act = runTask(road.open(*acting));
  runTask(road.other(front));
  front.sync();
  if (mode == KeptActing::pulledAfterItsRead) acting->sync();
  const std::exception_ptr error = failureOf(act());
  acting->sync();
  front.sync();
  acting->sync();
  road.stands(error, *acting, front, *standIn_, mode);
}

std::string keptCaseName(const ::testing::TestParamInfo<KeptCase>& info) {
  static const char* const kRoads[] = {"IntakeCompletedOnTheTablet", "NoteUnderAVisitSignedElsewhere",
                                       "ClinicFormCompletedWithThePatient"};
  return std::string(kRoads[std::get<0>(info.param)]) +
         (std::get<1>(info.param) == KeptActing::pulledAfterItsRead ? "PulledAfterItsRead" : "NotYetPulled");
}

// Each road with each of its ways of meeting the other desk's change.
std::vector<KeptCase> keptCases() {
  std::vector<KeptCase> out;
  const std::vector<KeptRoad> roads = keptRoads();
  for (size_t i = 0; i < roads.size(); ++i)
    for (const KeptActing mode : roads[i].modes) out.emplace_back(i, mode);
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, KeptTypedTwoDevicesTest, ::testing::ValuesIn(keptCases()), &keptCaseName);

}  // namespace
}  // namespace qiv::test
