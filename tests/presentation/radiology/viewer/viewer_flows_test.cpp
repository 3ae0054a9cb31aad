// The viewer's flows driven by events: a calibration typed in Persian
// digits, a note, the report PDF read back, deleting with undo, and the tags
// dialog, with what each refuses, and the AI findings' review and consult.

#include "domain/imaging/film_named_person.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"
#include "presentation/features/radiology/viewer/findings_screens.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/viewer_dialogs.h"
#include "presentation/shared/records/record_delete.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "tests/presentation/radiology/viewer/viewer_page_fixture.h"
#include "tests/uikit/pdf/pdf_readback.h"
#include "uikit/components/orvane_button.h"
#include "uikit/pdf/pdf_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

namespace qiv::test {
namespace {

// Drives a radiograph viewer page as a user would, with clicks, drags, keys and menu values, and
// checks what comes out in the cubit's state, the stored row, the exported PDF or the notice
// shown. Most tests store a film, open it through writable(), act, then poll with waitUntil(),
// because dialogs, saves and rendering finish on the event loop. Positions are given as fractions
// of the film and turned into widget pixels by shown(), so a frame has to be on screen before the
// first drag. Pages live in the fixture's pages_, which keeps the returned references valid until
// it is cleared.
class SavedOnly : public FileOpener {
 public:
  // Reports success without launching anything, so exporting a report does not start a PDF viewer
  // on the machine running the tests.
  bool open(const QString&) override { return true; }
};

class ViewerFlowsTest : public ViewerPageFixture {
 protected:
  // Opens a page that is ready for input. It returns once the first frame is rendered and writing
  // is allowed, so callers can draw or save straight away. Passing no findings screens leaves the
  // page without a review or consult to hand over to.
  RadiographViewerPage& writable(const Radiograph& film, RadiographFindingsScreens* findings = nullptr,
                                 int width = 1200) {
    RadiographViewerPageDeps deps{.renderer = renderer_, .films = *films_, .writeCheck = *check_};
    deps.timers = timers_;
    deps.findingsScreens = findings;
    deps.exporter = std::make_shared<PdfExport>();
    // Both folder callbacks give the temporary directory, so whichever one the exporter picks, the
    // report lands where the test can read it and is removed afterwards.
    deps.exporter->setFolders([this] { return downloads_.path(); }, [this] { return downloads_.path(); });
    deps.exporter->setFileOpener(std::make_shared<SavedOnly>());
    // The report test looks for this name in the PDF text.
    deps.signer.clinicDoctorName = [] { return QStringLiteral("Dr Karimi"); };
    // The page is held by pointer, so the reference returned below survives pages_ growing when a
    // test opens a second page.
    pages_.push_back(std::make_unique<RadiographViewerPage>(film, deps));
    RadiographViewerPage& page = *pages_.back();
    page.resize(width, 800);
    page.show();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return a page.
    EXPECT_TRUE(waitUntil([&] { return !page.cubit().state().frame.isNull() && page.cubit().state().canWrite; }));
    settleEvents();
    return page;
  }
  // Polls until a child dialog of type D is visible, as the action that opens it may complete
  // later on the event loop. findChild gives a single match, so a test with two dialogs of one
  // type has to tell them apart itself. Callers assert the result before using it.
  template <typename D>
  D* openDialog(QWidget* page) {
    D* found = nullptr;
    waitUntil([&] {
      found = page->findChild<D*>();
      return found && found->isVisible();
    });
    return found;
  }
  // Maps a point in film fractions to a widget pixel in two steps: place() puts it on the shown
  // frame, then frameToWidget() applies the canvas transform. On a film 300 pixels wide, x = 0.1
  // is source pixel 30 wherever the canvas draws it. The geometry is dereferenced unchecked, so a
  // film must be showing.
  static QPoint shown(RadiographViewerPage& p, NPoint source) {
    const QSizeF frame = p.canvas()->shownSize();
    return p.canvas()
        ->frameToWidget()
        .map(AnnotationPainter::place(source, *p.canvas()->shownGeometry(), frame))
        .toPoint();
  }
  // Typed key by key, as a Persian keyboard sends them.
  static void type(QWidget* field, const QString& text) {
    // The character travels as the event's text with an unknown key code, so the field has to
    // accept the text itself and cannot lean on Latin digit keys.
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  static void drag(QWidget* w, QPoint from, QPoint to) {
    // The order matters: the press fixes the start, the move carries the line to its end, and the
    // release finishes it at that same point.
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
  }
  // Fresh for each test, and deleted with its contents when the fixture goes.
  QTemporaryDir downloads_;
};

TEST_F(ViewerFlowsTest, ACalibrationTypedInPersianDigitsMeasuresInMillimetres) {
  // The second argument picks Persian and the third the dark look. With no widget given the look
  // is not tied to one page, so the test sets it back at its end.
  applyLook(nullptr, true, false);
  RadiographViewerPage& page = writable(storedFilm(gradientDicom(300, 200)));
  page.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  page.setLayoutDirection(Qt::RightToLeft);
  RadiographViewerCubit& c = page.cubit();
  c.setTool(ViewerTool::calibrate);
  drag(page.canvas(), shown(page, {0.1, 0.5}), shown(page, {0.6, 0.5}));  // 150 source pixels
  CalibrationDialog* dialog = openDialog<CalibrationDialog>(&page);
  ASSERT_TRUE(dialog);
  // A QPointer turns null when its dialog is destroyed, which is how the second calibration below
  // knows that the first dialog is gone.
  QPointer<CalibrationDialog> first(dialog);
  ASSERT_TRUE(dialog->remember()) << "a DICOM film's sensor may be remembered";
  // Nothing, then zero: the error, and the dialog stays.
  for (const QString& wrong : {QString(), QStringLiteral("۰")}) {
    // The empty text has no number at all, while the Persian zero is a valid number that would
    // give a spacing of 0 mm per pixel. Both must be refused.
    dialog->field()->setText(wrong);
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->error()->isVisibleTo(dialog));
  }
  // Persian digits with the Arabic decimal separator, read as 10.5. Should the zero from the loop
  // still stand in front, the value is the same.
  type(dialog->field(), QStringLiteral("۱۰٫۵"));
  EXPECT_FALSE(dialog->error()->isVisibleTo(dialog)) << "the next edit clears the error";
  QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return c.state().calibration.pixelSpacingMm.has_value(); }));
  // 10.5 mm over 150 source pixels is 0.07 mm per pixel. The drag ends on whole widget pixels, so
  // the measured line can be slightly off; 0.002 allows for an error of about four source pixels.
  EXPECT_NEAR(*c.state().calibration.pixelSpacingMm, 10.5 / 150, 0.002);
  // A calibration that was applied drops the tool back to pan, unlike the cancelled one at the end
  // of this test.
  EXPECT_EQ(c.state().tool, ViewerTool::pan);

  // A length now reads in millimetres, in Persian.
  c.setTool(ViewerTool::length);
  drag(page.canvas(), shown(page, {0.1, 0.3}), shown(page, {0.6, 0.3}));
  // The count is one because the calibration line itself is not kept as an annotation.
  ASSERT_EQ(c.state().annotations.size(), 1);
  // The line spans 0.5 of the film's 300 pixel width, so 150 pixels at 0.07 mm give 10.5 mm again.
  // The film's size goes in as height, then width.
  const QString label = *annotationLabel(c.state().annotations.first(), c.state().calibration, true, 200, 300);
  EXPECT_TRUE(label.contains(QStringLiteral("۱۰٫۵"))) << label.toStdString();

  // Cancelling a second calibration keeps the tool for another try.
  c.setTool(ViewerTool::calibrate);
  drag(page.canvas(), shown(page, {0.1, 0.7}), shown(page, {0.5, 0.7}));
  CalibrationDialog* again = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // The first dialog is deleted once read; the second one is the one shown.
    if (first) return false;
    // Searches all the matches and takes the visible one, as a plain findChild could return a
    // dialog that is not on screen.
    for (CalibrationDialog* d : page.findChildren<CalibrationDialog*>())
      if (d->isVisible()) again = d;
    return again != nullptr;
  }));
  again->reject();
  settleEvents();
  EXPECT_EQ(c.state().tool, ViewerTool::calibrate);
  applyLook(nullptr, false, false);
}

