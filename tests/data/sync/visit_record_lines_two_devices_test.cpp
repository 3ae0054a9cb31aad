// Two dentists' desks over the local backend, one visit record between them.
// The signing desk's page reads the record and its lines (its notes and
// rows); the colleague changes a line (adds a note, adds a row, takes her
// note off, corrects it) and syncs; the signing desk signs what its page
// showed, having pulled the change after the page read it, or not yet. A
// signature covers the lines its page showed: pulled, the signing is refused
// on the desk and nothingFirst is sent; not yet pulled, the server refuses it and
// the desk takes the record back, told. Nothing stands signed with a line its
// signer never saw, and signed over what the page shows next, it stands.

#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/wrapup/signed_lines.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

const QString kLinesPatient = QStringLiteral("p-1");
const QString kLinesRecord = QStringLiteral("vr-1");

class LinesDevice : public PatientDevice {
 public:
  LinesDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "visitSign"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
    notes = std::make_unique<OfflineVisitNoteRepository>(*db, *engine, session, *permissions);
  }
  ~LinesDevice() override {
    stop();
    notes.reset();
    wrapups.reset();
  }

  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
  std::unique_ptr<OfflineVisitNoteRepository> notes;
};

VisitNote linesNoteOf(const QString& id, const QString& body) {
  VisitNote n;
  n.id = id;
  n.patientId = kLinesPatient;
  n.recordId = kLinesRecord;
  n.kind = VisitNoteKind::narrative;
  n.body = body;
  n.writtenAt = n.createdAt = DateTime::utc(2025, 3, 4, 9, 30);
  return n;
}

ClinicalEntry linesRowOf(const QString& id, const QString& text) {
  ClinicalEntry e;
  e.id = id;
  e.patientId = kLinesPatient;
  e.recordId = kLinesRecord;
  e.source = EntrySource::doctorManual;
  e.kind = QStringLiteral("finding");
  e.text = text;
  e.status = QStringLiteral("confirmed");
  return e;
}

// What the signing desk's page shows of the record: read from its store.
struct Page {
  VisitRecord record;
  QList<VisitNote> notes;
  QList<ClinicalEntry> rows;
};

Page linesPageOf(LinesDevice& d) {
  std::optional<VisitRecord> record = runTask(d.wrapups->getRecord(kLinesRecord));
  if (!record) throw std::runtime_error("no visit record on this desk");
  return {*record, runTask(d.notes->notesFor(kLinesRecord)), runTask(d.wrapups->entriesFor(kLinesRecord))};
}

// Signed as the wrap-up signs: over the record and lines the page shows.
QCoro::Task<> signPage(LinesDevice& d, Page page) {
  VisitRecord signedRecord = page.record;
  signedRecord.summary = QStringLiteral("Caries on 36.");
  signedRecord.outcome = VisitOutcome::done;
  co_await d.wrapups->signAsShown(signedRecord,
                                  RecordAsShown{.record = page.record, .notes = page.notes, .rows = page.rows});
}

struct LineRoad {
  const char* name;
  // What the colleague wrote before the signing desk's page read the record.
  std::function<QCoro::Task<>(LinesDevice&)> before;
  // Her change of the record's lines after the page read them.
  std::function<QCoro::Task<>(LinesDevice&)> change;
  // The line as the server then holds it: its table, id, and whether it stands.
  const char* table;
  const char* id;
  bool stands;
  // A column of it the change wrote, as the server then holds it.
  const char* column = nullptr;
  const char* value = nullptr;
};

QCoro::Task<> nothingFirst(LinesDevice&) { co_return; }

