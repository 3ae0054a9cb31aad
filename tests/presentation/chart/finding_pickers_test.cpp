// The finding pickers and the edit-finding sheet over the real findings store.
#include "support/chart_store_fixture.h"

#include "chart_fakes.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "support/sheet_pin_check.h"
#include "uikit/components/orvane_button.h"

#include <QApplication>
#include <QSignalSpy>

namespace qiv::test {
namespace {

TEST(SurfaceForCondition, KeepsThePickedSurfaceConsistentWithTheCondition) {
  // The lookup returns a pointer that is dereferenced at once, so these codes have to exist in the
  // catalogue.
  const ToothConditionDef& caries = *DentalConstants::conditionByCode(QStringLiteral("CARIES"));
  const ToothConditionDef& crown = *DentalConstants::conditionByCode(QStringLiteral("CROWN"));
  // Covers both directions: a whole-tooth condition turns any picked surface into WHOLE, and a
  // surface condition cannot keep WHOLE and falls back to O. A surface that already fits, such as
  // D for caries, passes through.
  const struct {
    const ToothConditionDef& condition;
    const char* surface;
    const char* expected;
  } cases[] = {{crown, "M", "WHOLE"}, {crown, "WHOLE", "WHOLE"}, {caries, "WHOLE", "O"}, {caries, "D", "D"}};
  for (const auto& c : cases)
    EXPECT_EQ(surfaceForCondition(c.condition, QString::fromLatin1(c.surface)), QLatin1String(c.expected))
        << c.condition.code.toStdString() << " " << c.surface;
  // The tooth number is given in FDI form and converted for display. Universal numbering starts at
  // the upper right third molar, so FDI 18, 17 and 16 become 1, 2 and 3. The first argument
  // switches to Persian digits.
  EXPECT_EQ(chartToothText(true, 16, ToothNumberingSystem::fdi), QStringLiteral("۱۶"));
  EXPECT_EQ(chartToothText(false, 16, ToothNumberingSystem::universal), QStringLiteral("3"));
}

TEST(FindingPickersTest, ChipsFollowTheHostsPicksInCatalogueOrder) {
  // Tooth 11 is an upper central incisor, which gives the surface chips their anterior names.
  FindingPickers pickers(11);
  pickers.setPicks(QStringLiteral("CROWN"), QStringLiteral("WHOLE"), QStringLiteral("done"));
  EXPECT_TRUE(pickers.conditionChip(QStringLiteral("CROWN"))->isChecked());
  EXPECT_FALSE(pickers.showsSurfaces());                                      // a whole-tooth condition has no surface
  EXPECT_TRUE(pickers.statusChip(QStringLiteral("COMPLETED"))->isChecked());  // "done" folds to COMPLETED
  // On an anterior tooth O reads as incisal and B as facial, in the order M, D, O, B, L.
  QStringList labels;
  for (const char* s : {"M", "D", "O", "B", "L"}) labels << pickers.surfaceChip(QString::fromLatin1(s))->text();
  EXPECT_EQ(labels, (QStringList{"Mesial", "Distal", "Incisal", "Facial", "Lingual"}));

  // A tap reports its chip even when it is already picked; only the host's picks select.
  QStringList heard;
  QObject::connect(&pickers, &FindingPickers::conditionPicked, [&](const QString& c) { heard << c; });
  // Clicking a checkable button normally flips it, so the checks below also prove that the picker
  // restores the host's pick after reporting the tap.
  pickers.conditionChip(QStringLiteral("CROWN"))->click();
  pickers.conditionChip(QStringLiteral("CARIES"))->click();
  EXPECT_EQ(heard, (QStringList{"CROWN", "CARIES"}));
  EXPECT_TRUE(pickers.conditionChip(QStringLiteral("CROWN"))->isChecked());
  EXPECT_FALSE(pickers.conditionChip(QStringLiteral("CARIES"))->isChecked());
}

class EditFindingSheetTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    // The base goes first because the cubit built next takes the repository and session it
    // provides.
    ChartStoreFixture::SetUp();
    cubit_ = std::make_unique<OdontogramCubit>(
        QStringLiteral("patient-1"), OdontogramDeps{*repo_, rights_, nullptr, nullptr, &session_,
                                                    [this] { return QStringLiteral("row-%1").arg(++ids_); },
                                                    [this] { return clock_ = clock_.add(std::chrono::seconds(1)); }});
    cubit_->load();
    // Loading and the scope answer finish separately; waiting for both keeps a test from writing
    // before the cubit knows whether it may.
    ASSERT_TRUE(waitUntil([&] { return !cubit_->state().loading && cubit_->state().scopeKnown; }));
  }
  void TearDown() override {
    // The cubit holds references into the base fixture, so it has to go before the base tears its
    // store down.
    cubit_.reset();
    ChartStoreFixture::TearDown();
  }
  // Charts one finding on tooth 16 through the cubit and returns it as the cubit's state shows it.
  // The wait ends as soon as there is any record, so it suits the first finding of a test; with
  // one already present it could return before the new one arrives.
  ClinicalRecord charted(const QString& condition, const QString& surface, const QString& status) {
    runTask(cubit_->addCondition(condition, status, surface, 16));
    EXPECT_TRUE(waitUntil([&] { return !cubit_->state().records.empty(); }));
    return cubit_->state().records.back();
  }