TEST_F(ViewerFlowsTest, ASensorPixelSizeCalibratesTheFilmAndOnlySensorFilmsOfferIt) {
  RadiographViewerPage& page = writable(storedFilm(gradientDicom()));
  ASSERT_TRUE(page.menuValues().contains(QStringLiteral("sensor")));
  page.act(QStringLiteral("sensor"));
  SensorPitchDialog* dialog = openDialog<SensorPitchDialog>(&page);
  ASSERT_TRUE(dialog);
  // Text that is no number must raise the error and leave the calibration alone.
  dialog->field()->setText(QStringLiteral("abc"));
  dialog->submit();
  EXPECT_TRUE(dialog->error()->isVisibleTo(dialog));
  // A comma is accepted as the decimal mark. The value is in micrometres: 18.5 becomes 0.0185 mm
  // per pixel.
  dialog->field()->setText(QStringLiteral("18,5"));
  dialog->submit();
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().calibration.source == CalibrationSource::sensor; }));
  // The tolerance is tight because the spacing comes straight from the typed number, with no drag
  // to round.
  EXPECT_NEAR(*page.cubit().state().calibration.pixelSpacingMm, 0.0185, 1e-9);

  // The film differs in its origin, given as import, and that alone must take the sensor entry out
  // of the menu. It has its own id so that it does not replace the first film.
  RadiographViewerPage& imported =
      writable(storedFilm(plainFilmPng(Qt::gray), QStringLiteral("film-2"), QStringLiteral("import")));
  EXPECT_FALSE(imported.menuValues().contains(QStringLiteral("sensor")));
}

