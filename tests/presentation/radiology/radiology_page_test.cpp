// The patient's radiology page over the real store, real files and the real
// state holder, driven by events: importing picked pictures as the chosen
// type, filtering by tooth and type, changing a film's date and deleting it
// with undo, moving a film out of its mounts and back, a view-only member,
// the leave question, the DICOM receiver dialog, the patient picker; the
// screens in English and Persian, light and dark.

#include "presentation/features/radiology/page/radiology_page.h"

#include "core/utils/detached_task.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/local_data_generation.h"
#include "data/patients/offline_patient_repository.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/ai/ai_patient_picker_page.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/jalali_calendar.h"
#include "presentation/features/radiology/page/film_gallery.h"
#include "presentation/features/radiology/page/film_move.h"
#include "presentation/features/radiology/page/radiology_dialogs.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "presentation/shared/records/record_delete.h"
#include "support/chart_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/temp_preferences.h"
#include "support/twain_fake_worker.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/lists/record_list_view.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace qiv::test {
namespace {

// Opens the real page on a test store and works it with clicks, keys and menu actions, then checks
// the cubit's state, the stored rows and the texts on screen. The fixture owns the repositories,
// renderer, preferences and intake hub that page and cubit share, and replaces the file dialogs
// and the answer to whether the member may write. Tests open a page, import generated pictures
// through the capture bar and then wait on conditions, because saving, reloading and painting
// finish on the event loop. Captures run through a derived fixture with a scripted scanner worker.
// The receiver dialog, the gallery and the patient picker are also tested on their own.
QByteArray pagePng(QColor colour, int width = 120, int height = 160) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// Looks through the application's top-level windows for a visible menu of that object name, since
// a popup menu is a window of its own. When the wait runs out the result is null, so callers
// assert on it before they use the menu.
QMenu* openMenu(const char* name) {
  QMenu* found = nullptr;
  waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->objectName() == QLatin1String(name)) found = m;
    return found != nullptr;
  });
  return found;
}

// The text must match exactly, including the "…" at the end of an entry that opens a dialog and
// the language the page is shown in. A null menu is accepted and gives null.
QAction* menuAction(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Waits until the question is really visible, clicks the button with the given object name, and
// returns after the question is gone. An ASSERT in a helper leaves only the helper: the calling
// test is marked as failed but runs on from the next line.
void answerQuestion(const QString& button) {
  QDialog* d = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (d = openQuestion()) && d->isVisible(); }));
  auto* b = d->findChild<OrvaneButton*>(button);
  ASSERT_TRUE(b) << button.toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return !openQuestion(); }));
}

// The system's dialogs as the user answers them: the files picked, the place a copy goes.
class PageFileDialogs : public FileDialogs {
 public:
  // Filters and start folder are ignored. A test sets picked before it clicks Import, and the same
  // files are handed out on each call until it is changed.
  QStringList openFiles(const QList<FileDialogFilter>&, const std::optional<QString>&) override { return picked; }
  std::optional<QString> pickFolder() override { return std::nullopt; }
  // Keeps the name the page proposes, so that a test can check it, and answers with a fixed path
  // instead of opening a window.
  std::optional<QString> saveFile(const QString& name) override {
    suggested = name;
    return savedTo;
  }
  QStringList picked;
  QString suggested;
  std::optional<QString> savedTo;
};

// Owns all that the page only points to. The repositories and the renderer are made once per test
// and go into each page through deps(), so a change made directly in a repository reaches an open
// page as a change from elsewhere would.
class RadiologyPageTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // Film files are kept in folders with a fixed place, not in this test's temporary directory.
    // Both are emptied first, so that a picture left by an earlier test is not taken for one of
    // this test's.
    QDir(RadiographStorage::folder()).removeRecursively();
    QDir(RadiographStorage::incomingFolder()).removeRecursively();
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
    mounts_ = std::make_unique<OfflineRadiographMountRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    // patient-1 is the one whose page is opened. patient-2 exists so that a film can be moved to
    // someone, and so that the picker has two people to choose between.
    for (const auto& [id, first, last] : {std::tuple{"patient-1", "Sara", "Ahmadi"}, {"patient-2", "Reza", "Karimi"}}) {
      Patient p;
      p.id = QString::fromLatin1(id);
      p.firstName = QString::fromLatin1(first);
      p.lastName = QString::fromLatin1(last);
      runTask(patients_->savePatient(p, false));
    }
    renderer_ = std::make_unique<RadiographRenderer>(nullptr);
    // The check is static and shared by the whole process. It allows each delete here and has to
    // be taken back in TearDown, or it would go on answering for later tests.
    RecordDelete::setPermissionCheck([](const QString&, bool) { return true; });
  }
  // The order matters. The page goes first, the event loop then runs what it left behind, and any
  // cubit still listed in the hub is closed while the store can still serve it. Only after that
  // does the store close and do the repositories go.
  void TearDown() override {
    page_.reset();
    settleEvents();
    // Closes just the pages that are still there and not closed yet. The hub's list can hold an
    // empty entry, and a page may have finished its own close already.
    for (RadiologyCubit* c : hub_.pages())
      if (c && !c->closed()) runTask(c->close());
    settleEvents();
    closeStore();
    RecordDelete::setPermissionCheck({});
    films_.reset();
    mounts_.reset();
    patients_.reset();
    LocalDataGeneration::instance().resetForTesting();
    ChartStoreFixture::TearDown();
  }

  // Builds a new set of dependencies around the same fixture objects on each call, so a test can
  // change one member before it opens the page. The lambdas hold this and read blocker_ when they
  // are asked, not when they are made, and a test can therefore refuse or allow writing while the
  // page is open.
  RadiologyPageDeps deps() {
    RadiologyPageDeps d;
    d.makeCubit = [this](QString id) {
      RadiologyDeps deps{*films_, radiologyPrefs_, hub_,
                         [this](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> { co_return blocker_; },
                         patients_.get()};
      deps.dialogs = &dialogs_;
      deps.mounts = mounts_.get();
      // Read when the page makes its cubit, not when deps() is called. It is null unless the
      // capture fixture has set it.
      deps.capture = capture_;
      return std::make_unique<RadiologyCubit>(id, std::move(deps));
    };
    d.films = films_.get();
    d.mounts = mounts_.get();
    d.patients = patients_.get();
    d.renderer = renderer_.get();
    d.permissions = permissions_.get();
    d.prefs = &radiologyPrefs_;
    d.writeBlocker = [this](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> { co_return blocker_; };
    d.dialogs = &dialogs_;
    // Points "Save a copy" into this test's temporary directory. It is set here, so a test that
    // wants another place has to change it after calling deps().
    dialogs_.savedTo = files_.filePath(QStringLiteral("copy.png"));
    return d;
  }

  // Returns once the films and the patient are loaded and intake is running, so that tests can
  // click straight away. The old page would be destroyed only after the new one is built, and
  // tests that open a second page therefore reset page_ first.
  RadiologyPage& open(RadiologyPageDeps d) {
    page_ = std::make_unique<RadiologyPage>(QStringLiteral("patient-1"), std::nullopt, std::move(d));
    page_->resize(1100, 820);
    page_->show();
    EXPECT_TRUE(waitUntil([&] { return !page_->cubit().state().loading && page_->cubit().state().patient; }));
    // With a refusal in force intake stays suspended, and this wait would run out. A set blocker_
    // therefore ends it at once.
    EXPECT_TRUE(waitUntil([&] { return !page_->cubit().intakeSuspended() || blocker_; }));
    return *page_;
  }
  RadiologyPage& open() { return open(deps()); }

  // The file is closed when f goes out of scope, so its bytes are on the disk before the caller
  // hands the path to the page. Different colours keep the pictures of one test from being equal.
  QString writePicture(const QString& name, QColor colour) {
    const QString path = files_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pagePng(colour));
    return path;
  }

  // Imports the pictures through the capture bar's Import button.
  void importThroughBar(RadiologyPage& page, QStringList paths) {
    dialogs_.picked = std::move(paths);
    // Counted before the click, so that the helper also works on a page that already has films:
    // two there and three picked means waiting for five.
    const qsizetype before = page.cubit().state().items.size();
    OrvaneButton* import = page.captureButton(RadiographAction::importFiles);
    ASSERT_TRUE(import);
    QTest::mouseClick(import, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.size() == before + dialogs_.picked.size(); }));
    // The gallery's model follows the cubit's state in a step of its own. Without this second wait
    // a test could look for a tile that has not been laid out yet.
    ASSERT_TRUE(waitUntil([&] { return page.gallery()->films()->rowCount() == page.shownFilms().size(); }));
  }

  // The "more" button is painted by the tile delegate and is no widget of its own, so the click
  // goes to the viewport at the place the delegate computes. The layout direction is passed along
  // because the button changes sides in Persian.
  void clickMore(RadiologyPage& page, const QString& filmId) {
    const QRect cell = page.gallery()->cellOf(filmId);
    ASSERT_FALSE(cell.isEmpty());
    const QRect more = FilmTileDelegate::moreButtonRect(cell, page.layoutDirection());
    QTest::mouseClick(page.gallery()->viewport(), Qt::LeftButton, {}, more.center());
  }

  QTemporaryDir files_;
  TempPreferences prefStore_;
  RadiologyPrefs radiologyPrefs_{prefStore_.prefs(), [](const QString& p) { return p; }};
  RadiologyIntakeHub hub_;
  // Empty means that writing is allowed. Page and cubit both ask through lambdas that read this
  // one value, so they cannot disagree about it.
  std::optional<FilmWriteRefused> blocker_;
  PageFileDialogs dialogs_;
  std::unique_ptr<OfflineRadiographRepository> films_;
  std::unique_ptr<OfflineRadiographMountRepository> mounts_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<RadiographRenderer> renderer_;
  // Not owned. The capture fixture lends its service here and takes the pointer back once the page
  // is gone.
  SensorCaptureService* capture_ = nullptr;
  // Declared last and so destroyed first. Even if TearDown did not get that far, the page would go
  // before the repositories and preferences it points to.
  std::unique_ptr<RadiologyPage> page_;
};

