// The visit wrap-up's state holder through the app's own wiring: the holder
// the composition root makes opens the seeded visit over the app's encrypted
// store, waits for the write check before any stage or write, runs the AI
// stages against the local backend's scripted "visit-wrapup" answers (AI
// off, a failed run, a refusal, an analysis the server was still busy with),
// saves the dentist's narrative after the typing stops, and stops writing
// once the record is signed on another device.

#include "core/di/service_registry.h"
#include "core/errors/app_error_kind.h"
#include "core/utils/completer.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/wrapup_visit_seed.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;
using Step = BackendStandIn::WrapupScriptStep;

// What the analysis of the seeded visit says: one finding the dentist said
// under a new problem, and a step for the next visit.
const Json kAnalysis = {
    {"problems", Json::array({{{"ref", "P1"}, {"match", ""}, {"title", "pulpitis 36"}, {"status", "active"}}})},
    {"entries", Json::array({{{"id", "e1"}, {"problem", "P1"}, {"kind", "finding"}, {"text", "deep caries on 36"}}})},
    {"later", Json::array({{{"id", "l1"}, {"block", "steps"}, {"quote", "root canal next visit"}}})},
    {"questions", Json::array()}};

Step scripted(const char* action, Json output, const char* status = "done", const char* error = "") {
  Step step;
  step.action = QString::fromLatin1(action);
  step.output = std::move(output);
  step.status = QString::fromLatin1(status);
  step.error = QString::fromLatin1(error);
  return step;
}