TEST_F(ViewerFlowsTest, ANoteIsPlacedWhereTappedAndAnEmptyOneCannotBeSaved) {
  RadiographViewerPage& page = writable(storedFilm(gradientDicom()));
  RadiographViewerCubit& c = page.cubit();
  c.setTool(ViewerTool::text);
  // A single click is enough for a note, and its position becomes the note's one checked point.
  QTest::mouseClick(page.canvas(), Qt::LeftButton, {}, shown(page, {0.4, 0.4}));
  ViewerTextDialog* dialog = openDialog<ViewerTextDialog>(&page);
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible()) << "an empty note is not saved";
  type(dialog->field(), QStringLiteral("پوسیدگی عمیق"));
  // Return in the field saves, so both ways of confirming are covered: the button above for the
  // refusal, the key here for the save.
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return c.state().annotations.size() == 1; }));
  const ImageAnnotation note = c.state().annotations.first();
  EXPECT_EQ(note.kind, AnnotationKind::text);
  EXPECT_EQ(note.text, QStringLiteral("پوسیدگی عمیق"));
  // The click was rounded to a whole widget pixel, hence the tolerance of one hundredth of the
  // film's width.
  EXPECT_NEAR(note.points.first().x, 0.4, 0.01);
}

TEST_F(ViewerFlowsTest, TheReportCarriesTheBakedFilmAndItsMeasurementsUnlessHidden) {
  RadiographViewerPage& page = writable(storedFilm(gradientDicom(600, 400)));
  RadiographViewerCubit& c = page.cubit();
  c.setTool(ViewerTool::length);
  // Half of a 600 pixel width is 300 pixels. No calibration has been made, so the report must give
  // the length as 300 px and say that it is not calibrated.
  drag(page.canvas(), shown(page, {0.1, 0.5}), shown(page, {0.6, 0.5}));
  ASSERT_EQ(c.state().annotations.size(), 1);
  c.setTool(ViewerTool::pan);
  // runTask() waits for the export to finish and hands back the saved file's path. An empty path
  // means the export was refused.
  const QString path = runTask(page.exportPdf());
  ASSERT_FALSE(path.isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const PdfReadback back(file.readAll());
  back.renderFirstPage(QStringLiteral("viewer_report_en"));
  const QString text = back.text();
  for (const QString& part : {QStringLiteral("Radiograph Report"), QStringLiteral("Bitewing"), QStringLiteral("Length"),
                              QStringLiteral("300 px"), QStringLiteral("Dr Karimi"), QStringLiteral("Not calibrated")})
    EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();

  // Measurements hidden: no rows.
  c.toggleAnnotations();
  const QString second = runTask(page.exportPdf());
  QFile again(second);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  const QString hidden = PdfReadback(again.readAll()).text();
  EXPECT_FALSE(hidden.contains(QStringLiteral("300 px")));
  EXPECT_TRUE(hidden.contains(QStringLiteral("Nothing recorded.")));
}

TEST_F(ViewerFlowsTest, AReportOfAFilmNotShowingIsRefusedWithItsNotice) {
  Radiograph film = storedFilm(QByteArray("not a picture"), QStringLiteral("film-1"), QStringLiteral("import"));
  // Built by hand because writable() waits for a frame, and these bytes cannot be decoded into
  // one.
  RadiographViewerPageDeps deps{.renderer = renderer_, .films = *films_, .writeCheck = *check_};
  deps.exporter = std::make_shared<PdfExport>();
  deps.exporter->setFolders([this] { return downloads_.path(); }, [this] { return downloads_.path(); });
  pages_.push_back(std::make_unique<RadiographViewerPage>(film, deps));
  RadiographViewerPage& page = *pages_.back();
  page.resize(900, 700);
  page.show();
  // Waiting for the failed load makes sure the refusal is about a film that cannot be shown, not
  // one still loading.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().unavailable; }));
  EXPECT_EQ(runTask(page.exportPdf()), QString());
  EXPECT_TRUE(noticeText(&page).startsWith(QStringLiteral("The film isn't showing")))
      << noticeText(&page).toStdString();
  // The refusal must come before anything is written, so not even an empty file may be left
  // behind.
  EXPECT_TRUE(QDir(downloads_.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ViewerFlowsTest, DeletingAFilmOnlyOnThisDeviceSaysSoAndUndoBringsItBack) {
  // The permission check is static and outlives this test. The guard on the next line clears it
  // even when an ASSERT returns early.
  RecordDelete::setPermissionCheck([](const QString&, bool) { return true; });
  const auto putBack = qScopeGuard([] { RecordDelete::setPermissionCheck({}); });
  RadiographViewerPage& page = writable(storedFilm(gradientDicom()));
  ASSERT_TRUE(page.menuValues().contains(QStringLiteral("delete")));
  QString asked;
  // Queued before deleteFilm() because runTask() does not return until the confirmation is
  // answered. The timer fires inside that wait, reads the open dialog and presses its delete
  // button. The text is captured by reference, which holds since the wait ends before this test
  // does.
  QTimer::singleShot(0, [&asked] {
    QDialog* d = RecordDelete::openConfirmation();
    ASSERT_NE(d, nullptr);
    // Joins the text of all labels, so the check below does not depend on which one carries the
    // warning.
    for (QLabel* l : d->findChildren<QLabel*>()) asked += l->text();
    QTest::mouseClick(d->findChild<OrvaneButton*>("delete"), Qt::LeftButton);
  });
  EXPECT_TRUE(runTask(page.deleteFilm()));
  EXPECT_TRUE(asked.contains(QStringLiteral("It was never uploaded — this device holds its only copy.")))
      << asked.toStdString();
  EXPECT_FALSE(storedRow());
  // The notice's action has to be picked up while the notice is still showing. Pressing it starts
  // the restore, and the row returns later, hence the wait.
  const auto undo = noticeAction(&page);
  ASSERT_TRUE(undo);
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] { return storedRow().has_value(); }));
}

