// The film viewer through the app's own wiring: a stored 16-bit film opened
// with the page the composition root hands out, turned and windowed by keys
// and the panel's slider, measured on the canvas, the edits found in the
// store, the report PDF read back, the AI findings' review opening its sheet,
// the patient consult and its take-home PDF, and the compare page opened from it.

#include "core/di/service_registry.h"
#include "core/imaging/pixel_calibration.h"
#include "data/imaging/radiograph_storage.h"
#include "data/sync/sync_clock.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/consult/radiograph_consult_page.h"
#include "presentation/features/radiology/findings/ai_findings_sheet.h"
#include "presentation/features/radiology/viewer/adjustment_panel.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/radiograph_compare_page.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_pages.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/dicom_film.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/router/router.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTest>

namespace qiv::test {
namespace {

QPoint onCanvas(RadiographViewerPage* page, NPoint source) {
  RadiographCanvas* canvas = page->canvas();
  const QSizeF frame = canvas->shownSize();
  return canvas->frameToWidget().map(AnnotationPainter::place(source, *canvas->shownGeometry(), frame)).toPoint();
}

// The colour of the app's header, above its Back and title.
QColor headerColour(AppHarness& app) {
  QWidget* header = app.root()->window()->findChild<QWidget*>(QStringLiteral("shellHeader"));
  if (!header || !header->isVisible()) return {};
  return header->grab().toImage().pixelColor(header->width() / 2, 3);
}

// The take-home consults saved under the home's downloads.
QStringList savedConsults(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("radiograph-consult-*.pdf")}, QDir::Files, QDir::Name))
      out.append(dir.filePath(name));
  }
  return out;
}

