// A plan's lines worked through the app's own wiring as the clinic's owner:
// a caries charted on another tooth is added from the plan's card, a line
// that completed work on its tooth replaced is declined from the other card,
// a line moves to a visit of its own and is completed with a material the
// stock cannot give in full (the longer notice), then undone from the
// notice: the line, its charge and the stock are back. A line's completion
// sheet standing open while another desk corrects the line's tooth shows
// the correction and says so before its confirm, which completes the line
// as it shows it.

#include "core/di/service_registry.h"
#include "core/utils/money_context.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/plans/plan_rules.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/treatment_material_repository.h"
#include "presentation/features/inventory/material_pick_list.h"
#include "presentation/features/inventory/material_picker_sheet.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/plan_fee_dialog.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/plan_materials_editor.h"
#include "presentation/features/treatment_plan/plan_retired_lines_card.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"
#include "support/app/app_harness.h"
#include "support/app/plan_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QTest>

namespace qiv::test {
namespace {

template <typename Shown>
Shown* planLinesShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* self = qobject_cast<Shown*>(w); self && self->isVisible()) return self;
    for (Shown* s : w->findChildren<Shown*>())
      if (s->isVisible()) return s;
  }
  return nullptr;
}

ClinicalRecord planLinesFinding(const char* id, int tooth, const char* condition, const char* status, int day) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("pl-p1");
  r.toothNumber = tooth;
  r.surfaceId = QStringLiteral("O");
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::local(2024, 5, day, 10, 0);
  return r;
}