std::vector<LineRoad> lineRoads() {
  return {
      {"a visit note added", nothingFirst,
       [](LinesDevice& c) {
         return c.notes->saveNote(
             linesNoteOf(QStringLiteral("n-tramadol"), QStringLiteral("Tramadol 50 mg given for pain.")));
       },
       "visit_notes", "n-tramadol", true},
      {"a row added", nothingFirst,
       [](LinesDevice& c) {
         return c.wrapups->saveEntries({linesRowOf(QStringLiteral("e-37"), QStringLiteral("Caries on 37."))});
       },
       "clinical_entries", "e-37", true},
      {"her note taken off",
       [](LinesDevice& c) {
         return c.notes->saveNote(linesNoteOf(QStringLiteral("n-ibu"), QStringLiteral("Ibuprofen 400 mg given.")));
       },
       [](LinesDevice& c) -> QCoro::Task<> {
         VisitNote gone = linesNoteOf(QStringLiteral("n-ibu"), QStringLiteral("Ibuprofen 400 mg given."));
         gone.deleted = true;
         co_await c.notes->saveNote(gone);
       },
       "visit_notes", "n-ibu", false},
      {"her note corrected",
       [](LinesDevice& c) {
         return c.notes->saveNote(linesNoteOf(QStringLiteral("n-ibu"), QStringLiteral("Ibuprofen 400 mg given.")));
       },
       [](LinesDevice& c) {
         return c.notes->saveNote(
             linesNoteOf(QStringLiteral("n-ibu"), QStringLiteral("Ibuprofen 400 mg given; allergic rash at 10:40.")));
       },
       "visit_notes", "n-ibu", true},
      // The record's own row travels with its signature as the page showed it.
      {"the record's narrative corrected", nothingFirst,
       [](LinesDevice& c) -> QCoro::Task<> {
         std::optional<VisitRecord> r = co_await c.wrapups->getRecord(kLinesRecord);
         if (!r) throw std::runtime_error("no visit record");
         r->narrative = QStringLiteral("Caries on 36 and 37; 37 to be filled first.");
         co_await c.wrapups->saveRecord(*r);
       },
       "visit_records", "vr-1", true, "narrative", "Caries on 36 and 37; 37 to be filled first."},
  };
}

enum class Signer { notYetPulled, pulledAfterPageRead };

using VisitRecordLinesTwoDesksTest = SyncedDeviceFixture<LinesDevice>;

class VisitRecordLinesTest : public SyncedDeviceFixture<LinesDevice>,
                             public ::testing::WithParamInterface<std::tuple<size_t, Signer>> {};

