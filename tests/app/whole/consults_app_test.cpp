// Consults through the app's own wiring: the registered submit use cases ask
// the clinic's model through the local backend's AI proxy (a fake model
// service of the test's own), keep the pictures in the clinic's storage,
// store the cases and send them to the clinic; the dentist reaches them from
// the AI hub's histories, reads each result, copies it and prints the
// pathology report in both languages; the pathology case is then deleted while
// storage's removal is unreachable: its pictures leave the clinic's storage
// with the next upload pass, its page finds nothing, and its deletion
// reaches the clinic too.

#include "core/di/service_registry.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_engine.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ai/ai_hub_page.h"
#include "presentation/features/consults/consult_history_page.h"
#include "presentation/features/consults/consult_report_views.h"
#include "presentation/features/consults/etiology_result_page.h"
#include "presentation/features/consults/pathology_result_page.h"
#include "presentation/features/consults/pathology_texts.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/model/fake_model_service.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/empty/empty_state.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Writes a plain 1600 by 1200 JPEG, wider than the 1024 pixels expected in storage, so that
// shrinking can be seen. The file lives as long as the temporary folder. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
QString lesionPhoto(const QTemporaryDir& dir, const QString& name) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 120));
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "JPG"));
  return path;
}

// Looks through the backend's rows for the id and gives nullopt when there is none. A row marked
// deleted is still returned, which the last wait of the test relies on to read its flag.
std::optional<Json> consultOnServer(AppHarness& app, const QString& table, const QString& id) {
  std::optional<Json> found;
  for (const Json& row : app.backend().rows(table))
    if (row.value("id", std::string()) == id.toStdString()) found = row;
  return found;
}

