// The materials editor and the complete-line sheet over the real encrypted
// store, opened as sheets and driven by clicks: picks from the line's plan
// with the items' current names (an item gone is marked), from what was
// remembered for the procedure (an item removed since dropped, "CUSTOM" and
// an unreadable memory proposing nothing), the billing line, a failed read
// that keeps Save and "Complete & record" off, a sheet closed while reading;
// the completion notice's sentences, and its "Undo" that goes with its page
// and never takes another screen's notice with it.

#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_materials_editor.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"

#include "core/utils/money_context.h"
#include "data/session/clinic_config.h"
#include "presentation/features/inventory/material_pick_list.h"
#include "presentation/treatment_plan/plan_sheets_fixture.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"

namespace qiv::test {
namespace {

// Each test opens a sheet over the fixture's page, waits until its content has read the inventory,
// and then clicks. Started holds the sheet's answer, which arrives only once the sheet has closed.
class PlanCompleteSheetTest : public PlanSheetsFixture {
 protected:
  void SetUp() override {
    PlanSheetsFixture::SetUp();
    applyLook(page_.get(), false, false);
    composite_ = makeItem(QStringLiteral("Composite A2"), 5);
    // Only 1 in stock, measured in ml: a plan that asks for 2 runs short, and the unit differs
    // from the "pcs" that planned() writes.
    bond_ = makeItem(QStringLiteral("Bonding agent"), 1, QStringLiteral("ml"));
  }
  // Stores materials as last used for a procedure code. It starts from the decoded old memory, so
  // remembering a second code adds to the first instead of starting afresh.
  void remember(const QString& code, const std::vector<std::pair<QString, int>>& used) {
    std::vector<TreatmentMaterial> materials;
    for (const auto& [item, qty] : used)
      materials.push_back(TreatmentMaterial{QStringLiteral("r-") + item, QString(), item, QStringLiteral("x"), qty,
                                            QString(), 0, std::nullopt});
    prefs_.prefs().setString(
        kLastMaterialsPreference,
        encodeLastMaterials(rememberMaterials(decodeLastMaterials(prefs_.prefs().getString(kLastMaterialsPreference)),
                                              code, materials)));
  }
  // Builds a planned material of line l1 with an id derived from the item, "m-" and the item's id,
  // so that a test can tell which plan entry a pick came from.
  TreatmentMaterial planned(const QString& item, const QString& name, int qty) const {
    return TreatmentMaterial{
        QStringLiteral("m-") + item, QStringLiteral("l1"), item, name, qty, QStringLiteral("pcs"), 0, std::nullopt};
  }
  // Looks for an overlay notice first and then for one in the snack bar of the page's window, and
  // gives an empty string when neither shows one.
  QString notice() const {
    if (NoticeCard* card = OverlayNotice::current()) return card->request().message;
    SnackBarHost* host = SnackBarHost::of(page_->window());
    return host && host->current() ? host->current()->request().message : QString();
  }
  // Opens a sheet in each language and look and saves what it shows, once
  // its content has read what it needs.
  void shootSheets(const QString& name, const std::function<QCoro::Task<>()>& open, const std::function<bool()>& ready,
                   const std::function<QStringList(bool fa)>& keys) {
    const QString dir = testBuildDir() + QStringLiteral("/shots/plans");
    QDir().mkpath(dir);
    for (bool dark : {false, true})
      for (bool fa : {false, true}) {
        applyLook(page_.get(), fa, dark);
        // Turns the sheet's Task<> into a Task<bool> that Started can hold. The task is moved in
        // as a parameter, not captured, because parameters live in the coroutine's frame while
        // this temporary lambda is gone after the statement.
        Started<bool> opened([](QCoro::Task<> t) -> QCoro::Task<bool> {
          co_await std::move(t);
          co_return true;
        }(open()));
        ASSERT_TRUE(settle(ready));
        // Lets pending events run before the texts are checked and the picture is taken, so that
        // both see the sheet after its content has arrived.
        settleEvents();
        expectLookShows(shownWindow<GlassSheet>(), fa, keys(fa));
        test::savePicture(shownWindow<GlassSheet>()->grab(),
                          dir + QStringLiteral("/%1_%2%3.png")
                                    .arg(name, fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                         dark ? QStringLiteral("_dark") : QString()));
        shownWindow<GlassSheet>()->reject();
        // The sheet's task must end before the next look opens its own sheet. Otherwise
        // shownWindow could still find the old one, and the task would outlive the values it
        // refers to.
        opened.wait();
      }
    // Returns the page to English and light, so whatever a test does after the shots starts from
    // the look SetUp gave it.
    applyLook(page_.get(), false, false);
  }
  QString composite_;
  QString bond_;
};

TEST_F(PlanCompleteSheetTest, TheMaterialsEditorStartsFromTheLinesPlanWithTheInventoryOfToday) {
  const QString gone = makeItem(QStringLiteral("Old matrix band"), 3);
  // Taking the front one relies on the store listing "Bonding agent" ahead of the other two items.
  InventoryItem renamed = runTask(items_->getAllItems()).front();  // "Bonding agent"
  renamed.name = QStringLiteral("Bonding agent (7th gen)");
  runTask(items_->updateDetails(renamed));
  // The item is deleted before the sheet opens, so the plan below names one item that has a new
  // name and one that no longer exists.
  ASSERT_TRUE(runTask(items_->deleteItem(gone)));
  Started<std::optional<std::vector<MaterialPick>>> edited(showMaterialsEditorSheet(
      page_.get(), {planned(bond_, "Bonding agent", 2), planned(gone, "Old matrix band", 1)}, items_.get()));
  ASSERT_TRUE(
      settle([] { return sheetContent<PlanMaterialsEditor>() && !sheetContent<PlanMaterialsEditor>()->loading(); }));
  PlanMaterialsEditor* editor = sheetContent<PlanMaterialsEditor>();
  ASSERT_TRUE(editor->picks());
  // The item still in stock takes its name, unit and stock of 1 from the inventory but keeps the
  // planned quantity of 2. The deleted one keeps the planned name and "pcs", has stock 0 and is
  // marked as gone. Both keep their plan entry's id.
  const std::vector<MaterialPick> expected{
      {bond_, QStringLiteral("Bonding agent (7th gen)"), QStringLiteral("ml"), 2, 1, QStringLiteral("m-") + bond_,
       false},
      {gone, QStringLiteral("Old matrix band"), QStringLiteral("pcs"), 1, 0, QStringLiteral("m-") + gone, true}};
  EXPECT_EQ(*editor->picks(), expected);
  EXPECT_EQ(editor->list()->rowText(0), u"Bonding agent (7th gen)\nOnly 1 left in stock");
  EXPECT_EQ(editor->list()->rowText(1), u"Old matrix band\nNot in inventory: nothing will be taken");
  // Raises the first quantity from 2 to 3 although only 1 is in stock: short stock warns but does
  // not limit the plan. Deleting the second row leaves a single pick in the answer.
  QTest::mouseClick(editor->list()->moreButton(0), Qt::LeftButton);
  QTest::mouseClick(editor->list()->deleteButton(1), Qt::LeftButton);
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  const auto answer = edited.wait();
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0].qty, 3);