// The review and consult screens of the AI reading feature, as it will hand them over.
class KeptFindingsScreens : public RadiographFindingsScreens {
 public:
  // Saying yes here makes the page hand over its requests instead of showing the notice that the
  // screen is not available.
  bool isAvailable() const override { return true; }
  // Keeps the request and completes at once, so the page's awaiting code resumes without a screen
  // to close.
  QCoro::Task<> review(QWidget*, FindingsReviewRequest request) override {
    reviews.push_back(std::move(request));
    co_return;
  }
  void consult(QWidget*, FindingsConsultRequest request) override { consults.push_back(std::move(request)); }
  std::vector<FindingsReviewRequest> reviews;
  std::vector<FindingsConsultRequest> consults;
};

// A film that carries AI findings offers their review and the patient consult
// (the consult in the app bar of a wide window, in the menu of a narrow one);
// until the AI reading feature hands its screens over, each says plainly that
// it is not available yet, in the page's language, and opens nothing.
TEST_F(ViewerFlowsTest, AFilmsFindingsOfferTheirReviewAndConsultWhichSayWhenTheyAreNotHere) {
  Radiograph film = storedFilm(gradientDicom());
  AiFinding caries;
  caries.tooth = 16;
  caries.condition = QStringLiteral("CARIES");
  // The box is off centre and wider than it is high, so turning the film changes its coordinates.
  // The consult check further down relies on that.
  caries.box = AiBox{0.1, 0.2, 0.3, 0.2};
  film.aiFindings = encodeAiFindings({caries});
  runTask(films_->saveRadiograph(film));
  // Reads the film back after saving, so the page is opened with the row as the store holds it.
  film = *storedRow();
  // Matches the label in either language, because the cases switch between them. Hidden buttons
  // are found too, which lets the callers check visibility rather than existence.
  const auto consultButton = [](RadiographViewerPage& page) {
    for (OrvaneButton* b : page.findChildren<OrvaneButton*>())
      if (b->text() == u"Patient consult" || b->text() == u"توضیح برای بیمار") return b;
    // The cast gives both returns the same type, without which the lambda's return type could not
    // be deduced.
    return static_cast<OrvaneButton*>(nullptr);
  };
  struct Case {
    int width;
    bool fa;
    QString value;
    QString says;
  };
  // The two widths fall on either side of kWideFrom, and the narrow cases also run in Persian, so
  // each notice is checked in both languages.
  const Case cases[] = {
      {1200, false, QStringLiteral("review"), QStringLiteral("Reviewing AI findings is not available yet.")},
      {1200, false, QStringLiteral("consult"), QStringLiteral("The patient consult is not available yet.")},
      {700, true, QStringLiteral("review"),
       QStringLiteral("بازبینی یافته‌های هوش مصنوعی هنوز در دسترس نیست.")},
      {700, true, QStringLiteral("consult"), QStringLiteral("توضیح برای بیمار هنوز در دسترس نیست.")},
  };
  for (const Case& c : cases) {
    RadiographViewerPage& page = writable(film, nullptr, c.width);
    applyLook(&page, c.fa, false);
    settleEvents();
    const QStringList menu = page.menuValues();
    const bool wide = c.width >= RadiographViewerPage::kWideFrom;
    EXPECT_TRUE(menu.contains(QStringLiteral("review"))) << c.width;
    EXPECT_EQ(menu.contains(QStringLiteral("consult")), !wide) << c.width;
    // In the narrow menu the consult comes directly before the review.
    if (!wide) EXPECT_EQ(menu.indexOf(QStringLiteral("consult")) + 1, menu.indexOf(QStringLiteral("review")));
    OrvaneButton* button = consultButton(page);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->isVisible(), wide) << c.width;
    // Clears earlier notices so that the wait below can be met only by the one this action raises.
    clearNotices(&page);
    // On a wide window the consult is missing from the menu, so it has to be clicked in the app
    // bar. The other cases go through the menu value.
    if (wide && c.value == u"consult") button->click();
    else page.act(c.value);
    EXPECT_TRUE(waitUntil([&] { return noticeText(&page) == c.says; })) << noticeText(&page).toStdString();
    applyLook(&page, false, false);
    // Destroys the page so the next case starts fresh. The references to it and its button must
    // not be used after this.
    pages_.clear();
    settleEvents();
  }

  // Without findings, neither is offered.
  RadiographViewerPage& plain = writable(storedFilm(gradientDicom(), QStringLiteral("film-2")), nullptr, 700);
  EXPECT_FALSE(plain.menuValues().contains(QStringLiteral("review")));
  EXPECT_FALSE(plain.menuValues().contains(QStringLiteral("consult")));
  EXPECT_FALSE(consultButton(plain)->isVisible());
  pages_.clear();
  settleEvents();

  // Once they are here, the review gets the film's findings as stored and the
  // consult the findings as the film is shown, with the film's picture.
  KeptFindingsScreens screens;
  RadiographViewerPage& page = writable(film, &screens, 700);
  // R turns the film by a quarter. The wait that follows ends when the shown frame was rendered
  // with the new adjustments; asking for the consult sooner could hand over a picture from before
  // the turn.
  QTest::keyClick(&page, Qt::Key_R);
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().frameAdjustments == page.cubit().state().adjustments; }));
  clearNotices(&page);
  page.act(QStringLiteral("review"));
  ASSERT_TRUE(waitUntil([&] { return screens.reviews.size() == 1; }));
  EXPECT_EQ(screens.reviews[0].radiographId, film.id);
  EXPECT_EQ(screens.reviews[0].patientId, film.patientId);
  // The review gets the box in the film's stored coordinates, although the film is now shown
  // turned.
  EXPECT_EQ(screens.reviews[0].findings, QList<AiFinding>{caries});
  EXPECT_EQ(screens.reviews[0].captureDate, film.captureDate);
  page.act(QStringLiteral("consult"));
  ASSERT_TRUE(waitUntil([&] { return screens.consults.size() == 1; }));
  const FindingsConsultRequest& consult = screens.consults[0];
  EXPECT_EQ(consult.findingsInView, page.cubit().state().findingsInView());
  EXPECT_NE(consult.findingsInView, QList<AiFinding>{caries});  // turned with the film
  ASSERT_TRUE(consult.png);
  // The stored 300 by 200 film is 200 by 300 after the quarter turn. The picture and viewSize must
  // agree, or boxes placed on the picture would be off.
  EXPECT_EQ(QImage::fromData(*consult.png).size(), QSize(200, 300));
  EXPECT_EQ(consult.viewSize, QSize(200, 300));
  // With the screens present, neither request may leave a notice behind.
  EXPECT_EQ(noticeText(&page), QString());
}