TEST(WholeAppPlanLines, TheOwnerWorksAPlansLinesFromItsCardsAndSheets) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  putPlanPatient(app, QStringLiteral("pl-p1"), "Reza", "Amini");
  putPlanRows(app, QStringLiteral("pl-p1"), QStringLiteral("pl-plan"), QStringLiteral("Proposed"),
              {{QStringLiteral("pl-l1"), QStringLiteral("D2391"), 1200, QStringLiteral("Planned"),
                QStringLiteral("Undecided"), 1},
               {QStringLiteral("pl-l2"), QStringLiteral("D1110"), 800, QStringLiteral("Planned"),
                QStringLiteral("Accepted"), 1}});
  runTask(registry.get<SyncEngine>().syncNow());
  TreatmentPlanRepository& plans = registry.get<TreatmentPlanRepository>();
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return runTask(plans.getItemsForPlan(QStringLiteral("pl-plan"))).size() == 2; }));
  // The chart: the caries under line 1 was struck when an amalgam was done there; another caries on 46.
  ClinicalRecordRepository& chart = registry.get<ClinicalRecordRepository>();
  runTask(chart.saveRecord(planLinesFinding("pl-c1", 36, "CARIES", "PLANNED", 1)));
  runTask(chart.retireRecords({QStringLiteral("pl-c1")}, DateTime::local(2024, 5, 3, 10, 0)));
  runTask(chart.saveRecord(planLinesFinding("pl-a1", 36, "AMALGAM", "COMPLETED", 3)));
  runTask(chart.saveRecord(planLinesFinding("pl-c2", 46, "CARIES", "EXISTING", 4)));
  // One paste in stock, three planned for line 2.
  InventoryRepository& inventory = registry.get<InventoryRepository>();
  const InventoryItem paste = runTask(inventory.createItem(QStringLiteral("Prophy paste"), 1, QStringLiteral("cup")));
  runTask(registry.get<TreatmentMaterialRepository>().save(TreatmentMaterial{
      QStringLiteral("pl-m1"), QStringLiteral("pl-l2"), paste.id, paste.name, 3, paste.unit, 0, std::nullopt}));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/pl-p1/treatment-plans/pl-plan")));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.pageAs<PlanDetailPage>() && app.pageAs<PlanDetailPage>()->body(); }));
  QPointer<PlanDetailPage> page = app.pageAs<PlanDetailPage>();
  const auto line = [&](const char* id) {
    for (const auto& l : runTask(plans.getItemsForPlan(QStringLiteral("pl-plan"))))
      if (l.id == QLatin1String(id)) return l;
    return TreatmentPlanItem{};
  };

  // The caries on 46 is added from its card.
  auto* missing = page->findChild<UnaddressedFindingsCard*>();
  ASSERT_TRUE(missing);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return missing->rowTexts() == QStringList{QStringLiteral("Tooth 46 · Caries")};
  })) << missing->rowTexts().join(u'|').toStdString();
  ASSERT_TRUE(app.click(missing->addButtons()[0]));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    if (PlanFeeDialog* fee = planLinesShown<PlanFeeDialog>()) {
      fee->text()->setText(QStringLiteral("900"));
      QTest::mouseClick(fee->saveButton(), Qt::LeftButton);
    }
    return runTask(plans.getItemsForPlan(QStringLiteral("pl-plan"))).size() == 3;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return missing->isHidden(); }));

  // Line 1's finding is gone from the chart: declined from the other card.
  auto* retired = page->findChild<RetiredLinesCard*>();
  ASSERT_TRUE(retired);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return retired->declineButtons().size() == 1; }));
  ASSERT_TRUE(app.click(retired->declineButtons()[0]));
  EXPECT_TRUE(retired->isHidden());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return line("pl-l1").acceptance == PlanCodes::declined; }));

  // Line 2 goes to a visit of its own.
  ASSERT_TRUE(app.click(page->body()->tileFor(QStringLiteral("pl-l2"))));
  PlanItemSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = planLinesShown<PlanItemSheet>()) != nullptr; }));
  ASSERT_TRUE(sheet->newVisitChip());
  ASSERT_TRUE(app.click(sheet->newVisitChip()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return line("pl-l2").visitNumber == 2; }));

  // Completed with three pastes planned and one in stock: the longer notice,
  // with Undo for the owner. The fee changed on another desk while the line's
  // sheet stood open: the completion sheet bills the fee as it stands now.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return planLinesShown<PlanItemSheet>() == nullptr; }));
  ASSERT_TRUE(app.click(page->body()->tileFor(QStringLiteral("pl-l2"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = planLinesShown<PlanItemSheet>()) != nullptr; }));
  runTask(plans.updateItemFee(QStringLiteral("pl-l2"), Money::fromReal(850)));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const TreatmentPlanItem& l : page->bloc().state().items)
      if (l.id == u"pl-l2") return l.fee == Money::fromReal(850);
    return false;
  }));
  // The line's sheet follows: it shows the new fee and says it changed.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = planLinesShown<PlanItemSheet>();
    return sheet && !sheet->changedText().isEmpty();
  }));
  EXPECT_TRUE(sheet->changedText().startsWith(u"Changed on another device: fee "))
      << sheet->changedText().toStdString();
  EXPECT_TRUE(sheet->detailsText().contains(MoneyContext(false).money(Money::fromReal(850))))
      << sheet->detailsText().toStdString();
  ASSERT_TRUE(app.click(sheet->completeButton()));
  CompleteItemSheet* complete = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (complete = planLinesShown<CompleteItemSheet>()) != nullptr && !complete->loading(); }));
  EXPECT_TRUE(complete->billingText().contains(MoneyContext(false).money(Money::fromReal(850))))
      << complete->billingText().toStdString();
  ASSERT_TRUE(complete->picks());
  ASSERT_EQ(complete->picks()->size(), 1u);
  EXPECT_EQ(complete->picks()->front().qty, 3);
  ASSERT_TRUE(app.click(complete->confirmButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return line("pl-l2").status == PlanCodes::completed; }));
  NoticeCard* notice = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(app.root()->window());
    notice = host ? host->current() : nullptr;
    return notice && notice->request().message.startsWith(u"Procedure completed");
  }));
  EXPECT_EQ(notice->request().message,
            u"Procedure completed. Only 1 of 3 taken for \u2068Prophy paste\u2069: stock ran short.");
  EXPECT_EQ(notice->request().durationMs, 8000);
  ASSERT_TRUE(notice->request().action);
  ASSERT_TRUE(app.click(notice->actionButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return line("pl-l2").status == PlanCodes::planned; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const auto& item : runTask(inventory.getAllItems()))
      if (item.id == paste.id) return item.quantity == 1;
    return false;
  })) << "the paste taken is back";
}