  FakeRights rights_;
  // Raised before each use, so the generated ids run row-1, row-2 and so on, and no two rows in a
  // test collide.
  int ids_ = 0;
  // Moves on one second per reading, so timestamps strictly increase and do not depend on the
  // machine's clock.
  DateTime clock_ = DateTime::local(2024, 5, 1, 9, 0);
  std::unique_ptr<OdontogramCubit> cubit_;
  std::vector<ChartWriteKind> reports_;
  // Records the kind of every outcome and answers whether the write landed, which stands in for
  // the message a real host would show.
  ChartReporter reporter_ = [this](QWidget*, const ChartWriteOutcome& o) {
    reports_.push_back(o.kind);
    return o.landed();
  };
};

TEST_F(EditFindingSheetTest, AnUnknownConditionOpensAsCariesAndOnePressSavesOnce) {
  const ClinicalRecord caries = charted(QStringLiteral("CARIES"), QStringLiteral("D"), QStringLiteral("done"));
  ClinicalRecord odd = caries;
  odd.conditionCode = QStringLiteral("SOMETHING_NEW");  // a code this build does not know, as stored
  // Written straight to the repository, since the test needs a stored code that the pickers do not
  // offer. The second argument is the record as it was before the edit.
  runTask(repo_->saveRecordEdit(odd, caries));
  EditFindingSheet sheet(*cubit_, odd, ToothNumberingSystem::fdi, reporter_);
  // The unknown code falls back to a condition the pickers can show, while surface and status come
  // through unchanged.
  EXPECT_EQ(sheet.condition(), QStringLiteral("CARIES"));
  EXPECT_EQ(sheet.surface(), QStringLiteral("D"));
  EXPECT_EQ(sheet.status(), QStringLiteral("done"));  // as stored, not normalised
  EXPECT_TRUE(sheet.pickers()->statusChip(QStringLiteral("COMPLETED"))->isChecked());

  // A surface condition changed to a whole-tooth one saves WHOLE.
  sheet.pickers()->conditionChip(QStringLiteral("CROWN"))->click();
  // RCT is a whole-tooth condition like CROWN, so the surface stays WHOLE across the second change
  // instead of returning to D.
  sheet.pickers()->conditionChip(QStringLiteral("RCT"))->click();
  EXPECT_EQ(sheet.surface(), QStringLiteral("WHOLE"));
  QSignalSpy saved(&sheet, &EditFindingSheet::saved);
  // A QCoro task starts running when it is called, so the first save is already under way when the
  // second is requested, even though neither has been awaited yet.
  auto first = sheet.save();
  auto second = sheet.save();  // a second press while the first runs sends nothing
  // The ignored press gives an empty optional, not a refused outcome, so it triggers no report
  // either.
  EXPECT_FALSE(runTask(std::move(second)).has_value());
  const auto outcome = runTask(std::move(first));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, ChartWriteKind::saved);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(saved.size(), 1);
  // The edited row comes back to the cubit's state after the save has finished, hence the wait. A
  // size of one shows that the edit replaced the finding and did not add another.
  ASSERT_TRUE(waitUntil(
      [&] { return cubit_->state().records.size() == 1 && cubit_->state().records[0].conditionCode == u"RCT"; }));
  EXPECT_EQ(cubit_->state().records[0].surfaceId, QStringLiteral("WHOLE"));
  EXPECT_EQ(cubit_->state().records[0].status, QStringLiteral("done"));  // the stored text passed on
}

TEST_F(EditFindingSheetTest, ARefusedSaveKeepsTheSheetOpenWithItsPicks) {
  const ClinicalRecord caries = charted(QStringLiteral("CARIES"), QStringLiteral("O"), QStringLiteral("PLANNED"));
  EditFindingSheet sheet(*cubit_, caries, ToothNumberingSystem::fdi, reporter_);
  sheet.pickers()->statusChip(QStringLiteral("WATCH"))->click();
  // Withdrawn after the sheet has opened and a pick was made, so the refusal comes from the save
  // itself.
  rights_.can = false;
  QSignalSpy saved(&sheet, &EditFindingSheet::saved);
  const auto outcome = runTask(sheet.save());
  // A refused write still yields an outcome, unlike an ignored second press, which gives none.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, ChartWriteKind::refused);
  EXPECT_EQ(saved.size(), 0);
  EXPECT_EQ(sheet.status(), QStringLiteral("WATCH"));
  // The button works again after the refusal, so the same picks can be saved once the right is
  // back.
  EXPECT_TRUE(sheet.saveButton()->isEnabled());
}

TEST_F(EditFindingSheetTest, ItsTitleAndSaveStayInViewOnASmallWindow) {
  const ClinicalRecord caries = charted(QStringLiteral("CARIES"), QStringLiteral("O"), QStringLiteral("PLANNED"));
  // Runs in English and Persian, because text length and layout direction both change with the
  // language.
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    // The window is wide but only 260 pixels high, so height is what is scarce. The two names are
    // the object names of the title and the save button, which must stay visible.
    expectSheetPartsStayInView(
        [&](QWidget* host) {
          return showEditFindingSheet(host, *cubit_, caries, ToothNumberingSystem::fdi, reporter_);
        },
        "editFindingTitle", "editFindingSave", QSize(900, 260), fa);
  }
}

}  // namespace
}  // namespace qiv::test