TEST_F(ViewerFlowsTest, TheTagsDialogChecksTeethAndDatesAndSavesInOrder) {
  RadiographViewerPage& page = writable(storedFilm(gradientDicom()));
  page.act(QStringLiteral("tags"));
  FilmTagsDialog* dialog = openDialog<FilmTagsDialog>(&page);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->teethField()->text(), QStringLiteral("11, 12"));
  // The repeated 11 is tolerated and just 99 is reported. The error appears on the edit itself,
  // before any submit.
  dialog->teethField()->setText(QStringLiteral("11, 11, 12, 99"));
  EXPECT_TRUE(dialog->teethError()->isVisibleTo(dialog));
  EXPECT_EQ(dialog->teethError()->text(), QStringLiteral("Not a tooth: 99"));
  dialog->submit();
  EXPECT_TRUE(dialog->isVisible()) << "a token that is no tooth keeps the dialog open";
  // An hour ahead of now lies in the future, which is refused for a capture date. The valid date
  // set next clears the error.
  dialog->setCaptureDate(DateTime::now().add(std::chrono::hours(1)));
  EXPECT_TRUE(dialog->dateError()->isVisibleTo(dialog));
  dialog->setCaptureDate(DateTime::utc(2024, 4, 2, 9, 0));
  EXPECT_FALSE(dialog->dateError()->isVisibleTo(dialog));
  // The duplicate is dropped on saving: 11, 11, 12 is stored as 11, 12.
  dialog->teethField()->setText(QStringLiteral("11, 11, 12"));
  dialog->typeBox()->setCurrentIndex(0);  // periapical
  // The spaces at both ends must be trimmed before the note is stored.
  dialog->noteField()->setPlainText(QStringLiteral("  deep caries on 11  "));
  dialog->submit();
  // Waits for the note and the date together. Dates are compared as microseconds since the epoch,
  // so a different time zone in the stored value does not matter.
  ASSERT_TRUE(waitUntil([&] {
    const auto row = storedRow();
    return row && row->note == QStringLiteral("deep caries on 11") &&
           row->captureDate.microsecondsSinceEpoch() == DateTime::utc(2024, 4, 2, 9, 0).microsecondsSinceEpoch();
  }));
  EXPECT_EQ(storedRow()->type, RadiographType::periapical);
  EXPECT_EQ(storedRow()->toothNumbers, QStringLiteral("11, 12"));
}

