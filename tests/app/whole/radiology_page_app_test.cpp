// The patient's X-rays through the app's own wiring: the profile's
// Radiology tile opens the page, a picture picked in the (faked) file dialog
// becomes a film in the real store and its tile shows and opens the viewer, its date changes in
// the calendar, it is deleted and brought back with Undo, leaving with a film
// not yet filed asks first, "/radiology" asks for a patient first, and an
// assistant sees another dentist's patient's page view only.

#include "app/startup/app_launch.h"
#include "core/di/service_registry.h"
#include "core/utils/digits.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/radiograph_storage.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/imaging/ai_findings.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ai/ai_patient_picker_page.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/radiology/findings/ai_findings_sheet.h"
#include "presentation/features/radiology/page/film_gallery.h"
#include "presentation/features/radiology/page/radiology_dialogs.h"
#include "presentation/features/radiology/page/radiology_page.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/shared/records/record_delete.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/router/router.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace qiv::test {
namespace {

// Clicks through the radiology page of a running app and checks each step in the widgets, the
// page's cubit and the repositories behind them. Every test starts its own app, signs in and waits
// for the session before it navigates. Films to import are drawn into a temporary folder and
// handed over by a file dialog replaced before the app starts, while the receiver's film is pushed
// by a separate process. Menus and questions appear some time after a click, so helpers wait for
// them and then choose by text or object name.
QString writeFilm(const QTemporaryDir& dir, const QString& name) {
  QImage image(300, 400, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path;
}

// A QMenu is a window of its own, so it is looked for among the top-level widgets and told apart
// by object name. Hidden menus are passed over, since one closed earlier may still exist. When the
// wait runs out the result is null, which chooseInMenu reports as a failure.
QMenu* shownMenu(const char* name) {
  QMenu* found = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->objectName() == QLatin1String(name)) found = m;
    return found != nullptr;
  });
  return found;
}

// The text must match exactly, and the texts seen are listed when it does not. A failed ASSERT
// leaves only this helper: the calling test runs on, so its next wait may fail as well.
void chooseInMenu(QMenu* menu, const QString& text) {
  ASSERT_TRUE(menu);
  QAction* chosen = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text) chosen = a;
  QStringList seen;
  for (QAction* a : menu->actions()) seen << a->text();
  ASSERT_TRUE(chosen) << text.toStdString() << " among " << seen.join(u'|').toStdString();
  // trigger() runs the action without a click on the menu, which therefore stays open until it is
  // closed here.
  chosen->trigger();
  menu->close();
}

// The tiles are drawn by a delegate, so there is no button widget to find. The place to click is
// worked out from the film's cell, and the layout direction is passed along because the button's
// side can depend on it. The click goes to the viewport, whose coordinates the cell is given in.
void openFilmMenu(RadiologyPage* page, const QString& filmId) {
  const QRect cell = page->gallery()->cellOf(filmId);
  // An empty cell means the film has no tile on screen; its centre would be a point that belongs
  // to no film.
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(page->gallery()->viewport(), Qt::LeftButton, {},
                    FilmTileDelegate::moreButtonRect(cell, page->layoutDirection()).center());
}

// The button is found by object name, so this works in either language. Waiting until the question
// has gone keeps a second call from answering the same one again, as when "stay" is followed by
// "leave".
void clickQuestion(const QString& button) {
  QDialog* d = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (d = openQuestion()) && d->isVisible(); }));
  auto* b = d->findChild<OrvaneButton*>(button);
  ASSERT_TRUE(b) << button.toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([] { return !openQuestion(); }));
}

// The system's file dialog answering with the files the test picked.
class PickedFiles : public FileDialogs {
 public:
  explicit PickedFiles(const QStringList& picked) : picked_(picked) {}
  // Filters and starting folder are ignored; the answer is whatever the test's list holds at the
  // moment of the call.
  QStringList openFiles(const QList<FileDialogFilter>&, const std::optional<QString>&) override { return picked_; }
  std::optional<QString> pickFolder() override { return std::nullopt; }
  std::optional<QString> saveFile(const QString&) override { return std::nullopt; }