TEST_F(RadiologyPageTest, PickedPicturesBecomeTilesOfTheChosenTypeAndEveryLookShowsThem) {
  RadiologyPage& page = open();
  EXPECT_TRUE(page.emptyState()->isVisible());
  EXPECT_FALSE(page.filterBar()->isVisible()) << "no filter bar without films";
  // Bitewing, chosen on the type chips, is given to the films brought in here;
  // the watched folder's type stays its own.
  OrvaneButton* bitewing = page.typeChips()->segmentOf(int(RadiographType::bitewing));
  ASSERT_TRUE(bitewing);
  QTest::mouseClick(bitewing, Qt::LeftButton);
  // Two types are kept apart: the one for pictures brought in by hand, which the chip sets, and
  // the one for the watched folder. The watch type must stay periapical, and nothing may be stored
  // for it in the preferences.
  EXPECT_EQ(page.typeForNew(), RadiographType::bitewing);
  EXPECT_EQ(page.cubit().watchType(), RadiographType::periapical);
  EXPECT_EQ(radiologyPrefs_.lastWatchType(), std::nullopt);

  importThroughBar(
      page, {writePicture(QStringLiteral("a.png"), Qt::darkGray), writePicture(QStringLiteral("b.png"), Qt::gray)});
  for (const Radiograph& film : page.cubit().state().items) EXPECT_EQ(film.type, RadiographType::bitewing);
  EXPECT_TRUE(page.gallery()->isVisible());
  EXPECT_TRUE(page.filterBar()->isVisible());
  // Each tile's picture is asked of the renderer and comes.
  ASSERT_TRUE(waitUntil([&] {
    // Both halves are needed. No load is running before the first one has begun either, so a zero
    // alone would be true too early.
    return page.gallery()->pictures()->loadsStarted() >= 2 && page.gallery()->pictures()->loadsRunning() == 0;
  }));

  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("radiology_page"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("رادیولوژی"), QStringLiteral("نوع تصویرهای جدید"),
                                QStringLiteral("افزودن"), QStringLiteral("همهٔ نوع‌ها")}
                  : QStringList{QStringLiteral("Radiology"), QStringLiteral("Type for new images"),
                                QStringLiteral("Import"), QStringLiteral("All types"), QStringLiteral("Sara Ahmadi")};
      });
}

TEST_F(RadiologyPageTest, AFileThatIsNoPictureIsRefusedWithItsNameAndNothingIsSaved) {
  RadiologyPage& page = open();
  const QString path = files_.filePath(QStringLiteral("notes.txt"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("not a picture");
  // f stays in scope to the end of the test, so it is closed by hand. Otherwise the text might
  // still sit in its buffer when the page reads the file.
  f.close();
  dialogs_.picked = {path};
  QTest::mouseClick(page.captureButton(RadiographAction::importFiles), Qt::LeftButton);
  // The wait looks for the file's name alone. The whole sentence is compared afterwards, so a
  // wrong wording shows up as a readable difference and not as a wait that ran out.
  ASSERT_TRUE(waitUntil([&] { return noticeText(&page).contains(QStringLiteral("notes.txt")); }));
  EXPECT_EQ(noticeText(&page),
            radiologyErrorText(false, QStringLiteral("image_unreadable"), QStringLiteral("notes.txt")));
  EXPECT_TRUE(page.cubit().state().items.isEmpty());
}

TEST_F(RadiologyPageTest, ToothAndTypeFiltersNarrowTheGalleryAndShowAllClearsBoth) {
  RadiologyPage& page = open();
  importThroughBar(
      page, {writePicture(QStringLiteral("a.png"), Qt::darkGray), writePicture(QStringLiteral("b.png"), Qt::gray),
             writePicture(QStringLiteral("c.png"), Qt::lightGray)});
  // A copy taken before the tags are saved. The state is replaced as the store changes, and the
  // checks below need to know which film was first.
  const QList<Radiograph> items = page.cubit().state().items;
  // Saved through the repository and not through the page, so the page has to notice the change by
  // itself. The wait counts films that have teeth, and two of the three get some.
  runTask(films_->saveTags(items[0].id, QStringLiteral("36,37"), RadiographType::bitewing));
  runTask(films_->saveTags(items[1].id, QStringLiteral("36"), RadiographType::periapical));
  ASSERT_TRUE(waitUntil([&] {
    int tagged = 0;
    for (const Radiograph& f : page.cubit().state().items) tagged += f.toothNumbers.has_value();
    return tagged == 2;
  }));
  // Tooth 36 is in "36,37" and in "36" but not on the untagged film, which gives 2 of 3. Adding
  // the bitewing type leaves only the first film, because a film has to pass both filters.
  QTest::keyClicks(page.toothFilterField(), QStringLiteral("36"));
  EXPECT_EQ(page.gallery()->films()->rowCount(), 2);
  EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("radiology-filter-count"))->text() == QStringLiteral("2 of 3"));
  page.setTypeFilter(RadiographType::bitewing);
  EXPECT_EQ(page.shownFilms().size(), 1);
  EXPECT_EQ(page.shownFilms().first().id, items[0].id);

  // No film has tooth 48, so the gallery has nothing to show although the patient has films. That
  // state has a message of its own with the "show all" button, apart from the page without films.
  page.toothFilterField()->setText(QStringLiteral("48"));
  EXPECT_TRUE(page.filterEmpty()->isVisible());
  QTest::mouseClick(page.findChild<OrvaneButton*>(QStringLiteral("radiology-show-all")), Qt::LeftButton);
  EXPECT_EQ(page.typeFilter(), std::nullopt);
  EXPECT_TRUE(page.toothFilterField()->text().isEmpty());
  EXPECT_EQ(page.gallery()->films()->rowCount(), 3);
}