TEST_P(VisitRecordLinesTest, ASignatureCoversTheLinesItsPageShowed) {
  const LineRoad road = lineRoads().at(std::get<0>(GetParam()));
  const Signer signer = std::get<1>(GetParam());
  auto desk = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
  auto colleague = newDevice(QStringLiteral("surgery-2"),
                             standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                 QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                             UserRole::dentist);
  Patient sara;
  sara.id = kLinesPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();

  VisitRecord draft;
  draft.id = kLinesRecord;
  draft.patientId = kLinesPatient;
  draft.appointmentId = QStringLiteral("appt-1");
  draft.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  draft.visitKind = QStringLiteral("exam");
  runTask(desk->wrapups->createDraftIfAbsent(draft));
  runTask(desk->notes->saveNote(linesNoteOf(QStringLiteral("n-own"), QStringLiteral("Caries on 36."))));
  runTask(desk->wrapups->saveEntries({linesRowOf(QStringLiteral("e-36"), QStringLiteral("Caries on 36."))}));
  desk->sync();
  colleague->sync();
  runTask(road.before(*colleague));
  colleague->sync();
  desk->sync();

  const Page shown = linesPageOf(*desk);
  runTask(road.change(*colleague));
  colleague->sync();
  if (signer == Signer::pulledAfterPageRead) desk->sync();

  const QString table = QString::fromLatin1(road.table);
  const QString lineId = QString::fromLatin1(road.id);
  if (signer == Signer::pulledAfterPageRead) {
    // The desk holds the line by now: nothingFirst is signed, nothingFirst queued.
    EXPECT_THROW(runTask(signPage(*desk, shown)), VisitRecordChangedSinceShown);
    EXPECT_EQ(desk->queued(QStringLiteral("visit_records")).size(), 0u);
  } else {
    runTask(signPage(*desk, shown));
  }
  desk->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("visit_records"), kLinesRecord);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("status", Json()), Json("draft")) << "no signature over a line its signer never saw";
  const std::optional<Json> line = standIn_->row(table, lineId);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->value("deleted", false), !road.stands) << line->dump();
  if (road.column) EXPECT_EQ(line->value(road.column, Json()), Json(road.value)) << line->dump();
  const std::optional<VisitRecord> here = runTask(desk->wrapups->getRecord(kLinesRecord));
  ASSERT_TRUE(here);
  EXPECT_EQ(here->status, QStringLiteral("draft"));
  EXPECT_EQ(desk->queued(QStringLiteral("visit_records")).size(), 0u);
  // A signature the server did not keep is told; one never sent is not.
  const std::vector<take_backs::TakenBack> told = runTask(desk->engine->takenBackChanges());
  if (signer == Signer::notYetPulled) {
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rowId, kLinesRecord);
    EXPECT_EQ(told[0].act, QStringLiteral("signed"));
    EXPECT_EQ(told[0].cause, QStringLiteral("changed_elsewhere"));
  } else {
    EXPECT_TRUE(told.empty());
  }

  // The page shows the line as it stands now; signed over that, the signature stands.
  EXPECT_EQ(
      desk->count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = ? AND deleted = ?"),
                  {lineId, road.stands ? 0 : 1}),
      1)
      << "the desk holds the colleague's change";
  const Page now = linesPageOf(*desk);
  runTask(signPage(*desk, now));
  desk->sync();
  colleague->sync();
  const std::optional<Json> signedRow = standIn_->row(QStringLiteral("visit_records"), kLinesRecord);
  ASSERT_TRUE(signedRow);
  EXPECT_EQ(signedRow->value("status", Json()), Json("signed")) << signedRow->dump();
  const std::optional<VisitRecord> there = runTask(colleague->wrapups->getRecord(kLinesRecord));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->status, QStringLiteral("signed"));
  ASSERT_TRUE(there->answers.shownLines);
  EXPECT_EQ(*there->answers.shownLines, colleague->run([](Connection& c) {
    return OfflineVisitWrapupRepository::storedLines(c, kLinesRecord);
  })) << "the lines it names are those that stand under it";
}

std::string lineCaseName(const ::testing::TestParamInfo<std::tuple<size_t, Signer>>& info) {
  static const char* const kRoads[] = {"NoteAdded", "RowAdded", "NoteTakenOff", "NoteCorrected", "NarrativeCorrected"};
  return std::string(kRoads[std::get<0>(info.param)]) +
         (std::get<1>(info.param) == Signer::notYetPulled ? "NotYetPulled" : "PulledAfterPageRead");
}

INSTANTIATE_TEST_SUITE_P(EveryLine, VisitRecordLinesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, lineRoads().size()),
                                            ::testing::Values(Signer::notYetPulled, Signer::pulledAfterPageRead)),
                         &lineCaseName);