  Started<std::optional<std::vector<MaterialPick>>> cancelled(
      showMaterialsEditorSheet(page_.get(), {planned(bond_, "Bonding agent", 2)}, items_.get()));
  ASSERT_TRUE(
      settle([] { return sheetContent<PlanMaterialsEditor>() && !sheetContent<PlanMaterialsEditor>()->loading(); }));
  QTest::mouseClick(sheetContent<PlanMaterialsEditor>()->cancelButton(), Qt::LeftButton);
  // Cancel answers with no value at all, which a caller can tell apart from an empty list of
  // materials.
  EXPECT_EQ(cancelled.wait(), std::nullopt);
}

TEST_F(PlanCompleteSheetTest, AFailedInventoryReadKeepsBothSheetsFromAnswering) {
  HeldInventory failing(*items_);
  // Makes the inventory reads fail. The same failing inventory is used for both sheets of this
  // test.
  failing.fail = true;
  Started<std::optional<std::vector<MaterialPick>>> edit(
      showMaterialsEditorSheet(page_.get(), {planned(bond_, "Bonding agent", 2)}, &failing));
  ASSERT_TRUE(
      settle([] { return sheetContent<PlanMaterialsEditor>() && sheetContent<PlanMaterialsEditor>()->failed(); }));
  PlanMaterialsEditor* editor = sheetContent<PlanMaterialsEditor>();
  EXPECT_FALSE(editor->saveButton()->isEnabled());
  // No list is built after a failed read, so code that uses list() has to expect null.
  EXPECT_EQ(editor->list(), nullptr);
  EXPECT_NE(editor->findChild<QWidget*>(QStringLiteral("plan:readFailed")), nullptr);
  EXPECT_FALSE(notice().isEmpty()) << "the shared error notice is shown once";
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(edit.wait(), std::nullopt);

  Started<std::optional<std::vector<MaterialPick>>> complete(
      showCompleteItemSheet(page_.get(), lineOf("l1", "p1", 1200), {}, {&failing, &prefs_.prefs()}));
  ASSERT_TRUE(settle([] { return sheetContent<CompleteItemSheet>() && sheetContent<CompleteItemSheet>()->failed(); }));
  EXPECT_FALSE(sheetContent<CompleteItemSheet>()->confirmButton()->isEnabled());
  QTest::mouseClick(sheetContent<CompleteItemSheet>()->confirmButton(), Qt::LeftButton);
  // The click on the disabled button must not close the sheet; it is still waiting for an answer
  // here.
  EXPECT_FALSE(complete.done());
  QTest::mouseClick(sheetContent<CompleteItemSheet>()->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(complete.wait(), std::nullopt);
}

TEST_F(PlanCompleteSheetTest, ASheetClosedWhileReadingIgnoresTheRead) {
  HeldInventory held(*items_);
  // The gate holds the inventory read open until the test completes it, so the sheet can be closed
  // at a moment when the read is certainly not done.
  held.gate = Completer<bool>();
  Started<std::optional<std::vector<MaterialPick>>> edit(
      showMaterialsEditorSheet(page_.get(), {planned(bond_, "Bonding agent", 2)}, &held));
  ASSERT_TRUE(settle([] { return sheetContent<PlanMaterialsEditor>() != nullptr; }));
  // Held weakly, because closing the sheet may delete the editor before the read ends.
  QPointer<PlanMaterialsEditor> editor = sheetContent<PlanMaterialsEditor>();
  EXPECT_TRUE(editor->loading());
  shownWindow<GlassSheet>()->reject();
  EXPECT_EQ(edit.wait(), std::nullopt);
  // Released only after the sheet has answered. The order is the point of the test: the read's
  // answer must arrive when nobody is waiting for it on screen.
  held.gate->complete(true);
  ASSERT_TRUE(waitUntil([&] { return held.readsAnswered == 1; }));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));  // the read's waiter has taken its answer and ended
  // Either outcome is accepted: the editor is gone, or it still exists and was left in its loading
  // state.
  EXPECT_TRUE(!editor || editor->loading()) << "nothing shown or changed when the read ends";
  EXPECT_TRUE(notice().isEmpty());
}