TEST_F(RadiologyPageTest, ReturnEnterAndTheMenuKeyActOnTheFilmThatHasTheFocus) {
  RadiologyPageDeps d = deps();
  QStringList opened;
  // Replaced before the page is opened, because deps are moved into it. The test sees which film
  // would have been opened without a viewer coming up.
  d.openViewer = [&opened](QWidget*, const Radiograph& film) { opened << film.id; };
  RadiologyPage& page = open(std::move(d));
  importThroughBar(
      page, {writePicture(QStringLiteral("k1.png"), Qt::darkGray), writePicture(QStringLiteral("k2.png"), Qt::gray)});
  FilmGallery* gallery = page.gallery();
  gallery->setFocus();
  // Key events act on the gallery only while it has the focus, and a window gets that through the
  // event loop, so the test waits for it.
  ASSERT_TRUE(waitUntil([&] { return gallery->hasFocus(); }));
  // Without a current film the first one takes the keys.
  QTest::keyClick(gallery, Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.last(), gallery->films()->idAt(0));
  gallery->setCurrentIndex(gallery->films()->index(1));
  QTest::keyClick(gallery, Qt::Key_Enter);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened.last(), gallery->films()->idAt(1));
  QTest::keyClick(gallery, Qt::Key_Menu);
  QMenu* menu = openMenu("radiology-film-menu");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->isVisible());
  menu->close();
  // The menu key must show the menu alone. If it also activated the tile, a third film would be
  // listed here.
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(RadiologyPageTest, AFilmsDateChangesInTheCalendarKeepsItsTimeAndUndoPutsItBack) {
  RadiologyPage& page = open();
  importThroughBar(page, {writePicture(QStringLiteral("a.png"), Qt::darkGray)});
  const Radiograph film = page.cubit().state().items.first();
  clickMore(page, film.id);
  QMenu* menu = openMenu("radiology-film-menu");
  ASSERT_TRUE(menu);
  menuAction(menu, QStringLiteral("Change date…"))->trigger();
  // Triggering the action directly does not close the popup as a click would, so the menu is
  // closed by hand. Left open, it would go on catching the mouse clicks meant for the dialog.
  menu->close();
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (dialog = page.findChild<QDialog*>(QStringLiteral("radiology-date-dialog"))) && dialog->isVisible();
  }));
  auto* calendar = dialog->findChild<QCalendarWidget*>();
  const QDate taken = film.captureDate.toQDateTime().date();
  // Ten days back gives a day that is surely different from the day of the import and does not lie
  // in the future.
  calendar->setSelectedDate(taken.addDays(-10));
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    const Radiograph now = page.cubit().state().items.value(0);
    return now.captureDate != film.captureDate;
  }));
  const DateTime moved = page.cubit().state().items.first().captureDate;
  EXPECT_EQ(moved.toQDateTime().date(), taken.addDays(-10));
  // The calendar hands back a day without a time. The film's own time has to be put together with
  // it again, or the film would lose its place among others taken on the same day.
  EXPECT_EQ(moved.toQDateTime().time().minute(), film.captureDate.toQDateTime().time().minute()) << "the time stays";
  ASSERT_TRUE(waitUntil([&] { return noticeText(&page).startsWith(QStringLiteral("Dated ")); }));
  const std::optional<NoticeAction> undo = noticeAction(&page);
  ASSERT_TRUE(undo);
  // Presses the notice's action through its callback. The date must come back exactly, time
  // included, so the whole value is compared with the film as it was before.
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.first().captureDate == film.captureDate; }));
}

TEST_F(RadiologyPageTest, InPersianTheDateIsChosenInTheJalaliDialog) {
  RadiologyPage& page = open();
  // The language is switched before the menu is opened, since its entries are looked up by their
  // Persian texts.
  applyLook(&page, true, false);
  importThroughBar(page, {writePicture(QStringLiteral("a.png"), Qt::darkGray)});
  const Radiograph film = page.cubit().state().items.first();
  clickMore(page, film.id);
  QMenu* menu = openMenu("radiology-film-menu");
  ASSERT_TRUE(menu);
  ASSERT_TRUE(menuAction(menu, QStringLiteral("تغییر تاریخ…")));
  menuAction(menu, QStringLiteral("تغییر تاریخ…"))->trigger();
  menu->close();
  JalaliBookingDateDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (dialog = page.window()->findChild<JalaliBookingDateDialog*>()) && dialog->isVisible(); }));
  const QDate day = film.captureDate.toQDateTime().date().addDays(-3);
  // Sends the calendar's own signal instead of clicking on a day cell. The dialog learns the
  // chosen day from this signal, so the path from there to the stored date is the one a user
  // takes.
  Q_EMIT dialog->calendar()->daySelected(day, day);
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.first().captureDate.toQDateTime().date() == day; }));
  // Only the beginning and the end of the sentence are checked. The Jalali date between them
  // depends on the day the test runs.
  ASSERT_TRUE(waitUntil([&] { return noticeText(&page).startsWith(QStringLiteral("تاریخ ")); }));
  EXPECT_TRUE(noticeText(&page).endsWith(QStringLiteral(" ثبت شد")));
  applyLook(&page, false, false);
}

TEST_F(RadiologyPageTest, DeletingAFilmAsksWithItsLabelAndUndoBringsItBack) {
  RadiologyPage& page = open();
  importThroughBar(page, {writePicture(QStringLiteral("a.png"), Qt::darkGray)});
  const Radiograph film = page.cubit().state().items.first();
  clickMore(page, film.id);
  QMenu* menu = openMenu("radiology-film-menu");
  ASSERT_TRUE(menu);
  // The film was imported a moment ago and has no uploaded copy. The menu says so before the
  // delete is chosen, and the confirmation then repeats it as a warning.
  EXPECT_TRUE(menuAction(menu, QStringLiteral("Only on this device — not uploaded yet")));
  menuAction(menu, QStringLiteral("Delete"))->trigger();
  menu->close();
  QDialog* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (confirm = RecordDelete::openConfirmation()) && confirm->isVisible(); }));
  EXPECT_TRUE(shownTexts(confirm).join(u'|').contains(
      QStringLiteral("It was never uploaded — this device holds its only copy.")));
  QTest::mouseClick(confirm->findChild<OrvaneButton*>(QStringLiteral("delete")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.isEmpty(); }));
  EXPECT_TRUE(page.emptyState()->isVisible());
  // The notice with the undo action may come after the film has left the list, so it gets a wait
  // of its own. Without an action there would be nothing to press.
  ASSERT_TRUE(waitUntil([&] { return noticeAction(&page).has_value(); }));
  noticeAction(&page)->onPressed();
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.size() == 1; }));
  // Checked in the gallery's model as well as in the state, so a film that came back in the data
  // without getting its tile again would be found.
  EXPECT_EQ(page.gallery()->films()->rowCount(), 1);
}

TEST_F(RadiologyPageTest, AViewOnlyMemberSeesTheFilmsWithTheReasonAndNoWayToAdd) {
  // Set before the page is opened, so the first question already gets the refusal and open() does
  // not wait for an intake that will not start.
  blocker_ = FilmWriteRefused(FilmWriteRefusal::outOfScope);
  RadiologyPage& page = open();
  ASSERT_TRUE(waitUntil([&] { return page.refusal().has_value(); }));
  EXPECT_TRUE(page.cubit().intakeSuspended());
  // The bar is built from the actions offered, and a refused member gets none for adding. The
  // button is therefore missing, not greyed.
  EXPECT_EQ(page.captureButton(RadiographAction::importFiles), nullptr);
  QWidget* notice = nullptr;
  EXPECT_TRUE(waitUntil([&] {
    notice = page.findChild<QWidget*>(QStringLiteral("radiology-view-only"));
    return notice && notice->isVisible();
  }));
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("radiology_view_only"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral("رادیولوژی") : QStringLiteral("Radiology")}; });
  // The refusal ends: writing comes back and intake resumes.
  blocker_.reset();
  // Clearing blocker_ changes only the answer to the next question. The new session revision is
  // what makes the open page ask again.
  session_.bumpRevision();
  ASSERT_TRUE(waitUntil([&] { return !page.refusal() && page.captureButton(RadiographAction::importFiles); }));
  EXPECT_TRUE(waitUntil([&] { return !page.cubit().intakeSuspended(); }));
}

