// The plan shown to the patient: the cards' plain wording, stepping through
// the cards by keys and by tooth, the tour on virtual time, Before and After,
// the PNG share (its name, size and the platform hand-over, and a failure
// said on screen), the empty chart, and the looks.

#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/plan_card_text.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"

#include "support/backend/run_task.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace qiv {
namespace {

// Findings built here go into a real presentation page, which groups them into cards; the tests
// then press keys, click chips or advance the timers, and read back the card, tooth, camera and
// records shown. The fixture owns what the page works with: a temporary folder, a share that
// records what it is given, virtual timers and a count of exits. A test calls open() first,
// because the page does not exist before that. The wording of the cards is checked separately,
// without a page.
ClinicalRecord planFinding(const char* id, int tooth, const char* surface, const char* condition, const char* status) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::local(2024, 3, 1, 10);
  return r;
}

// Sets just the fields the wording is checked against here; the rest of the card keeps its
// defaults.
PlanCard cardOf(int tooth, const char* condition, QStringList surfaces) {
  PlanCard c;
  c.tooth = tooth;
  c.condition = QString::fromLatin1(condition);
  c.surfaces = std::move(surfaces);
  return c;
}

TEST(PlanCardTextTest, ThePlainWordsOfACard) {
  struct Case {
    PlanCard card;
    bool fa;
    const char16_t* expected;
  };
  // The same surface code reads differently by tooth: O is the chewing surface on 16 but the
  // biting edge on 13, L the palate side on 26 but the tongue side on 36. Codes without a plain
  // wording come through as they are, as in "XYZ on the Q".
  const Case cases[] = {
      {cardOf(16, "COMPOSITE", {"M", "O"}), false,
       u"A tooth-coloured filling on the front-facing side, chewing surface"},
      {cardOf(11, "COMPOSITE", {"B"}), false, u"A tooth-coloured filling on the lip side"},
      {cardOf(36, "CROWN", {}), false, u"A crown to cover and protect the tooth"},
      {cardOf(36, "CARIES", {"L"}), false, u"Treating the decay on the tongue side"},
      {cardOf(26, "CARIES", {"L"}), false, u"Treating the decay on the palate side"},
      {cardOf(13, "SEALANT", {"O"}), false, u"A protective sealant on the biting edge"},
      {cardOf(46, "MISSING", {}), false, u"Missing"},
      {cardOf(46, "XYZ", {"Q"}), false, u"XYZ on the Q"},
      {cardOf(16, "COMPOSITE", {"M", "O"}), true, u"پرکردگی همرنگ دندان روی سمت جلویی، سطح جونده"},
      {cardOf(46, "IMPLANT", {}), true, u"ایمپلنت به‌جای دندان ازدست‌رفته"},
  };
  // The expected texts are UTF-16 literals ending in a null, which is where fromUtf16 stops.
  for (const Case& c : cases) EXPECT_EQ(planCardText(c.fa, c.card), QString::fromUtf16(c.expected));
  // The two flags are front tooth and upper tooth: the first turns O into the biting edge, the
  // second turns L into the palate side.
  EXPECT_EQ(plainSurfaceName(false, QStringLiteral("O"), true, true), QStringLiteral("biting edge"));
  EXPECT_EQ(plainSurfaceName(false, QStringLiteral("B"), false, false), QStringLiteral("cheek side"));
  EXPECT_EQ(plainSurfaceName(true, QStringLiteral("L"), false, true), QStringLiteral("سمت کام"));
}

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override { test::applyLook(nullptr, false, false); }
  void TearDown() override {
    // The page goes first, while the timers and the callbacks' fixture are still alive, and before
    // the look is put back for the next test.
    page.reset();
    test::applyLook(nullptr, false, false);
  }
  void open(std::vector<ClinicalRecord> records, bool withShare = true) {
    Chart3DPresentationDeps deps;
    if (withShare) {
      // The folder is given as a function, not as a path, and lies inside the temporary directory,
      // so nothing is written elsewhere.
      deps.shareDir = std::make_shared<AppShareDir>([this] { return dir.filePath(QStringLiteral("share")); });
      deps.share = share;
    }
    // A plain pointer: the timers belong to the fixture and have to outlive the page.
    deps.timers = &timers;
    page = std::make_unique<Chart3DPresentationPage>(
        Chart3DPresentationInputs{std::move(records), false, ToothNumberingSystem::fdi, QStringLiteral("Sara Karimi")},
        deps, [this] { ++exits; });
    page->resize(1280, 800);
    page->show();
    settle();
  }
  // Handling one layout request can post another, hence several rounds. The grab at the end draws
  // the 3D view, which is what gives the controller its camera; tests that dereference the camera
  // rely on it.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
    }
    page->view()->grab();
  }
  void key(int k) { QTest::keyClick(page.get(), Qt::Key(k)); }
  // Five findings make three cards: the two fillings on 16 join into one, the crown on 36 and the
  // root canal in progress on 46 have one each, and the existing filling on 11 has none.
  static std::vector<ClinicalRecord> plan() {
    return {planFinding("a", 16, "M", "COMPOSITE", "PLANNED"), planFinding("b", 16, "O", "COMPOSITE", "PLANNED"),
            planFinding("c", 36, "WHOLE", "CROWN", "PLANNED"), planFinding("d", 46, "WHOLE", "RCT", "IN_PROGRESS"),
            planFinding("e", 11, "B", "COMPOSITE", "EXISTING")};
  }

  QTemporaryDir dir;
  std::shared_ptr<RecordingFileShare> share = std::make_shared<RecordingFileShare>();
  // Time stands still until a test advances it, so the tour needs no real waiting.
  test::VirtualTimers timers{DateTime::local(2024, 5, 1, 10)};
  std::unique_ptr<Chart3DPresentationPage> page;
  // Counts calls of the exit callback; the page itself stays open after Escape.
  int exits = 0;
};

