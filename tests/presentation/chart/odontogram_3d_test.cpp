// The chart page in 3D, offscreen and driven by events: the 2D/3D switch and
// the layers remembered for the next chart, quick charting by a click on the
// scene, the tooth card that charts with the editor's picks or flies the
// camera, the perio and AI layers loading once, the PDF's picture, the filter
// that narrows the scene but not the presentation, and the looks.
#include "support/chart_store_fixture.h"
#include "support/ui_test_helpers.h"

#include "chart_fakes.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_toolbar.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/tooth_card.h"
#include "presentation/features/chart/tooth_editor.h"
#include "presentation/features/chart/zoomable_chart.h"
#include "support/temp_preferences.h"
#include "uikit/components/orvane_button.h"
#include "uikit/pdf/pdf_export.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QToolButton>

namespace qiv::test {
namespace {

// Reports success without launching anything, so an export in these tests opens no viewer on the
// machine that runs them.
class SilentOpener : public FileOpener {
 public:
  bool open(const QString&) override { return true; }
};

// Counts the images embedded in a PDF by running pdfimages -list, which prints two heading lines
// and then one row per image: three lines of output mean one picture. No output at all would give
// -2, which the max turns into 0.
int picturesInPdf(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
  p.waitForFinished(safetyNetMs(30000));
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  return int(std::max<qsizetype>(0, lines.size() - 2));
}

// Holds everything a page borrows or reports to outside the page itself, so one test can call
// open() several times and see what the next page makes of the preferences, the store and the
// counters the last one left.
class Odontogram3DTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // The look is put back to the default both before and after each test, because tests that take
    // screenshots change it.
    applyLook(nullptr, false, false);
    exporter_ = std::make_shared<PdfExport>();
    exporter_->setFileOpener(std::make_shared<SilentOpener>());
    exporter_->setFolders([this] { return out_.path(); }, [] { return QString(); });
  }
  void TearDown() override {
    // The page was built on the base fixture's store and session, so it has to be gone before the
    // base's TearDown runs.
    page_.reset();
    applyLook(nullptr, false, false);
    ChartStoreFixture::TearDown();
  }
  // Builds a fresh page of the given size and returns once its chart, history, scope and patient
  // are in. Switches such as withAi_ are read here, so a test sets them before calling. An ASSERT
  // that fails in here leaves only this function, not the test that called it.
  void open(QSize size = {1280, 900}) {
    // The old page goes first, so two pages never listen to the same store at once.
    page_.reset();
    OdontogramPageOptions o;
    o.pdfExport = exporter_;
    // Every page of a test gets the same preferences; this is how a choice made on one page can
    // reach the next.
    o.preferences = &prefs_.prefs();
    o.loadPatient = []() -> QCoro::Task<std::optional<Patient>> {
      Patient p;
      p.id = QStringLiteral("patient-1");
      p.firstName = QStringLiteral("Sara");
      p.lastName = QStringLiteral("Karimi");
      co_return p;
    };
    o.loadPerio = [this]() -> QCoro::Task<std::optional<std::pair<PerioByTooth, DateTime>>> {
      // Counted before the possible throw, so a failed attempt is a read too.
      ++perioReads_;
      // Thrown inside the coroutine, so the error reaches whoever awaits the task rather than the
      // code that calls the loader.
      if (perioFails_) throw std::runtime_error("the perio store is unreadable");
      PerioByTooth data;
      dental3d::PerioToothData tooth;
      tooth.depths = {2, 3, 6, 4, 3, 2};
      tooth.bleeding = {false, false, true, false, false, false};
      data[16] = tooth;
      co_return std::pair{data, DateTime::local(2024, 4, 20, 10)};
    };
    // With the loader left empty the page has no source of AI findings, and the toolbar then has
    // no AI chip.
    if (withAi_)
      o.loadAi = [this]() -> QCoro::Task<AiFindingsByTooth> {
        ++aiReads_;
        co_return AiFindingsByTooth{{26, {QStringLiteral("CARIES")}}};
      };
    // Stands in for the presentation window: it notes what it was handed and finishes at once. An
    // absent title is noted as an empty one.
    o.present = [this](QWidget*, bool primary, std::vector<ClinicalRecord> records, ToothNumberingSystem,
                       std::optional<QString> title) -> QCoro::Task<> {
      presented_.push_back({primary, records.size(), title.value_or(QString())});
      co_return;
    };
    // The id and clock callbacks work on fixture members, so they carry on across pages: ids run
    // row-001, row-002 and so on without repeating, and each time asked for is one second after
    // the last, the first being 10:00:01.
    page_ = std::make_unique<OdontogramPage>(
        QStringLiteral("patient-1"),
        OdontogramDeps{*repo_, rights_, nullptr, nullptr, &session_,
                       [this] { return QStringLiteral("row-%1").arg(++ids_, 3, 10, QChar(u'0')); },
                       [this] { return clock_ = clock_.add(std::chrono::seconds(1)); }},
        std::move(o));
    page_->resize(size);
    page_->show();
    // These parts arrive asynchronously and in no fixed order, so the wait covers them all; a test
    // that started earlier could click on a chart that is still view-only.
    ASSERT_TRUE(waitUntil([&] {
      const auto& s = page_->cubit().state();
      return !s.loading && s.history && s.scopeKnown && page_->patient();
    }));
    settle();
  }
  // Brings layouts and the scene to rest before a test measures or clicks.
  void settle() {
    // Handling one layout request can post another for a parent or child, so a single pass may
    // leave geometry half updated.
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
    }
    // Grabbing renders the view straight away instead of waiting for a paint event. A hidden view
    // is skipped.
    if (page_->view3d()->isVisible()) page_->view3d()->grab();
  }
  // The findings on the chart as text, such as 36/CARIES/O/EXISTING. Sorted, so comparisons don't
  // depend on the order in which the state holds them.
  QStringList live() const {
    QStringList out;
    for (const auto& r : page_->cubit().state().records)
      out << QString::number(r.toothNumber) + u'/' + r.conditionCode + u'/' + r.surfaceId + u'/' + r.status;
    out.sort();
    return out;
  }
  // A point of the tooth's crown on screen: searched from where the view
  // places the tooth for screen readers outwards, since each pick casts a ray
  // at every crown it passes near.
  std::optional<std::pair<QPoint, QString>> surfaceOn(int tooth) {
    Chart3DView* view = page_->view3d();
    const QRect around = view->toothRect(tooth);
    std::vector<QPoint> points;
    // A grid of every third pixel keeps the number of picks down: a 30 by 30 rectangle gives 100
    // points instead of 900. An empty rectangle gives none, and the search ends without a result.
    for (int y = around.top(); y <= around.bottom(); y += 3)
      for (int x = around.left(); x <= around.right(); x += 3) points.emplace_back(x, y);
    // Nearest to the centre first, where a hit is likeliest. The stable sort keeps points at equal
    // distance in row order, so the same scene gives the same point.
    std::stable_sort(points.begin(), points.end(), [c = around.center()](QPoint a, QPoint b) {
      return (a - c).manhattanLength() < (b - c).manhattanLength();
    });
    // The rectangle can overlap neighbouring teeth, so a hit counts only if it is on the wanted
    // one, and only if its region has a surface code to chart. The point is in the view's own
    // coordinates, as a simulated click needs.
    for (const QPoint p : points)
      if (const auto hit = view->pickAt(p); hit && hit->tooth == tooth)
        if (const auto code = dental3d::surfaceIdOf(hit->region)) return std::pair{p, *code};
    return std::nullopt;
  }
  void use3d() {
    page_->findChild<QAbstractButton*>(QStringLiteral("chart3d"))->click();
    settle();
  }

  // One entry for each call to present, with the number of records rather than the records
  // themselves.
  struct Presented {
    bool primary;
    size_t records;
    QString title;
  };
  TempPreferences prefs_;
  FakeRights rights_;
  bool withAi_ = false;
  bool perioFails_ = false;
  // Never reset by open(), so expected read counts add up over all the pages of a test.
  int perioReads_ = 0, aiReads_ = 0, ids_ = 0;
  std::vector<Presented> presented_;
  DateTime clock_ = DateTime::local(2024, 5, 1, 10, 0);
  QTemporaryDir out_;
  std::shared_ptr<PdfExport> exporter_;
  // Declared last and therefore destroyed first, while the preferences, rights, session and
  // exporter it uses are still alive.
  std::unique_ptr<OdontogramPage> page_;
};