TEST_F(ViewerFlowsTest, EveryLookOfTheTagsDialog) {
  // The dialog is laid out in its page's language when it opens: one per look.
  QWidget host;
  auto* box = new QVBoxLayout(&host);
  FilmTagsDialog* shown = nullptr;
  host.resize(460, 640);
  host.show();
  shootAndCheckEveryLook(
      QStringLiteral("viewer"), QStringLiteral("tags_dialog"), &host,
      [&](bool fa, bool dark) {
        applyLook(&host, fa, dark);
        // Removes the dialog of the previous look, which also takes it out of the layout. On the
        // first look the pointer is null and the delete does nothing.
        delete shown;
        // Opened with 99 among the teeth, so the error line is part of every picture.
        shown = new FilmTagsDialog(RadiographType::bitewing, QStringLiteral("11, 12, 99"),
                                   QStringLiteral("deep caries on 11"), DateTime::utc(2024, 5, 1, 9, 0),
                                   ToothNumberingSystem::fdi, &host);
        // Turns the dialog from a window of its own into an ordinary child, so it is laid out and
        // pictured inside the host. Changing the flags hides a widget, which is why show()
        // follows.
        shown->setWindowFlags(Qt::Widget);
        box->addWidget(shown);
        shown->show();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("دندان‌های داخل تصویر"),
                                QStringLiteral("دندان نیست: ۹۹")}
                  : QStringList{QStringLiteral("Teeth in view"), QStringLiteral("Not a tooth: 99")};
      });
}

