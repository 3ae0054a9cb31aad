// The perio state holder over the real store on devices of one clinic that
// sync through the local backend: drafts, today's exam, edits that cross on
// two devices, deletions with their undo and the assistant's author rule.

#include "presentation/features/perio/perio_cubit.h"

#include "core/utils/clinic_clock.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "domain/charting/chart_rights.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

// One clinic member's device: the repositories and chart rights are built on the store and engine
// of the base class, and a cubit is opened on top of them when a test asks for it.
class PerioDevice : public SyncedDevice {
 public:
  PerioDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    // The provider flag is set before the repositories are built on this session, so an
    // assistant's device never passes for a provider's.
    session.isProvider = role == UserRole::dentist;
    session.bumpRevision();
    perio = std::make_unique<OfflinePerioExamRepository>(*db, *engine, session, *permissions);
    records = std::make_unique<OfflineClinicalRecordRepository>(*db, *engine, session, *permissions);
    rights = std::make_unique<PermissionsChartRights>(*db, *permissions);
  }
  // The order matters. The cubit refers to the repositories and the rights, so it goes first; the
  // repositories and rights go after stop(), while the base class still holds the store and engine
  // they were built on.
  ~PerioDevice() override {
    cubit.reset();
    stop();
    rights.reset();
    records.reset();
    perio.reset();
  }

  // Runs load() to its end, so the returned cubit already has its state. Opening again destroys
  // the cubit before it, and a reference from an earlier call must not be used afterwards. A test
  // that depends on the date passes its own clock.
  PerioCubit& open(std::function<DateTime()> clock = {}) {
    // The records pointer and the rights captured by the lambda are not owned here, so both must
    // outlive the cubit.
    PerioCubitDeps deps{*perio, records.get(),   [r = rights.get()] { return chartWriteBlocker(*r); }, &session,
                        {},     std::move(clock)};
    cubit = std::make_unique<PerioCubit>(QStringLiteral("patient-1"), deps);
    runTask(cubit->load());
    return *cubit;
  }
  // Counts rows in the store itself, where a draft that lives only in the cubit's state does not
  // appear.
  qint64 examRows() { return count(QStringLiteral("SELECT COUNT(*) FROM perio_exams")); }

  std::unique_ptr<OfflinePerioExamRepository> perio;
  std::unique_ptr<OfflineClinicalRecordRepository> records;
  std::unique_ptr<PermissionsChartRights> rights;
  std::unique_ptr<PerioCubit> cubit;
};

// A six-site entry with no recession, bleeding or pus, and with mobility and furcation unset. With
// six zero depths it holds no values at all, which is how the tests ask for a tooth to be cleared.
PerioToothEntry toothEntry(int tooth, QList<int> depths = {3, 2, 4, 3, 2, 3}) {
  return PerioToothEntry{
      tooth,        std::move(depths), QList<int>(6, 0), QList<bool>(6, false), QList<bool>(6, false),
      std::nullopt, std::nullopt};
}

// The outcome carries its error as an exception pointer, so the refusal can only be read by
// throwing it again. Another kind of outcome, a missing error or a different exception gives an
// empty result, and a comparison with an expected refusal then fails.
std::optional<PerioWriteRefusal> refusalOf(const PerioWriteOutcome& outcome) {
  if (outcome.kind != PerioWriteKind::refused || !outcome.error) return std::nullopt;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const PerioWriteRefused& e) {
    return e.refusal();
  } catch (...) {
  }
  return std::nullopt;
}

// Two dentists of the same clinic, each with a device and store of their own, so a change crosses
// over only when both devices sync.
class PerioCubitTest : public SyncedDeviceFixture<PerioDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    const auto a = standIn_->addMember(owner_.clinicId, QStringLiteral("a@clinic.test"), QStringLiteral("pass-a-1"),
                                       QStringLiteral("dentist"));
    const auto b = standIn_->addMember(owner_.clinicId, QStringLiteral("b@clinic.test"), QStringLiteral("pass-b-1"),
                                       QStringLiteral("dentist"));
    first_ = newDevice(QStringLiteral("first"), a, UserRole::dentist);
    second_ = newDevice(QStringLiteral("second"), b, UserRole::dentist);
  }
  // The devices were built on the backend that the base fixture holds, so they go before the base
  // is torn down.
  void TearDown() override {
    first_.reset();
    second_.reset();
    SyncedDeviceFixture::TearDown();
  }
  std::unique_ptr<PerioDevice> first_;
  std::unique_ptr<PerioDevice> second_;
};