// The empty page offers a member nothing she may not do: whatever the reason
// she cannot add X-rays here, no "Watch folder" hint, no type for new images
// and no call to capture; all of them come back once she may.
TEST_F(RadiologyPageTest, AViewOnlyMembersEmptyPageNamesNoActionSheMayNotTake) {
  // The three reasons may be worded differently in the notice but must hide the same things. Only
  // the first one is also photographed.
  for (const FilmWriteRefusal reason :
       {FilmWriteRefusal::noPermission, FilmWriteRefusal::outOfScope, FilmWriteRefusal::unchecked}) {
    SCOPED_TRACE(int(reason));
    blocker_ = FilmWriteRefused(reason);
    RadiologyPageDeps d = deps();
    // Answers with no folders and without looking at the disk, so the sensor software on the
    // machine that runs the tests cannot change the result.
    d.intake.discoverFolders = [](RadiologyCubit&) -> QCoro::Task<QList<FolderCandidate>> { co_return {}; };
    RadiologyPage& page = open(std::move(d));
    ASSERT_TRUE(waitUntil([&] { return page.refusal().has_value(); }));
    ASSERT_TRUE(page.cubit().state().items.isEmpty());
    // Found once and used again after the refusal has ended. The page must therefore hide and show
    // these same widgets. If it deleted and rebuilt them, the pointers checked further down would
    // be stale.
    QWidget* hint = page.findChild<QWidget*>(QStringLiteral("radiology-sensor-hint"));
    QWidget* types = page.findChild<QWidget*>(QStringLiteral("radiology-type-row"));
    auto* empty = page.findChild<EmptyState*>();
    ASSERT_TRUE(hint && types && empty);
    EXPECT_TRUE(waitUntil([&] { return empty->isVisible(); }));
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(types->isVisible());
    // The text may not invite her to capture. The call to begin comes back on the same empty state
    // once writing is allowed.
    EXPECT_EQ(empty->message(), u"X-rays added for this patient will show here.");
    if (reason == FilmWriteRefusal::noPermission)
      shootAndCheckEveryLook(
          QStringLiteral("radiology"), QStringLiteral("radiology_view_only_empty"), &page,
          [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
          [](bool fa) { return QStringList{fa ? QStringLiteral("رادیولوژی") : QStringLiteral("Radiology")}; });
    blocker_.reset();
    session_.bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return !page.refusal(); }));
    EXPECT_TRUE(waitUntil([&] { return hint->isVisible(); }));
    EXPECT_TRUE(types->isVisible());
    EXPECT_EQ(empty->message(), u"Capture or import a radiograph to begin.");
    // Each round gets a page of its own, and this one is gone before blocker_ is set again.
    // Otherwise it would still be open under the next refusal.
    page_.reset();
  }
}

TEST_F(RadiologyPageTest, LeavingWithAnUnsavedFilmAsksAndStayKeepsItSaveACopyWritesItsBytes) {
  RadiologyPage& page = open();
  // The film folder cannot be written: the import stays on screen unsaved.
  QDir().mkpath(QFileInfo(RadiographStorage::folder()).path());
  // A plain file now stands where the film folder belongs, so the folder cannot be made and each
  // save fails. SetUp removed the real folder, which leaves the name free for it.
  QFile blocker(RadiographStorage::folder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  dialogs_.picked = {writePicture(QStringLiteral("a.png"), Qt::darkGray)};
  QTest::mouseClick(page.captureButton(RadiographAction::importFiles), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().unsaved.size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !page.bannerTexts().isEmpty(); }));
  EXPECT_EQ(page.bannerTexts().first(), QStringLiteral("1 X-ray isn't in this patient's record yet."));

  // Starts as true, the opposite of the expected answer, so the later check proves that
  // confirmLeaving really wrote its result.
  bool left = true;
  // confirmLeaving finishes only when the question is answered, so waiting for it here would block
  // the test that has to answer. The page and the result go in as parameters, because a coroutine
  // copies its parameters but does not keep the captures of a lambda that is already gone.
  startDetached([](RadiologyPage* p, bool* out) -> QCoro::Task<> { *out = co_await p->confirmLeaving(); }(&page, &left),
                QStringLiteral("test"), QStringLiteral("leave"));
  QDialog* question = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) && question->isVisible(); }));
  EXPECT_TRUE(shownTexts(question).contains(radiologyLeaveMessage(false, 1, 0)));
  answerQuestion(QStringLiteral("stay"));
  EXPECT_FALSE(left);
  // Staying must change nothing: the film is still in memory and still marked as unsaved, ready to
  // be saved as a copy.
  EXPECT_EQ(page.cubit().state().unsaved.size(), 1);

  QTest::mouseClick(page.bannerButton(QStringLiteral("Save a copy…")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(files_.filePath(QStringLiteral("copy.png"))); }));
  EXPECT_TRUE(dialogs_.suggested.startsWith(QStringLiteral("xray-")));
  QFile copy(files_.filePath(QStringLiteral("copy.png")));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // The copy must be the unsaved film's own bytes, not the picture encoded a second time.
  EXPECT_EQ(copy.readAll(), page.cubit().state().unsaved.first().bytes);
  // Takes the plain file away again. SetUp clears directories only, so a file left under this name
  // would make saving fail in later tests.
  QFile::remove(RadiographStorage::folder());
}

TEST_F(RadiologyPageTest, AMovedFilmLeavesItsOldMountsAndUndoRefillsOnlySlotsStillEmpty) {
  RadiologyPage& page = open();
  importThroughBar(page, {writePicture(QStringLiteral("a.png"), Qt::darkGray)});
  const Radiograph film = page.cubit().state().items.first();
  RadiographMount a;
  a.id = QStringLiteral("mount-a");
  a.patientId = QStringLiteral("patient-1");
  a.templateId = QStringLiteral("fmx18");
  a.slotMap = {{2, film.id}};
  // A second mount of the same patient that holds another film. It must not turn up in
  // clearedSlots, which may list only the slots the moved film itself was taken from.
  RadiographMount b = a;
  b.id = QStringLiteral("mount-b");
  b.slotMap = {{1, QStringLiteral("other-film")}};
  runTask(mounts_->saveMount(a));
  runTask(mounts_->saveMount(b));

  // The move takes the film to the other patient and empties the slots that showed it. The result
  // records where it came from and which slots were emptied, here {mount-a: [2]}, and that record
  // is all the undo works from.
  const std::optional<FilmMove> move = runTask(moveFilmToPatient(film, *films_, *mounts_, QStringLiteral("patient-2")));
  ASSERT_TRUE(move);
  EXPECT_EQ(move->fromPatientId, QStringLiteral("patient-1"));
  EXPECT_EQ(move->clearedSlots, (QMap<QString, QList<int>>{{QStringLiteral("mount-a"), {2}}}));
  EXPECT_EQ(runTask(films_->getRadiograph(film.id))->patientId, QStringLiteral("patient-2"));
  // The slot's key has to be gone from the map. An entry with an empty id would not count as an
  // empty slot here.
  EXPECT_FALSE(runTask(mounts_->getMount(QStringLiteral("mount-a")))->slotMap.contains(2));
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.isEmpty(); })) << "the film left this gallery";

  ASSERT_TRUE(runTask(undoFilmMove(*move, *films_, *mounts_)));
  // The undo does two things: it gives the film back to patient-1 and puts it into slot 2 again,
  // which nobody had filled in the meantime.
  EXPECT_EQ(runTask(mounts_->getMount(QStringLiteral("mount-a")))->slotMap.value(2), film.id);
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().items.size() == 1; }));

  // Moved again, and slot 2 taken meanwhile: the undo leaves it to the newcomer.
  const std::optional<FilmMove> again =
      runTask(moveFilmToPatient(film, *films_, *mounts_, QStringLiteral("patient-2")));
  ASSERT_TRUE(again);
  // Read after the second move, so slot 2 is empty in this copy. withSlot returns a changed mount,
  // and saving it plays the part of someone filling the slot before the undo comes.
  RadiographMount taken = *runTask(mounts_->getMount(QStringLiteral("mount-a")));
  runTask(mounts_->saveMount(taken.withSlot(2, QStringLiteral("newcomer"))));
  // The undo still reports success, because the film itself goes back to its patient. Only the
  // occupied slot is passed over.
  ASSERT_TRUE(runTask(undoFilmMove(*again, *films_, *mounts_)));
  EXPECT_EQ(runTask(mounts_->getMount(QStringLiteral("mount-a")))->slotMap.value(2), QStringLiteral("newcomer"));

  // A film deleted elsewhere is neither moved nor brought back.
  runTask(films_->deleteRadiograph(film.id));
  EXPECT_EQ(runTask(moveFilmToPatient(film, *films_, *mounts_, QStringLiteral("patient-2"))), std::nullopt);
  // Uses the record of the earlier move, whose film has been deleted since. The undo must report
  // failure and may not create the film again from what it remembers.
  EXPECT_FALSE(runTask(undoFilmMove(*again, *films_, *mounts_)));
}