TEST_F(PresentationTest, KeysStepThroughTheCardsAndWrap) {
  open(plan());
  ASSERT_EQ(page->cards().size(), 3u);
  EXPECT_FALSE(page->current());
  // With three cards the walk is none, 2, 0, 1: Left wraps from none to the end, Right wraps from
  // the end to the start, and Page Down steps forward like Right.
  key(Qt::Key_Left);
  EXPECT_EQ(page->current(), 2) << "from none, Left goes to the last card";
  key(Qt::Key_Right);
  EXPECT_EQ(page->current(), 0) << "Right on the last goes back to the first";
  key(Qt::Key_PageDown);
  EXPECT_EQ(page->current(), 1);
  EXPECT_EQ(page->selectedTooth(), page->cards()[1].tooth);
  EXPECT_FALSE(page->controller().preset()) << "the camera framed the card's tooth";
  // The chart has to highlight the card's tooth too, so the selection is checked in the view's
  // inputs and not just on the page.
  EXPECT_EQ(page->view()->inputs().selectedTooth, page->cards()[1].tooth);
  key(Qt::Key_Escape);
  EXPECT_EQ(exits, 1);
}

TEST_F(PresentationTest, AToothWithoutACardIsFramedAndTheNextCardIsTheFirst) {
  open(plan());
  // A tooth without a card is still selected, but leaves no current card.
  page->onTooth(21);
  EXPECT_FALSE(page->current());
  EXPECT_EQ(page->selectedTooth(), 21);
  page->onTooth(36);
  ASSERT_TRUE(page->current());
  EXPECT_EQ(page->cards()[*page->current()].tooth, 36);
  // The card of 36 was current until now. Choosing 21 clears it, so Right starts over at 0 and
  // does not continue from that card.
  page->onTooth(21);
  key(Qt::Key_Right);
  EXPECT_EQ(page->current(), 0);
}