// A line's materials, chosen as a user chooses them: the line's sheet, its
// materials row, the editor's add button and the inventory picker's row.
TEST(WholeAppPlanLines, ALinesMaterialIsPickedFromTheInventoryPickerOfItsSheet) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  putPlanPatient(app, QStringLiteral("pm-p1"), "Sima", "Picker");
  putPlanRows(app, QStringLiteral("pm-p1"), QStringLiteral("pm-plan"), QStringLiteral("Proposed"),
              {{QStringLiteral("pm-l1"), QStringLiteral("D2391"), 1200, QStringLiteral("Planned"),
                QStringLiteral("Accepted"), 1}});
  TreatmentPlanRepository& plans = registry.get<TreatmentPlanRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    return runTask(plans.getItemsForPlan(QStringLiteral("pm-plan"))).size() == 1;
  }));
  InventoryRepository& inventory = registry.get<InventoryRepository>();
  const InventoryItem resin = runTask(inventory.createItem(QStringLiteral("Composite A2"), 8, QStringLiteral("g")));
  runTask(inventory.createItem(QStringLiteral("Bonding agent"), 2, QStringLiteral("ml")));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/pm-p1/treatment-plans/pm-plan")));
  QPointer<PlanDetailPage> page;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<PlanDetailPage>();
    return page && page->body() && page->body()->tileFor(QStringLiteral("pm-l1"));
  }));
  // The plan's pull may still redraw its tiles: a press on a tile that went
  // with a redraw is pressed again on the new one.
  PlanItemSheet* sheet = nullptr;
  for (int attempt = 0; attempt < 5 && !sheet; ++attempt) {
    QWidget* tile = page->body()->tileFor(QStringLiteral("pm-l1"));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      tile = page->body()->tileFor(QStringLiteral("pm-l1"));
      return tile && tile->isVisible();
    }));
    app.click(tile);
    AppHarness::waitUntil([&] { return (sheet = planLinesShown<PlanItemSheet>()) != nullptr; }, 3000);
  }
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->materialsRow());
  ASSERT_TRUE(app.click(sheet->materialsRow()));
  PlanMaterialsEditor* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (editor = planLinesShown<PlanMaterialsEditor>()) != nullptr && !editor->loading(); }));
  ASSERT_TRUE(app.click(editor->list()->addButton()));
  MaterialPickerSheet* picker = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (picker = planLinesShown<MaterialPickerSheet>()) != nullptr && !picker->loading(); }));
  picker->searchField()->setText(QStringLiteral("composite"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return picker->shownRows().contains(resin.id); }))
      << picker->shownRows().join(u',').toStdString();
  QListWidgetItem* row = nullptr;
  for (int i = 0; i < picker->list()->count(); ++i)
    if (picker->shownRows().value(i) == resin.id) row = picker->list()->item(i);
  ASSERT_TRUE(row);
  QPointer<MaterialPickerSheet> open(picker);
  QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualItemRect(row).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !open || !open->isVisible(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->list()->rowCount() == 1; }));
  EXPECT_TRUE(editor->list()->rowText(0).contains(u"Composite A2")) << editor->list()->rowText(0).toStdString();
  ASSERT_TRUE(app.click(editor->saveButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return runTask(registry.get<AppDatabase>().run([](Connection& c) {
             return c.scalar(
                 QStringLiteral("SELECT COUNT(*) FROM treatment_materials WHERE plan_item_id = 'pm-l1' "
                                "AND deleted = 0"));
           })).toInteger() == 1;
  })) << "the pick is planned on the line";
}

// The completion sheet over a line another desk changes while it stands
// open, driven through the window's own hit testing: the sheet shows the
// tooth as it is stored now and says it changed, and its confirm completes
// the crown where the sheet now says it is, charged once, and nowhere else.
TEST(WholeAppPlanLines, ALinesCompletionSheetShowsACorrectionPulledWhileItStandsOpen) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
    ASSERT_TRUE(app.waitForSplashDone());
    app.setLook(fa, false);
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
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->body()->tileFor(QStringLiteral("pl-crown")) != nullptr; }));
    // Clicked once the window shows it where it is laid out, as a person would.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      QWidget* tile = page->body()->tileFor(QStringLiteral("pl-crown"));
      QWidget* there = widgetWhereShown(tile);
      return there && (there == tile || tile->isAncestorOf(there));
    }));
    clickWhereShown(page->body()->tileFor(QStringLiteral("pl-crown")));
    PlanItemSheet* sheet = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = planLinesShown<PlanItemSheet>()) != nullptr; }));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return widgetWhereShown(sheet->completeButton()) != nullptr; }));
    clickWhereShown(sheet->completeButton());
    CompleteItemSheet* complete = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (complete = planLinesShown<CompleteItemSheet>()) != nullptr && !complete->loading(); }));
    EXPECT_EQ(complete->workText(), fa ? QStringLiteral("دندان ۳۶") : QStringLiteral("Tooth 36"));
    EXPECT_TRUE(complete->changedText().isEmpty());

    // Another desk corrects the crown's tooth; this desk pulls it while the sheet stands open.
    Json corrected = *app.backend().row(QStringLiteral("treatment_plan_items"), QStringLiteral("pl-crown"));
    corrected["tooth_number"] = 26;
    corrected["updated_at"] = planRowTime(DateTime::now().add(std::chrono::seconds(1)));
    app.backend().putRow(QStringLiteral("treatment_plan_items"), corrected);
    runTask(sync.syncNow());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !complete->changedText().isEmpty(); }));
    EXPECT_EQ(complete->changedText(),
              fa ? QStringLiteral("در دستگاه دیگری تغییر کرد: دندان ۳۶ به ۲۶. پیش از ثبت انجام، آن را بررسی کنید.")
                 : QStringLiteral("Changed on another device: tooth 36 to 26. Check it before you complete it."));
    EXPECT_EQ(complete->workText(), fa ? QStringLiteral("دندان ۲۶") : QStringLiteral("Tooth 26"));
    auto* said = complete->findChild<QWidget*>(QStringLiteral("planComplete:changed"));
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(crown().status, PlanCodes::planned) << "nothing is completed before the member confirms";

    ASSERT_EQ(widgetWhereShown(complete->confirmButton()), complete->confirmButton())
        << "the confirm is reached by the mouse";
    clickWhereShown(complete->confirmButton());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return crown().status == PlanCodes::completed; }));
    EXPECT_EQ(crown().toothNumber, 26);
    const auto completedOn = [&](int tooth) {
      int n = 0;
      for (const ClinicalRecord& r :
           runTask(registry.get<ClinicalRecordRepository>().getRecordsForPatient(QStringLiteral("pl-p1"))))
        if (r.toothNumber == tooth && r.status == u"COMPLETED") ++n;
      return n;
    };
    EXPECT_EQ(completedOn(26), 1);
    EXPECT_EQ(completedOn(36), 0);
  }
}

