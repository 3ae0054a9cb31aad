// The wrap-up's AI stages through the app's own wiring: a dentist's draft of
// a visit goes to the clinic's backend, the composed stage client sends its
// analyze packet to "visit-wrapup", which says AI is off while no model
// service is set up; with one (a fake on 127.0.0.1) the analysis comes back
// as a run the store keeps, and a run the server was still busy with reaches
// the app through sync once it is done.

#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/visit_wrapup_stages.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "domain/patients/patient_repository.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/packet_scrub.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QUuid>

namespace qiv::test {
namespace {

std::optional<WrapupStageException> stageFailureOf(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const WrapupStageException& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

TEST(WrapupStagesApp, AnAnalysisIsRefusedWhileAIIsOffAndComesBackAsARunOnceAModelIsSetUp) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  VisitWrapupRepository& wrapups = registry.get<VisitWrapupRepository>();
  VisitRecord record;
  record.id = visitRecordIdFor(QStringLiteral("appt-stages-1"));
  record.patientId = patientId;
  record.appointmentId = QStringLiteral("appt-stages-1");
  record.occurredAt = DateTime::now();
  record.visitKind = QStringLiteral("treatment");
  runTask(wrapups.createDraftIfAbsent(record));
  record.narrative = QStringLiteral("deep caries on 36, pulp exposed");
  runTask(wrapups.saveRecord(record));
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("visit_records"), record.id).has_value(); }));

  WrapupFacts facts;
  facts.patientId = patientId;
  facts.visitAt = record.occurredAt;
  facts.names = {QStringLiteral("Sara Amini")};
  const WrapupCatalog catalog = runTask(registry.get<WrapupCatalogLoader>().load());
  const Json packet = scrubPacketNames(buildStagePacket(catalog, facts, record.narrative, ProcedureCatalog::builtIn(),
                                                        record, {}, {}, WrapupStage::analyze, {}, {}),
                                       facts.names);
  VisitWrapupStages& stages = registry.get<VisitWrapupStages>();
  const auto analyze = [&](const char* clientRunId) {
    return stages.run(QString::fromLatin1(clientRunId), packet, record.id, WrapupStage::analyze);
  };

  // No model service on the clinic's backend: AI is off, said to nobody.
  const auto off = stageFailureOf(failureOf(analyze("cr-off")));
  ASSERT_TRUE(off);
  EXPECT_EQ(off->code(), QStringLiteral("ai_off"));
  EXPECT_TRUE(off->silent());

  FakeModelService model;
  ASSERT_TRUE(model.start());
  app.backend().setModelService(model.config());
  const Json analysis = {{"problems", Json::array()},
                         {"entries", Json::array({{{"id", "e1"}, {"kind", "finding"}, {"text", "deep caries"}}})},
                         {"later", Json::array()},
                         {"questions", Json::array()}};
  model.push(FakeModelReply::fenced(analysis));
  const Json run = runTask(analyze("cr-1"));
  EXPECT_EQ(run["status"], "done");
  ASSERT_EQ(model.requests().size(), 1);
  EXPECT_TRUE(model.requests()[0].prompt().contains(QStringLiteral("deep caries on 36"))) << "the narrative went";

  // The screens keep the answered run; the newest usable analysis is it.
  runTask(
      registry.get<AppDatabase>().run([run](Connection& c) { OfflineVisitWrapupRepository::applyRemoteRun(c, run); }));
  const std::optional<VisitWrapupRun> kept = latestUsable(runTask(wrapups.runsFor(record.id)), WrapupStage::analyze);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, QString::fromStdString(run["id"].get<std::string>()));
  EXPECT_EQ(kept->output, analysis);

  // A run the server is still busy with answers busy with it; once it is
  // done, the app has it through sync alone.
  BackendStandIn::WrapupScriptStep running;
  running.output = Json::object();
  running.status = QStringLiteral("running");
  app.backend().scriptWrapupStages(record.id, {running});
  const auto busy = stageFailureOf(failureOf(analyze("cr-2")));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->code(), QStringLiteral("busy"));
  ASSERT_TRUE(busy->run());
  const QString busyId = QString::fromStdString((*busy->run())["id"].get<std::string>());
  ASSERT_TRUE(app.backend().finishWrapupRun(busyId, analysis));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    const auto newest = latestUsable(runTask(wrapups.runsFor(record.id)), WrapupStage::analyze);
    return newest && newest->id == busyId;
  })) << "the finished run reaches the app through sync";
}

}  // namespace
}  // namespace qiv::test