TEST(WholeAppViewer, AStoredFilmIsAdjustedMeasuredReportedAndComparedAndTheEditsAreSaved) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  RadiographRepository& films = registry.get<RadiographRepository>();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  app.setLook(false, false);

  Radiograph film;
  film.id = QStringLiteral("film-viewed");
  film.patientId = patientId;
  film.source = QStringLiteral("dicom");
  film.type = RadiographType::bitewing;
  film.toothNumbers = QStringLiteral("16, 46");
  film.captureDate = SyncClock::now().truncatedToSeconds();
  film.localPath = RadiographStorage().saveBytes(
      nativeDicomFilm(600, 400, [](int x, int y) { return std::uint16_t(300 + x * 5 + (y % 50) * 3); }),
      QStringLiteral("dcm"));
  AiFinding caries;
  caries.tooth = 16;
  caries.condition = QStringLiteral("CARIES");
  caries.box = AiBox{0.1, 0.2, 0.2, 0.2};
  film.aiFindings = encodeAiFindings({caries});
  runTask(films.saveRadiograph(film));
  Radiograph older = film;
  older.aiFindings.reset();
  older.id = QStringLiteral("film-older");
  older.localPath = RadiographStorage().saveBytes(
      nativeDicomFilm(300, 200, [](int x, int) { return std::uint16_t(500 + x * 7); }), QStringLiteral("dcm"));
  older.captureDate = film.captureDate.add(-std::chrono::hours(24 * 200));
  runTask(films.saveRadiograph(older));

  // Opened as a gallery tile or a mount slot opens it.
  ASSERT_TRUE(registry.isRegistered<RadiographViewerPages>());
  RadiographViewerPages& pages = registry.get<RadiographViewerPages>();
  auto closed = app.router().pushPage([&pages, film] { return pages.build(film); });
  RadiographViewerPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<RadiographViewerPage>();
    return page && !page->cubit().state().frame.isNull() && page->cubit().state().canWrite;
  }));
  app.waitIdle();
  RadiographViewerCubit& viewer = page->cubit();
  ASSERT_TRUE(viewer.isSixteenBit());

  // R turns it; the window's low thumb is dragged to the middle of the slider.
  page->setFocus();
  QTest::keyClick(page, Qt::Key_R);
  AdjustmentPanel* panel = page->findChild<AdjustmentPanel*>();
  ASSERT_TRUE(panel);
  RangeSlider* window = panel->window();
  ASSERT_TRUE(window->isVisible());
  const QPoint low = window->thumbCentre(false).toPoint();
  QTest::mousePress(window, Qt::LeftButton, {}, low);
  QTest::mouseMove(window, QPoint(window->width() / 2, low.y()));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(window->width() / 2, low.y()));
  ASSERT_TRUE(viewer.state().adjustments.hasWindow());
  const int chosenLow = *viewer.state().adjustments.windowLow;
  EXPECT_GT(chosenLow, 300);
  EXPECT_TRUE(panel->windowReadout()->text().startsWith(QStringLiteral("Level ")));

  // A length drawn with the mouse on the turned film.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->canvas()->shownGeometry() == ViewGeometry{ImageRotation::r90}; }));
  QTest::keyClick(page, Qt::Key_L);
  QTest::mousePress(page->canvas(), Qt::LeftButton, {}, onCanvas(page, {0.2, 0.5}));
  QTest::mouseMove(page->canvas(), onCanvas(page, {0.7, 0.5}));
  QTest::mouseRelease(page->canvas(), Qt::LeftButton, {}, onCanvas(page, {0.7, 0.5}));
  ASSERT_EQ(viewer.state().annotations.size(), 1);
  // Half the film's 600 px, as drawn: the mouse lands on whole pixels of the
  // canvas, so the length is 300 px to within one of them, and the report
  // carries it as the viewer measured it.
  const double drawnPx = viewer.state().annotations.first().lengthPx(600, 400);
  EXPECT_NEAR(drawnPx, 300, 2);
  const QString drawnLength = formatLength(PixelCalibration{}, false, drawnPx).value_or(QString());
  // The film's information stands in the canvas's top-start corner in the
  // shell at 1280 x 800: top left in English, top right in Persian.
  viewer.toggleInfo();
  app.root()->window()->resize(1280, 800);
  for (bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    app.setLook(fa, false);
    app.waitIdle();
    auto* info = page->findChild<QWidget*>(QStringLiteral("viewer-info"));
    ASSERT_TRUE(info && info->isVisible());
    EXPECT_EQ(info->y(), 8);
    if (fa) EXPECT_EQ(info->geometry().right(), info->parentWidget()->width() - 9);
    else EXPECT_EQ(info->x(), 8);
    // The app's header above the viewer is the viewer's black, not a light strip.
    for (bool dark : {false, true}) {
      app.setLook(fa, dark);
      app.waitIdle();
      EXPECT_EQ(headerColour(app), QColor(Qt::black)) << (dark ? "dark" : "light");
    }
    app.setLook(fa, false);
  }
  app.shootEveryLook(QStringLiteral("viewer"), QStringLiteral("app_viewer"), 1280, 800);
  app.setLook(false, false);

  // Both reach the store after the save delay.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = runTask(films.getRadiograph(film.id));
    if (!row) return false;
    const ImageAdjustments stored = ImageAdjustments::decode(row->imageEdits.value_or(QString()));
    return stored.rotation == ImageRotation::r90 && stored.windowLow == chosenLow &&
           decodeAnnotations(row->annotations).size() == 1;
  }));

  // The report, saved in Downloads, carries the film and its length.
  const QString path = runTask(page->exportPdf());
  ASSERT_FALSE(path.isEmpty());
  QFile pdf(path);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QString text = PdfReadback(pdf.readAll()).text();
  EXPECT_TRUE(text.contains(QStringLiteral("Radiograph Report"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Length"))) << text.toStdString();
  EXPECT_TRUE(!drawnLength.isEmpty() && text.contains(drawnLength)) << drawnLength.toStdString() << "\n"
                                                                    << text.toStdString();

  // The film's findings offer their review, the sheet over the viewer; the
  // patient consult is not in this build yet and says so.
  ASSERT_TRUE(page->menuValues().contains(QStringLiteral("review")));
  page->act(QStringLiteral("review"));
  AiFindingsSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    auto* glass = app.shownDialog<GlassSheet>();
    sheet = glass ? glass->findChild<AiFindingsSheet*>() : nullptr;
    return sheet != nullptr;
  }));
  qobject_cast<GlassSheet*>(sheet->window())->pop();

  // The patient consult opens over the viewer with the film as shown (turned
  // a quarter) and the report in the screen's language; its take-home PDF
  // carries the report and the patient's name.
  page->act(QStringLiteral("consult"));
  RadiographConsultPage* consult = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    consult = app.pageAs<RadiographConsultPage>();
    return consult && consult->patientName().has_value();
  }));
  EXPECT_TRUE(consult->filmPane()->hasImage());
  EXPECT_TRUE(consult->filmPane()->drawsBoxes());
  EXPECT_EQ(consult->report().summary, u"On your image we found 1 area to discuss.");
  const QStringList before = savedConsults(app.home());
  QTest::mouseClick(consult->pdfButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return savedConsults(app.home()).size() == before.size() + 1; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !consult->exporting(); }));
  QStringList added = savedConsults(app.home());
  for (const QString& f : before) added.removeOne(f);
  QFile consultPdf(added.first());
  ASSERT_TRUE(consultPdf.open(QIODevice::ReadOnly));
  const QString consultText = PdfReadback(consultPdf.readAll()).text();
  for (const char* expected : {"Radiograph Consultation", "Tooth 16", "Tooth decay (cavity)", "Needs attention"})
    EXPECT_TRUE(consultText.contains(QString::fromLatin1(expected))) << expected << "\n" << consultText.toStdString();
  EXPECT_TRUE(consultText.contains(*consult->patientName())) << consultText.toStdString();
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiographViewerPage>() == page; }));

  // "Compare with…" opens the compare page with this film and the older one of the same teeth.
  page->act(QStringLiteral("compare"));
  RadiographComparePage* compare = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    compare = app.pageAs<RadiographComparePage>();
    return compare && compare->rightId().has_value();
  }));
  EXPECT_EQ(compare->leftId(), film.id);
  EXPECT_EQ(compare->rightId(), older.id);
  app.waitIdle();
  EXPECT_EQ(headerColour(app), QColor(Qt::black)) << "the comparison stands on black too";
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiographViewerPage>() != nullptr; }));
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiographViewerPage>() == nullptr; }));
  app.waitIdle();
  // The page it came back to has the light header again.
  EXPECT_NE(headerColour(app), QColor(Qt::black));
}

}  // namespace
}  // namespace qiv::test
