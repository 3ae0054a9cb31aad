// Two desks of one clinic over the local backend, in the clinic's zone, with
// clocks minutes apart: the dentist's desk signs a visit record its page
// read while the owner, on another desk, changes the record's lines, and the
// dentist's desk is seconds behind (it has not pulled her change). Each road
// is one the server let through: a first signing of a record whose draft
// never reached the server (an insert, whose lines went unjudged), a finding
// flipped (absent, ruled out) where the lines' digest read neither, a desk of
// the release before that names no lines. Each is refused now; the record
// stays a draft everywhere, the desk takes it back and tells its dentist
// (a signature cut short by the server's words to update, held and said).

#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/wrapup/signed_lines.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

const QString kRoadPatient = QStringLiteral("p-1");
const QString kRoadRecord = QStringLiteral("vr-1");

class RoadDesk : public PatientDevice {
 public:
  RoadDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "visitSign"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
    notes = std::make_unique<OfflineVisitNoteRepository>(*db, *engine, session, *permissions);
  }
  ~RoadDesk() override {
    stop();
    notes.reset();
    wrapups.reset();
  }

  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
  std::unique_ptr<OfflineVisitNoteRepository> notes;
};

VisitNote roadNote(const QString& id, const QString& body) {
  VisitNote n;
  n.id = id;
  n.patientId = kRoadPatient;
  n.recordId = kRoadRecord;
  n.kind = VisitNoteKind::narrative;
  n.body = body;
  n.writtenAt = n.createdAt = DateTime::utc(2025, 3, 4, 9, 30);
  return n;
}

ClinicalEntry roadFinding() {
  ClinicalEntry e;
  e.id = QStringLiteral("e-36");
  e.patientId = kRoadPatient;
  e.recordId = kRoadRecord;
  e.source = EntrySource::doctorManual;
  e.kind = QStringLiteral("finding");
  e.subject = ClinicalSubject{.type = SubjectType::tooth, .teeth = {36}};
  e.text = QStringLiteral("Caries");
  e.status = QStringLiteral("confirmed");
  return e;
}

VisitRecord roadDraft() {
  VisitRecord draft;
  draft.id = kRoadRecord;
  draft.patientId = kRoadPatient;
  draft.appointmentId = QStringLiteral("appt-1");
  draft.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  draft.visitKind = QStringLiteral("exam");
  return draft;
}

struct RoadPage {
  VisitRecord record;
  QList<VisitNote> notes;
  QList<ClinicalEntry> rows;
};

RoadPage roadPageOf(RoadDesk& d) {
  std::optional<VisitRecord> record = runTask(d.wrapups->getRecord(kRoadRecord));
  if (!record) throw std::runtime_error("no visit record on this desk");
  return {*record, runTask(d.notes->notesFor(kRoadRecord)), runTask(d.wrapups->entriesFor(kRoadRecord))};
}

QCoro::Task<> signRoadPage(RoadDesk& d, RoadPage page) {
  VisitRecord signedRecord = page.record;
  signedRecord.summary = QStringLiteral("Caries on 36.");
  signedRecord.outcome = VisitOutcome::done;
  co_await d.wrapups->signAsShown(signedRecord,
                                  RecordAsShown{.record = page.record, .notes = page.notes, .rows = page.rows});
}

// What a desk of the release before sends for the same signing: its lines
// unnamed (its answers without "shown_lines").
void asTheReleaseBefore(RoadDesk& d) {
  d.run([](Connection& c) {
    OutboxStore(c).rewriteUpserts(QStringLiteral("visit_records"), kRoadRecord, [](const Json& queued) {
      Json payload = queued;
      WrapupAnswers answers = WrapupAnswers::decode(payload.value("answers_json", QString()));
      answers.shownLines.reset();
      payload["answers_json"] = answers.encode();
      return std::optional<Json>(payload);
    });
  });
}

struct SignedLinesRoad {
  const char* name;
  // Whether the dentist's draft reached the server before the owner's change.
  bool draftSent;
  // The owner's change of the record's lines on her desk.
  std::function<QCoro::Task<>(RoadDesk&)> change;
  bool releaseBefore = false;
};

std::vector<SignedLinesRoad> signedLinesRoads() {
  const auto addsANote = [](RoadDesk& owner) -> QCoro::Task<> {
    co_await owner.wrapups->createDraftIfAbsent(roadDraft());
    co_await owner.notes->saveNote(
        roadNote(QStringLiteral("n-owner"), QStringLiteral("tooth 47 mobile, extraction advised")));
  };
  const auto flips = [](QString column, QString value) {
    return [column, value](RoadDesk& owner) -> QCoro::Task<> {
      ClinicalEntry e = roadFinding();
      if (column == u"polarity") e.polarity = value;
      else e.certainty = value;
      co_await owner.wrapups->saveEntries({e});
    };
  };
  return {
      {"a draft that never reached the server, a note added under it", false, addsANote},
      {"the same with the draft sent first", true, addsANote},
      {"a finding marked absent", true, flips(QStringLiteral("polarity"), QStringLiteral("absent"))},
      {"a diagnosis ruled out", true, flips(QStringLiteral("certainty"), QStringLiteral("ruled_out"))},
      {"a desk of the release before over a note added", true, addsANote, true},
  };
}