TEST_F(Odontogram3DTest, TheSwitchAndTheXrayLookAreRememberedPerioStartsOff) {
  open();
  EXPECT_FALSE(page_->show3d()) << "nothing remembered: 2D";
  EXPECT_FALSE(page_->view3d()->isVisible());
  use3d();
  EXPECT_TRUE(page_->show3d());
  EXPECT_TRUE(page_->view3d()->isVisible());
  EXPECT_FALSE(page_->zoomableChart()->isVisible());
  page_->toolbar3d()->layerChip(Chart3DLayer::xray)->click();
  // Perio is switched on here just as X-ray is, so the next page shows that one is stored and the
  // other isn't.
  page_->toolbar3d()->layerChip(Chart3DLayer::perio)->click();
  EXPECT_TRUE(page_->controller3d().showPerio());

  open();
  EXPECT_TRUE(page_->show3d());
  EXPECT_TRUE(page_->view3d()->isVisible());
  EXPECT_TRUE(page_->controller3d().xray());
  EXPECT_TRUE(page_->controller3d().showGums());
  EXPECT_FALSE(page_->controller3d().showPerio()) << "the perio layer is never remembered";
  // Going back to 2D and opening once more shows that the switch is stored in both directions, not
  // only when 3D is chosen.
  page_->findChild<QAbstractButton*>(QStringLiteral("chart2d"))->click();
  open();
  EXPECT_FALSE(page_->show3d());
}

