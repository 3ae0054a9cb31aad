// Consults through the app's own wiring: the registered submit use cases ask
// the clinic's model through the local backend's AI proxy (a fake model
// service of the test's own), keep the pictures in the clinic's storage,
// store the cases and send them to the clinic; the patient's name as the
// result pages read it; the pathology case is then deleted and its deletion
// reaches the clinic too.

#include "core/di/service_registry.h"
#include "data/sync/sync_engine.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/consults/pathology_texts.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

QString lesionPhoto(const QTemporaryDir& dir, const QString& name) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 120));
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "JPG"));
  return path;
}

std::optional<Json> consultOnServer(AppHarness& app, const QString& table, const QString& id) {
  std::optional<Json> found;
  for (const Json& row : app.backend().rows(table))
    if (row.value("id", std::string()) == id.toStdString()) found = row;
  return found;
}

TEST(WholeAppConsults, ADentistAsksForBothConsultsAndTheCasesReachTheClinic) {
  QTemporaryDir files;
  FakeModelService model;
  ASSERT_TRUE(model.start());
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QList<Patient> all = runTask(registry.get<PatientRepository>().getAllPatients());
    if (!all.isEmpty()) patientId = all.first().id;
    return !patientId.isEmpty();
  }));
  app.backend().setModelService(model.config());
  const Json consult = {{"findings", "a white plaque on the left buccal mucosa"},
                        {"diagnosis", "frictional keratosis"},
                        {"confidence", "likely"},
                        {"differential", Json::array({"leukoplakia"})},
                        {"redFlags", Json::array()},
                        {"recommendations", Json::array({"review in two weeks"})}};
  model.push(FakeModelReply::json(consult));
  model.push(FakeModelReply::fenced(consult));

  PathologyCaseInput pathology;
  pathology.patientId = patientId;
  pathology.images = {
      PathologyImageDescriptor{lesionPhoto(files, QStringLiteral("cheek.jpg")), QStringLiteral("Clinical photo"),
                               std::nullopt, QStringLiteral("left cheek"), 0},
      PathologyImageDescriptor{lesionPhoto(files, QStringLiteral("close.jpg")), QStringLiteral("Clinical photo"),
                               std::nullopt, std::nullopt, 1}};
  pathology.reasonForStudy = QStringLiteral("Mucosal lesion");
  const PathologyCase asked = runTask(registry.get<SubmitPathologyCaseUseCase>().call(pathology));
  ASSERT_EQ(model.requests().size(), 2);
  ASSERT_EQ(asked.images.size(), 2);
  for (const PathologyImageInfo& image : asked.images) {
    ASSERT_TRUE(image.isUploaded()) << image.filePath.toStdString();
    const QImage stored = QImage::fromData(app.backend().storedObject(image.filePath));
    EXPECT_EQ(stored.width(), 1024) << "shrunk before it left the device";
  }
  EXPECT_EQ(asked.report->impression, "frictional keratosis");

  EtiologyCaseInput etiology;
  etiology.patientId = patientId;
  etiology.presentingComplaint = QStringLiteral("Sharp pain on biting, lower left");
  etiology.history = EtiologyHistory{.onset = QStringLiteral("two weeks ago"), .character = QStringLiteral("sharp")};
  model.push(FakeModelReply::prose(consult));
  const EtiologyCase cause = runTask(registry.get<SubmitEtiologyCaseUseCase>().call(etiology));
  EXPECT_EQ(cause.report->likelyCause, "frictional keratosis");
  // The name the result pages show; none for an id no patient has.
  const Patient patient = *runTask(registry.get<PatientRepository>().getPatientById(patientId));
  EXPECT_EQ(runTask(consultPatientName(registry.get<PatientRepository>(), patientId)),
            (patient.firstName + u' ' + patient.lastName).trimmed());
  EXPECT_FALSE(runTask(consultPatientName(registry.get<PatientRepository>(), QStringLiteral("nobody"))));

  // Both reach the clinic.
  SyncEngine& sync = registry.get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return consultOnServer(app, QStringLiteral("pathology_cases"), asked.id) &&
           consultOnServer(app, QStringLiteral("etiology_cases"), cause.id);
  }));
  EXPECT_EQ(
      consultOnServer(app, QStringLiteral("etiology_cases"), cause.id)->value("presenting_complaint", std::string()),
      "Sharp pain on biting, lower left");

  // Deleted here, it goes from the patient's cases and from the clinic's live ones.
  PathologyRepository& cases = registry.get<PathologyRepository>();
  runTask(cases.deleteCase(asked.id));
  EXPECT_TRUE(runTask(cases.getCasesForPatient(patientId)).isEmpty());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto row = consultOnServer(app, QStringLiteral("pathology_cases"), asked.id);
    return row && row->value("deleted", false);
  }));
  app.backend().clearModelService();
  ASSERT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test