class WrapupHolderApp : public ::testing::Test {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  bool startAs(const char* role) {
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return false;
    const QString clinic = app_.demoClinicId();
    runTask(registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    // The clinic's backend knows the patient, as it would once synced.
    app_.backend().putRow(QStringLiteral("patients"), Json{{"id", Seed::patient.toStdString()},
                                                           {"clinic_id", clinic.toStdString()},
                                                           {"first_name", "Sara"},
                                                           {"last_name", "Amini"},
                                                           {"deleted", false}});
    runTask(store().createDraftIfAbsent(Seed::draft()));
    return true;
  }
  ServiceRegistry& registry() { return app_.registry(); }
  VisitWrapupRepository& store() { return registry().get<VisitWrapupRepository>(); }
  static QString recordId() { return Seed::draft().id; }
  VisitWrapupCubit::Deps deps() { return registry().get<VisitWrapupCubits>().deps(); }
  // Opened as the page opens it: loaded, then the write check, then the
  // entries watch has delivered the record's rows.
  std::unique_ptr<VisitWrapupCubit> open(std::optional<VisitWrapupCubit::Deps> given = std::nullopt,
                                         bool check = true) {
    auto cubit =
        given ? std::make_unique<VisitWrapupCubit>(std::move(*given)) : registry().get<VisitWrapupCubits>().build();
    runTask(cubit->load(recordId(), false));
    if (check) runTask(cubit->checkWrite());
    return cubit;
  }
  static bool until(const std::function<bool()>& condition) { return AppHarness::waitUntil(condition); }
  QList<ClinicalEntry> storedRows() { return runTask(store().entriesFor(recordId())); }
  QList<QString> stageActions() {
    QList<QString> actions;
    for (const Json& call : app_.backend().wrapupStageCalls())
      actions.append(QString::fromStdString(call.value("action", std::string())));
    return actions;
  }
  ClinicalEntry manualRow(const char* id, const char* text) {
    ClinicalEntry row;
    row.id = QString::fromLatin1(id);
    row.patientId = Seed::patient;
    row.recordId = recordId();
    row.kind = QStringLiteral("finding");
    row.text = QString::fromLatin1(text);
    return row;
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_F(WrapupHolderApp, ItWaitsForTheWriteCheckThenPreparesAndTurnsTheAnalysisIntoRows) {
  ASSERT_TRUE(startAs("dentist"));
  runTask(store().saveEntries({manualRow("own-1", "plaque")}));
  app_.backend().scriptWrapupStages(recordId(), {scripted("prepare", Json::object())});
  auto cubit = open(std::nullopt, false);
  const VisitWrapupState& s = cubit->state();
  EXPECT_FALSE(s.loading);
  EXPECT_FALSE(s.error);
  ASSERT_TRUE(s.record);
  ASSERT_TRUE(s.facts);
  EXPECT_EQ(s.facts->patientId, Seed::patient);
  EXPECT_EQ(s.page, 0);
  EXPECT_TRUE(s.aiOn);
  EXPECT_FALSE(s.mayWrite);
  ASSERT_TRUE(until([&] { return cubit->state().rows.size() == 1; })) << "the entries watch brings the rows";

  // Before the write check nothing is asked of the AI and nothing written.
  runTask(cubit->goToPage(2));
  runTask(cubit->analyze());
  EXPECT_EQ(cubit->state().page, 2) << "a signed-out gate pages freely";
  EXPECT_TRUE(stageActions().isEmpty());
  EXPECT_EQ(storedRows().size(), 1) << "no template rows while writing is barred";

  // Allowed: the prepare stage starts by itself, once.
  runTask(cubit->goToPage(0));
  runTask(cubit->checkWrite());
  EXPECT_TRUE(cubit->state().mayWrite);
  EXPECT_FALSE(cubit->state().writeBlocker);
  ASSERT_TRUE(until([&] { return cubit->state().latestPrepare().has_value() && !cubit->state().running; }));
  EXPECT_EQ(stageActions(), QList<QString>{"prepare"});

  app_.backend().scriptWrapupStages(recordId(), {scripted("analyze", kAnalysis)});
  runTask(cubit->analyze());
  EXPECT_EQ(stageActions(), (QList<QString>{"prepare", "analyze"}));
  EXPECT_EQ(cubit->state().page, 1) << "a usable analysis opens the review";
  EXPECT_FALSE(cubit->state().notice);
  const std::optional<VisitWrapupRun> analysis = cubit->state().latestAnalyze();
  ASSERT_TRUE(analysis);
  const QString finding = runItemId(analysis->id, QStringLiteral("e1"));
  ASSERT_TRUE(until([&] {
    for (const ClinicalEntry& row : cubit->state().rows)
      if (row.id == finding) return true;
    return false;
  })) << "the analysis's finding becomes a row of the record";
  ASSERT_TRUE(until([&] { return !cubit->state().record->problems.isEmpty(); }));
  EXPECT_EQ(cubit->state().record->problems[0].id, runProblemId(analysis->id, QStringLiteral("P1")));
  const std::optional<WarningChoice> basis = cubit->state().record->answers.choiceFor(kAnalysisBasisSlot);
  ASSERT_TRUE(basis);
  EXPECT_FALSE(cubit->state().analysisStale());

  // The stored record and rows are what the state holds; a new pass makes nothing twice.
  const auto stored = runTask(store().getRecord(recordId()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->problems, cubit->state().record->problems);
  const qsizetype rows = storedRows().size();
  auto again = open();
  ASSERT_TRUE(until([&] { return again->state().rows.size() == rows; }));
  runTask(again->goToPage(0));
  EXPECT_EQ(storedRows().size(), rows);
  cubit->close();
  again->close();
}

TEST_F(WrapupHolderApp, AIOffOnTheServerEndsTheStagesSilentlyAndFailuresBecomeNotices) {
  ASSERT_TRUE(startAs("dentist"));
  // No model service: the automatic prepare is told AI is off, and says nothing.
  auto cubit = open();
  ASSERT_TRUE(until([&] { return !cubit->state().aiOn; }));
  EXPECT_FALSE(cubit->state().notice);
  EXPECT_FALSE(cubit->state().running);
  runTask(cubit->refreshSuggestions());
  runTask(cubit->analyze());
  EXPECT_EQ(stageActions(), QList<QString>{"prepare"}) << "nothing more is asked once AI is off";
  cubit->close();

  // A run that ends unusable, and a refusal, are said; the wrap-up goes on to the plan.
  app_.backend().scriptWrapupStages(
      recordId(), {scripted("prepare", Json::object()), scripted("analyze", Json::object(), "failed", "invalid")});
  auto second = open();
  ASSERT_TRUE(until([&] { return second->state().latestPrepare().has_value() && !second->state().running; }));
  runTask(second->analyze());
  EXPECT_EQ(second->state().notice, QStringLiteral("invalid"));
  EXPECT_EQ(second->state().page, 2);
  EXPECT_TRUE(second->state().aiOn);
  Step stale;
  stale.action = QStringLiteral("analyze");
  stale.httpStatus = 409;
  stale.body = Json{{"error", "stale"}};
  app_.backend().scriptWrapupStages(recordId(), {stale});
  runTask(second->analyze());
  EXPECT_EQ(second->state().notice, QStringLiteral("stale"));
  EXPECT_FALSE(second->state().running);
  second->close();
}

TEST_F(WrapupHolderApp, ABusyAnalysisGivesUpAfter210SecondsAndIsTakenOnceItsRunArrivesBySync) {
  ASSERT_TRUE(startAs("dentist"));
  app_.backend().scriptWrapupStages(
      recordId(), {scripted("prepare", Json::object()), scripted("analyze", Json::object(), "running")});
  auto cubit = open();
  ASSERT_TRUE(until([&] { return cubit->state().latestPrepare().has_value() && !cubit->state().running; }));

  // The server is still at it and nothing lands: after 210 seconds the
  // wrap-up says so and goes on to the plan.
  QCoro::Task<> waiting = cubit->analyze();
  QString busyId;
  ASSERT_TRUE(until([&] {
    for (const VisitWrapupRun& run : cubit->state().runs)
      if (run.stage == WrapupStage::analyze) busyId = run.id;
    return cubit->state().notice == u"busy" && !busyId.isEmpty();
  })) << "the server's running run is kept";
  EXPECT_EQ(cubit->state().running, WrapupStage::analyze);
  timers_->advance(std::chrono::seconds(209));
  EXPECT_EQ(cubit->state().notice, QStringLiteral("busy"));
  timers_->advance(std::chrono::seconds(1));
  runTask(std::move(waiting));
  EXPECT_EQ(cubit->state().notice, QStringLiteral("timeout"));
  EXPECT_EQ(cubit->state().page, 2);
  EXPECT_FALSE(cubit->state().running);

  // Asked again while the same run goes on; it ends, and sync brings it.
  QCoro::Task<> again = cubit->analyze();
  ASSERT_TRUE(until([&] { return cubit->state().notice == u"busy"; }));
  ASSERT_TRUE(app_.backend().finishWrapupRun(busyId, kAnalysis));
  runTask(registry().get<SyncEngine>().syncNow());
  runTask(std::move(again));
  EXPECT_EQ(cubit->state().page, 1);
  EXPECT_FALSE(cubit->state().notice);
  EXPECT_FALSE(cubit->state().running);
  ASSERT_TRUE(cubit->state().latestAnalyze());
  EXPECT_EQ(cubit->state().latestAnalyze()->id, busyId);
  cubit->close();
}

TEST_F(WrapupHolderApp, TheOwnNarrativeIsSavedOnceAfterTypingStopsAndOnceMoreOnLeaving) {
  ASSERT_TRUE(startAs("dentist"));
  auto cubit = open();
  const QString userId = *registry().get<ClinicSession>().userId;
  const QString lineId = narrativeNoteId(recordId(), userId);
  VisitNoteRepository& notes = registry().get<VisitNoteRepository>();
  const auto storedBody = [&]() -> std::optional<QString> {
    for (const VisitNote& note : runTask(notes.notesFor(recordId())))
      if (note.id == lineId) return note.body;
    return std::nullopt;
  };
  cubit->setNarrative(QStringLiteral("deep"));
  timers_->advance(std::chrono::milliseconds(400));
  cubit->setNarrative(QStringLiteral("deep caries"));
  EXPECT_EQ(cubit->ownNarrativeText(), QStringLiteral("deep caries"));
  timers_->advance(std::chrono::milliseconds(699));
  EXPECT_FALSE(storedBody()) << "not while typing goes on";
  timers_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(until([&] { return storedBody() == u"deep caries"; }));
  EXPECT_EQ(timers_->activeTimers(), 0);

  // An own line past 30000 characters holds the page; the same text again starts nothing.
  cubit->setNarrative(QString(kNarrativeNoteChars + 1, u'x'));
  runTask(cubit->goToPage(1));
  EXPECT_EQ(cubit->state().page, 0);
  EXPECT_FALSE(cubit->state().narrativeFits());
  cubit->setNarrative(QStringLiteral("deep caries, pulp exposed"));
  runTask(cubit->goToPage(1));
  EXPECT_EQ(cubit->state().page, 1) << "a page change saves the line at once";
  EXPECT_EQ(storedBody(), QStringLiteral("deep caries, pulp exposed"));
  cubit->setNarrative(QStringLiteral("deep caries, pulp exposed"));
  EXPECT_EQ(timers_->activeTimers(), 0);

  // Leaving with the line unsaved stores it, without waiting for it.
  cubit->setNarrative(QStringLiteral("deep caries, pulp exposed; lining"));
  cubit->close();
  ASSERT_TRUE(until([&] { return storedBody() == u"deep caries, pulp exposed; lining"; }));
  cubit->setNarrative(QStringLiteral("after leaving"));
  EXPECT_EQ(cubit->ownNarrativeText(), QStringLiteral("deep caries, pulp exposed; lining"));
}

TEST_F(WrapupHolderApp, OnlyTheNewestWriteCheckAppliesAndARecordSignedElsewhereTakesNoEdits) {
  ASSERT_TRUE(startAs("dentist"));
  // A slow check of an older access is overtaken by a newer one.
  auto slow = std::make_shared<Completer<std::optional<std::exception_ptr>>>();
  int calls = 0;
  VisitWrapupCubit::Deps d = deps();
  d.writeBlocker = [slow, &calls](QString) -> QCoro::Task<std::optional<std::exception_ptr>> {
    if (calls++ == 0) co_return *co_await slow->future();
    co_return std::nullopt;
  };
  auto cubit = open(d, false);
  QCoro::Task<> older = cubit->checkWrite();
  runTask(cubit->checkWrite());
  EXPECT_TRUE(cubit->state().mayWrite);
  slow->complete(std::make_exception_ptr(ChartWriteRefused(ChartWriteRefusal::noPermission)));
  runTask(std::move(older));
  EXPECT_TRUE(cubit->state().mayWrite) << "the older answer arrived last and is dropped";
  EXPECT_FALSE(cubit->state().writeBlocker);

  // Signed on another device with the narrative unsaved: the line is not
  // saved, the state says why, and no edit reaches the signed record.
  cubit->setNarrative(QStringLiteral("typed meanwhile"));
  VisitRecord record = *cubit->state().record;
  runTask(store().signRecord(record));
  ASSERT_TRUE(until([&] { return cubit->state().record->isSigned(); }));
  ASSERT_TRUE(cubit->state().saveError);
  EXPECT_THROW(std::rethrow_exception(cubit->state().saveError), VisitRecordSignedException);
  EXPECT_FALSE(cubit->writable());
  const qsizetype rows = storedRows().size();
  runTask(cubit->addRow(QStringLiteral("finding"), EntrySection::entry, QStringLiteral("late idea")));
  runTask(cubit->setOutcome(VisitOutcome::partial));
  EXPECT_FALSE(runTask(cubit->flush()));
  EXPECT_EQ(storedRows().size(), rows);
  EXPECT_FALSE(runTask(store().getRecord(recordId()))->outcome);
  cubit->close();
}

}  // namespace
}  // namespace qiv::test