TEST_F(RadiologyPageTest, HeldAndWaitingArrivalsShowTheirBannersWithTheActionsTheIntakeServes) {
  RadiologyPageDeps d = deps();
  QStringList calls;
  // The stubs write down what the page asked for and leave the arrivals where they are. The flag
  // tells the two ways of setting images aside apart: declined for this patient, or just
  // dismissed.
  d.intake.dismissPendingArrivals = [&calls](RadiologyCubit&, bool notThisPatient) {
    calls << (notThisPatient ? QStringLiteral("declined") : QStringLiteral("dismissed"));
  };
  d.intake.importPendingArrivals = [&calls](RadiologyCubit&) -> QCoro::Task<> {
    calls << QStringLiteral("import");
    co_return;
  };
  d.intake.importPendingArrival = [&calls](RadiologyCubit&, PendingArrival a) -> QCoro::Task<> {
    calls << QStringLiteral("file ") + QFileInfo(a.sourcePath).fileName();
    co_return;
  };
  d.intake.dismissPendingArrival = [&calls](RadiologyCubit&, PendingArrival a) {
    calls << QStringLiteral("skip ") + QFileInfo(a.sourcePath).fileName();
  };
  RadiologyPage& page = open(std::move(d));
  // Hands two arrivals straight to the cubit, so no watched folder is needed. Each one carries its
  // bytes, from which the thumbnail can be drawn, and the two paths are never written to the disk.
  page.cubit().adopt({PendingArrival{files_.filePath(QStringLiteral("x1.png")),
                                     CaptureOrigin::folder,
                                     DateTime::local(2024, 5, 1),
                                     {},
                                     pagePng(Qt::gray),
                                     std::nullopt},
                      PendingArrival{files_.filePath(QStringLiteral("x2.png")),
                                     CaptureOrigin::folder,
                                     DateTime::local(2024, 5, 1),
                                     {},
                                     pagePng(Qt::darkGray),
                                     std::nullopt}});
  // Each image on its own with its picture and what it says; naming nobody,
  // none of them is offered for a bulk import.
  ASSERT_TRUE(
      waitUntil([&] { return page.findChildren<QLabel*>(QStringLiteral("radiology-waiting-thumbnail")).size() == 2; }));
  EXPECT_TRUE(page.bannerTexts().join(u'|').contains(
      QStringLiteral("2 images from the imaging device are waiting to be filed")));
  EXPECT_EQ(page.bannerTexts().join(u'|').count(QStringLiteral("From the watched folder")), 2);
  // Nothing in these two images says whom they show, so they can be filed one at a time but not
  // together. The button for all of them at once must be missing.
  EXPECT_FALSE(page.bannerButton(QStringLiteral("Import")));
  EXPECT_TRUE(page.bannerButton(QStringLiteral("File here")));
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("radiology_waiting"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("برای این بیمار نیست") : QStringLiteral("Not this patient")};
      });
  QTest::mouseClick(page.bannerButton(QStringLiteral("None is this patient's")), Qt::LeftButton);
  // One press is one call for both images, with the flag that they are not this patient's. The log
  // would show two entries if the page went through them singly.
  EXPECT_EQ(calls, QStringList{QStringLiteral("declined")});
  EXPECT_EQ(noticeText(&page),
            QStringLiteral("2 images weren't imported. They will be offered when you open another patient's X-rays."));
}

TEST_F(RadiologyPageTest, TheDicomReceiverDialogReadsPersianDigitsRefusesBadPortsAndStoresTheTitleUpperCased) {
  bool started = false;
  DicomReceiverDialog::Deps d;
  d.prefs = &radiologyPrefs_;
  // Notes that it was asked and reports success without opening a port. The dialog can then be
  // tested without a receiver, and an input refused too late would be seen in started.
  d.start = [&started]() -> QCoro::Task<bool> {
    started = true;
    co_return true;
  };
  d.stop = [&started] { started = false; };
  d.addresses = []() -> QCoro::Task<QStringList> { co_return QStringList{QStringLiteral("192.168.1.20")}; };
  // Declared before the dialog and so destroyed after it. The dialog leaves its parent first, and
  // the parent does not try to delete an object on the stack.
  QWidget host;
  applyLook(&host, true, false);
  DicomReceiverDialog dialog(d, &host);
  dialog.show();
  // The addresses come from a coroutine, so they can appear after the dialog is already on screen.
  ASSERT_TRUE(waitUntil([&] { return dialog.addressList()->text() == QStringLiteral("192.168.1.20"); }));
  EXPECT_EQ(dialog.aeField()->text(), QStringLiteral("QIV_SCP"));
  EXPECT_EQ(dialog.portField()->text(), QStringLiteral("11112"));

  for (const char* bad : {"65536", "-1", "abc", ""}) {
    dialog.portField()->setText(QString::fromUtf8(bad));
    // The whole switching-on is awaited, so the checks below see its final result. A bad port has
    // to be caught before anything is stored and before start is called.
    waitFor(dialog.setOn(true));
    EXPECT_TRUE(dialog.portError()->isVisibleTo(&dialog)) << bad;
    EXPECT_FALSE(started) << bad;
    EXPECT_EQ(radiologyPrefs_.dicomPort(), 11112) << "nothing is stored for " << bad;
  }
  // The last bad value was the empty text, so this types "1" into an empty field. Any edit takes
  // the error away, without a new check of whether the port is good.
  QTest::keyClicks(dialog.portField(), QStringLiteral("1"));
  EXPECT_FALSE(dialog.portError()->isVisibleTo(&dialog)) << "an edit clears the error";

  dialog.aeField()->setText(QStringLiteral("  clinic_pano "));
  dialog.portField()->setText(QStringLiteral("۱۱۱۱۲"));
  // Goes through the switch itself this time, where the loop above called setOn directly. "
  // clinic_pano " is stored without its blanks as CLINIC_PANO, and the Persian digits as the
  // number 11112.
  dialog.toggle()->click();
  ASSERT_TRUE(waitUntil([&] { return started; }));
  EXPECT_EQ(radiologyPrefs_.dicomAeTitle(), QStringLiteral("CLINIC_PANO"));
  EXPECT_EQ(radiologyPrefs_.dicomPort(), 11112);
  RadiologyState listening;
  listening.dicomListening = true;
  // Deliberately not the stored 11112, so the test can tell whether the dialog shows the port in
  // use or the one in the preferences.
  listening.dicomPort = 40123;
  dialog.follow(listening);
  EXPECT_FALSE(dialog.portField()->isEnabled());
  EXPECT_FALSE(dialog.aeField()->isEnabled());
  // The greyed fields show what is in force, not what was typed.
  EXPECT_EQ(dialog.portField()->text(), QStringLiteral("40123"));
  EXPECT_EQ(dialog.aeField()->text(), QStringLiteral("CLINIC_PANO"));
  EXPECT_EQ(
      dialog.boundPort()->text(),
      QStringLiteral(
          "روی پورت ۴۰۱۲۳ دریافت می‌شود. برای تغییر نام AE یا پورت، گیرنده را خاموش کنید."));
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("dicom_receiver"), &dialog,
      [&](bool fa, bool dark) { applyLook(&dialog, fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral("این رایانه") : QStringLiteral("This computer")}; });
  // A fresh state is not listening. The line with the bound port has to go and the fields must
  // open again, or the settings could not be changed after the receiver was switched off.
  dialog.follow(RadiologyState{});
  EXPECT_FALSE(dialog.boundPort()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.portField()->isEnabled());
}