TEST_F(PerioCubitTest, ADraftIsWrittenOnceWithItsFirstChartedToothAndLeftDraftsLeaveNoTrace) {
  PerioCubit& cubit = first_->open();
  EXPECT_FALSE(cubit.state().loading);
  // Creating an exam reports saved although no row is written yet; the row count below shows it.
  ASSERT_EQ(runTask(cubit.createExam()).kind, PerioWriteKind::saved);
  ASSERT_TRUE(cubit.state().isDraft());
  ASSERT_EQ(cubit.state().exams.size(), 1);
  // Nothing to clear on a draft: unchanged, and still nothing stored.
  EXPECT_EQ(runTask(cubit.saveMeasurement(toothEntry(16, QList<int>(6, 0)))).kind, PerioWriteKind::unchanged);
  // Leaving the selection drops the draft from the list as well, because it has no charted tooth.
  cubit.clearSelection();
  EXPECT_TRUE(cubit.state().exams.isEmpty());
  EXPECT_EQ(first_->examRows(), 0);

  runTask(cubit.createExam());
  // Copied now because the first save empties draftExamId. The stored exam keeps this id, as the
  // selection shows afterwards.
  const QString examId = *cubit.state().draftExamId;
  // Two teeth saved at once share the one write of the exam.
  auto a = cubit.saveMeasurement(toothEntry(16));
  // Both saves are created before either is run to its end, so the second cannot count on the exam
  // having been written by the first.
  auto b = cubit.saveMeasurement(toothEntry(26));
  EXPECT_EQ(runTask(std::move(a)).kind, PerioWriteKind::saved);
  EXPECT_EQ(runTask(std::move(b)).kind, PerioWriteKind::saved);
  // A second queued row here would mean that each tooth had written the exam for itself.
  EXPECT_EQ(first_->queued(QStringLiteral("perio_exams")).size(), 1u);
  EXPECT_FALSE(cubit.state().draftExamId);
  EXPECT_EQ(cubit.state().selectedExamId, examId);
  // The row id is derived from the exam and the tooth, so two devices that chart the same tooth of
  // an exam write to the same row.
  EXPECT_EQ(cubit.state().measurements.value(16).id, perioMeasurementId(examId, 16));
  EXPECT_EQ(cubit.state().exams.size(), 1);
  EXPECT_EQ(cubit.state().chartedTeethCount(), 2);

  // The other device sees the exam with its author.
  first_->sync();
  // The first device has to sync before the second, or there is nothing on the server to pull yet.
  second_->sync();
  const auto there = runTask(second_->perio->getExamsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there[0].createdBy, first_->session.userId);
}