// A film filed over the name of another person its file gave says so on the
// viewer's strip in either language, before any tool's hint.
TEST_F(ViewerFlowsTest, AFilmFiledOverAnotherPersonsNameSaysWhoItsFileNamed) {
  Radiograph film = storedFilm(gradientDicom());
  film.namedInFile =
      FilmNamedPerson{QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"), DateTime::local(1970, 1, 1)}.encode();
  runTask(films_->saveRadiograph(film));
  // Opens the film as read back from the store, so the name has to survive saving and loading to
  // reach the strip.
  RadiographViewerPage& page = writable(*runTask(films_->getRadiograph(film.id)));
  const auto strip = [&page] {
    QString out;
    for (QLabel* label : page.findChildren<QLabel*>())
      if (label->isVisible() && label->text().startsWith(QStringLiteral("⚠ "))) out = label->text();
    // Strips the invisible direction isolates U+2068 and U+2069, which would otherwise make the
    // comparison with plain text fail.
    return out.remove(QChar(0x2068)).remove(QChar(0x2069));
  };
  EXPECT_EQ(strip(), QStringLiteral("⚠ Its file named Dave Stranger (ID X-88002, born Jan 1, 1970)."));
  shootEveryLook(QStringLiteral("viewer"), QStringLiteral("named_in_file"), &page, [&](bool fa, bool dark) {
    applyLook(&page, fa, dark);
    settleEvents();
    // The name stays in Latin letters inside the Persian sentence as well.
    EXPECT_TRUE(strip().contains(fa ? QStringLiteral("فایل این تصویر به نام Dave Stranger")
                                    : QStringLiteral("Its file named Dave Stranger")))
        << strip().toStdString();
  });
  // A film whose file named its own patient has no such line.
  RadiographViewerPage& plain = writable(storedFilm(gradientDicom(), QStringLiteral("film-2")));
  // Goes through hidden labels too, so the warning must be absent and not merely out of sight.
  for (QLabel* label : plain.findChildren<QLabel*>()) EXPECT_FALSE(label->text().startsWith(QStringLiteral("⚠ ")));
}

}  // namespace
}  // namespace qiv::test