TEST_F(RadiologyPageTest, AViewOnlyMemberReadsTheReceiverDetailsButCannotSwitchItOrChangeThem) {
  bool started = false;
  DicomReceiverDialog::Deps d;
  d.prefs = &radiologyPrefs_;
  d.start = [&started]() -> QCoro::Task<bool> {
    started = true;
    co_return true;
  };
  // d.stop and d.addresses are left unset as well, so the dialog also has to open without them.
  d.mayChange = false;
  QWidget host;
  applyLook(&host, false, false);
  DicomReceiverDialog dialog(d, &host);
  dialog.show();
  EXPECT_FALSE(dialog.toggle()->isEnabled());
  EXPECT_FALSE(dialog.aeField()->isEnabled());
  EXPECT_FALSE(dialog.portField()->isEnabled());
  EXPECT_TRUE(dialog.readOnlyNote()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.portField()->text(), QStringLiteral("11112")) << "the details stay readable";
  // For a member who may change the settings, a state that is not listening opens the fields
  // again. Here the same call must leave the switch closed.
  dialog.follow(RadiologyState{});
  EXPECT_FALSE(dialog.toggle()->isEnabled()) << "a new state does not open the switch";
  dialog.portField()->setText(QStringLiteral("4242"));
  // Goes past the disabled widgets: the text is set by code and setOn is called directly. The
  // refusal must therefore sit in setOn as well, and not only in the greyed switch.
  waitFor(dialog.setOn(true));
  EXPECT_FALSE(started);
  EXPECT_EQ(radiologyPrefs_.dicomPort(), 11112);
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("dicom_receiver_view_only"), &dialog,
      [&](bool fa, bool dark) { applyLook(&dialog, fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral("این رایانه") : QStringLiteral("This computer")}; });
}

TEST_F(RadiologyPageTest, ABusyPortIsNamedInTheNotice) {
  struct Case {
    bool persian;
    const char16_t* typed;
    const char16_t* said;
  };
  for (const Case& c : {Case{false, u"4242", u"Port 4242 is already in use. Try a different one."},
                        Case{true, u"۴۲۴۲", u"پورت ۴۲۴۲ در حال استفاده است. پورت دیگری امتحان کنید."}}) {
    DicomReceiverDialog::Deps d;
    d.prefs = &radiologyPrefs_;
    // false stands for a port that could not be taken. Both ports typed here are valid numbers, so
    // the notice is about the port being in use and not about the input.
    d.start = []() -> QCoro::Task<bool> { co_return false; };
    QWidget host;
    applyLook(&host, c.persian, false);
    DicomReceiverDialog dialog(d, &host);
    dialog.show();
    dialog.portField()->setText(QString::fromUtf16(c.typed));
    waitFor(dialog.setOn(true));
    ASSERT_TRUE(waitUntil([&] { return !noticeText(&dialog).isEmpty(); }));
    // The port is named in the digits of the dialog's language, so ۴۲۴۲ typed in Persian is also
    // read back as ۴۲۴۲.
    EXPECT_EQ(noticeText(&dialog), QString::fromUtf16(c.said));
    // The next round waits for any text at all, so no notice of this round may be left for it to
    // find.
    clearNotices(&dialog);
  }
}

TEST_F(RadiologyPageTest, AGalleryScrolledPastTilesBeforeTheirTurnLoadsOnlyTheTilesLeftOnScreen) {
  QList<Radiograph> films;
  for (int i = 0; i < 40; ++i) {
    Radiograph film;
    film.id = QStringLiteral("scroll-%1").arg(i, 2, 10, QLatin1Char('0'));
    film.patientId = QStringLiteral("patient-1");
    // Each film is taken an hour after the one before, so no two of the forty share a date.
    film.captureDate = DateTime::local(2024, 1, 1).add(std::chrono::hours(i));
    film.localPath = RadiographStorage().saveBytes(pagePng(QColor(i * 5, 90, 90), 40, 50), QStringLiteral("png"));
    films << film;
  }
  // A gallery without a page: it gets its films directly and draws on the fixture's renderer, so
  // nothing else can start a load that the counts below would include.
  FilmGallery gallery(renderer_.get());
  gallery.resize(460, 300);
  gallery.setFilms(films);
  gallery.show();
  // The tiles on screen once the list is laid out, its scroll bar shown: the
  // bar takes room from the tiles, how much the style says.
  const auto allShownHave = [&] {
    const QStringList shown = gallery.visibleIds();
    // The check for an empty list matters, because all_of is true for no tiles at all and the wait
    // would then end before the gallery was laid out. No load may be running either, so that the
    // count taken next is final.
    return !shown.isEmpty() && !gallery.pictures()->loadsRunning() &&
           std::all_of(shown.begin(), shown.end(), [&](const QString& id) { return gallery.pictures()->has(id); });
  };
  ASSERT_TRUE(waitUntil(allShownHave));
  const int loaded = gallery.pictures()->loadsStarted();
  EXPECT_EQ(loaded, gallery.visibleIds().size()) << "only the tiles painted";

  // Two screens painted at once, the loop never turning between them: the
  // middle's tiles never load, the last screen's all do.
  QScrollBar* bar = gallery.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  // repaint paints at once, where update would wait for the event loop. The middle tiles are thus
  // painted and ask for their pictures, but none of those loads gets its turn before the view
  // moves on.
  gallery.viewport()->repaint();
  const QStringList middle = gallery.visibleIds();
  bar->setValue(bar->maximum());
  gallery.viewport()->repaint();
  const QStringList last = gallery.visibleIds();
  ASSERT_TRUE(waitUntil([&] { return !gallery.pictures()->loadsRunning(); }));
  for (const QString& id : last) EXPECT_TRUE(gallery.pictures()->has(id)) << id.toStdString();
  for (const QString& id : middle)
    if (!last.contains(id)) EXPECT_FALSE(gallery.pictures()->has(id)) << id.toStdString();
  // The exact sum proves both sides: each tile of the last screen was loaded once, and the middle
  // ones passed on the way cost no load. It also needs the first and the last screen to have no
  // tile in common, which forty films in a window this small provide.
  EXPECT_EQ(gallery.pictures()->loadsStarted(), loaded + last.size());

  // Back at the middle, its tiles are asked for again and come.
  bar->setValue(bar->maximum() / 2);
  // A request that was dropped must not be remembered as done. If it were, these tiles would stay
  // blank for good once the user scrolled back to them.
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(middle.begin(), middle.end(), [&](const QString& id) { return gallery.pictures()->has(id); });
  }));
}