// Two dentists correct one line of a draft visit record, the second from a
// desk that had not pulled the first's correction: the second is asked
// (both values kept for her choice), never writes over the first unseen.
TEST_F(VisitRecordLinesTwoDesksTest, ALineCorrectedOnTwoDesksApartIsAskedNotWrittenOver) {
  struct Correction {
    const char* name;
    const char* table;
    const char* id;
    const char* column;
    std::function<QCoro::Task<>(LinesDevice&, QString text)> write;
  };
  const std::vector<Correction> cases = {
      {"a visit note", "visit_notes", "n-own", "body",
       [](LinesDevice& d, QString text) { return d.notes->saveNote(linesNoteOf(QStringLiteral("n-own"), text)); }},
      {"a row of the record", "clinical_entries", "e-36", "text",
       [](LinesDevice& d, QString text) { return d.wrapups->saveEntries({linesRowOf(QStringLiteral("e-36"), text)}); }},
  };
  auto desk = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
  auto colleague = newDevice(QStringLiteral("surgery-2"),
                             standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                 QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                             UserRole::dentist);
  Patient sara;
  sara.id = kLinesPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  VisitRecord draft;
  draft.id = kLinesRecord;
  draft.patientId = kLinesPatient;
  draft.appointmentId = QStringLiteral("appt-1");
  draft.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  draft.visitKind = QStringLiteral("exam");
  runTask(desk->wrapups->createDraftIfAbsent(draft));
  runTask(desk->notes->saveNote(linesNoteOf(QStringLiteral("n-own"), QStringLiteral("Caries on 36."))));
  runTask(desk->wrapups->saveEntries({linesRowOf(QStringLiteral("e-36"), QStringLiteral("Caries on 36."))}));
  desk->sync();
  colleague->sync();
  for (const Correction& c : cases) {
    SCOPED_TRACE(c.name);
    runTask(c.write(*colleague, QStringLiteral("Caries on 36 and 37.")));
    colleague->sync();
    runTask(c.write(*desk, QStringLiteral("Caries on 36, distal.")));
    desk->sync();
    colleague->sync();

    const std::optional<Json> server = standIn_->row(QString::fromLatin1(c.table), QString::fromLatin1(c.id));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(c.column, Json()), Json("Caries on 36 and 37.")) << server->dump();
    const auto waiting = runTask(desk->engine->bothChangedValues());
    ASSERT_EQ(waiting.size(), 1u) << "the second desk is asked";
    EXPECT_EQ(waiting.front().rowId, QString::fromLatin1(c.id));
    EXPECT_EQ(waiting.front().column, QString::fromLatin1(c.column));
    EXPECT_EQ(waiting.front().mine, Json("Caries on 36, distal."));
    runTask(desk->engine->keepBothChanged(waiting.front().id, false));
    desk->sync();
    EXPECT_EQ(desk->outboxCount(), 0);
  }
}

// A line added, on a desk that has not pulled it, to a record another desk
// signed first: the server holds no such line and takes none under a signed
// record, so the line leaves that desk too, and its dentist is told.
TEST_F(VisitRecordLinesTwoDesksTest, ALineAddedUnderARecordSignedElsewhereLeavesAndIsTold) {
  auto desk = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
  auto colleague = newDevice(QStringLiteral("surgery-2"),
                             standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                 QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                             UserRole::dentist);
  Patient sara;
  sara.id = kLinesPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  VisitRecord draft;
  draft.id = kLinesRecord;
  draft.patientId = kLinesPatient;
  draft.appointmentId = QStringLiteral("appt-1");
  draft.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  draft.visitKind = QStringLiteral("exam");
  runTask(desk->wrapups->createDraftIfAbsent(draft));
  runTask(desk->notes->saveNote(linesNoteOf(QStringLiteral("n-own"), QStringLiteral("Caries on 36."))));
  runTask(desk->wrapups->saveEntries({linesRowOf(QStringLiteral("e-36"), QStringLiteral("Caries on 36."))}));
  desk->sync();
  colleague->sync();
  runTask(signPage(*desk, linesPageOf(*desk)));
  desk->sync();
  runTask(colleague->notes->saveNote(
      linesNoteOf(QStringLiteral("n-tramadol"), QStringLiteral("Tramadol 50 mg given for pain."))));
  colleague->sync();
  colleague->sync();

  EXPECT_FALSE(standIn_->row(QStringLiteral("visit_notes"), QStringLiteral("n-tramadol")));
  const std::optional<Json> record = standIn_->row(QStringLiteral("visit_records"), kLinesRecord);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value("status", Json()), Json("signed"));
  EXPECT_EQ(colleague->outboxCount(), 0) << "nothing held toward a line that can stand nowhere";
  EXPECT_EQ(colleague->count(QStringLiteral("SELECT count(*) FROM visit_notes WHERE id = ? AND deleted = 0"),
                             {QStringLiteral("n-tramadol")}),
            0);
  const std::vector<take_backs::TakenBack> told = runTask(colleague->engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, QStringLiteral("n-tramadol"));
  EXPECT_EQ(told[0].act, QStringLiteral("added"));
  EXPECT_EQ(told[0].cause, QStringLiteral("signed_elsewhere"));
  EXPECT_EQ(told[0].patient, QStringLiteral("Sara Zand"));
}