TEST_F(Odontogram3DTest, AClickOnTheSceneChartsTheSurfaceAndStoresIt) {
  open();
  use3d();
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("EXISTING"));
  settle();
  // Searched only after the palette is set and the layouts have settled, since a point found
  // earlier could lie elsewhere by the time of the click.
  const auto target = surfaceOn(36);
  ASSERT_TRUE(target);
  QTest::mouseClick(page_->view3d(), Qt::LeftButton, {}, target->first);
  // Built from the surface actually hit, because which side of the tooth faces the camera at that
  // point is up to the scene.
  const QString wanted = QStringLiteral("36/CARIES/") + target->second + QStringLiteral("/EXISTING");
  ASSERT_TRUE(waitUntil([&] { return live() == QStringList{wanted}; })) << live().join(u' ').toStdString();
  EXPECT_EQ(rows().size(), 1u) << "in the store";
  EXPECT_EQ(page_->selectedTooth(), 36) << "the tooth just charted opens in the pane";
}

TEST_F(Odontogram3DTest, TheToothCardChartsWithTheEditorsPicksOrFliesTheCamera) {
  open();
  use3d();
  page_->openTooth(16);
  settle();
  ASSERT_TRUE(page_->paneEditor());
  const QList<ToothCard*> cards = page_->toothCards();
  ASSERT_EQ(cards.size(), 1);
  ToothCard* card = cards.front();
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->inputs().tooth, 16);
  EXPECT_TRUE(card->inputs().quick);
  // The editor's picks, not the palette's.
  page_->paneEditor()->pickers()->findChild<QAbstractButton*>(QStringLiteral("condition-COMPOSITE"))->click();
  EXPECT_EQ(card->inputs().condition, QStringLiteral("COMPOSITE"));
  EXPECT_EQ(card->hint(), QStringLiteral("Click a surface to chart ") + conditionLabel(false, "COMPOSITE"));
  // Chooses the surface directly, without going through a mouse position on the picture. Only the
  // condition was clicked above, so the EXISTING in the result is the status the editor's pickers
  // already held.
  card->chooseSurface(QStringLiteral("M"));
  ASSERT_TRUE(waitUntil([&] { return live() == QStringList{QStringLiteral("16/COMPOSITE/M/EXISTING")}; }))
      << live().join(u' ').toStdString();

  // Browsing: the card looks instead of charting.
  page_->setQuickMode(false);
  settle();
  ASSERT_FALSE(page_->toothCards().isEmpty());
  // Fetched again after the change of mode, so the checks hold whether or not the page rebuilt its
  // cards.
  card = page_->toothCards().front();
  EXPECT_FALSE(card->inputs().quick);
  EXPECT_EQ(card->hint(), QStringLiteral("Click a surface to look at it"));
  EXPECT_EQ(card->surfaceActions().front(), QStringLiteral("Show ") + surfaceLabel(false, 16, QStringLiteral("M")));
  // A screen reader finds them as the picture's actions and chooses a surface through them.
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(card->picture());
  ASSERT_TRUE(spoken);
  QAccessibleActionInterface* actions = spoken->actionInterface();
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->actionNames(), card->surfaceActions());
  actions->doAction(card->surfaceActions().at(2));  // occlusal
  // Flying to a surface leaves the named views, so no preset is marked as current any more.
  EXPECT_FALSE(page_->controller3d().preset());
  EXPECT_EQ(page_->controller3d().arches(), dental3d::ArchVisibility::upperOnly)
      << "the occlusal side of an upper tooth";
  // Still the single composite from before: looking at a surface charted nothing.
  EXPECT_EQ(live().size(), 1);
}

