// The 3D chart through the app's own wiring: a patient's chart switched to
// 3D, a surface charted by a click on the scene and found in the store, the
// plan presented from the chart's toolbar, the presentation page reached by
// its path and from the plan screen, its picture shared from the app's share
// folder, and the 3D choice remembered for the next chart.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"
#include "domain/patients/patient_repository.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"
#include "presentation/features/chart/three_d/chart_3d_toolbar.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/plan_share.h"
#include "presentation/features/chart/three_d/present_plan_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "support/app/app_harness.h"
#include "support/app/plan_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>
#include <QApplication>
#include <QTest>

namespace qiv::test {
namespace {

ClinicalRecord plannedOn(const QString& patient, const char* id, int tooth, const char* surface,
                         const char* condition) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = patient;
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QStringLiteral("PLANNED");
  r.dateRecorded = DateTime::now().truncatedToSeconds();
  return r;
}

// The platform's share, recorded where the test reads it.
class ForwardingShare : public FileShare {
 public:
  explicit ForwardingShare(std::shared_ptr<RecordingFileShare> to) : to_(std::move(to)) {}
  bool share(const QString& path, const QString& mime) override { return to_->share(path, mime); }

 private:
  std::shared_ptr<RecordingFileShare> to_;
};

Chart3DPresentationPage* openPresentation() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible())
      if (auto* page = w->findChild<Chart3DPresentationPage*>()) return page;
  return nullptr;
}

// Where the view draws the middle of an upper tooth's facing (buccal)
// surface: the scene's geometry through the view's camera.
QPoint facingSurfaceOf(const Chart3DView& view, int tooth) {
  const dental3d::SceneTooth& t = *view.controller()->scene()->tooth(tooth);
  const dental3d::RenderSettings s = view.controller()->settings();
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const Eigen::Vector3d front =
      t.placement.position + t.placement.axis * (0.5 * dims.crownHeight) + t.placement.buccal * (dims.buccolingual / 2);
  const Eigen::Vector4d c = s.camera.projectionMatrix(s.aspect()) * s.camera.viewMatrix() * front.homogeneous();
  return QPointF((c.x() / c.w() + 1) * 0.5 * s.width, (1 - c.y() / c.w()) * 0.5 * s.height).toPoint();
}

TEST(WholeAppChart3D, AChartIn3DChartedByClickAndThePlanPresented) {
  AppHarness app;
  auto share = std::make_shared<RecordingFileShare>();
  app.overrides = [share](ServiceRegistry& registry) {
    registry.registerLazySingleton<FileShare>([share] { return std::make_unique<ForwardingShare>(share); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  const QString patient = QStringLiteral("chart3d-p1");
  putPlanPatient(app, patient, "Leila", "Sadeghi");
  putPlanRows(
      app, patient, QStringLiteral("chart3d-plan"), PlanCodes::proposed,
      {{QStringLiteral("chart3d-l1"), QStringLiteral("D2740"), 9000, PlanCodes::planned, PlanCodes::undecided, 1}});
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(patient)).has_value();
      },
      90000));
  ClinicalRecordRepository& chart = app.registry().get<ClinicalRecordRepository>();
  runTask(chart.saveRecords(
      {plannedOn(patient, "chart3d-f1", 16, "WHOLE", "CROWN"), plannedOn(patient, "chart3d-f2", 46, "WHOLE", "RCT")}));

  // The chart, switched to 3D.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/chart")));
  QPointer<OdontogramPage> page;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<OdontogramPage>();
    return page && !page->cubit().state().loading && page->cubit().state().records.size() == 2;
  })) << app.location().toStdString();
  EXPECT_FALSE(page->show3d());
  ASSERT_TRUE(app.click(page->findChild<QAbstractButton*>(QStringLiteral("chart3d"))));
  ASSERT_TRUE(page->show3d());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->view3d()->isVisible() && page->view3d()->width() > 0; }));
  page->view3d()->grab();

  // Quick charting: caries to treat on the facing surface of 11, by a click
  // where the scene's geometry and the view's camera draw its middle (the
  // view's own picker does not choose the point).
  page->setPalette(QStringLiteral("CARIES"), QStringLiteral("PLANNED"));
  page->view3d()->grab();
  Chart3DView* view = page->view3d();
  const QPoint target = facingSurfaceOf(*view, 11);
  ASSERT_TRUE(view->rect().contains(target)) << target.x() << "," << target.y();
  QTest::mouseClick(view, Qt::LeftButton, {}, target);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalRecord& r : runTask(chart.getRecordsForPatient(patient)))
      if (r.toothNumber == 11 && r.conditionCode == u"CARIES" && r.surfaceId == u"B") return true;
    return false;
  })) << "the click reached the store";

  // Present the plan from the chart's toolbar: a full-screen presentation.
  ASSERT_TRUE(app.click(page->toolbar3d()->presentButton()));
  Chart3DPresentationPage* presentation = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (presentation = openPresentation()) != nullptr; }));
  EXPECT_EQ(presentation->cards().size(), 3u) << "the crown, the root canal and the caries charted by click";
  QTest::keyClick(presentation, Qt::Key_Right);
  EXPECT_EQ(presentation->current(), 0);
  const auto shared = runTask(presentation->share());
  ASSERT_TRUE(shared);
  EXPECT_TRUE(shared->endsWith(QStringLiteral("/share/treatment-plan.png")));
  EXPECT_EQ(share->shared.size(), 1);
  QTest::keyClick(presentation, Qt::Key_Escape);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return openPresentation() == nullptr; }));
  EXPECT_TRUE(app.location().endsWith(QStringLiteral("/chart")));

  // The plan screen offers the presentation, and its page opens by path.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/treatment-plans")));
  QPointer<TreatmentPlanPage> plans;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    plans = app.pageAs<TreatmentPlanPage>();
    return plans && plans->body();
  })) << app.location().toStdString();
  QStringList entries;
  for (const auto& e : plans->body()->menuEntries()) entries << e.value;
  EXPECT_TRUE(entries.contains(QStringLiteral("present"))) << entries.join(u',').toStdString();
  plans->body()->chooseMenu(QStringLiteral("present"));
  QPointer<PresentPlanPage> present;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    present = app.pageAs<PresentPlanPage>();
    return present && present->presentation();
  })) << app.location().toStdString();
  EXPECT_EQ(present->presentation()->cards().size(), 3u);
  present->presentation()->exit();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<TreatmentPlanPage>() != nullptr; }))
      << "opened over the plan screen, leaving goes back to it";

  // The next chart opens in 3D.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/chart")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<OdontogramPage>();
    return page && !page->cubit().state().loading;
  }));
  EXPECT_TRUE(page->show3d());
}

}  // namespace
}  // namespace qiv::test
