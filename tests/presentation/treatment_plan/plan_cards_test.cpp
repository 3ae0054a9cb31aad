// The unaddressed findings card and the retired lines card over the real
// chart and plan stores, with the plan state holder the page gives them:
// a caries added in one tap with the clinic's fee into the visit new work
// joins (and its remembered materials), a finding another plan covers left
// out, a fee asked for (0 is a fee, Cancel adds nothing), a lesion that
// opens the picker, a second tap ignored, a member who may not change plans,
// the "one" and other titles; a retired line declined from the card, which
// goes at once. Shots in English and Persian, light and dark.

#include "presentation/features/treatment_plan/plan_retired_lines_card.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"

#include "presentation/features/treatment_plan/plan_fee_dialog.h"
#include "presentation/treatment_plan/plan_sheets_fixture.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// Puts both cards in the fixture's page and feeds them from the plan state holder. A test stores
// its plans and findings first, then calls follow(), then waits for a card to show or load before
// checking it.
class PlanCardsTest : public PlanSheetsFixture {
 protected:
  void SetUp() override {
    PlanSheetsFixture::SetUp();
    applyLook(page_.get(), false, false);
    // Gives D2391, the one-surface filling, a fee of 1500 and no other code a fee. A caries can
    // therefore be added without the fee dialog, unless a test swaps the catalog.
    ClinicConfig::instance().procedureCatalog =
        ProcedureCatalog::fromSettingsJson(QStringLiteral(R"({"fees": {"D2391": 1500}})"));
    auto* column = new QVBoxLayout(page_.get());
    unaddressed_ = new UnaddressedFindingsCard(deps(), page_.get());
    retired_ = new RetiredLinesCard(deps(), page_.get());
    column->addWidget(unaddressed_);
    column->addWidget(retired_);
    column->addStretch(1);
  }
  PlanCardDeps deps() {
    PlanCardDeps d;
    d.records = repo_.get();
    d.plans = plans_.get();
    d.materials = materials_.get();
    // Reads the catalog when the picker is asked for, not when the cards are built, so a test that
    // replaces the catalog after SetUp gets its own one here.
    d.picker = [] {
      ProcedurePickerDeps p;
      p.catalog = ClinicConfig::instance().procedureCatalog;
      return p;
    };
    d.bloc = &bloc();
    return d;
  }
  // The page's part: the holder's state given to both cards on every change.
  void follow(bool canEdit = true, QMap<int, DateTime> booked = {}) {
    // Captures canEdit and booked by value because the connection below keeps calling this after
    // follow() has returned.
    const auto give = [this, canEdit, booked] {
      const TreatmentPlanState& s = bloc().state();
      // Nothing is given until a plan is both loaded and expanded, so the cards keep what they had
      // while the holder is reading.
      if (!s.loaded() || !s.expandedPlanId) return;
      for (const TreatmentPlan& plan : s.plans)
        if (plan.id == *s.expandedPlanId) {
          const QList<TreatmentPlanItem> lines(s.items.begin(), s.items.end());
          unaddressed_->setPlan(QStringLiteral("patient-1"), plan, lines, booked, canEdit);
          retired_->setPlan(QStringLiteral("patient-1"), plan, lines, canEdit);
        }
    };
    // The page is the context object, so the connection ends with it. Each call of follow() adds
    // another connection and the older ones stay, so a repeated call in one test must pass the
    // same arguments, or the cards would be given both sets in turn.
    QObject::connect(&bloc(), &TreatmentPlanBloc::stateChanged, page_.get(), give);
    bloc().load(QStringLiteral("patient-1"), QStringLiteral("p1"));
    ASSERT_TRUE(waitForState([](const TreatmentPlanState& s) { return s.loaded(); }));
    // Given once by hand as well, so the cards have the plan even if no further state change is
    // signalled.
    give();
  }
  void chart(const ClinicalRecord& record) { runTask(repo_->saveRecord(record)); }
  std::vector<TreatmentPlanItem> stored(const QString& plan = QStringLiteral("p1")) {
    return runTask(plans_->getItemsForPlan(plan));
  }
  // Finds a line the test did not store itself: with lines l1, l2 and a new one, and l1 and l2
  // known, it returns the new id. It returns an empty string when every line is known.
  static QString idOf(const std::vector<TreatmentPlanItem>& lines, const QSet<QString>& known) {
    for (const auto& l : lines)
      if (!known.contains(l.id)) return l.id;
    return {};
  }

  UnaddressedFindingsCard* unaddressed_ = nullptr;
  RetiredLinesCard* retired_ = nullptr;
};