TEST_F(Odontogram3DTest, ThePerioLayerLoadsOnceAndAFailedLoadOffersRetry) {
  open();
  use3d();
  auto* perio = page_->toolbar3d()->layerChip(Chart3DLayer::perio);
  perio->click();
  ASSERT_TRUE(waitUntil([&] { return page_->perioLoaded(); }));
  // Off and on again, then a turn of the event loop, so that a second load would have had its
  // chance to start and be counted.
  perio->click();
  perio->click();
  QApplication::processEvents();
  EXPECT_EQ(perioReads_, 1);
  const auto* text = page_->perioLegend()->findChild<QLabel*>(QStringLiteral("chart3dPerioLegendText"));
  EXPECT_TRUE(text->text().contains(QStringLiteral("Perio exam of "))) << text->text().toStdString();
  EXPECT_TRUE(page_->view3d()->inputs().perio);

  // A new page has nothing loaded yet, so its first click on the chip must read, and this time the
  // read fails.
  perioFails_ = true;
  open();
  page_->toolbar3d()->layerChip(Chart3DLayer::perio)->click();
  // perioLoaded() turns true when a load has ended, even in failure, so the legend's text is what
  // tells the two apart.
  ASSERT_TRUE(waitUntil([&] { return page_->perioLoaded(); }));
  text = page_->perioLegend()->findChild<QLabel*>(QStringLiteral("chart3dPerioLegendText"));
  EXPECT_EQ(text->text(), QStringLiteral("Couldn't load the perio exam."));
  auto* retry = page_->perioLegend()->findChild<QAbstractButton*>(QStringLiteral("chart3dPerioLegendRetry"));
  ASSERT_TRUE(retry && retry->isVisible());
  perioFails_ = false;
  retry->click();
  // The flag was already true from the failed load, so the count is needed as well: one good read
  // on the first page, one failed, one retry makes three.
  ASSERT_TRUE(waitUntil([&] { return perioReads_ == 3 && page_->perioLoaded(); }));
  EXPECT_TRUE(text->text().contains(QStringLiteral("Perio exam of ")));
}

TEST_F(Odontogram3DTest, NoAiLayerWithoutRadiographsAndUnchartedFindingsWithThem) {
  open();
  use3d();
  EXPECT_EQ(page_->toolbar3d()->layerChip(Chart3DLayer::ai), nullptr);
  EXPECT_FALSE(page_->aiLegend()->isVisible());

  withAi_ = true;
  open();
  auto* ai = page_->toolbar3d()->layerChip(Chart3DLayer::ai);
  ASSERT_TRUE(ai);
  EXPECT_EQ(aiReads_, 0) << "nothing read before the layer is on";
  ai->click();
  ASSERT_TRUE(waitUntil([&] { return page_->aiLoaded(); }));
  ai->click();
  ai->click();
  EXPECT_EQ(aiReads_, 1);
  ASSERT_TRUE(page_->view3d()->inputs().aiFindings);
  // Nothing is charted on tooth 26, so its suggested caries remains among the uncharted findings
  // handed to the scene.
  EXPECT_EQ(page_->view3d()->inputs().aiFindings->count(26), 1u);
  const auto* text = page_->aiLegend()->findChild<QLabel*>(QStringLiteral("chart3dAiLegendText"));
  EXPECT_TRUE(text->text().startsWith(QStringLiteral("AI findings not yet on the chart")));
}

