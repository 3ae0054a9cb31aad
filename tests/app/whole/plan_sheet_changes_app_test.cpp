// A crown's completion sheet stands open while another desk changes the line
// twice (its tooth, then its fee), each pulled in turn: the sheet names every
// change since it opened, never only the last, and its confirm completes the
// crown as the sheet now shows it. And a completion the clinic's record does
// not keep is no longer told as done once its refusal is told.

#include "core/di/service_registry.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "support/app/app_harness.h"
#include "support/app/plan_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>

namespace qiv::test {
namespace {

template <typename Shown>
Shown* shownOnScreen() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* self = qobject_cast<Shown*>(w); self && self->isVisible()) return self;
    for (Shown* s : w->findChildren<Shown*>())
      if (s->isVisible()) return s;
  }
  return nullptr;
}

struct TwoChanges {
  bool fa;
  const char16_t* afterTooth;
  // The two fees (%1, %2) as the clinic's amounts read in a sentence.
  const char16_t* afterFee;
};

const TwoChanges kTwoChanges[] = {
    {false, u"Changed on another device: tooth 36 to 26. Check it before you complete it.",
     u"Changed on another device: tooth 36 to 26; fee %1 to %2. Check it before you complete it."},
    {true, u"در دستگاه دیگری تغییر کرد: دندان ۳۶ به ۲۶. پیش از ثبت انجام، آن را بررسی کنید.",
     u"در دستگاه دیگری تغییر کرد: دندان ۳۶ به ۲۶، تعرفه %1 به %2. پیش از ثبت انجام، آن را بررسی کنید."},
};

TEST(WholeAppPlanSheetChanges, ACompletionSheetNamesEveryChangeSinceItOpenedNotOnlyTheLast) {
  for (const TwoChanges& road : kTwoChanges) {
    SCOPED_TRACE(road.fa ? "fa" : "en");
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
    ASSERT_TRUE(app.waitForSplashDone());
    app.setLook(road.fa, false);
    ServiceRegistry& registry = app.registry();
    SyncEngine& sync = registry.get<SyncEngine>();
    putPlanPatient(app, QStringLiteral("pl-p1"), "Reza", "Amini");
    putPlanRows(app, QStringLiteral("pl-p1"), QStringLiteral("pl-plan"), QStringLiteral("Proposed"),
                {{QStringLiteral("pl-crown"), QStringLiteral("D2740"), 1200, QStringLiteral("Planned"),
                  QStringLiteral("Accepted"), 1}});
    runTask(sync.syncNow());
    TreatmentPlanRepository& plans = registry.get<TreatmentPlanRepository>();
    const auto crown = [&] {
      for (const auto& l : runTask(plans.getItemsForPlan(QStringLiteral("pl-plan"))))
        if (l.id == u"pl-crown") return l;
      return TreatmentPlanItem{};
    };
    ASSERT_TRUE(AppHarness::waitUntil([&] { return crown().toothNumber == 36; }));

    ASSERT_TRUE(app.go(QStringLiteral("/patients/pl-p1/treatment-plans/pl-plan")));
    ASSERT_TRUE(
        AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() && app.pageAs<PlanDetailPage>()->body(); }));
    QPointer<PlanDetailPage> page = app.pageAs<PlanDetailPage>();
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      QWidget* tile = page->body()->tileFor(QStringLiteral("pl-crown"));
      QWidget* there = tile ? widgetWhereShown(tile) : nullptr;
      return there && (there == tile || tile->isAncestorOf(there));
    }));
    clickWhereShown(page->body()->tileFor(QStringLiteral("pl-crown")));
    PlanItemSheet* sheet = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = shownOnScreen<PlanItemSheet>()) != nullptr; }));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return widgetWhereShown(sheet->completeButton()) != nullptr; }));
    clickWhereShown(sheet->completeButton());
    CompleteItemSheet* complete = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (complete = shownOnScreen<CompleteItemSheet>()) != nullptr && !complete->loading(); }));
    EXPECT_TRUE(complete->changedText().isEmpty());

    // Another desk corrects the tooth, then the fee; this desk pulls each in turn.
    Json row = *app.backend().row(QStringLiteral("treatment_plan_items"), QStringLiteral("pl-crown"));
    row["tooth_number"] = 26;
    row["updated_at"] = planRowTime(DateTime::now().add(std::chrono::seconds(1)));
    app.backend().putRow(QStringLiteral("treatment_plan_items"), row);
    runTask(sync.syncNow());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !complete->changedText().isEmpty(); }));
    EXPECT_EQ(complete->changedText(), QString::fromUtf16(road.afterTooth));
    row["fee"] = 1500;
    row["updated_at"] = planRowTime(DateTime::now().add(std::chrono::seconds(2)));
    app.backend().putRow(QStringLiteral("treatment_plan_items"), row);
    runTask(sync.syncNow());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return crown().fee == Money::fromReal(1500); }));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return complete->changedText() != QString::fromUtf16(road.afterTooth); }));
    const ClinicConfig& clinic = ClinicConfig::instance();
    EXPECT_EQ(complete->changedText(),
              QString::fromUtf16(road.afterFee)
                  .arg(clinic.isolatedMoney(road.fa, 1200), clinic.isolatedMoney(road.fa, 1500)));
    EXPECT_EQ(complete->workText(), road.fa ? QStringLiteral("دندان ۲۶") : QStringLiteral("Tooth 26"));
    EXPECT_EQ(crown().status, PlanCodes::planned) << "nothing is completed before the member confirms";

    clickWhereShown(complete->confirmButton());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return crown().status == PlanCodes::completed; }));
    EXPECT_EQ(crown().toothNumber, 26);
    EXPECT_EQ(crown().fee, Money::fromReal(1500));
  }
}