TEST_F(PresentationTest, TheTourShowsTheFirstCardAtOnceThenOneEveryFourSeconds) {
  open(plan());
  key(Qt::Key_Space);
  EXPECT_TRUE(page->touring());
  EXPECT_EQ(page->current(), 0);
  // Micros counts microseconds: 3.9 s is still short of the step, and the next 0.1 s reaches it.
  timers.advance(Micros(3'900'000));
  EXPECT_EQ(page->current(), 0);
  timers.advance(Micros(100'000));
  EXPECT_EQ(page->current(), 1);
  key(Qt::Key_Left);  // by hand during a tour: it goes on from there
  EXPECT_EQ(page->current(), 0);
  // Eight seconds hold two steps, from card 0 through 1 to 2.
  timers.advance(Micros(8'000'000));
  EXPECT_EQ(page->current(), 2);
  timers.advance(Micros(4'000'000));
  EXPECT_EQ(page->current(), 0) << "endlessly, from the last to the first";
  page->tourButton()->click();
  EXPECT_FALSE(page->touring());
  // Stopping has to release the timer, not merely ignore its ticks.
  EXPECT_EQ(timers.activeTimers(), 0);
}

TEST_F(PresentationTest, BeforeAndAfterKeepTheCameraAndTheCard) {
  open(plan());
  page->showCard(1);
  // A copy of the camera, so the comparison after the click is with the earlier state.
  const auto camera = *page->controller().camera();
  page->afterChip()->click();
  EXPECT_TRUE(page->showAfter());
  EXPECT_EQ(page->current(), 1);
  EXPECT_EQ(*page->controller().camera(), camera);
  // After shows the plan with its planned work turned into done work. Records are compared by
  // value, so a freshly built plan() serves as the expectation.
  EXPECT_EQ(*page->view()->inputs().records, ChartPresentation::plannedAsDone(plan()));
  page->beforeChip()->click();
  // Going back yields the findings as they were opened: the After records are derived and do not
  // replace them.
  EXPECT_EQ(*page->view()->inputs().records, plan());
}

TEST_F(PresentationTest, SharingWritesTheViewAsAPngAndHandsItOver) {
  open(plan());
  page->afterChip()->click();
  // runTask drives the asynchronous share to its end and returns its result, here the path of the
  // written file.
  const auto path = test::runTask(page->share());
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->endsWith(QStringLiteral("/share/treatment-plan-after.png")));
  // The recorder keeps one "path|type" entry per hand-over.
  EXPECT_EQ(share->shared, QStringList{*path + QStringLiteral("|image/png")});
  const QImage picture(*path);
  EXPECT_EQ(picture.width(), 1600);
  // The width is fixed and the height follows the chart's shape on screen; with an aspect of 1.6
  // it would be 1000.
  EXPECT_EQ(picture.height(), qRound(1600 / page->controller().aspect()));
  EXPECT_FALSE(page->busy());
  // A second share replaces its own file; the folder is emptied on request.
  page->beforeChip()->click();
  ASSERT_TRUE(test::runTask(page->share()));
  // The two files are the After picture and the Before picture, as the name depends on which is
  // shown.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("share"))).entryList(QDir::Files).size(), 2);
  // A new object on the same folder can clear it, so what to delete is found on disk and not
  // remembered by the writer.
  AppShareDir(/*folder=*/[this] { return dir.filePath(QStringLiteral("share")); }).clear();
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("share"))).entryList(QDir::Files).isEmpty());
}

TEST_F(PresentationTest, AFailedShareIsSaidOnScreen) {
  open(plan());
  share->ok = false;
  EXPECT_FALSE(test::runTask(page->share()));
  // The label is found by its object name, so renaming it breaks this test.
  auto* error = page->findChild<QLabel*>(QStringLiteral("presentShareError"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("Couldn't share the picture."));
  // A failure must end the busy state as well, or the button would stay disabled and the user
  // could not try again.
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->shareButton()->isEnabled());
}

TEST_F(PresentationTest, NothingPlannedShowsTheEmptyStrip) {
  // An existing filling is not part of a plan, so the page has findings but no cards.
  open({planFinding("e", 11, "B", "COMPOSITE", "EXISTING")});
  EXPECT_TRUE(page->emptyText()->isVisible());
  EXPECT_FALSE(page->tourButton()->isVisible());
  // With no cards there is no index to wrap to, and both directions have to leave the current card
  // unset.
  key(Qt::Key_Right);
  key(Qt::Key_Left);
  EXPECT_FALSE(page->current());
  key(Qt::Key_Space);
  key(Qt::Key_Space);
  EXPECT_FALSE(page->touring());
  // Leaving still works on the empty page.
  key(Qt::Key_Escape);
  EXPECT_EQ(exits, 1);
}

TEST_F(PresentationTest, EveryLook) {
  open(plan());
  // Index 2 is the root canal already in progress; its wording and the "started" note are among
  // the texts expected below.
  page->showCard(2);
  test::shootAndCheckEveryLook(
      QStringLiteral("chart"), QStringLiteral("present_plan"), page.get(),
      [this](bool fa, bool dark) {
        // A change of language or theme posts new layout work, so the page is settled again before
        // each picture.
        test::applyLook(page.get(), fa, dark);
        settle();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("طرح درمان"), QStringLiteral("پس از درمان"),
                                QStringLiteral("در حال انجام"), QStringLiteral("عصب‌کشی"),
                                QStringLiteral("Sara Karimi")}
                  : QStringList{QStringLiteral("Treatment plan"), QStringLiteral("After"), QStringLiteral("started"),
                                QStringLiteral("A root canal treatment"), QStringLiteral("Share as image")};
      });
  // The same page goes on to the second set with After and x-ray switched on. That set is only
  // photographed, without a list of expected texts.
  page->afterChip()->click();
  page->controller().setXray(true);
  test::shootEveryLook(QStringLiteral("chart"), QStringLiteral("present_plan_after_xray"), page.get(),
                       [this](bool fa, bool dark) {
                         test::applyLook(page.get(), fa, dark);
                         settle();
                       });
}

}  // namespace
}  // namespace qiv