// ------------------------------------------------------------------ capture and sequence banners

// The page over the scanner worker program playing scripted sources: a
// capture runs as it would with a sensor, and stays open while the source
// sends nothing.
struct CaptureStageCase {
  // Ends the name of the screenshots and of the test itself. It must be different for each case
  // and made of letters, digits and underscores, as GoogleTest asks of test names.
  const char* shot;
  const char* scenario;  // the worker's sources
  const char* english;
  const char* persian;
};

// The page fixture with a real capture service behind it. The service talks to the worker program,
// whose sources come from the case's scenario.
class RadiologyPageCaptureTest : public RadiologyPageTest, public ::testing::WithParamInterface<CaptureStageCase> {
 protected:
  void SetUp() override {
    RadiologyPageTest::SetUp();
    // Skipping in SetUp keeps the test body from running, but TearDown still runs. There service_
    // is empty and resetting it does nothing.
    if (twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the scripted worker was not built";
    service_ = std::make_unique<SensorCaptureService>(bridge_, worker_);
    capture_ = service_.get();
  }
  void TearDown() override {
    // The base comes first on purpose. It destroys the page and closes the cubits, which may still
    // use the capture service, and only then is the service itself released.
    RadiologyPageTest::TearDown();
    capture_ = nullptr;
    service_.reset();
  }
  NullTwainBridge bridge_;
  TwainWorkerClient worker_;
  // Declared after the bridge and the worker it is built on, so it is also destroyed before them.
  std::unique_ptr<SensorCaptureService> service_;
};

TEST_P(RadiologyPageCaptureTest, ACaptureHeldOpenShowsItsStageForThePatientAndCancelEndsIt) {
  const auto& [shot, scenario, english, persian] = GetParam();
  // The scenario is in place before the page opens, because the wait below expects its source to
  // have become the active one by then.
  FakeWorkerScenario fake(QString::fromUtf8(scenario));
  RadiologyPageDeps d = deps();
  d.intake = servedIntake();
  RadiologyPage& page = open(std::move(d));
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().activeTwainSource == QStringLiteral("Sensor A"); }));
  OrvaneButton* device = page.captureButton(RadiographAction::deviceCapture);
  ASSERT_TRUE(device);
  QTest::mouseClick(device, Qt::LeftButton);
  // The source sends no picture: the capture stays at the stage until cancelled.
  ASSERT_TRUE(waitUntil([&] { return page.bannerTexts().contains(QString::fromUtf8(english)); }))
      << page.bannerTexts().join(u'|').toStdString();
  ASSERT_TRUE(page.bannerButton(QStringLiteral("Cancel")));
  // The patient's name is wrapped in isolate marks, as the banner shows it in both languages.
  // Without them a Latin name could upset the order of the Persian sentence.
  const QString name = QStringLiteral("\u2068Sara Ahmadi\u2069");
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("radiology_capture_") + QString::fromUtf8(shot), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [&](bool fa) {
        return fa ? QStringList{QString::fromUtf8(persian), QStringLiteral("برای ") + name, QStringLiteral("انصراف")}
                  : QStringList{QString::fromUtf8(english), QStringLiteral("For ") + name, QStringLiteral("Cancel")};
      });
  // Back to English, because the Cancel button is found by its English text.
  applyLook(&page, false, false);
  QTest::mouseClick(page.bannerButton(QStringLiteral("Cancel")), Qt::LeftButton);
  // Both have to clear: the stage, which takes the banner away, and busy, which would otherwise
  // keep the page from starting another capture.
  ASSERT_TRUE(waitUntil([&] { return !page.cubit().state().captureStage && !page.cubit().state().busy; }));
  EXPECT_FALSE(page.bannerTexts().contains(QString::fromUtf8(english)));
  EXPECT_FALSE(page.cubit().state().error) << "a cancelled capture is no failure";
  EXPECT_TRUE(page.cubit().state().items.isEmpty());
}

// Neither source has any events, so no picture arrives and the capture stays open as long as the
// test needs. They differ in the window: the first has none and asks for the X-ray at once, the
// second has one and the banner sends the user there.
INSTANTIATE_TEST_SUITE_P(
    Stages, RadiologyPageCaptureTest,
    ::testing::Values(
        CaptureStageCase{"waiting", R"({"sources":[{"name":"Sensor A","window":false,"events":[]}]})",
                         "Sensor ready — take the X-ray now.", "سنسور آماده است — اکنون رادیوگرافی بگیرید."},
        CaptureStageCase{
            "vendor_window", R"({"sources":[{"name":"Sensor A","events":[],"closeOnWmClose":false}]})",
            "The sensor's own window is open — take the X-ray there. Cancel closes it.",
            "پنجرهٔ خودِ سنسور باز است — رادیوگرافی را همان‌جا بگیرید. «لغو» آن را می‌بندد."}),
    [](const ::testing::TestParamInfo<CaptureStageCase>& info) { return std::string(info.param.shot); });

TEST_F(RadiologyPageTest, ASequenceBannerNamesTheNextSlotCountsFilmsSkipsToCompleteAndDoneEndsIt) {
  // A set of four bitewings whose first slot already holds a film.
  RadiologyPage& first = open();
  importThroughBar(first, {writePicture(QStringLiteral("old.png"), Qt::gray)});
  const QString held = first.cubit().state().items.first().id;
  // The first page served to bring in one real film. It is closed and its events run out before
  // the mount is written, so the second page starts from the stored data alone.
  page_.reset();
  settleEvents();
  RadiographMount mount;
  mount.id = QStringLiteral("mount-bw");
  mount.patientId = QStringLiteral("patient-1");
  mount.templateId = QStringLiteral("bw4");
  mount.slotMap = {{0, held}};
  mount.createdAt = mount.updatedAt = DateTime::now();
  runTask(mounts_->saveMount(mount));

  // Opened for the mount ("?mount="), the page starts its sequence at once.
  RadiologyPageDeps d = deps();
  d.intake = servedIntake();
  // Built here and not through open(), which passes no mount. The second argument is what starts
  // the sequence, and the steps open() takes after that are repeated by hand.
  page_ = std::make_unique<RadiologyPage>(QStringLiteral("patient-1"), mount.id, std::move(d));
  page_->resize(1100, 820);
  applyLook(page_.get(), false, false);
  page_->show();
  RadiologyPage& page = *page_;
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().sequence && !page.cubit().intakeSuspended(); }));
  const QString title = QStringLiteral("\u2068Bitewings (4)\u2069");
  ASSERT_TRUE(waitUntil([&] {
    // 1/4 counts the filled slots and not the position of the next one: slot 0 holds the old film,
    // and slot 1, the right premolar, is the next empty one.
    return page.bannerTexts().contains(QStringLiteral("Capturing into ") + title +
                                       QStringLiteral(" — next: R premolar BW (1/4)"));
  })) << page.bannerTexts().join(u'|').toStdString();
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("radiology_sequence"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [&](bool fa) {
        return fa ? QStringList{QStringLiteral(
                                    "ثبت در \u2068بایت‌وینگ (۴ فیلم)\u2069 — بعدی: بایت‌وینگ پرمولر راست (۱/۴)"),
                                QStringLiteral("رد کردن جایگاه"), QStringLiteral("بازکردن مونتاژ"),
                                QStringLiteral("انجام شد")}
                  : QStringList{QStringLiteral("Skip slot"), QStringLiteral("Open mount"), QStringLiteral("Done")};
      });
  // The buttons and sentences below are looked up in English, so the look goes back to it after
  // the pictures.
  applyLook(&page, false, false);

  // An imported film takes the next slot and its teeth; the banner moves on.
  importThroughBar(page, {writePicture(QStringLiteral("new.png"), Qt::darkGray)});
  ASSERT_TRUE(waitUntil([&] {
    return page.bannerTexts().contains(QStringLiteral("Capturing into ") + title +
                                       QStringLiteral(" — next: L premolar BW (2/4)"));
  })) << page.bannerTexts().join(u'|').toStdString();
  // The slot's teeth are written after the film took the slot.
  ASSERT_TRUE(waitUntil([&] {
    // value gives an empty text while slot 1 is still free, and the film is looked up only once
    // there is an id. The teeth come from the slot, since the picture itself was imported without
    // any.
    const QString added = runTask(mounts_->getMount(mount.id))->slotMap.value(1);
    return !added.isEmpty() && runTask(films_->getRadiograph(added))->toothNumbers == QStringLiteral("15,14,45,44");
  }));

  // Skipping the last two empty slots completes it: no "Skip slot" then.
  QTest::mouseClick(page.bannerButton(QStringLiteral("Skip slot")), Qt::LeftButton);
  // The next slot moves on from the left premolar to the left molar, but the count stays at 2/4.
  // Skipping passes a slot by and fills nothing.
  ASSERT_TRUE(
      waitUntil([&] { return page.bannerTexts().join(u'|').contains(QStringLiteral("next: L molar BW (2/4)")); }));
  QTest::mouseClick(page.bannerButton(QStringLiteral("Skip slot")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    return page.bannerTexts().contains(title + QStringLiteral(" is complete — every slot is filled."));
  })) << page.bannerTexts().join(u'|').toStdString();
  EXPECT_FALSE(page.bannerButton(QStringLiteral("Skip slot")));
  EXPECT_TRUE(page.bannerButton(QStringLiteral("Open mount")));

  // Done ends the sequence and its banner; the next film goes into no slot.
  QTest::mouseClick(page.bannerButton(QStringLiteral("Done")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page.cubit().state().sequence; }));
  EXPECT_FALSE(page.bannerButton(QStringLiteral("Done")));
  importThroughBar(page, {writePicture(QStringLiteral("after.png"), Qt::black)});
  // Two entries: the old film in slot 0 and the new one in slot 1. The skipped slots left no
  // entry, and the film imported after Done was not put into one of them.
  EXPECT_EQ(runTask(mounts_->getMount(mount.id))->slotMap.size(), 2);
}