class SignedLinesRoadsTest : public SyncedDeviceFixture<RoadDesk>, public ::testing::WithParamInterface<size_t> {};

TEST_P(SignedLinesRoadsTest, ASigningOverLinesItsPageNeverShowedStandsNowhere) {
  const SignedLinesRoad road = signedLinesRoads().at(GetParam());
  SCOPED_TRACE(road.name);
  const DeviceZone tehran("Asia/Tehran");
  auto desk = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
  // The owner charts and signs as a treating dentist does.
  standIn_->treatPatients(owner_.memberId);
  RoadDesk& owner = *device_;
  Patient sara;
  sara.id = kRoadPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(owner.patients->savePatient(sara, false));
  owner.sync();
  desk->sync();

  // The dentist writes her narrative and finds caries on 36; her draft
  // reaches the server, or only its lines do.
  runTask(desk->wrapups->createDraftIfAbsent(roadDraft()));
  runTask(desk->notes->saveNote(roadNote(QStringLiteral("n-own"), QStringLiteral("Caries on 36, to be filled."))));
  if (road.draftSent) {
    runTask(desk->wrapups->saveEntries({roadFinding()}));
    VisitRecord draft = *runTask(desk->wrapups->getRecord(kRoadRecord));
    draft.narrative = QStringLiteral("Pain on biting, lower left.");
    runTask(desk->wrapups->saveRecord(draft));
  }
  desk->sync();
  ASSERT_EQ(standIn_->row(QStringLiteral("visit_records"), kRoadRecord).has_value(), road.draftSent);
  owner.sync();

  // Her sign page reads the record; minutes ahead, the owner changes its lines.
  const RoadPage shown = roadPageOf(*desk);
  {
    const ClockOverride ahead(DateTime::now().add(std::chrono::minutes(4)));
    runTask(road.change(owner));
    owner.sync();
  }
  ASSERT_EQ(owner.outboxCount(), 0) << "the owner's change is on the server";
  // The dentist's desk, seconds behind, signs what its page showed.
  runTask(signRoadPage(*desk, shown));
  if (road.releaseBefore) asTheReleaseBefore(*desk);
  desk->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("visit_records"), kRoadRecord);
  if (server) EXPECT_NE(server->value("status", Json()), Json("signed")) << server->dump();
  const std::optional<VisitRecord> here = runTask(desk->wrapups->getRecord(kRoadRecord));
  ASSERT_TRUE(here);
  const std::vector<take_backs::TakenBack> told = runTask(desk->engine->takenBackChanges());
  if (road.releaseBefore) {
    // Held, and said: this desk is to be updated before it signs.
    EXPECT_EQ(desk->engine->snapshot().heldCause, HeldCause::updateNeeded);
    EXPECT_EQ(desk->queued(QStringLiteral("visit_records")).size(), 1u);
    return;
  }
  EXPECT_EQ(here->status, QStringLiteral("draft")) << "the desk takes the record back";
  EXPECT_EQ(desk->queued(QStringLiteral("visit_records")).size(), 0u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, kRoadRecord);
  EXPECT_EQ(told[0].act, QStringLiteral("signed"));
  EXPECT_EQ(told[0].cause, QStringLiteral("changed_elsewhere"));

  // Her page now shows the owner's change; signed over it, the signature
  // stands and covers what stands under it.
  desk->sync();
  runTask(signRoadPage(*desk, roadPageOf(*desk)));
  desk->sync();
  owner.sync();
  const std::optional<Json> signedRow = standIn_->row(QStringLiteral("visit_records"), kRoadRecord);
  ASSERT_TRUE(signedRow);
  EXPECT_EQ(signedRow->value("status", Json()), Json("signed")) << signedRow->dump();
  const std::optional<VisitRecord> there = runTask(owner.wrapups->getRecord(kRoadRecord));
  ASSERT_TRUE(there);
  ASSERT_TRUE(there->answers.shownLines);
  EXPECT_EQ(*there->answers.shownLines,
            owner.run([](Connection& c) { return OfflineVisitWrapupRepository::storedLines(c, kRoadRecord); }));
}

std::string signedLinesRoadName(const ::testing::TestParamInfo<size_t>& info) {
  static const char* const kNames[] = {"DraftNeverSent", "DraftSentFirst", "FindingMarkedAbsent", "DiagnosisRuledOut",
                                       "ReleaseBefore"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, SignedLinesRoadsTest, ::testing::Range<size_t>(0, signedLinesRoads().size()),
                         &signedLinesRoadName);

}  // namespace
}  // namespace qiv::test