TEST_F(PlanCardsTest, APatientWithoutFindingsGetsNoCard) {
  savePlan(QStringLiteral("p1"), {lineOf("l1", "p1", 1500)});
  follow();
  // Waits for both cards to have loaded first. A card that had not read anything yet could be
  // hidden too, and the checks below would then prove nothing.
  ASSERT_TRUE(settle([&] { return unaddressed_->loaded() && retired_->loaded(); }));
  EXPECT_TRUE(unaddressed_->isHidden());
  EXPECT_TRUE(retired_->isHidden());
}

TEST_F(PlanCardsTest, ACariesIsAddedInOneTapIntoTheVisitNewWorkJoins) {
  // The two stored lines are on teeth 16 and 26, so neither of them covers the caries charted on
  // 46 below.
  TreatmentPlanItem booked = lineOf("l1", "p1", 900);
  booked.toothNumber = 16;
  TreatmentPlanItem later = lineOf("l2", "p1", 900, 1);
  later.toothNumber = 26;
  later.visitNumber = 2;
  savePlan(QStringLiteral("p1"), {booked, later});
  const QString cord = makeItem(QStringLiteral("Retraction cord"), 4);
  // The remembered materials are keyed by procedure code, so this entry applies to a D2391 line
  // only. Its quantity of 2 is what the new line must carry at the end.
  prefs_.prefs().setString(kLastMaterialsPreference,
                           QStringLiteral(R"({"D2391": [{"itemId": "%1", "qty": 2}]})").arg(cord));
  chart(finding(QStringLiteral("c1"), 46, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING")));
  // Visit 1 is booked: new work joins visit 2, the earliest open one still
  // free.
  follow(true, {{1, DateTime::local(2024, 6, 1, 10, 0)}});
  ASSERT_TRUE(settle([&] { return !unaddressed_->isHidden(); }));
  EXPECT_EQ(unaddressed_->titleText(), u"1 charted problem is not in this plan");
  EXPECT_EQ(unaddressed_->rowTexts(), (QStringList{"Tooth 46 · Caries"}));
  ASSERT_EQ(unaddressed_->addButtons().size(), 1);
  EXPECT_EQ(unaddressed_->addButtons()[0]->accessibleName(), u"Add to this plan: Tooth 46 · Caries");
  shootEveryLook(QStringLiteral("plans"), QStringLiteral("plan_unaddressed_card"), unaddressed_,
                 [&](bool fa, bool dark) {
                   applyLook(page_.get(), fa, dark);
                   follow(true, {{1, DateTime::local(2024, 6, 1, 10, 0)}});
                 });
  QTest::mouseClick(unaddressed_->addButtons()[0], Qt::LeftButton);
  QTest::mouseClick(unaddressed_->addButtons()[0],
                    Qt::LeftButton);  // a second tap while the first adds
  // The new line on tooth 46 covers the only finding, which leaves the card no row to show.
  // Waiting for this also lets the add finish before the store is read.
  ASSERT_TRUE(settle([&] { return unaddressed_->isHidden(); })) << "the finding is addressed now";
  const auto lines = stored();
  ASSERT_EQ(lines.size(), 3u) << "one line, however many taps";
  const QString added = idOf(lines, {"l1", "l2"});
  // The search cannot miss: the id was taken from these same lines, and three stored lines against
  // two known ids leave a new one.
  const auto line = *std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == added; });
  EXPECT_EQ(line.procedureCode, u"D2391");
  EXPECT_EQ(line.toothNumber, 46);
  // The fee comes from the catalog set in SetUp, so no dialog has to be answered on the way.
  EXPECT_EQ(line.fee, Money::fromReal(1500));
  EXPECT_EQ(line.visitNumber, 2);
  EXPECT_EQ(line.status, u"Planned");
  EXPECT_EQ(line.acceptance, u"Undecided");
  EXPECT_EQ(line.description, u"Composite filling — one surface") << "lines keep the English name";
  // Materials are stored under the new line's id, so this also shows that they were attached to
  // the line just added and not to l1 or l2.
  const auto materials = runTask(materials_->getForPlanItem(added));
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_EQ(materials[0].itemId, cord);
  EXPECT_EQ(materials[0].qty, 2);
}