// The line's sheet over a line another desk changes and then removes while it
// stands open, driven through the window's own hit testing: it shows the
// tooth as stored now and says it changed, and it closes, saying so, when the
// line is removed; nothing is written.
TEST(WholeAppPlanLines, ALinesSheetFollowsTheLineAnotherDeskChangesAndRemoves) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
    ASSERT_TRUE(app.waitForSplashDone());
    app.setLook(fa, false);
    ServiceRegistry& registry = app.registry();
    SyncEngine& sync = registry.get<SyncEngine>();
    putPlanPatient(app, QStringLiteral("pl-p1"), "Reza", "Amini");
    putPlanRows(app, QStringLiteral("pl-p1"), QStringLiteral("pl-plan"), QStringLiteral("Proposed"),
                {{QStringLiteral("pl-crown"), QStringLiteral("D2740"), 1200, QStringLiteral("Planned"),
                  QStringLiteral("Accepted"), 1}});
    runTask(sync.syncNow());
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
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = planLinesShown<PlanItemSheet>()) != nullptr; }));
    EXPECT_TRUE(sheet->changedText().isEmpty());

    Json row = *app.backend().row(QStringLiteral("treatment_plan_items"), QStringLiteral("pl-crown"));
    row["tooth_number"] = 26;
    row["updated_at"] = planRowTime(DateTime::now().add(std::chrono::seconds(1)));
    app.backend().putRow(QStringLiteral("treatment_plan_items"), row);
    runTask(sync.syncNow());
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      sheet = planLinesShown<PlanItemSheet>();
      return sheet && !sheet->changedText().isEmpty();
    }));
    EXPECT_EQ(sheet->changedText(), fa ? QStringLiteral("در دستگاه دیگری تغییر کرد: دندان ۳۶ به ۲۶")
                                       : QStringLiteral("Changed on another device: tooth 36 to 26"));
    EXPECT_TRUE(sheet->detailsText().startsWith(fa ? QStringLiteral("دندان ۲۶") : QStringLiteral("Tooth 26")))
        << sheet->detailsText().toStdString();
    auto* said = sheet->findChild<QWidget*>(QStringLiteral("planLine:changed"));
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->isVisible());
    // The line's name is said once, as it stands.
    // (A sheet is a window of its own and a child of the page: each label once.)
    QSet<QLabel*> titles;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      titles.clear();
      for (QWidget* w : QApplication::topLevelWidgets())
        for (QLabel* title : w->findChildren<QLabel*>(QStringLiteral("planLine:title")))
          if (title->isVisible()) titles.insert(title);
      return titles.size() == 1;
    })) << titles.size();
    EXPECT_EQ((*titles.begin())->text(), sheet->titleText());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return widgetWhereShown(sheet->completeButton()) != nullptr; }))
        << "the sheet as it stands now is reached by the mouse";

    row["deleted"] = true;
    row["updated_at"] = planRowTime(DateTime::now().add(std::chrono::seconds(2)));
    app.backend().putRow(QStringLiteral("treatment_plan_items"), row);
    runTask(sync.syncNow());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return planLinesShown<PlanItemSheet>() == nullptr; }));
    NoticeCard* notice = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      SnackBarHost* host = SnackBarHost::of(app.root()->window());
      notice = host ? host->current() : nullptr;
      return notice != nullptr;
    }));
    EXPECT_EQ(notice->request().message, fa ? QStringLiteral("این خدمت در دستگاه دیگری حذف شد.")
                                            : QStringLiteral("This procedure was removed on another device."));
    EXPECT_EQ(runTask(sync.unsyncedChangeCount()), 0) << "nothing is written";
  }
}

}  // namespace
}  // namespace qiv::test