 private:
  // A reference, not a copy: the app makes this object once, and the test fills the list later,
  // before each import. The list must therefore outlive the app, so tests declare it ahead of the
  // harness.
  const QStringList& picked_;
};

// The wait's result is not returned. If no active patient turns up, the caller gets a default
// Patient, recognisable by its empty id.
Patient firstActive(ServiceRegistry& registry) {
  Patient patient;
  AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  });
  return patient;
}

// The steps build on each other: one imported film is opened, dated, deleted and restored, and the
// counts refer to the number of films before the import. The part that blocks the film folder
// comes last because no film can be written after it.
TEST(RadiologyPageApp, AProfileTileOpensThePageWhereAPickedPictureIsDatedDeletedAndBroughtBack) {
  QTemporaryDir files;
  QStringList picked;
  AppHarness app;
  // The override is set before start() so that the app gets this dialog. It is made on first use
  // and captures the list by reference, which is why the list may still be empty here.
  app.overrides = [&](ServiceRegistry& registry) {
    registry.registerLazySingleton<FileDialogs>([&] { return std::make_unique<PickedFiles>(picked); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  // The first argument chooses Persian and the second the dark theme. The menu and notice texts
  // below are in English.
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActive(registry);
  ASSERT_FALSE(patient.id.isEmpty());

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.radiology") tile = w;
  ASSERT_TRUE(tile) << "the profile offers Radiology once its page is registered";
  // childAt() gives the child that a real mouse would hit at the tile's centre, or null when none
  // lies there. The point is then translated to that child: with a 200 by 100 tile the centre is
  // (99, 49), and for a child placed at (20, 10) the click lands at (79, 39).
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  const QString path = QStringLiteral("/patients/") + patient.id + QStringLiteral("/radiology");
  ASSERT_TRUE(app.waitForRoute(path)) << app.location().toStdString();
  auto* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().loading && page->cubit().state().patient; }));
  // Nothing here calls resumeIntake(): the page lifts the suspension itself, and only some time
  // after loading, so an import clicked earlier could meet a suspended intake.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().intakeSuspended(); })) << "a dentist may add films";
  // Counted only after loading, as a count taken earlier could miss the patient's existing films.
  const qsizetype before = page->cubit().state().items.size();

  // Import: the picked picture becomes a film of the chosen type.
  QTest::mouseClick(page->typeChips()->segmentOf(int(RadiographType::bitewing)), Qt::LeftButton);
  // The list has to be filled before the click, because the dialog reads it when it is asked for
  // files.
  picked = {writeFilm(files, QStringLiteral("bitewing.png"))};
  QTest::mouseClick(page->captureButton(RadiographAction::importFiles), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().items.size() == before + 1; }));
  RadiographRepository& films = registry.get<RadiographRepository>();
  const QList<Radiograph> stored = runTask(films.getRadiographsForPatient(patient.id));
  ASSERT_EQ(stored.size(), before + 1);
  Radiograph film;
  // The film is found by the type chosen on the chips and copied, so its id and first capture date
  // stay at hand after the stored film changes.
  for (const Radiograph& f : page->cubit().state().items)
    if (f.type == RadiographType::bitewing) film = f;
  ASSERT_FALSE(film.id.isEmpty());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->gallery()->cellOf(film.id).isEmpty(); })) << "its tile shows";

  // A tap opens the film's viewer over the page; the location stays, and Back returns.
  QTest::mouseClick(page->gallery()->viewport(), Qt::LeftButton, {}, page->gallery()->cellOf(film.id).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiographViewerPage>() != nullptr; }));
  // The viewer lies over the page without a location of its own. The pointer comparison after Back
  // shows that the very same page object is still there, not one built anew.
  EXPECT_EQ(app.location(), path);
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiologyPage>() == page; }));

  // The film's date moves ten days back in the calendar; the time stays.
  openFilmMenu(page, film.id);
  chooseInMenu(shownMenu("radiology-film-menu"), QStringLiteral("Change date…"));
  QDialog* dateDialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return (dateDialog = page->findChild<QDialog*>(QStringLiteral("radiology-date-dialog"))) && dateDialog->isVisible();
  }));
  // The date comes from the copy made at import, so it stays the original one while the store
  // changes: a film taken on 20 May must end up on 10 May.
  const QDate taken = film.captureDate.toQDateTime().date();
  dateDialog->findChild<QCalendarWidget*>()->setSelectedDate(taken.addDays(-10));
  QTest::mouseClick(dateDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The film is read from the store again each round, since the dialog closing does not mean
    // that the new date has been written.
    const std::optional<Radiograph> now = runTask(films.getRadiograph(film.id));
    return now && now->captureDate.toQDateTime().date() == taken.addDays(-10);
  }));

  // The notice must have appeared before it is taken down. Were the notices cleared too early,
  // this one could still come up and be mistaken for the one about the deletion.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeText(page).startsWith(QStringLiteral("Dated ")); }));

  // Delete, then Undo from its notice (the date's notice taken down first).
  clearNotices(page);
  openFilmMenu(page, film.id);
  chooseInMenu(shownMenu("radiology-film-menu"), QStringLiteral("Delete"));
  QDialog* confirm = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (confirm = RecordDelete::openConfirmation()) && confirm->isVisible(); }));
  QTest::mouseClick(confirm->findChild<OrvaneButton*>(QStringLiteral("delete")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->gallery()->cellOf(film.id).isEmpty(); }));
  EXPECT_FALSE(runTask(films.getRadiograph(film.id)).has_value() &&
               runTask(films.getRadiographsForPatient(patient.id)).size() == before + 1);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeAction(page).has_value(); }));
  EXPECT_EQ(noticeText(page), QStringLiteral("Deleted"));
  // The action's callback is run directly, without a click on the notice.
  noticeAction(page)->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->gallery()->cellOf(film.id).isEmpty(); }));
  // The tile is back under the same id and the count is again one above the start, so Undo
  // restored the film and did not add a second one.
  EXPECT_EQ(runTask(films.getRadiographsForPatient(patient.id)).size(), before + 1);

  // A film that cannot be written stays on screen, and leaving asks first.
  QDir(RadiographStorage::folder()).removeRecursively();
  // An empty file now takes the folder's path, so no folder can be made there and the next film
  // cannot be written.
  QFile blocker(RadiographStorage::folder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  picked = {writeFilm(files, QStringLiteral("second.png"))};
  QTest::mouseClick(page->captureButton(RadiographAction::importFiles), Qt::LeftButton);
  // The film goes to the unsaved list instead of being dropped, and that is what makes leaving
  // ask.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().unsaved.size() == 1; }));
  app.router().pop();
  clickQuestion(QStringLiteral("stay"));
  EXPECT_EQ(app.pageAs<RadiologyPage>(), page) << "Stay keeps the page";
  // "Stay" does not count as consent for later: a second attempt to leave has to ask again.
  app.router().pop();
  clickQuestion(QStringLiteral("leave"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/") + patient.id));
  EXPECT_EQ(app.location(), QStringLiteral("/patients/") + patient.id);
  // The blocking file is removed so that the path is free for a folder again.
  QFile::remove(RadiographStorage::folder());
}

// The report staff send to support names the computer's system and the
// version Settings → About shows, as the app knows them.
TEST(RadiologyPageApp, TheDiagnosticsReportNamesThisComputersSystemAndTheRunningVersion) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  const Patient patient = firstActive(app.registry());
  ASSERT_FALSE(patient.id.isEmpty());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/radiology")));
  auto* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().loading; }));
  const QString report = runTask(page->cubit().collectDiagnostics());
  const QString version = appPackageInfo().version;
  // With an empty version, the last check would also accept a report whose version line has no
  // value.
  ASSERT_FALSE(version.isEmpty());