TEST_F(Odontogram3DTest, TheExportFrom3DCarriesThePictureFrom2DNone) {
  // Stored before the page opens, so both exports show the same chart and differ only in the view
  // they are made from.
  runTask(repo_->saveRecords({finding(QStringLiteral("f1"), 16, QStringLiteral("O"), QStringLiteral("COMPOSITE"),
                                      QStringLiteral("EXISTING"))}));
  open();
  const QString flat = runTask(page_->exportPdf());
  ASSERT_FALSE(flat.isEmpty());
  EXPECT_EQ(picturesInPdf(flat), 0);
  use3d();
  const QString solid = runTask(page_->exportPdf());
  ASSERT_FALSE(solid.isEmpty());
  EXPECT_EQ(picturesInPdf(solid), 1);
}

TEST_F(Odontogram3DTest, TheFilterNarrowsTheSceneButThePresentationGetsEverything) {
  runTask(repo_->saveRecords(
      {finding(QStringLiteral("w1"), 16, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("WATCH")),
       finding(QStringLiteral("p1"), 36, QStringLiteral("WHOLE"), QStringLiteral("CROWN"),
               QStringLiteral("PLANNED"))}));
  open();
  use3d();
  page_->setQuickMode(false);
  page_->cubit().setFilter(QStringLiteral("WATCH"));
  // The filter reaches the scene through the cubit's state, so the test waits for the view's
  // inputs to shrink from two records to one.
  ASSERT_TRUE(waitUntil([&] { return page_->view3d()->inputs().records->size() == 1; }));
  EXPECT_EQ(page_->view3d()->inputs().records->front().id, QStringLiteral("w1"));
  page_->toolbar3d()->presentButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !presented_.empty(); }));
  // Both findings, although the filter leaves only the watched one in the scene.
  EXPECT_EQ(presented_.front().records, 2u);
  EXPECT_EQ(presented_.front().title, QStringLiteral("Sara Karimi"));
  EXPECT_FALSE(presented_.front().primary);
}

TEST_F(Odontogram3DTest, ANarrowWindowFoldsTheToolbarAndDrawsTheLighterScene) {
  open(QSize(560, 900));
  use3d();
  EXPECT_FALSE(page_->toolbar3d()->fullForm());
  EXPECT_TRUE(page_->view3d()->inputs().lowDetail);
  EXPECT_EQ(page_->view3d()->inputs().aspectRatio, 1.2);
  EXPECT_TRUE(page_->toolbar3d()->viewMenuButton()->isVisible());
  // Visible alone would also be true of a button squeezed flat by the layout, so its height is
  // checked too.
  EXPECT_GT(page_->toolbar3d()->viewMenuButton()->height(), 20);
  // The page comes to rest: at this size the box of the full width made the
  // column overflow and the box of the width the scroll bar leaves let it fit,
  // and each called up the other on every turn of the event loop.
  int turns = 0;
  while (turns < 100 && QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) ++turns;
  // processEvents() returns false once a turn finds nothing to do, which ends the loop early;
  // layouts that keep posting requests to each other use up all 100 turns.
  EXPECT_LT(turns, 100) << "the layouts never come to rest";
  shootEveryLook(QStringLiteral("chart"), QStringLiteral("chart_3d_narrow"), page_.get(), [this](bool fa, bool dark) {
    applyLook(page_.get(), fa, dark);
    settle();
  });
  // The same checks in a wide window, so the lighter scene and the squarer box are shown to depend
  // on the width.
  open(QSize(1280, 900));
  EXPECT_FALSE(page_->view3d()->inputs().lowDetail);
  EXPECT_EQ(page_->view3d()->inputs().aspectRatio, 1.6);
}