TEST(WholeAppConsults, ADentistAsksForBothConsultsAndTheCasesReachTheClinic) {
  // The photo folder and the model service are declared before the app, so they are destroyed
  // after it and stay available for as long as it runs.
  QTemporaryDir files;
  FakeModelService model;
  ASSERT_TRUE(model.start());
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QString patientId;
  // The patients arrive with a pull some time after the sign-in, so the list is read again until
  // it has an entry. The first patient found serves for both consults.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QList<Patient> all = runTask(registry.get<PatientRepository>().getAllPatients());
    if (!all.isEmpty()) patientId = all.first().id;
    return !patientId.isEmpty();
  }));
  // The backend's AI proxy is pointed at the fake model before the first case is submitted;
  // without this the requests below would not reach the queued replies.
  app.backend().setModelService(model.config());
  const Json consult = {{"findings", "a white plaque on the left buccal mucosa"},
                        {"diagnosis", "frictional keratosis"},
                        {"confidence", "likely"},
                        {"differential", Json::array({"leukoplakia"})},
                        {"redFlags", Json::array()},
                        {"recommendations", Json::array({"review in two weeks"})}};
  // The pathology case sends two requests, as checked below, so two replies have to be waiting.
  // Both carry the same consult in different wrappings, plain and fenced, and the report must come
  // out right from them.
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
  // The call goes through the registered use case, so the upload, the model's answer and the
  // stored case are all the app's own work. The returned case carries the storage paths and the id
  // used in the rest of the test.
  const PathologyCase asked = runTask(registry.get<SubmitPathologyCaseUseCase>().call(pathology));
  ASSERT_EQ(model.requests().size(), 2);
  ASSERT_EQ(asked.images.size(), 2);
  for (const PathologyImageInfo& image : asked.images) {
    ASSERT_TRUE(image.isUploaded()) << image.filePath.toStdString();
    // The 1600-pixel photo must arrive 1024 wide. Missing or unreadable bytes give a null image,
    // whose width is 0, so they fail the same check.
    const QImage stored = QImage::fromData(app.backend().storedObject(image.filePath));
    EXPECT_EQ(stored.width(), 1024) << "shrunk before it left the device";
  }
  EXPECT_EQ(asked.report->impression, "frictional keratosis");

  EtiologyCaseInput etiology;
  etiology.patientId = patientId;
  etiology.presentingComplaint = QStringLiteral("Sharp pain on biting, lower left");
  etiology.history = EtiologyHistory{.onset = QStringLiteral("two weeks ago"), .character = QStringLiteral("sharp")};
  // The third reply wraps the consult in prose. It is queued after the pathology case has used up
  // its two, so it belongs to the etiology case, whose likely cause is again taken from the
  // reply's diagnosis.
  model.push(FakeModelReply::prose(consult));
  const EtiologyCase cause = runTask(registry.get<SubmitEtiologyCaseUseCase>().call(etiology));
  EXPECT_EQ(cause.report->likelyCause, "frictional keratosis");
  // The name the result pages show; none for an id no patient has.
  const Patient patient = *runTask(registry.get<PatientRepository>().getPatientById(patientId));
  // Trimming drops the stray space that joining would leave when one of the two names is empty.
  EXPECT_EQ(runTask(consultPatientName(registry.get<PatientRepository>(), patientId)),
            (patient.firstName + u' ' + patient.lastName).trimmed());
  // An unknown id gives no name and does not throw, since runTask would pass the exception on and
  // end the test.
  EXPECT_FALSE(runTask(consultPatientName(registry.get<PatientRepository>(), QStringLiteral("nobody"))));

  // Both reach the clinic.
  SyncEngine& sync = registry.get<SyncEngine>();
  // A sync pass is run at each poll before the server is read, so the test does not depend on the
  // app's own timing. Both cases must be there at the same time for the wait to end.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return consultOnServer(app, QStringLiteral("pathology_cases"), asked.id) &&
           consultOnServer(app, QStringLiteral("etiology_cases"), cause.id);
  }));
  EXPECT_EQ(
      consultOnServer(app, QStringLiteral("etiology_cases"), cause.id)->value("presenting_complaint", std::string()),
      "Sharp pain on biting, lower left");

  // The AI hub leads to the clinic's pathology history, which lists the case.
  app.setLook(false, false);
  ASSERT_TRUE(app.go(QStringLiteral("/ai")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/ai")));
  AiHubPage* hub = app.pageAs<AiHubPage>();
  ASSERT_TRUE(hub);
  // The lists are compared in order, pathology first, so this fixes both which histories a dentist
  // is offered and how they are arranged.
  ASSERT_EQ(hub->shownConsultRoutes(),
            (QStringList{QStringLiteral("/pathology/history"), QStringLiteral("/etiology/history")}));
  ASSERT_TRUE(app.click(hub->card(QStringLiteral("/pathology/history"))));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/pathology/history")));
  auto* history = app.pageAs<ConsultHistoryPage>();
  ASSERT_TRUE(history);
  // The list loads after the page opens, and cardOf gives null until the case is in it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return history->cardOf(asked.id) != nullptr; }));
  const QString name = (patient.firstName + u' ' + patient.lastName).trimmed();
  // The first callback switches language and brightness, the second names the texts that must be
  // visible in that language. The diagnosis is the model's own text, so it is expected in the same
  // words in Persian.
  shootAndCheckEveryLook(
      QStringLiteral("consults"), QStringLiteral("pathology_history_app"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [&](bool fa) {
        return QStringList{fa ? QStringLiteral("تاریخچهٔ پاتولوژی") : QStringLiteral("Pathology history"), name,
                           QStringLiteral("frictional keratosis")};
      });
  app.setLook(false, false);

  // A new name of the patient reaches the open list by itself.
  Patient renamed = patient;
  // The change is made on a copy, so that patient keeps the original names for saving them back
  // below.
  renamed.firstName = QStringLiteral("Sarah");
  runTask(registry.get<PatientRepository>().savePatient(renamed, true));
  // The page is asked for again after the looks were switched, and so is every later page that is
  // used after setLook().
  history = app.pageAs<ConsultHistoryPage>();
  ASSERT_TRUE(history);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return history->cubit().state().names.value(patientId) == (renamed.firstName + u' ' + renamed.lastName).trimmed();
  }));
  // The checks below compare with the original name, so it is saved back, and the list must show
  // it again before the card is opened.
  runTask(registry.get<PatientRepository>().savePatient(patient, true));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return history->cubit().state().names.value(patientId) == name; }));

  // Its card opens the result: the report's sections, the patient, the notice
  // and both pictures, fetched from the clinic's storage.
  history = app.pageAs<ConsultHistoryPage>();
  ASSERT_TRUE(history);
  ASSERT_TRUE(app.click(history->cardOf(asked.id)));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/pathology/result/") + asked.id));
  auto* result = app.pageAs<PathologyResultDetailPage>();
  ASSERT_TRUE(result);
  // isLoaded() says that the lookup has ended, not that it found something: for a deleted case it
  // is true while data() is null, as the end of the test shows. Both are therefore checked.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return result->isLoaded(); }));
  ASSERT_TRUE(result->data());
  EXPECT_EQ(result->data()->patientName, name);
  EXPECT_TRUE(result->findChild<PathologyReportSections*>());
  // One thumbnail for each of the two photos that were submitted.
  EXPECT_EQ(result->findChildren<PathologyImageThumb*>().size(), 2);
  EXPECT_EQ(result->menuActions(),
            (QList<PathologyResultAction>{PathologyResultAction::copyFull, PathologyResultAction::copyImpression,
                                          PathologyResultAction::exportPdf}));
  shootAndCheckEveryLook(
      QStringLiteral("consults"), QStringLiteral("pathology_result_app"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [&](bool fa) {
        return QStringList{
            fa ? QStringLiteral("محتمل‌ترین تشخیص") : QStringLiteral("Most likely diagnosis"),
            QStringLiteral("frictional keratosis"), QStringLiteral("leukoplakia"), name,
            fa ? QStringLiteral("این گزارش با کمک هوش مصنوعی") : QStringLiteral("AI-assisted report")};
      });
  app.setLook(false, false);
  result = app.pageAs<PathologyResultDetailPage>();
  ASSERT_TRUE(result);
  // The look was set back to English just above, so the copied heading is English. The full copy
  // starts with the heading, a colon and the impression on the next line; the second action
  // replaces it with the bare impression.
  result->run(PathologyResultAction::copyFull);
  EXPECT_TRUE(
      QApplication::clipboard()->text().startsWith(QStringLiteral("Most likely diagnosis:\nfrictional keratosis")))
      << QApplication::clipboard()->text().toStdString();
  result->run(PathologyResultAction::copyImpression);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("frictional keratosis"));

  // The report prints in the screen's language, English then Persian.
  const QString english = runTask(result->exportPdf());
  // An empty path means there is no file to read, so the test stops before it tries.
  ASSERT_FALSE(english.isEmpty());
  // The name is fixed up to the case id and free after it, which leaves room for a second export
  // of the same case under another name.
  EXPECT_TRUE(QFileInfo(english).fileName().startsWith(QStringLiteral("pathology_report_") + asked.id))
      << english.toStdString();
  const QString englishText = pdfTextOfFile(english);
  for (const QString& expected :
       {QStringLiteral("Pathology report"), QStringLiteral("Patient: ") + name,
        QStringLiteral("Reason for study: Mucosal lesion"), QStringLiteral("Most likely diagnosis"),
        QStringLiteral("frictional keratosis"), QStringLiteral("Confidence: likely"), QStringLiteral("• leukoplakia"),
        QStringLiteral("AI-assisted report.")})
    EXPECT_TRUE(englishText.contains(expected)) << expected.toStdString() << "\n" << englishText.toStdString();
  app.setLook(true, false);
  result = app.pageAs<PathologyResultDetailPage>();
  ASSERT_TRUE(result);
  const QString persian = runTask(result->exportPdf());
  ASSERT_FALSE(persian.isEmpty());
  // Both exports are of one case, so different paths show that the Persian report did not
  // overwrite the English one.
  EXPECT_NE(persian, english);
  const QString persianText = pdfTextOfFile(persian);
  // pdftotext loses letters of some Persian words (a medial "ی"): the words it keeps.
  for (const QString& expected :
       {QStringLiteral("گزارش پاتولوژی"), QStringLiteral("علت بررسی"), QStringLiteral("مخاطی"),
        QStringLiteral("تشخیص افتراقی"), QStringLiteral("محتمل"), QStringLiteral("frictional keratosis"), name})
    EXPECT_TRUE(persianText.contains(plainPdfText(expected))) << expected.toStdString() << "\n"
                                                              << persianText.toStdString();
  app.setLook(false, false);

  // The etiology case's page, from its history.
  ASSERT_TRUE(app.go(QStringLiteral("/etiology/history")));
  // Both histories are pages of the same class, so the cast alone does not tell them apart;
  // finding the etiology case's card does.
  auto* causes = app.pageAs<ConsultHistoryPage>();
  ASSERT_TRUE(causes);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return causes->cardOf(cause.id) != nullptr; }));
  ASSERT_TRUE(app.click(causes->cardOf(cause.id)));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/etiology/result/") + cause.id));
  auto* causePage = app.pageAs<EtiologyResultDetailPage>();
  ASSERT_TRUE(causePage);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return causePage->isLoaded(); }));
  EXPECT_TRUE(causePage->findChild<SectionedEtiologyReport*>());
  shootAndCheckEveryLook(
      QStringLiteral("consults"), QStringLiteral("etiology_result_app"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [&](bool fa) {
        return QStringList{fa ? QStringLiteral("شکایت اصلی") : QStringLiteral("Chief complaint"),
                           QStringLiteral("Sharp pain on biting, lower left"),
                           fa ? QStringLiteral("محتمل‌ترین علت") : QStringLiteral("Most likely cause")};
      });
  app.setLook(false, false);
  causePage = app.pageAs<EtiologyResultDetailPage>();
  ASSERT_TRUE(causePage);
  // The etiology page copies from a button instead of a menu action, and its heading speaks of a
  // cause where the pathology text speaks of a diagnosis.
  ASSERT_TRUE(app.click(causePage->copyButton()));
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Most likely cause:\nfrictional keratosis")))
      << QApplication::clipboard()->text().toStdString();

  // The patient's timeline (from the profile) opens the same result page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline) << app.location().toStdString();
  const QString resultPath = QStringLiteral("/pathology/result/") + asked.id;
  QString key;
  // Timeline items may have no event, and events may have no link, so both are tested before the
  // path is compared. The item's key is kept because activate() takes a key, not the item.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const TimelineListItem& item : timeline->items())
      if (item.event && item.event->tap && item.event->tap->path == resultPath) key = item.key;
    return !key.isEmpty();
  }));
  timeline->activate(key);
  ASSERT_TRUE(app.waitForRoute(resultPath)) << app.location().toStdString();
  ASSERT_TRUE(app.pageAs<PathologyResultDetailPage>());

  // Deleted here while storage's removal cannot be reached, it goes from the
  // patient's cases and from the clinic's live ones at once; its pictures
  // leave the clinic's storage with the app's next upload pass once the
  // backend answers.
  PathologyRepository& cases = registry.get<PathologyRepository>();
  // The pictures must be there before the deletion; otherwise finding them gone later would prove
  // nothing.
  for (const PathologyImageInfo& image : asked.images)
    ASSERT_FALSE(app.backend().storedObject(image.filePath).isEmpty());
  // The removal endpoint alone is made to fail, so the rest of the backend keeps answering. The
  // fault has to last through the deletion and stays until clearFaults().
  app.backend().addFault(StandInFault{
      .path = QStringLiteral("/functions/v1/delete-r2-object"), .times = -1, .action = StandInFault::Action::drop});
  // The deletion must complete although storage cannot be reached: an exception from the task
  // would come out of runTask and fail the test.
  runTask(cases.deleteCase(asked.id));
  EXPECT_TRUE(runTask(cases.getCasesForPatient(patientId)).isEmpty());
  // The pictures are still stored at this point, which shows that the fault held and that their
  // removal was left for later.
  for (const PathologyImageInfo& image : asked.images)
    EXPECT_FALSE(app.backend().storedObject(image.filePath).isEmpty()) << image.filePath.toStdString();
  app.backend().clearFaults();
  // storedObject() gives empty bytes for an object that is gone, so one picture with bytes left is
  // enough to keep the wait below going.
  const auto picturesGone = [&] {
    for (const PathologyImageInfo& image : asked.images)
      if (!app.backend().storedObject(image.filePath).isEmpty()) return false;
    return true;
  };
  // The upload pass is run by hand at each poll, so a pass that does not yet finish the removal is
  // followed by another.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<PendingUploadRetrier>().runOnce());
    return picturesGone();
  }));
  // The route of a deleted case still opens its page, which ends loading without data and shows
  // the notice in place of the report.
  ASSERT_TRUE(app.go(QStringLiteral("/pathology/result/") + asked.id));
  result = app.pageAs<PathologyResultDetailPage>();
  ASSERT_TRUE(result);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return result->isLoaded(); }));
  EXPECT_FALSE(result->data());
  EXPECT_TRUE(result->notFound()->isVisibleTo(result));
  EXPECT_EQ(result->notFound()->title(), QStringLiteral("Case not found."));
  // The row has to stay on the server with its deleted flag set. A missing row does not end the
  // wait, and a row without the flag counts as not deleted.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto row = consultOnServer(app, QStringLiteral("pathology_cases"), asked.id);
    return row && row->value("deleted", false);
  }));
  // The backend lets go of the fake model while that service is still running.
  app.backend().clearModelService();
  ASSERT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test