#if defined(Q_OS_LINUX)
  EXPECT_TRUE(report.contains(QStringLiteral("\nplatform: linux\n"))) << report.toStdString();
#elif defined(Q_OS_WIN)
  EXPECT_TRUE(report.contains(QStringLiteral("\nplatform: windows\n"))) << report.toStdString();
#endif
  // The line breaks on both sides make the search match a whole line, so a longer version that
  // merely begins with this one does not pass.
  EXPECT_TRUE(report.contains(QStringLiteral("\napp version: ") + version + u'\n')) << report.toStdString();
}

TEST(RadiologyPageApp, RadiologyAsksForAPatientAndAnAssistantSeesAnotherDentistsPatientViewOnly) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("assistant")));
  ASSERT_TRUE(app.waitForSession());
  app.setLook(false, false);
  // A patient of none of the assistant's dentists.
  Patient patient;
  FilmWriteCheck& check = app.registry().get<FilmWriteCheck>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // blockerForPatient() gives a value when films may not be written for the patient. The cheap
    // tests stand first, so it is not run for inactive patients, nor for anyone once a patient has
    // been found.
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (patient.id.isEmpty() && p.status == u"active" && runTask(check.blockerForPatient(p.id))) patient = p;
    return !patient.id.isEmpty();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/radiology")));
  auto* picker = app.pageAs<AiPatientPickerPage>();
  ASSERT_TRUE(picker) << "\"/radiology\" opens the patient picker";
  // The picker must show its patients before typing starts, or Return would have nothing to open.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !picker->loading() && !picker->shown().isEmpty(); }));
  app.type(picker->searchField(), patient.firstName + u' ' + patient.lastName);
  QTest::keyClick(picker->searchField(), Qt::Key_Return);
  const QString path = QStringLiteral("/patients/") + patient.id + QStringLiteral("/radiology");
  // The path contains the patient's id, so this also proves that the full name led to the right
  // patient.
  ASSERT_TRUE(app.waitForRoute(path)) << app.location().toStdString();
  auto* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().loading; }));
  // The refusal is looked up apart from the film list and may arrive after loading has ended.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->refusal().has_value(); }));
  EXPECT_EQ(page->refusal()->reason(), FilmWriteRefusal::outOfScope);
  EXPECT_TRUE(page->cubit().intakeSuspended());
  // For a viewer the import button is not made at all, rather than shown disabled.
  EXPECT_EQ(page->captureButton(RadiographAction::importFiles), nullptr);
  QWidget* notice = nullptr;
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    notice = page->findChild<QWidget*>(QStringLiteral("radiology-view-only"));
    return notice && notice->isVisible();
  }));
  // Back returns to the picker it came from.
  app.router().pop();
  // Unlike the viewer, the page has a location of its own. Back leads to the picker and not to the
  // patient's profile, since it follows the way taken.
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/radiology")));
  EXPECT_TRUE(app.pageAs<AiPatientPickerPage>());
}