TEST_F(PlanCardsTest, AFindingAnotherPlanCoversIsLeftOut) {
  savePlan(QStringLiteral("p1"), {lineOf("l1", "p1", 900)});
  TreatmentPlanItem other = lineOf("o1", "p0", 900);
  // Same tooth as finding c1, but in plan p0. The card shows p1, so c1 can only be left out if the
  // lines of the patient's other plans are read too.
  other.toothNumber = 46;
  savePlan(QStringLiteral("p0"), {other}, {}, 1);
  chart(finding(QStringLiteral("c1"), 46, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING")));
  chart(finding(QStringLiteral("c2"), 47, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING")));
  chart(finding(QStringLiteral("c3"), 48, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING")));
  follow();
  ASSERT_TRUE(settle([&] { return !unaddressed_->isHidden(); }));
  // Of the three charted caries, 46 is covered by p0, which leaves 47 and 48 and so the plural
  // title with 2.
  EXPECT_EQ(unaddressed_->rowTexts(), (QStringList{"Tooth 47 · Caries", "Tooth 48 · Caries"}));
  EXPECT_EQ(unaddressed_->titleText(), u"2 charted problems are not in this plan");
  QTest::mouseClick(unaddressed_->dismissButton(), Qt::LeftButton);
  // Checked without waiting: dismissing has to hide the card within the click itself.
  EXPECT_TRUE(unaddressed_->isHidden());
}

TEST_F(PlanCardsTest, AProcedureWithoutAFeeAsksForOneAndALesionOpensThePicker) {
  // Replaces the catalog from SetUp, so D2391 has no fee any more and adding the filling has to
  // ask for one.
  ClinicConfig::instance().procedureCatalog = ProcedureCatalog::builtIn();  // no fees
  savePlan(QStringLiteral("p1"), {lineOf("l1", "p1", 900)});
  chart(finding(QStringLiteral("c1"), 46, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING")));
  chart(finding(QStringLiteral("c2"), 21, QStringLiteral("WHOLE"), QStringLiteral("PERIAPICAL"),
                QStringLiteral("EXISTING")));
  int pickerOpened = 0;
  // Takes the place of the real picker, so no window opens. It answers at once with one root canal
  // on tooth 21 at 3000, and the counter tells how often the card asked.
  unaddressed_->openPicker = [&](QWidget*,
                                 ProcedurePickerDeps) -> QCoro::Task<std::optional<std::vector<PickedProcedure>>> {
    ++pickerOpened;
    co_return std::vector<PickedProcedure>{
        {QStringLiteral("D3310"), QStringLiteral("Root canal — anterior"), Money::fromReal(3000), 21, {}}};
  };
  follow();
  ASSERT_TRUE(settle([&] { return unaddressed_->addButtons().size() == 2; }));
  // The lesion on 21 is listed before the caries on 46 although it was charted second. Button 0
  // therefore belongs to the lesion and button 1 to the caries in the clicks below.
  EXPECT_EQ(unaddressed_->rowTexts()[0], u"Tooth 21 · Periapical lesion");
  // Cancelling the fee adds nothing.
  QTest::mouseClick(unaddressed_->addButtons()[1], Qt::LeftButton);
  ASSERT_TRUE(settle([] { return shownWindow<PlanFeeDialog>() != nullptr; }));
  EXPECT_EQ(shownWindow<PlanFeeDialog>()->titleText(), u"Fee for Composite filling — one surface");
  QTest::mouseClick(unaddressed_->addButtons()[0],
                    Qt::LeftButton);  // ignored while the dialog is open
  EXPECT_EQ(pickerOpened, 0);
  shownWindow<PlanFeeDialog>()->reject();
  // Waits until the card is idle before counting, so that a line still being written after the
  // cancel would be noticed.
  ASSERT_TRUE(settle([&] { return !unaddressed_->busy(); }));
  EXPECT_EQ(stored().size(), 1u);
  // 0 is a fee: the line is added without a charge.
  QTest::mouseClick(unaddressed_->addButtons()[1], Qt::LeftButton);
  ASSERT_TRUE(settle([] { return shownWindow<PlanFeeDialog>() != nullptr; }));
  QTest::keyClicks(shownWindow<PlanFeeDialog>()->field()->lineEdit(), QStringLiteral("0"));
  QTest::mouseClick(shownWindow<PlanFeeDialog>()->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return stored().size() == 2u; }));
  const auto lines = stored();
  const QString added = idOf(lines, {"l1"});
  // The typed 0 must be stored as a zero amount, which is a different answer from cancelling,
  // where no line is stored at all.
  EXPECT_EQ(std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == added; })->fee, Money());
  EXPECT_TRUE(ClinicConfig::instance().procedureCatalog.fees().isEmpty()) << "the fee is this line's only";
  // The lesion's treatment is chosen in the picker.
  ASSERT_TRUE(settle([&] { return unaddressed_->addButtons().size() == 1; }));
  // With the caries covered by its new line, the lesion's button is the only one left and stays at
  // index 0.
  QTest::mouseClick(unaddressed_->addButtons()[0], Qt::LeftButton);
  // One line from the start, the filling without a charge and the root canal from the picker make
  // three.
  ASSERT_TRUE(settle([&] { return stored().size() == 3u; }));
  EXPECT_EQ(pickerOpened, 1);
}

TEST_F(PlanCardsTest, AMemberWhoMayNotChangePlansSeesRowsWithoutButtons) {
  TreatmentPlanItem filling = lineOf("l1", "p1", 1500);
  savePlan(QStringLiteral("p1"), {filling});
  chart(finding(QStringLiteral("c9"), 47, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING")));
  chart(finding(QStringLiteral("c1"), 36, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("PLANNED")));
  // The planned caries behind the line on tooth 36 is retired, and the completed amalgam on the
  // same tooth and surface carries the same date, 3 May 2024. That pairing is what the card
  // reports as "Replaced by: Amalgam".
  runTask(repo_->retireRecords({QStringLiteral("c1")}, DateTime::local(2024, 5, 3)));
  ClinicalRecord amalgam =
      finding(QStringLiteral("a1"), 36, QStringLiteral("O"), QStringLiteral("AMALGAM"), QStringLiteral("COMPLETED"));
  amalgam.dateRecorded = DateTime::local(2024, 5, 3);
  chart(amalgam);
  follow(false);
  // Both cards must be showing before the button lists are checked, since a card without rows
  // would have no buttons either.
  ASSERT_TRUE(settle([&] { return !unaddressed_->isHidden() && !retired_->isHidden(); }));
  EXPECT_TRUE(unaddressed_->addButtons().isEmpty());
  EXPECT_TRUE(retired_->declineButtons().isEmpty());
  EXPECT_EQ(retired_->rowTexts(), (QStringList{"Tooth 36 · Composite filling — one surface\nReplaced by: Amalgam"}));
  QTest::mouseClick(retired_->dismissButton(), Qt::LeftButton);
  EXPECT_TRUE(retired_->isHidden()) << "Dismiss works for everyone";
}

TEST_F(PlanCardsTest, DecliningTheOnlyRetiredLineTakesTheCardAwayAtOnce) {
  savePlan(QStringLiteral("p1"), {lineOf("l1", "p1", 1500)});
  chart(finding(QStringLiteral("c1"), 36, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("PLANNED")));
  runTask(repo_->retireRecords({QStringLiteral("c1")}, DateTime::local(2024, 5, 3)));
  ClinicalRecord amalgam =
      finding(QStringLiteral("a1"), 36, QStringLiteral("O"), QStringLiteral("AMALGAM"), QStringLiteral("COMPLETED"));
  amalgam.dateRecorded = DateTime::local(2024, 5, 3);
  chart(amalgam);
  follow();
  ASSERT_TRUE(settle([&] { return !retired_->isHidden(); }));
  EXPECT_EQ(retired_->titleText(), u"1 line is for a finding other work replaced");
  ASSERT_EQ(retired_->declineButtons().size(), 1);
  EXPECT_EQ(retired_->declineButtons()[0]->accessibleName(), u"Decline Tooth 36 · Composite filling — one surface");
  shootEveryLook(QStringLiteral("plans"), QStringLiteral("plan_retired_lines_card"), retired_, [&](bool fa, bool dark) {
    applyLook(page_.get(), fa, dark);
    follow();
  });
  QTest::mouseClick(retired_->declineButtons()[0], Qt::LeftButton);
  // No event loop runs between the click and this check, so the card has to hide itself and not
  // wait for the reloaded state.
  EXPECT_TRUE(retired_->isHidden()) << "before the holder has stored it";
  ASSERT_TRUE(settle([&] { return stored()[0].acceptance == u"Declined"; }));
  // The store alone is not enough: the holder must have reloaded the declined line and given it to
  // the card, so that the last check shows the new state does not bring the card back.
  ASSERT_TRUE(waitForState(
      [](const TreatmentPlanState& s) { return !s.items.empty() && s.items[0].acceptance == u"Declined"; }));
  EXPECT_TRUE(retired_->isHidden());
}

// A reload the cards' last write set off may still be reading when a test
// ends: the fixture's end lets it end before the stores it reads through go.
TEST_F(PlanCardsTest, AReloadStillReadingWhenTheTestEndsEndsBeforeItsStoresGo) {
  savePlan(QStringLiteral("p1"), {lineOf("l1", "p1", 1500)});
  bloc().load(QStringLiteral("patient-1"), QStringLiteral("p1"));
  // The load is not awaited, and this check comes straight after it, while the holder is still
  // reading.
  ASSERT_EQ(bloc().state().kind, TreatmentPlanState::Kind::loading);
  // A read is counted as it is called and as ended only when its frame goes, so more reads than
  // ends means at least one is still open. Without this the test could pass with nothing left to
  // wait for.
  ASSERT_GT(holderPlans_->reads, holderPlans_->readsEnded) << "still reading";
  closeHolderAndStore();
  // The counters are read after the close, so the counting wrapper itself has to survive it.
  EXPECT_EQ(holderPlans_->readsEnded, holderPlans_->reads) << "a read outlived the store it reads";
}

}  // namespace
}  // namespace qiv::test