// One record signed on two desks apart: the signing the server took first
// stands on both, and the other desk's dentist is told hers was not kept.
TEST_F(VisitRecordLinesTwoDesksTest, ARecordSignedOnTwoDesksApartTellsTheOneNotKept) {
  auto desk = newDevice(QStringLiteral("surgery"),
                        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                            QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                        UserRole::dentist);
  auto colleague = newDevice(QStringLiteral("surgery-2"),
                             standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                 QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                             UserRole::dentist);
  Patient sara;
  sara.id = kLinesPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  VisitRecord draft;
  draft.id = kLinesRecord;
  draft.patientId = kLinesPatient;
  draft.appointmentId = QStringLiteral("appt-1");
  draft.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  draft.visitKind = QStringLiteral("exam");
  runTask(desk->wrapups->createDraftIfAbsent(draft));
  runTask(desk->notes->saveNote(linesNoteOf(QStringLiteral("n-own"), QStringLiteral("Caries on 36."))));
  runTask(desk->wrapups->saveEntries({linesRowOf(QStringLiteral("e-36"), QStringLiteral("Caries on 36."))}));
  desk->sync();
  colleague->sync();
  runTask(signPage(*desk, linesPageOf(*desk)));
  desk->sync();
  {
    // A minute later the other desk, not yet pulled, corrects her note and
    // signs over the record as its page shows it: the correction waits
    // ahead of the signing, and is refused first.
    const ClockOverride later(DateTime::now().add(std::chrono::minutes(1)));
    runTask(colleague->notes->saveNote(linesNoteOf(QStringLiteral("n-own"), QStringLiteral("Caries on 36, distal."))));
    runTask(signPage(*colleague, linesPageOf(*colleague)));
  }
  colleague->sync();
  colleague->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("visit_records"), kLinesRecord);
  ASSERT_TRUE(server);
  const std::optional<VisitRecord> here = runTask(colleague->wrapups->getRecord(kLinesRecord));
  ASSERT_TRUE(here);
  ASSERT_TRUE(here->signedAt);
  const std::optional<DateTime> signedThere = SyncDate::parse(server->value("signed_at", Json()));
  ASSERT_TRUE(signedThere);
  EXPECT_EQ(here->signedAt->secondsSinceEpoch(), signedThere->secondsSinceEpoch()) << "the first signing stands";
  EXPECT_EQ(colleague->outboxCount(), 0);
  const std::vector<take_backs::TakenBack> told = runTask(colleague->engine->takenBackChanges());
  const auto toldOf = [&told](const QString& row) {
    return std::find_if(told.begin(), told.end(), [&row](const take_backs::TakenBack& t) { return t.rowId == row; });
  };
  ASSERT_NE(toldOf(kLinesRecord), told.end()) << "her signing is told";
  EXPECT_EQ(toldOf(kLinesRecord)->act, QStringLiteral("signed"));
  EXPECT_EQ(toldOf(kLinesRecord)->cause, QStringLiteral("signed_elsewhere"));
  EXPECT_NE(toldOf(QStringLiteral("n-own")), told.end()) << "and her correction";
}

}  // namespace
}  // namespace qiv::test