// The fixture names a person other than the open patient, so the film passes through three states:
// received, held in heldDicom with a banner, and filed once the question is answered. The order
// matters, as the port is known only after the receiver has started.
TEST(RadiologyPageApp, AFilmPushedToTheReceiverForSomeoneElseIsHeldUntilFiledHere) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  app.setLook(false, false);
  const Patient patient = firstActive(app.registry());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/radiology")));
  auto* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().intakeSuspended() && page->cubit().state().patient; }));
  const qsizetype before = page->cubit().state().items.size();

  // The receiver switched on in its dialog, on a port the system picks.
  QTest::mouseClick(page->overflowButton(), Qt::LeftButton);
  chooseInMenu(shownMenu("radiology-more-menu"), QStringLiteral("DICOM receiver"));
  DicomReceiverDialog* dialog = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (dialog = page->findChild<DicomReceiverDialog*>()) && dialog->isVisible(); }));
  // Port 0 lets the system pick a free port, so the test does not depend on a fixed one. It is
  // typed before the switch is clicked, because the port cannot be changed while the receiver is
  // on.
  dialog->portField()->setText(QStringLiteral("0"));
  dialog->toggle()->click();
  // The port is dereferenced below, so listening alone is not enough to go on.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->cubit().state().dicomListening && page->cubit().state().dicomPort; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return dialog->boundPort()->isVisible(); }));
  const int port = *page->cubit().state().dicomPort;
  EXPECT_EQ(dialog->boundPort()->text(), QStringLiteral("Receiving on port ") + QString::number(port) +
                                             QStringLiteral(". Turn the receiver off to change its AE title or port."));
  // The field was given 0 and must now show the port really bound, for example 49160.
  EXPECT_EQ(dialog->portField()->text(), QString::number(port)) << "the greyed field shows the port in force";
  dialog->close();

  // A film of another patient pushed by a peer waits for the user's word.
  const QDir fixtures(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom")));
  QProcess storescu;
  storescu.setProcessChannelMode(QProcess::MergedChannels);
  storescu.start(QStringLiteral("storescu"),
                 {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), QString::number(port),
                  fixtures.filePath(QStringLiteral("native_u12_hb11.dcm"))});
  // waitForFinished() blocks this thread without running its event loop, so the send can succeed
  // only if the receiver answers without that loop.
  ASSERT_TRUE(storescu.waitForFinished(safetyNetMs(60000)));
  // The sender is told of success although the film is only held: waiting for the user's word is
  // not a refusal towards the peer.
  EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().toStdString();
  // It names someone else: it goes in over the question that names both.
  const QString anyway = QStringLiteral("File here anyway…");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bannerButton(anyway) != nullptr; }))
      << page->bannerTexts().join(u'|').toStdString();
  EXPECT_TRUE(page->bannerTexts().join(u'|').contains(QStringLiteral("This image is for ")));
  // The film's date is said to be when it was taken, not left bare where a birth date would stand.
  EXPECT_TRUE(page->bannerTexts().join(u'|').contains(QStringLiteral("12-345\u2069 · taken May 14, 2023)")))
      << page->bannerTexts().join(u'|').toStdString();
  // In Persian every number of its sentences reads in Persian digits: the
  // sender's id and the open record's file number.
  ASSERT_TRUE(patient.fileNumber && !patient.fileNumber->isEmpty());
  // The language changes while the banner is showing. Its button is then looked up afresh by the
  // Persian text, so no pointer from before the change is used.
  app.setLook(true, false);
  const QString anywayFa = QStringLiteral("با این حال در همین پرونده ثبت شود…");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bannerButton(anywayFa) != nullptr; }));
  // The invisible marks U+2068 and U+2069 isolate the id, which keeps its digits and hyphen in
  // order within a right-to-left sentence. The sender's 12-345 is expected as ۱۲-۳۴۵.
  EXPECT_TRUE(page->bannerTexts().join(u'|').contains(QStringLiteral("شناسهٔ \u2068۱۲-۳۴۵\u2069")))
      << page->bannerTexts().join(u'|').toStdString();
  QTest::mouseClick(page->bannerButton(anywayFa), Qt::LeftButton);
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) && question->isVisible(); }));
  QStringList said;
  // All labels are joined, so the checks do not depend on how the question divides its text among
  // them.
  for (const QLabel* label : question->findChildren<QLabel*>()) said << label->text();
  const QString asked = said.join(u'|');
  EXPECT_TRUE(asked.contains(QStringLiteral("پروندهٔ شمارهٔ ") + faDigits(*patient.fileNumber))) << asked.toStdString();
  EXPECT_TRUE(asked.contains(QStringLiteral("شناسهٔ \u2068۱۲-۳۴۵\u2069"))) << asked.toStdString();
  // Persian digits are characters of their own, outside the range '0' to '9'. Scanning every
  // character therefore catches any number left in Latin digits, not just the two looked for
  // above.
  for (QChar c : asked) EXPECT_FALSE(c >= u'0' && c <= u'9') << "a Latin digit in " << asked.toStdString();
  saveScreenshot(question, QStringLiteral("radiology_file_named_elsewhere_fa"));
  ASSERT_TRUE(question->findChild<OrvaneButton*>(QStringLiteral("fileHere")));
  QTest::mouseClick(question->findChild<OrvaneButton*>(QStringLiteral("fileHere")), Qt::LeftButton);
  // Filing adds the film to the open patient, and the checks after it show that it is held no
  // longer and its banner button is gone.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().items.size() == before + 1; }));
  EXPECT_TRUE(page->cubit().state().heldDicom.isEmpty());
  EXPECT_EQ(page->bannerButton(anywayFa), nullptr);
  app.setLook(false, false);

  // Switched off again before the app goes.
  runTask(page->cubit().stopDicomListener());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().dicomListening; }));
}