TEST_F(PlanCompleteSheetTest, TheCompleteSheetProposesThePlanElseWhatWasUsedLastTime) {
  const QString removed = makeItem(QStringLiteral("Retraction cord"), 4);
  remember(QStringLiteral("D2391"), {{composite_, 2}, {removed, 1}});
  // Something is remembered for CUSTOM on purpose. The empty proposal then shows that this code is
  // passed over, not merely that its memory was empty.
  remember(QStringLiteral("CUSTOM"), {{composite_, 1}});
  // Removed after it was remembered, so the memory for D2391 still names two items while the
  // inventory knows only the composite. The proposal shrinks to that one, with its quantity of 2.
  ASSERT_TRUE(runTask(items_->deleteItem(removed)));
  TreatmentPlanItem custom = lineOf("l1", "p1", 0);
  custom.procedureCode = QStringLiteral("CUSTOM");
  custom.description = QStringLiteral("Night guard adjustment");
  // Wraps the real preferences, which do hold a memory for D2391. Proposing nothing is therefore
  // the result of the failed read, and the sheet must still open and accept a confirm.
  FlakyPreferences unreadable(prefs_.prefs());
  unreadable.failReads = true;
  const struct Case {
    const char* name;
    TreatmentPlanItem line;
    std::vector<TreatmentMaterial> materials;
    Preferences* preferences;
    std::vector<QString> items;  // the proposed items, in order
    std::vector<int> quantities;
    bool fromLastTime;
  } cases[] = {
      {"the line's plan, whatever is remembered",
       lineOf("l1", "p1", 1200),
       {planned(bond_, "Bonding agent", 1)},
       &prefs_.prefs(),
       {bond_},
       {1},
       false},
      {"remembered, one item removed since", lineOf("l1", "p1", 1200), {}, &prefs_.prefs(), {composite_}, {2}, true},
      {"an own service proposes nothing", custom, {}, &prefs_.prefs(), {}, {}, false},
      {"an unreadable memory proposes nothing", lineOf("l1", "p1", 1200), {}, &unreadable, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the first case the plan lists the bonding agent while the memory holds the composite, so
    // the result shows that a line's own materials win over remembered ones.
    Started<std::optional<std::vector<MaterialPick>>> sheet(
        showCompleteItemSheet(page_.get(), c.line, c.materials, {items_.get(), c.preferences}));
    ASSERT_TRUE(
        settle([] { return sheetContent<CompleteItemSheet>() && !sheetContent<CompleteItemSheet>()->loading(); }));
    CompleteItemSheet* shown = sheetContent<CompleteItemSheet>();
    EXPECT_EQ(shown->fromLastTime(), c.fromLastTime);
    // The label exists in every case and is only shown or hidden, so it can be looked up without a
    // null check.
    EXPECT_EQ(shown->findChild<QWidget*>(QStringLiteral("planComplete:fromLastTime"))->isVisible(), c.fromLastTime);
    EXPECT_TRUE(shown->confirmButton()->isEnabled());
    QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
    const auto picks = sheet.wait();
    ASSERT_TRUE(picks) << "an empty list is an answer too";
    std::vector<QString> items;
    std::vector<int> quantities;
    for (const MaterialPick& p : *picks) items.push_back(p.itemId), quantities.push_back(p.qty);
    // Compared as ordered lists, so the picks have to come back in the order in which they were
    // proposed.
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(quantities, c.quantities);
  }
}

TEST_F(PlanCompleteSheetTest, TheTitleAndBillingLineSayWhatWillBeCharged) {
  // The Unicode left-to-right isolate and the mark that ends it. They are invisible but part of
  // the text, so the expected strings must contain them for an exact comparison to match.
  const QChar lri(0x2066), pdi(0x2069);
  const struct {
    double fee;
    bool fa;
    QString symbol;
    QString title;
    // The amount as the line opens with it: isolated wherever its script
    // differs from the sentence's.
    QString amount;
    QString billingEnd;
  } cases[] = {
      {1200, false, "$", "Complete Composite filling — one surface?", lri + QStringLiteral("$1,200") + pdi,
       " will be added to the patient's bill"},
      {2500000, false, "تومان", "Complete Composite filling — one surface?",
       lri + QStringLiteral("2,500,000 Toman") + pdi, " will be added to the patient's bill"},
      {2500000, true, "تومان", "انجام «ترمیم کامپوزیت» ثبت شود؟", QStringLiteral("۲٬۵۰۰٬۰۰۰ تومان"),
       " به صورت‌حساب بیمار افزوده می‌شود"},
      {1200, true, "$", "انجام «ترمیم کامپوزیت» ثبت شود؟", lri + QStringLiteral("$۱٬۲۰۰") + pdi,
       " به صورت‌حساب بیمار افزوده می‌شود"},
      {0, false, "$", "Complete Composite filling — one surface?", {}, "No fee set — nothing will be billed"},
      {0,
       true,
       "$",
       "انجام «ترمیم کامپوزیت» ثبت شود؟",
       {},
       "تعرفه‌ای ثبت نشده — چیزی به صورت‌حساب افزوده نمی‌شود"},
  };
  // The symbol is a clinic-wide setting shared with other tests, so it is kept and put back after
  // the loop. The loop uses only EXPECT checks, which do not return early, so a failed case still
  // gets to the restore.
  const QString symbol = ClinicConfig::instance().currencySymbol;
  for (const auto& c : cases) {
    ClinicConfig::instance().currencySymbol = c.symbol;
    applyLook(page_.get(), c.fa, false);
    // Built directly and never opened: the title and the billing line are ready after
    // construction, without waiting for the inventory.
    CompleteItemSheet sheet(lineOf("l1", "p1", c.fee), {}, {items_.get(), &prefs_.prefs()}, {}, page_.get());
    // Persian titles are compared by their first six characters only, which is the opening word
    // and its space; English titles are compared whole.
    if (c.fa) EXPECT_EQ(sheet.titleText().left(6), c.title.left(6));
    else EXPECT_EQ(sheet.titleText(), c.title);
    EXPECT_TRUE(sheet.billingText().endsWith(c.billingEnd)) << sheet.billingText().toStdString();
    // With a fee the whole line is the amount followed by the ending, such as "$1,200" in isolates
    // and then the sentence. With a fee of 0 there is no amount, so the ending check above is all
    // that applies.
    if (c.fee > 0) EXPECT_EQ(sheet.billingText(), c.amount + c.billingEnd);
  }
  ClinicConfig::instance().currencySymbol = symbol;
  applyLook(page_.get(), false, false);
}

TEST(PlanCompletionNoticeTest, WhatTheStockCouldNotGive) {
  // Only the name, the planned quantity and the taken quantity vary between the cases; ("Gauze",
  // 3, 1) means that 3 were planned and 1 was taken.
  const auto material = [](const char* name, int planned, int taken) {
    return TreatmentMaterial{QStringLiteral("m"),
                             QStringLiteral("l"),
                             QStringLiteral("i"),
                             QString::fromUtf8(name),
                             planned,
                             QString(),
                             taken,
                             DateTime::local(2024, 5, 1)};
  };
  // The name stands between a first-strong isolate and its end mark, so that its own direction
  // does not disturb the sentence around it, in English or in Persian.
  const QString gauze = QStringLiteral("\u2068Gauze\u2069");
  const struct {
    const char* name;
    // The first list holds materials the stock had too little of, the second those it did not have
    // at all. A single short one is named with its numbers, while one short and one missing are
    // added up to "2 materials".
    MaterialTake take;
    bool fa;
    QString text;
  } cases[] = {
      {"all taken", {}, false, "Procedure completed"},
      {"all taken, Persian", {}, true, "انجام درمان ثبت شد"},
      {"one missing",
       {{}, {material("Gauze", 1, 0)}},
       false,
       "Procedure completed. 1 material was not taken from stock: it is not in this device's inventory."},
      {"three missing",
       {{}, {material("a", 1, 0), material("b", 1, 0), material("c", 1, 0)}},
       false,
       "Procedure completed. 3 materials were not taken from stock: they are not in this device's inventory."},
      {"three missing, Persian",
       {{}, {material("a", 1, 0), material("b", 1, 0), material("c", 1, 0)}},
       true,
       "انجام درمان ثبت شد. ۳ ماده مصرفی از انبار برداشته نشد، چون در انبار این دستگاه نیست."},
      {"none of 2 taken",
       {{material("Gauze", 2, 0)}, {}},
       false,
       "Procedure completed. None of 2 taken for " + gauze + ": out of stock."},
      {"1 of 3 taken",
       {{material("Gauze", 3, 1)}, {}},
       false,
       "Procedure completed. Only 1 of 3 taken for " + gauze + ": stock ran short."},
      {"none of 2 taken, Persian",
       {{material("Gauze", 2, 0)}, {}},
       true,
       "انجام درمان ثبت شد. " + gauze +
           " در انبار تمام شده بود و هیچ‌کدام از ۲ برداشته نشد."},
      {"1 of 3 taken, Persian",
       {{material("Gauze", 3, 1)}, {}},
       true,
       "انجام درمان ثبت شد. از " + gauze + " فقط ۱ از ۳ برداشته شد؛ موجودی کافی نبود."},
      {"one short and one missing",
       {{material("Gauze", 2, 1)}, {material("Cord", 1, 0)}},
       false,
       "Procedure completed. Stock ran short: less than planned was taken for 2 materials."},
      {"two short, Persian",
       {{material("a", 2, 1), material("b", 2, 0)}, {}},
       true,
       "انجام درمان ثبت شد. موجودی کافی نبود و برای ۲ ماده مصرفی کمتر از برنامه برداشته شد."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(completionNotice(c.fa, c.take), c.text);
  }
}

TEST_F(PlanCompleteSheetTest, TheUndoNoticeGoesWithItsPageOrItsHolderAndOnlyItself) {
  // The host is found through the fixture's page, not through the short-lived page made in each
  // round, so it is still there to be asked after that page has gone.
  SnackBarHost* host = SnackBarHost::of(page_.get());
  const auto current = [&] { return host->current() ? host->current()->request().message : QString(); };
  enum class Ends { page, holder, laterNotice };
  for (Ends ends : {Ends::page, Ends::holder, Ends::laterNotice}) {
    SCOPED_TRACE(int(ends));
    // Each round starts from an empty host, so a notice left from the round before cannot pass for
    // this one's.
    host->clear();
    showAppNotice(page_.get(), QStringLiteral("An older notice"));
    // A page of its own inside the fixture's page, so that it can be destroyed while the window
    // and its notices stay.
    auto planPage = std::make_unique<QWidget>(page_.get());
    planPage->show();
    auto holder = std::make_unique<QObject>();
    int undone = 0;
    // The notice is tied to two lifetimes, the page's and the holder's, and the end of either one
    // has to take it away.
    showPageBoundNotice(planPage.get(), holder.get(), QStringLiteral("Procedure completed"), 8000, [&] { ++undone; });
    EXPECT_EQ(current(), u"Procedure completed") << "the older notice was removed first";
    ASSERT_NE(host->current()->actionButton(), nullptr);
    EXPECT_EQ(host->current()->request().durationMs, 8000);
    if (ends == Ends::laterNotice) {
      QTest::mouseClick(host->current()->actionButton(), Qt::LeftButton);
      EXPECT_EQ(undone, 1);
      ASSERT_TRUE(settle([&] { return current().isEmpty(); }));
      // Shown only after the undo notice has left, so it belongs to someone else by the time the
      // page goes.
      showAppNotice(page_.get(), QStringLiteral("Saved on another screen"));
    }
    // Just one of the two is destroyed here. The later-notice round destroys the page, which is
    // when a careless cleanup would remove whatever notice is showing.
    if (ends == Ends::holder) holder.reset();
    else planPage.reset();
    // Nothing is left when the page or the holder ends first, but the other screen's notice stays
    // where it is.
    EXPECT_EQ(current(), ends == Ends::laterNotice ? u"Saved on another screen" : u"");
    // Nothing may wait in the queue either, or the removed notice could still appear later.
    EXPECT_EQ(host->queued(), 0);
  }
  // Without an undo the notice is a plain one.
  showPageBoundNotice(page_.get(), nullptr, QStringLiteral("Procedure completed"), 4000, {});
  ASSERT_NE(host->current(), nullptr);
  // An empty callback means that there is nothing to undo, so no button is made, and a null holder
  // is accepted then.
  EXPECT_EQ(host->current()->actionButton(), nullptr);
  host->clear();
}

TEST_F(PlanCompleteSheetTest, ShotsOfTheCompleteSheetAndTheMaterialsEditor) {
  // Gives the sheet two remembered rows to show, since its line comes without materials. The
  // bonding agent's 3 exceed its stock of 1.
  remember(QStringLiteral("D2391"), {{composite_, 2}, {bond_, 3}});
  const auto loaded = [] { return sheetContent<CompleteItemSheet>() && !sheetContent<CompleteItemSheet>()->loading(); };
  shootSheets(
      QStringLiteral("plan_complete_sheet"),
      [&]() -> QCoro::Task<> {
        // The answer is dropped, as shootSheets closes the sheet itself. The captures are read
        // through the closure, which shootSheets holds until the sheet's task has ended.
        co_await showCompleteItemSheet(page_.get(), lineOf("l1", "p1", 1200), {}, {items_.get(), &prefs_.prefs()});
      },
      loaded,
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("ترمیم کامپوزیت (یک سطح)"), QStringLiteral("مواد مصرف‌شده")}
                  : QStringList{QStringLiteral("Complete Composite filling — one surface?"),
                                QStringLiteral("Materials used")};
      });
  // A line without a fee says nothing will be billed, every word of it.
  shootSheets(
      QStringLiteral("plan_complete_no_fee"),
      [&]() -> QCoro::Task<> {
        co_await showCompleteItemSheet(page_.get(), lineOf("l0", "p1", 0), {}, {items_.get(), &prefs_.prefs()});
      },
      loaded,
      [](bool fa) {
        return QStringList{
            fa ? QStringLiteral(
                     "تعرفه‌ای ثبت نشده — چیزی به صورت‌حساب افزوده نمی‌شود")
               : QStringLiteral("No fee set — nothing will be billed")};
      });
  shootSheets(
      QStringLiteral("plan_materials_editor"),
      [&]() -> QCoro::Task<> {
        co_await showMaterialsEditorSheet(
            page_.get(), {planned(bond_, "Bonding agent", 2), planned(composite_, "کامپوزیت A2", 1)}, items_.get());
      },
      [] { return sheetContent<PlanMaterialsEditor>() && !sheetContent<PlanMaterialsEditor>()->loading(); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("مواد مصرفی"), QStringLiteral("افزودن ماده مصرفی")}
                  : QStringList{QStringLiteral("Materials"), QStringLiteral("Add material")};
      });
}

}  // namespace
}  // namespace qiv::test