TEST_F(PerioCubitTest, TodaysExamOnTheClinicCalendarIsReopenedNotDoubled) {
  // The clinic's day turns at midnight in Tehran while this device counts UTC.
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  const DateTime now = DateTime::utc(2024, 5, 1, 21, 0);  // 00:30 on 2 May in Tehran
  struct Case {
    const char* what;
    DateTime examAt;
    bool reopened;
  };
  // Tehran is 3:30 ahead: 20:45 UTC is 00:15 on 2 May and 20:00 UTC is 23:30 on 1 May. In UTC both
  // exams and the present moment fall on 1 May, so comparing UTC dates would reopen both.
  const std::vector<Case> cases = {{"00:15 the same clinic day", DateTime::utc(2024, 5, 1, 20, 45), true},
                                   {"23:30 the clinic day before", DateTime::utc(2024, 5, 1, 20, 0), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one device, so the exam of the case before is removed first.
    first_->exec(QStringLiteral("DELETE FROM perio_exams"));
    runTask(first_->perio->saveExam(
        PerioExam{QStringLiteral("stored"), QStringLiteral("patient-1"), c.examAt, std::nullopt, std::nullopt}));
    PerioCubit& cubit = first_->open([now] { return now; });
    runTask(cubit.createExam());
    // A reopened exam leaves the list at one. Otherwise the new draft is listed beside the stored
    // exam, which makes two.
    EXPECT_EQ(cubit.state().selectedExamId == QStringLiteral("stored"), c.reopened);
    EXPECT_EQ(cubit.state().isDraft(), !c.reopened);
    EXPECT_EQ(cubit.state().exams.size(), c.reopened ? 1 : 2);
  }
  // The zone provider is static and would otherwise stay in force for the tests that run after
  // this one.
  ClinicClock::setZoneProvider({});
}

TEST_F(PerioCubitTest, AToothChangedOnAnotherDeviceWhileOpenIsRefused) {
  PerioCubit& mine = first_->open();
  runTask(mine.createExam());
  runTask(mine.saveMeasurement(toothEntry(16)));
  const QString examId = *mine.state().selectedExamId;
  first_->sync();
  second_->sync();

  PerioCubit& theirs = second_->open();
  runTask(theirs.selectExam(examId));
  // A copy of the tooth as the editor found it. It is handed back with the save, so that a change
  // made in between can be told from the user's own.
  const std::optional<PerioMeasurement> openedWith = theirs.state().measurements.value(16);
  // QHash::value() gives a default measurement for a missing tooth, so the optional is filled
  // either way; hasEntry() proves that the tooth really arrived.
  ASSERT_TRUE(openedWith && openedWith->hasEntry());
  // Tooth 16 changes on the first device while the second device edits it.
  runTask(mine.saveMeasurement(toothEntry(16, {5, 5, 5, 5, 5, 5})));
  first_->sync();
  second_->sync();
  // The open cubit may take up the pulled row after sync() has returned, so the test waits for its
  // state to show the new depth.
  ASSERT_TRUE(waitUntil([&] { return theirs.state().measurements.value(16).probingDepths.value(0) == 5; }));
  // The same figures differ on both sides: the editor opened with 3, 2, 4, 3, 2, 3, the first
  // device made them 5 and this save wants 4. Neither may silently replace the other, so the save
  // is refused.
  auto outcome = runTask(theirs.saveMeasurement(toothEntry(16, {4, 4, 4, 4, 4, 4}), openedWith));
  EXPECT_EQ(refusalOf(outcome), PerioWriteRefusal::changedElsewhere);
  // A tooth that had no values when the editor opened, and has some now.
  outcome = runTask(theirs.saveMeasurement(toothEntry(16, {4, 4, 4, 4, 4, 4}), std::optional<PerioMeasurement>{}));
  EXPECT_EQ(refusalOf(outcome), PerioWriteRefusal::changedElsewhere);
  // A refused save must leave nothing in the queue, or the next sync would still push it over the
  // other device's figures.
  EXPECT_EQ(second_->queued(QStringLiteral("perio_measurements")).size(), 0u);
  // Opened again with the new values, the save goes through.
  outcome = runTask(theirs.saveMeasurement(toothEntry(16, {4, 4, 4, 4, 4, 4}), theirs.state().measurements.value(16)));
  EXPECT_EQ(outcome.kind, PerioWriteKind::saved);
}

// The second device's tooth editor opened before the first changed the tooth
// and saves other figures after that change was pulled: both stand on the
// server and on both devices.
TEST_F(PerioCubitTest, FiguresOfAToothChangedApartOnTwoDevicesBothStand) {
  // Each device changes a different figure of the same tooth. The one check, expectBoth, is run on
  // the open cubit, on both stores and on the server's row.
  struct Case {
    const char* name;
    int tooth;
    std::function<void(PerioToothEntry&)> first, second;
    std::function<void(const PerioMeasurement&)> expectBoth;
  };
  const std::vector<Case> cases = {
      {"bleeding there, depths here", 16, [](PerioToothEntry& e) { e.bleeding[1] = true; },
       [](PerioToothEntry& e) { e.depths = {5, 4, 5, 3, 2, 3}; },
       [](const PerioMeasurement& m) {
         EXPECT_EQ(m.bleeding, QList<bool>({false, true, false, false, false, false}));
         EXPECT_EQ(m.probingDepths, QList<int>({5, 4, 5, 3, 2, 3}));
       }},
      {"mobility there, recession here", 26, [](PerioToothEntry& e) { e.mobility = 2; },
       [](PerioToothEntry& e) { e.recession = {1, 1, 0, 0, 0, 0}; },
       [](const PerioMeasurement& m) {
         EXPECT_EQ(m.mobility, std::optional<int>(2));
         EXPECT_EQ(m.recession, QList<int>({1, 1, 0, 0, 0, 0}));
       }},
  };
  PerioCubit& mine = first_->open();
  runTask(mine.createExam());
  // Both teeth are charted in one exam before the second device opens it, so the two devices start
  // from the same figures.
  for (const Case& c : cases) runTask(mine.saveMeasurement(toothEntry(c.tooth)));
  const QString examId = *mine.state().selectedExamId;
  first_->sync();
  second_->sync();
  PerioCubit& theirs = second_->open();
  runTask(theirs.selectExam(examId));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the first device's edit, so it stands for what the second editor had on screen.
    const std::optional<PerioMeasurement> openedWith = theirs.state().measurements.value(c.tooth);
    ASSERT_TRUE(openedWith && openedWith->hasEntry());
    PerioToothEntry firstEntry = toothEntry(c.tooth);
    c.first(firstEntry);
    ASSERT_EQ(runTask(mine.saveMeasurement(firstEntry)).kind, PerioWriteKind::saved);
    first_->sync();
    second_->sync();
    // Waiting for the state to differ from the opened figures makes sure that the save below
    // really comes after the change was pulled.
    ASSERT_TRUE(waitUntil([&] { return !theirs.state().measurements.value(c.tooth).sameValuesAs(*openedWith); }));
    // Built from the starting figures, not the pulled ones. For tooth 16 its bleeding is false at
    // all six sites although the first device has just flagged site 1. Because that matches
    // openedWith, it counts as untouched and the pulled flag stays; the depths differ from
    // openedWith and are written.
    PerioToothEntry secondEntry = toothEntry(c.tooth);
    c.second(secondEntry);
    ASSERT_EQ(runTask(theirs.saveMeasurement(secondEntry, openedWith)).kind, PerioWriteKind::saved);
    c.expectBoth(theirs.state().measurements.value(c.tooth));
    // This time the second device has the news, so it syncs first and the first device pulls.
    second_->sync();
    first_->sync();
    for (PerioDevice* device : {first_.get(), second_.get()}) {
      SCOPED_TRACE(device == first_.get() ? "first" : "second");
      PerioMeasurement stored;
      // If the tooth is missing, the measurement stays at its defaults and expectBoth fails.
      for (const PerioMeasurement& m : runTask(device->perio->getMeasurementsForExam(examId)))
        if (m.toothNumber == c.tooth) stored = m;
      c.expectBoth(stored);
      // An empty outbox shows that the merged row has settled and no device still has a write
      // waiting.
      EXPECT_EQ(device->outboxCount(), 0);
    }
    const std::optional<Json> server =
        standIn_->row(QStringLiteral("perio_measurements"), perioMeasurementId(examId, c.tooth));
    ASSERT_TRUE(server);
    // The server keeps the site lists as JSON text, so the repository's own readers decode them.
    // Mobility can be null in the row, so it is read as a number only when it is one.
    c.expectBoth(PerioMeasurement{.toothNumber = c.tooth,
                                  .probingDepths = OfflinePerioExamRepository::siteInts(
                                      QString::fromStdString(server->value("probing_depths_json", std::string()))),
                                  .bleeding = OfflinePerioExamRepository::siteFlags(
                                      QString::fromStdString(server->value("bleeding_sites_json", std::string()))),
                                  .recession = OfflinePerioExamRepository::siteInts(
                                      QString::fromStdString(server->value("recession_sites_json", std::string()))),
                                  .mobility = server->value("mobility", Json()).is_number()
                                                  ? std::optional<int>(server->value("mobility", 0))
                                                  : std::nullopt});
  }
}