// English tells 1 image from 12 images and has words of its own for none, while Persian uses one
// form for any count and its own digits. A folder recognised as a vendor's gets that name in
// front, as in "Sensi · 3 images".
TEST(FolderCandidateSheet, ASubtitleCountsTheImagesInTheLanguageAndEndsWithThePath) {
  const std::tuple<int, bool, const char*> cases[] = {{0, false, "no images yet"},
                                                      {1, false, "1 image"},
                                                      {12, false, "12 images"},
                                                      {12, true, "۱۲ تصویر"},
                                                      {1, true, "۱ تصویر"}};
  for (const auto& [count, fa, text] : cases) {
    FolderCandidate c{QStringLiteral("C:/Sensor/Export"), count, std::nullopt, std::nullopt};
    EXPECT_EQ(FolderCandidateSheet::subtitle(c, fa), QString::fromUtf8(text) + QStringLiteral("\nC:/Sensor/Export"))
        << count;
  }
  FolderCandidate vendor{QStringLiteral("D:/Images"), 3, std::nullopt, QStringLiteral("Sensi")};
  EXPECT_TRUE(FolderCandidateSheet::subtitle(vendor, false).startsWith(QStringLiteral("Sensi · 3 images")));
}

// ------------------------------------------------------------------ patient picker

Patient pickerPatient(int i, const char* status) {
  Patient p;
  p.id = QStringLiteral("p%1").arg(i);
  p.firstName = QStringLiteral("Name%1").arg(i);
  p.lastName = QStringLiteral("Family");
  p.status = QString::fromLatin1(status);
  return p;
}

TEST(AiPickerOpeningList, ActiveAndInactiveFirstThenTheOthersAtMostThirty) {
  const auto make = [](int active, int archived) {
    QList<Patient> all;
    // The archived patients are put in front, so a list that merely cut off the first thirty would
    // fail. Their ids start at p100 and cannot meet those of the active ones.
    for (int i = 0; i < archived; ++i) all << pickerPatient(100 + i, "archived");
    for (int i = 0; i < active; ++i) all << pickerPatient(i, i % 2 ? "inactive" : "active");
    return all;
  };
  // Each row gives the active and archived patients put in, then how many of each should come out.
  // With 40 and 5 the thirty places are all taken by active ones. With 10 and 25 the ten leave
  // room for twenty archived, and with 0 and 3 just the three appear.
  const std::tuple<int, int, int, int> cases[] = {{40, 5, 30, 0}, {10, 25, 10, 20}, {0, 3, 0, 3}};
  for (const auto& [active, archived, firstActive, thenArchived] : cases) {
    const QList<Patient> list = aiPickerOpeningList(make(active, archived));
    ASSERT_EQ(list.size(), firstActive + thenArchived);
    for (int i = 0; i < list.size(); ++i)
      EXPECT_EQ(list[i].status == u"archived", i >= firstActive) << active << " " << archived << " row " << i;
    // p100 was the first archived patient made, so it must also be the first one after the active
    // group.
    if (thenArchived) EXPECT_EQ(list[firstActive].id, QStringLiteral("p100")) << "the others keep their order";
  }
}

TEST_F(RadiologyPageTest, ThePickerSearchesAfterAPauseAndASubmitWithOneMatchOpensThatPatient) {
  QStringList opened;
  AiPatientPickerPage picker(
      QStringLiteral("Choose a patient to see their X-rays"),
      QStringLiteral("برای دیدن رادیوگرافی‌ها، یک بیمار را انتخاب کنید"),
      [](const QString& id) { return QStringLiteral("/patients/") + id + QStringLiteral("/radiology"); },
      {patients_.get(), [&opened](const QString& to) { opened << to; }});
  picker.resize(800, 600);
  picker.show();
  ASSERT_TRUE(waitUntil([&] { return !picker.loading(); }));
  EXPECT_EQ(picker.shown().size(), 2);
  // Opening the picker has already loaded the list once or more, so later loads are counted from
  // here.
  const int before = picker.loadsStarted();
  QTest::keyClicks(picker.searchField(), QStringLiteral("Sar"));
  EXPECT_TRUE(picker.searchPending());
  EXPECT_EQ(picker.loadsStarted(), before) << "no search while typing";
  // Three letters were typed, yet exactly one load may follow. The search starts when the typing
  // has paused, not once for each key.
  ASSERT_TRUE(
      waitUntil([&] { return !picker.searchPending() && !picker.loading() && picker.loadsStarted() == before + 1; }));
  ASSERT_EQ(picker.shown().size(), 1);
  EXPECT_TRUE(opened.isEmpty()) << "a search alone opens nothing";
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("patient_picker"), &picker,
      [&](bool fa, bool dark) { applyLook(&picker, fa, dark); },
      [](bool fa) {
        return QStringList{
            fa ? QStringLiteral(
                     "برای دیدن رادیوگرافی‌ها، یک بیمار را انتخاب کنید")
               : QStringLiteral("Choose a patient to see their X-rays")};
      });
  // One patient is left in the list, so Return can open that one without a row being chosen first.
  QTest::keyClick(picker.searchField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{QStringLiteral("/patients/patient-1/radiology")});

  picker.searchField()->setText(QStringLiteral("zzz"));
  // submit is awaited directly, so the search for the new text has ended before the check. Nobody
  // matches "zzz", and the picker shows its empty state.
  waitFor(picker.submit(QStringLiteral("zzz")));
  EXPECT_TRUE(picker.emptyState()->isVisibleTo(&picker));
}

}  // namespace
}  // namespace qiv::test