// A dentist completes a charged crown while her desk is cut off, after
// another desk changed its fee: her notice says it is completed, without an
// "Undo" (a charge is not hers to void). Back online the completion is
// refused and told as not kept; the notice that it was completed goes then,
// not when its time runs out.
TEST(WholeAppPlanSheetChanges, TheCompletedNoticeGoesWhenTheRefusalOfTheCompletionIsTold) {
  // The notices count down on time this test never moves.
  const NoticeTimersOverride noticeTimers(std::make_shared<VirtualTimers>(DateTime::now()));
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  putPlanPatient(app, QStringLiteral("pl-p1"), "Reza", "Amini");
  putPlanRows(app, QStringLiteral("pl-p1"), QStringLiteral("pl-plan"), QStringLiteral("Proposed"),
              {{QStringLiteral("pl-crown"), QStringLiteral("D2740"), 1200, QStringLiteral("Planned"),
                QStringLiteral("Accepted"), 1}});
  runTask(sync.syncNow());
  TreatmentPlanRepository& plans = registry.get<TreatmentPlanRepository>();
  const auto crown = [&] {
    for (const auto& l : runTask(plans.getItemsForPlan(QStringLiteral("pl-plan"))))
      if (l.id == u"pl-crown") return l;
    return TreatmentPlanItem{};
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return crown().toothNumber == 36; }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/pl-p1/treatment-plans/pl-plan")));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() && app.pageAs<PlanDetailPage>()->body(); }));
  QPointer<PlanDetailPage> page = app.pageAs<PlanDetailPage>();

  // Cut off; meanwhile another desk sets the crown's fee.
  app.stopBackend();
  runTask(sync.syncNow(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync.snapshot().keepsChangesHere(); }));
  Json row = *app.backend().row(QStringLiteral("treatment_plan_items"), QStringLiteral("pl-crown"));
  row["fee"] = 1500;
  row["updated_at"] = planRowTime(DateTime::now());
  app.backend().putRow(QStringLiteral("treatment_plan_items"), row);

  ASSERT_TRUE(AppHarness::waitUntil([&] {
    QWidget* tile = page->body()->tileFor(QStringLiteral("pl-crown"));
    QWidget* there = tile ? widgetWhereShown(tile) : nullptr;
    return there && (there == tile || tile->isAncestorOf(there));
  }));
  clickWhereShown(page->body()->tileFor(QStringLiteral("pl-crown")));
  PlanItemSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = shownOnScreen<PlanItemSheet>()) != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return widgetWhereShown(sheet->completeButton()) != nullptr; }));
  clickWhereShown(sheet->completeButton());
  CompleteItemSheet* complete = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (complete = shownOnScreen<CompleteItemSheet>()) != nullptr && !complete->loading(); }));
  clickWhereShown(complete->confirmButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return crown().status == PlanCodes::completed; }));
  const QString completed = QStringLiteral("Procedure completed");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeText(page) == completed; })) << noticeText(page).toStdString();
  EXPECT_FALSE(noticeAction(page)) << "no Undo: the charge is not the dentist's to void";

  // Back online: the completion is refused, taken back and told.
  ASSERT_TRUE(app.startBackend());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return crown().status == PlanCodes::planned && sync.snapshot().takenBack == 1;
  }));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return noticeText(page) != completed; }))
      << "still told as completed beside its refusal";
  EXPECT_EQ(SnackBarHost::of(page->window())->queued(), 0);
}

}  // namespace
}  // namespace qiv::test