TEST_F(PerioCubitTest, TheChartDecidesWhatIsProbedAndWhereFurcationIsKept) {
  // A completed extraction of the whole of tooth 16. The records for 36 and later 46 are copies of
  // it with their own id and tooth, and for 36 another condition code.
  ClinicalRecord gone;
  gone.id = QStringLiteral("x16");
  gone.patientId = QStringLiteral("patient-1");
  gone.toothNumber = 16;
  gone.surfaceId = QStringLiteral("WHOLE");
  gone.conditionCode = QStringLiteral("EXTRACT");
  gone.status = QStringLiteral("COMPLETED");
  gone.dateRecorded = DateTime::local(2024, 1, 1, 9);
  ClinicalRecord implant = gone;
  implant.id = QStringLiteral("i36");
  implant.toothNumber = 36;
  implant.conditionCode = QStringLiteral("IMPLANT");
  runTask(first_->records->saveRecords({gone, implant}));

  PerioCubit& cubit = first_->open();
  // Presence is worked out from the chart's records, which can reach the state after open() has
  // returned.
  ASSERT_TRUE(waitUntil([&] { return cubit.state().isAbsent(16); }));
  EXPECT_EQ(cubit.state().presenceOf(36), PerioToothPresence::implant);
  runTask(cubit.createExam());
  // The figures themselves are valid; the tooth is refused because the chart has it extracted.
  EXPECT_EQ(refusalOf(runTask(cubit.saveMeasurement(toothEntry(16)))), PerioWriteRefusal::toothMissing);

  struct Case {
    int tooth;
    bool furcationKept;
  };
  // Furcation is kept on the molar 46, but dropped on the premolar 35 and on 36, a molar position
  // that holds an implant. The save still succeeds and mobility is kept on all three.
  for (const Case& c : std::vector<Case>{{46, true}, {35, false}, {36, false}}) {
    SCOPED_TRACE(c.tooth);
    PerioToothEntry e = toothEntry(c.tooth);
    e.furcation = 2;
    e.mobility = 1;
    ASSERT_EQ(runTask(cubit.saveMeasurement(e)).kind, PerioWriteKind::saved);
    const auto stored = cubit.state().measurements.value(c.tooth);
    EXPECT_EQ(stored.furcation.has_value(), c.furcationKept);
    EXPECT_EQ(stored.mobility, 1);
  }
  // A tooth measured before the chart marked it missing does not count.
  EXPECT_EQ(cubit.state().chartedTeethCount(), 3);
  ClinicalRecord lost = gone;
  lost.id = QStringLiteral("x46");
  lost.toothNumber = 46;
  runTask(first_->records->saveRecord(lost));
  // Tooth 46 keeps its stored measurement but leaves the count, which falls from three to the
  // teeth 35 and 36.
  ASSERT_TRUE(waitUntil([&] { return cubit.state().chartedTeethCount() == 2; }));
  // The helper has to agree with the count in the state, since both leave out absent teeth.
  EXPECT_EQ(perioChartedTeeth(cubit.state().measurements.values(), cubit.state()).size(), 2);

  // Saving a tooth without values clears its stored row.
  ASSERT_EQ(runTask(cubit.saveMeasurement(toothEntry(35, QList<int>(6, 0)))).kind, PerioWriteKind::saved);
  // The clearing save reports saved because a row was there to clear; on a draft the same entry
  // reports unchanged. contains() is needed here, as value() would give a default measurement for
  // a missing tooth.
  EXPECT_FALSE(cubit.state().measurements.contains(35));
}