// The 3D view stands in its box of its aspect ratio across the column, on
// tall and short windows, from the first layout after the switch: the
// column's other rows (the chip rows among them) never squeeze it, and the
// page scrolls to show the rest.
TEST_F(Odontogram3DTest, The3DViewStandsInItsBoxOnTallAndShortWindows) {
  for (const QSize window : {QSize(1062, 740), QSize(1280, 900), QSize(700, 560), QSize(560, 420)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
    open(window);
    // The 2D chart first (the page remembers the last choice).
    page_->findChild<QAbstractButton*>(QStringLiteral("chart2d"))->click();
    settle();
    ASSERT_FALSE(page_->view3d()->isVisible());
    // Clicked directly rather than through use3d(), whose settle() would run several passes and
    // hide a wrong first layout.
    page_->findChild<QAbstractButton*>(QStringLiteral("chart3d"))->click();
    // One turn of the layouts, as the first frame after the switch is drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    Chart3DView* view = page_->view3d();
    ASSERT_TRUE(view->isVisible());
    EXPECT_GT(view->width(), 300);
    // A view 800 wide with a ratio of 1.6 should be 500 high; the tolerance of one pixel allows
    // for rounding to whole pixels.
    EXPECT_NEAR(view->height(), view->width() / view->inputs().aspectRatio, 1);
    settle();
    EXPECT_NEAR(view->height(), view->width() / view->inputs().aspectRatio, 1) << "and once every layout has run";
  }
}

TEST_F(Odontogram3DTest, EveryLookOfThe3DChart) {
  // A mix of surface and whole-tooth findings in three statuses, with one tooth extracted, so the
  // pictures cover different ways of drawing a tooth.
  runTask(repo_->saveRecords(
      {finding(QStringLiteral("a"), 16, QStringLiteral("O"), QStringLiteral("COMPOSITE"), QStringLiteral("EXISTING")),
       finding(QStringLiteral("b"), 36, QStringLiteral("WHOLE"), QStringLiteral("CROWN"), QStringLiteral("PLANNED")),
       finding(QStringLiteral("c"), 21, QStringLiteral("WHOLE"), QStringLiteral("RCT"), QStringLiteral("COMPLETED")),
       finding(QStringLiteral("d"), 46, QStringLiteral("WHOLE"), QStringLiteral("EXTRACT"),
               QStringLiteral("COMPLETED"))}));
  open();
  use3d();
  // Opens the editor and its tooth card, so they are in the pictures too.
  page_->openTooth(16);
  // Layouts are settled after each change of language or theme, since text of another length or
  // direction moves the widgets.
  const auto look = [this](bool fa, bool dark) {
    applyLook(page_.get(), fa, dark);
    settle();
  };
  // The callback gives the texts that must be found on the page in each language, Persian when fa
  // is true and English otherwise.
  shootAndCheckEveryLook(QStringLiteral("chart"), QStringLiteral("chart_3d"), page_.get(), look, [](bool fa) {
    return fa ? QStringList{QStringLiteral("سه‌بعدی"), QStringLiteral("روبه‌رو"),
                            QStringLiteral("ارائه طرح درمان"), QStringLiteral("دندان ۱۶")}
              : QStringList{QStringLiteral("3D"), QStringLiteral("Front"), QStringLiteral("Present the plan"),
                            QStringLiteral("Tooth 16")};
  });
  page_->toolbar3d()->layerChip(Chart3DLayer::xray)->click();
  page_->toolbar3d()->layerChip(Chart3DLayer::perio)->click();
  // The legend shows its exam text only after the load, and the next pictures are checked for that
  // text.
  ASSERT_TRUE(waitUntil([&] { return page_->perioLoaded(); }));
  shootAndCheckEveryLook(QStringLiteral("chart"), QStringLiteral("chart_3d_xray_perio"), page_.get(), look,
                         [](bool fa) {
                           return fa ? QStringList{QStringLiteral("رادیوگرافی"), QStringLiteral("معاینه پریو ")}
                                     : QStringList{QStringLiteral("X-ray"), QStringLiteral("Perio exam of ")};
                         });
}

}  // namespace
}  // namespace qiv::test