// Reading new films with the clinic's model: the page's AI options turn the
// automatic reading on after a question; a film then taken in is read in three
// passes through the clinic's backend and keeps the findings they agree on;
// on a server without a model the page says so plainly.
TEST(RadiologyPageApp, ANewFilmIsReadByTheClinicsModelOnceAutomaticReadingIsOn) {
  QTemporaryDir files;
  QStringList picked;
  // Declared before the harness and so destroyed after it: the backend can reach the model for as
  // long as the app lives.
  FakeModelService model;
  ASSERT_TRUE(model.start());
  AppHarness app;
  app.overrides = [&](ServiceRegistry& registry) {
    registry.registerLazySingleton<FileDialogs>([&] { return std::make_unique<PickedFiles>(picked); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  const Patient patient = firstActive(registry);
  ASSERT_FALSE(patient.id.isEmpty());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/radiology")));
  auto* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().loading && page->cubit().state().patient; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().intakeSuspended(); }));
  EXPECT_FALSE(page->cubit().autoAnalyzeOnImport()) << "off until the user turns it on";

  // Turned on from the page's AI options, after the question.
  auto* more = page->findChild<QToolButton*>(QStringLiteral("radiology-more"));
  ASSERT_TRUE(more && more->isVisible());
  QTest::mouseClick(more, Qt::LeftButton);
  chooseInMenu(shownMenu("radiology-more-menu"), QStringLiteral("Auto-analyze new images"));
  // Choosing the menu entry only brings up the question; the setting is on after "turnOn" is
  // answered.
  clickQuestion(QStringLiteral("turnOn"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().autoAnalyzeOnImport(); }));

  // The model agrees on a crown in all three passes and sees caries once.
  app.backend().setModelService(model.config());
  const Json crown{{"tooth", 46}, {"condition", "CROWN"}, {"confidence", 0.9}};
  // Condition and surface are in small letters here and are expected as "CARIES" and "D" once
  // stored, so the reading has to bring them to one form.
  const Json caries{{"tooth", 47}, {"condition", "caries"}, {"surface", "d"}, {"confidence", 0.4}};
  // One reply is queued for each pass, each in another wrapping: bare JSON, a fenced block and
  // JSON within prose. The crown gets three votes, while the caries and the RCT get one each. Only
  // the RCT is dropped, so the number of votes alone does not decide what is kept.
  model.push(FakeModelReply::json(Json{{"findings", Json::array({crown, caries})}}));
  model.push(FakeModelReply::fenced(Json{{"findings", Json::array({crown})}}));
  model.push(FakeModelReply::prose(Json{{"findings", Json::array({crown, {{"tooth", 11}, {"condition", "RCT"}}})}}));
  const qsizetype before = page->cubit().state().items.size();
  // No film type was chosen this time, so the new film is recognised by an id that was not there
  // before.
  QSet<QString> known;
  for (const Radiograph& f : page->cubit().state().items) known.insert(f.id);
  picked = {writeFilm(files, QStringLiteral("periapical.png"))};
  QTest::mouseClick(page->captureButton(RadiographAction::importFiles), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().items.size() == before + 1; }));
  QString filmId;
  for (const Radiograph& f : page->cubit().state().items)
    if (!known.contains(f.id)) filmId = f.id;
  ASSERT_FALSE(filmId.isEmpty());
  RadiographRepository& films = registry.get<RadiographRepository>();
  QList<AiFinding> stored;
  // Three passes go through the backend before anything is stored, so this wait has its own limit
  // of 60000 ms.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        const std::optional<Radiograph> film = runTask(films.getRadiograph(filmId));
        // A film that is missing or not yet read gives an empty list, and the wait goes on.
        stored = film ? decodeAiFindings(film->aiFindings) : QList<AiFinding>{};
        return !stored.isEmpty();
      },
      60000));
  // Exactly one request per pass: a repeated pass or a second reading of the film would show up
  // here.
  ASSERT_EQ(model.requests().size(), 3);
  for (const FakeModelRequest& r : model.requests()) {
    // The film goes as the renderer makes it for a model, its type told by its bytes.
    EXPECT_EQ(r.imageTypes(), QStringList{QStringLiteral("image/jpeg")});
    EXPECT_TRUE(r.prompt().contains(u"Patient context (for reasoning, not to be charted blindly):\nImage: "));
  }
  ASSERT_EQ(stored.size(), 2) << "the RCT of one pass goes";
  EXPECT_EQ(stored[0].tooth, 46);
  EXPECT_EQ(stored[0].votes, 3);
  EXPECT_EQ(stored[1].tooth, 47);
  EXPECT_EQ(stored[1].condition, u"CARIES");
  EXPECT_EQ(stored[1].surface, u"D");
  EXPECT_EQ(stored[1].votes, 1);
  EXPECT_EQ(stored[1].passes, 3);
  // Opened from its tile, the viewer shows what the reading found.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The store can hold the findings before the page's own list does. The wait is for the list,
    // so that the tile is opened on a film that already carries them.
    for (const Radiograph& f : page->cubit().state().items)
      if (f.id == filmId) return f.aiFindings.has_value();
    return false;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->gallery()->cellOf(filmId).isEmpty(); }));
  QTest::mouseClick(page->gallery()->viewport(), Qt::LeftButton, {}, page->gallery()->cellOf(filmId).center());
  RadiographViewerPage* viewer = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    viewer = app.pageAs<RadiographViewerPage>();
    return viewer && viewer->cubit().state().findings.size() == 2;
  }));
  EXPECT_EQ(viewer->cubit().state().findings, stored);

  // Reviewed into the chart: the crown every pass saw starts ticked, the
  // caries one pass saw does not; the dentist ticks it and charts it to watch.
  viewer->act(QStringLiteral("review"));
  AiFindingsSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The findings sheet sits inside a glass sheet shown as a dialog. Its ticks are read only
    // after checkDone(), since they depend on comparing the findings with the chart.
    auto* glass = app.shownDialog<GlassSheet>();
    sheet = glass ? glass->findChild<AiFindingsSheet*>() : nullptr;
    return sheet && sheet->checkDone();
  }));
  EXPECT_FALSE(sheet->checkFailed());
  // The crown was seen in 3 of 3 passes and starts ticked; the caries, with 1 of 3, is left for
  // the dentist to decide.
  EXPECT_EQ(sheet->selected(), QList<bool>({true, false}));
  EXPECT_EQ(sheet->statuses(), QStringList({"EXISTING", "PLANNED"}));
  EXPECT_EQ(sheet->addButton()->text(), QStringLiteral("Add to chart"));
  // The sheet stays open while language and theme change, and the steps after this go on with the
  // same sheet. The last function names the texts that must be visible in each language.
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("ai_findings_sheet"), sheet,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("یافته‌های هوش مصنوعی"),
                                QStringLiteral("افزودن به نمودار")}
                  : QStringList{QStringLiteral("AI findings"), QStringLiteral("Seen in 3 of 3 reads"),
                                QStringLiteral("Add to chart")};
      });
  ASSERT_TRUE(app.click(sheet->tick(1)));
  sheet->statusMenu(1)->setCurrentIndex(2);
  // Setting a combo box's index from code does not emit activated(), which Qt sends only for a
  // user's choice. It is emitted by hand so the sheet learns of the new status.
  Q_EMIT sheet->statusMenu(1)->activated(2);
  ASSERT_TRUE(app.click(sheet->addButton()));
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("2 finding(s) added to the chart")));
  ClinicalRecordRepository& chart = registry.get<ClinicalRecordRepository>();
  std::vector<ClinicalRecord> charted;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Emptied each round, or records would be counted twice: a round that finds one followed by a
    // round that finds both would give three, and the size would never be two.
    charted.clear();
    for (const ClinicalRecord& r : runTask(chart.getRecordsForPatient(patient.id)))
      if (r.notes && r.notes->startsWith(QStringLiteral("AI · film "))) charted.push_back(r);
    return charted.size() == 2;
  }));
  // The checks go by position, so the records are ordered by tooth: 46, the crown, comes first and
  // 47, the caries, second.
  std::sort(charted.begin(), charted.end(), [](const auto& a, const auto& b) { return a.toothNumber < b.toothNumber; });
  EXPECT_EQ(charted[0].conditionCode, QStringLiteral("CROWN"));
  // The model named no surface for the crown, so it is charted for the whole tooth.
  EXPECT_EQ(charted[0].surfaceId, QStringLiteral("WHOLE"));
  EXPECT_EQ(charted[0].status, QStringLiteral("EXISTING"));
  // The note lets a record be traced to its film, with 3 votes of 3 passes as "3/3" and a
  // confidence of 0.9 as "90%".
  EXPECT_TRUE(charted[0].notes->contains(QStringLiteral("film id ") + filmId + QStringLiteral(" · 3/3 reads · 90%")));
  EXPECT_EQ(charted[1].conditionCode, QStringLiteral("CARIES"));
  EXPECT_EQ(charted[1].surfaceId, QStringLiteral("D"));
  EXPECT_EQ(charted[1].status, QStringLiteral("WATCH"));
  // Reviewed again, both stand on the chart already and start unticked.
  viewer->act(QStringLiteral("review"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    auto* glass = app.shownDialog<GlassSheet>();
    sheet = glass ? glass->findChild<AiFindingsSheet*>() : nullptr;
    return sheet && sheet->checkDone();
  }));
  // The three votes no longer tick the crown: a finding already charted starts unticked, so adding
  // again does not chart it twice by default.
  EXPECT_EQ(sheet->selected(), QList<bool>({false, false}));
  ASSERT_TRUE(sheet->checks()[0]);
  EXPECT_EQ(sheet->checks()[0]->standing, AiChartStanding::charted);
  // The sheet is closed before the router goes back, as it lies over the viewer that is left next.
  qobject_cast<GlassSheet*>(sheet->window())->pop();
  app.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<RadiologyPage>() == page; }));

  // The patient's chart shows them.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/chart")));
  // A QPointer becomes null if the page is destroyed, and it is fetched again each round, so a
  // page replaced during the wait is not used.
  QPointer<OdontogramPage> odontogram;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    odontogram = app.pageAs<OdontogramPage>();
    if (!odontogram || odontogram->cubit().state().loading) return false;
    int ai = 0;
    // The patient may have other records, so only those whose notes begin with the AI mark are
    // counted.
    for (const ClinicalRecord& r : odontogram->cubit().state().records)
      if (r.notes && r.notes->startsWith(QStringLiteral("AI · "))) ++ai;
    return ai == 2;
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/radiology")));
  // Going to the chart and back may build a new page, so the old pointer is replaced before it is
  // used again.
  page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return !page->cubit().state().loading && !page->cubit().intakeSuspended(); }));

  // A server without a model: the film is kept, and the page says why it was
  // not read and only what the clinic can do about it (this build's viewer
  // reads no film on request, so it is not pointed to).
  app.backend().clearModelService();
  // Earlier notices are taken down first, so that the one awaited below must come from this
  // import.
  clearNotices(page);
  picked = {writeFilm(files, QStringLiteral("bitewing.png"))};
  QTest::mouseClick(page->captureButton(RadiographAction::importFiles), Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(
      app.appWindow(),
      QStringLiteral("A new X-ray wasn't analyzed: AI is not set up on this clinic's server. New X-rays aren't sent "
                     "for analysis for the next 30 minutes. The clinic's administrator can set AI up on the server, or "
                     "you can turn off \u201cAuto-analyze new images\u201d in this page's menu.")));
  // The number was taken before the first import, so the film that was read and this unread one
  // make two more: a failed reading does not cost the film.
  EXPECT_EQ(page->cubit().state().items.size(), before + 2);
  ASSERT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test