TEST_F(PerioCubitTest, TheOpenExamDeletedElsewhereIsReportedAndADeletionCanBeUndone) {
  PerioCubit& mine = first_->open();
  runTask(mine.createExam());
  runTask(mine.saveMeasurement(toothEntry(16)));
  runTask(mine.saveMeasurement(toothEntry(26)));
  const QString examId = *mine.state().selectedExamId;
  first_->sync();
  second_->sync();

  PerioCubit& theirs = second_->open();
  runTask(theirs.selectExam(examId));
  const PerioWriteOutcome deleted = runTask(mine.deleteExam(examId));
  ASSERT_EQ(deleted.kind, PerioWriteKind::saved);
  ASSERT_TRUE(deleted.deletion);
  // The deletion lists the measurements that went with the exam, here teeth 16 and 26, and
  // undoDelete() takes this record to bring them back.
  EXPECT_EQ(deleted.deletion->measurementIds.size(), 2);
  EXPECT_FALSE(mine.state().selectedExamId);
  EXPECT_TRUE(mine.state().exams.isEmpty());
  first_->sync();
  second_->sync();
  // The exam was open on this device when the deletion arrived, so the selection is dropped and
  // the exam itself is kept in removedWhileOpen, where it can still be named to the user.
  ASSERT_TRUE(waitUntil([&] { return theirs.state().removedWhileOpen.has_value(); }));
  EXPECT_FALSE(theirs.state().selectedExamId);
  EXPECT_EQ(theirs.state().removedWhileOpen->id, examId);

  ASSERT_EQ(runTask(mine.undoDelete(*deleted.deletion)).kind, PerioWriteKind::saved);
  EXPECT_EQ(mine.state().exams.size(), 1);
  first_->sync();
  second_->sync();
  // Read on the other device, so this shows that the undo brings back both teeth through the sync
  // and not just the exam.
  EXPECT_EQ(runTask(second_->perio->getMeasurementsForExam(examId)).size(), 2);

  // A draft goes without a record and without a write (the stored exam is
  // moved off today, so a new exam is a draft).
  runTask(first_->perio->saveExam(
      PerioExam{examId, QStringLiteral("patient-1"), DateTime::local(2020, 1, 1, 9), std::nullopt, std::nullopt}));
  // The cubit must see the new date before createExam() runs, or it would find an exam of today
  // and reopen it instead of starting a draft.
  ASSERT_TRUE(waitUntil([&] { return mine.state().exams.value(0).dateRecorded == DateTime::local(2020, 1, 1, 9); }));
  runTask(mine.createExam());
  ASSERT_TRUE(mine.state().draftExamId);
  // The moved exam has not been synced, so the queue need not be empty. Comparing it with its
  // earlier size shows that dropping the draft added nothing.
  const int queuedBefore = first_->outboxCount();
  const PerioWriteOutcome draftGone = runTask(mine.deleteExam(*mine.state().draftExamId));
  EXPECT_EQ(first_->outboxCount(), queuedBefore);
  EXPECT_EQ(draftGone.kind, PerioWriteKind::saved);
  // Nothing was stored for the draft, so there is no deletion to undo.
  EXPECT_FALSE(draftGone.deletion);
  EXPECT_EQ(mine.state().exams.size(), 1);
}

TEST_F(PerioCubitTest, AnAssistantDeletesOnlyTheExamsTheyCharted) {
  const auto member = standIn_->addMember(owner_.clinicId, QStringLiteral("asst@clinic.test"),
                                          QStringLiteral("pass-c-1"), QStringLiteral("assistant"));
  // A local device rather than a fixture member, so it is gone before TearDown() runs.
  auto assistant = newDevice(QStringLiteral("assistant"), member, UserRole::assistant);
  PerioCubit& dentists = first_->open();
  runTask(dentists.createExam());
  runTask(dentists.saveMeasurement(toothEntry(16)));
  const QString examId = *dentists.state().selectedExamId;
  first_->sync();
  assistant->sync();

  PerioCubit& cubit = assistant->open();
  ASSERT_EQ(cubit.state().exams.size(), 1);
  const PerioExam theirs = cubit.state().exams[0];
  EXPECT_EQ(refusalOf(runTask(cubit.deleteExam(examId))), PerioWriteRefusal::notAuthor);
  // An exam without an author does not count as the assistant's own, so its deletion is blocked as
  // well.
  PerioExam unsigned_ = theirs;
  unsigned_.createdBy.reset();
  EXPECT_TRUE(cubit.deleteBlockerFor(unsigned_));
  EXPECT_FALSE(dentists.deleteBlockerFor(theirs));  // a dentist may

  // The store refuses it too, and the server holds the rule against a device that skips both.
  const auto error = failureOf(assistant->perio->deleteExam(examId));
  // Checked first because rethrowing an empty exception pointer is undefined.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), PerioWriteRefused);
  Json removal = *standIn_->row(QStringLiteral("perio_exams"), examId);
  removal["deleted"] = true;
  removal["updated_at"] = "2030-01-01T00:00:00.000Z";
  // Without created_by in the upload, the server has to judge by the author it has stored itself.
  removal.erase("created_by");
  // Queued straight on the engine, which goes around the checks of both the cubit and the
  // repository and leaves the server to decide.
  runTask(assistant->engine->enqueueUpsert(QStringLiteral("perio_exams"), examId, removal));
  assistant->sync();
  // The default is true, so a row without the flag would fail this check instead of passing as not
  // deleted.
  EXPECT_EQ(standIn_->row(QStringLiteral("perio_exams"), examId)->value("deleted", true), false);

  // Their own exam they may delete, and the server takes it.
  PerioExam own{QStringLiteral("own"), QStringLiteral("patient-1"), DateTime::local(2024, 1, 5, 9), std::nullopt,
                std::nullopt};
  // Saved without an author; the server's row then carries the id of the assistant's session.
  runTask(assistant->perio->saveExam(own));
  assistant->sync();
  EXPECT_EQ(standIn_->row(QStringLiteral("perio_exams"), QStringLiteral("own"))->value("created_by", QString()),
            assistant->session.userId.value_or(QString()));
  runTask(cubit.load());
  // The local copy still has no author, and would be blocked like the unsigned exam above.
  own.createdBy = assistant->session.userId;
  EXPECT_FALSE(cubit.deleteBlockerFor(own));
  runTask(assistant->perio->deleteExam(QStringLiteral("own")));
  assistant->sync();
  // The deleted exam stays on the server as a row marked deleted, which is how other devices can
  // learn of it. The default is false here, so a missing flag fails.
  EXPECT_EQ(standIn_->row(QStringLiteral("perio_exams"), QStringLiteral("own"))->value("deleted", false), true);
}

}  // namespace
}  // namespace qiv::test
