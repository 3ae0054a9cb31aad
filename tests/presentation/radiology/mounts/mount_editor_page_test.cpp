// The mount editor page over the real store, the real renderer and real
// files, driven by events: the board's unit never under 88 pixels and its
// scrolling, placing a film from the slot's picker, the slot menu, a full
// mount, rename and delete, a view-only member, the printed mount read back
// with pdftotext and pdftoppm (an undecodable film prints as an empty slot),
// the slots while the films are not read yet and when they cannot be, and
// the page in every look: loading, failed and filled.

#include "presentation/features/radiology/mounts/mount_editor_page.h"
#include "domain/imaging/film_named_person.h"
#include "presentation/features/radiology/mounts/mount_board.h"
#include "presentation/features/radiology/mounts/mount_place_sheet.h"

#include "core/utils/app_logger.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/radiograph_thumbnail.h"
#include "presentation/features/radiology/viewer/radiograph_bake.h"
#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/pdf/pdf_export.h"

#include <QScopeGuard>
#include "uikit/theme/glass_sheet.h"

#include <QBuffer>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace qiv::test {
namespace {

// Drives a mount editor page from the outside: seeds films and a mount through the repositories,
// shows the page, sends it clicks and keys or calls its tasks, then checks what the widgets show
// and what the repositories hold. Actions finish over several turns of the event loop, so tests
// poll with waitUntil before reading a result and settle events before asserting that nothing
// happened. Two repository wrappers sit between the page and the store to fail or hold back a
// first read. The page works on repositories and helpers it doesn't own, so it is destroyed before
// them.
QByteArray editorPng(QColor colour, int width = 120, int height = 90) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// Runs a command to its end, or until the time limit, and returns what it wrote to standard
// output. The exit code and the error output are not looked at: a tool that can't be started gives
// an empty string, which the callers' checks on the text then report.
QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(safetyNetMs(60000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The real store of mounts whose first read fails, as a locked store would.
class FirstReadFails : public RadiographMountRepository {
 public:
  // Keeps a reference, so the wrapped repository must outlive this one.
  explicit FirstReadFails(RadiographMountRepository& real) : real_(real) {}
  QCoro::Task<std::optional<RadiographMount>> getMount(QString id) override {
    // The counter drops on each call. With 1 the first call compares 1 > 0 and throws, the second
    // compares 0 > 0 and reads, and later ones go below zero and keep reading. As this is no
    // coroutine, the exception leaves the call itself, before there is a task to await.
    if (failures-- > 0) throw AppException(QStringLiteral("database is locked"));
    return real_.getMount(std::move(id));
  }
  std::unique_ptr<ValueWatch<WatchedMount>> watchMount(QString id) override { return real_.watchMount(id); }
  QCoro::Task<QList<RadiographMount>> getMountsForPatient(QString patientId) override {
    return real_.getMountsForPatient(std::move(patientId));
  }
  std::unique_ptr<ValueWatch<Watched<RadiographMount>>> watchMountsForPatient(QString patientId) override {
    return real_.watchMountsForPatient(std::move(patientId));
  }
  QCoro::Task<> saveMount(RadiographMount mount) override { return real_.saveMount(std::move(mount)); }
  QCoro::Task<> deleteMount(QString id) override { return real_.deleteMount(std::move(id)); }
  int failures = 1;

 private:
  RadiographMountRepository& real_;
};

// The real store of films whose first film list the test holds back until
// it releases it, or fails; every later watch reads through at once.
class FirstFilmsRead : public RadiographRepository {
 public:
  // What the first watch does: pass straight through, wait for release(), or publish an error.
  enum class Then { reads, held, fails };
  FirstFilmsRead(RadiographRepository& real, Then first) : real_(real), first_(first) {}

  std::unique_ptr<ValueWatch<Watched<Radiograph>>> watchRadiographsForPatient(QString patientId) override {
    auto real = real_.watchRadiographsForPatient(patientId);
    // Takes the chosen behaviour and leaves `reads` behind, so it is spent on one watch. That is
    // what lets Retry succeed: the second watch it opens gets the real one back.
    const Then first = std::exchange(first_, Then::reads);
    if (first == Then::reads) return real;
    auto shown = std::make_unique<ValueWatch<Watched<Radiograph>>>();
    ValueWatch<Watched<Radiograph>>* to = shown.get();
    if (first == Then::fails) {
      // On the next turn, as a store's read answers.
      QTimer::singleShot(0, to, [to] {
        Watched<Radiograph> failed;
        failed.error = QStringLiteral("database disk image is malformed");
        to->publish(std::move(failed));
      });
      return shown;
    }
    ValueWatch<Watched<Radiograph>>* from = real.release();
    from->setParent(to);
    // Needs both the release and a value, because they can come in either order. If the value is
    // there first, release() runs the relay; if the release is first, the `updated` signal does.
    const auto relay = [this, from, to] {
      if (released_ && from->value()) to->publish(*from->value());
    };
    QObject::connect(from, &ValueWatchBase::updated, to, relay);
    // The page may have dropped its watch by the time of the release. The relay holds bare
    // pointers, so the guard is checked first; it covers both of them, since `from` is a child of
    // `to`.
    held_.push_back([guard = QPointer<QObject>(to), relay] {
      if (guard) relay();
    });
    return shown;
  }
  // The flag is set before the relays run, as each of them checks it and would otherwise publish
  // nothing.
  void release() {
    released_ = true;
    for (const auto& relay : held_) relay();
  }

  QCoro::Task<std::optional<Radiograph>> getRadiograph(QString id) override { return real_.getRadiograph(id); }
  QCoro::Task<QList<Radiograph>> getRadiographsForPatient(QString id) override {
    return real_.getRadiographsForPatient(id);
  }
  QCoro::Task<> saveRadiographs(QList<Radiograph> films) override { return real_.saveRadiographs(std::move(films)); }
  QCoro::Task<bool> saveNote(QString id, std::optional<QString> note) override { return real_.saveNote(id, note); }
  QCoro::Task<bool> saveCalibration(QString id, std::optional<double> mm, std::optional<QString> source) override {
    return real_.saveCalibration(id, mm, source);
  }
  QCoro::Task<bool> saveImageEdits(QString id, std::optional<QString> edits) override {
    return real_.saveImageEdits(id, edits);
  }
  QCoro::Task<bool> saveAnnotations(QString id, std::optional<QString> notes) override {
    return real_.saveAnnotations(id, notes);
  }
  QCoro::Task<bool> saveRemoteUrl(QString id, std::optional<QString> url) override {
    return real_.saveRemoteUrl(id, url);
  }
  QCoro::Task<bool> saveAiFindings(QString id, std::optional<QString> findings) override {
    return real_.saveAiFindings(id, findings);
  }
  QCoro::Task<bool> saveCaptureDate(QString id, DateTime date) override { return real_.saveCaptureDate(id, date); }
  QCoro::Task<bool> saveTags(QString id, std::optional<QString> teeth, std::optional<RadiographType> type) override {
    return real_.saveTags(id, teeth, type);
  }
  QCoro::Task<bool> deleteRadiograph(QString id) override { return real_.deleteRadiograph(id); }
  QCoro::Task<bool> restoreRadiograph(QString id) override { return real_.restoreRadiograph(id); }
  QCoro::Task<bool> movePatient(QString id, QString to) override { return real_.movePatient(id, to); }
  QCoro::Task<int> purgeDeletedFiles(FileDeleter deleteFile, DateTime olderThan) override {
    return real_.purgeDeletedFiles(std::move(deleteFile), olderThan);
  }

 private:
  RadiographRepository& real_;
  Then first_;
  bool released_ = false;
  std::vector<std::function<void()>> held_;
};

// Reports success without starting a viewer, so an exported PDF opens no program on the machine
// running the tests.
class NoOpener : public FileOpener {
 public:
  bool open(const QString&) override { return true; }
};

// Finds the first T inside a visible top-level window, or null. Sheets open on a later turn of the
// event loop, so callers poll this; a null result after settling events means that none was
// opened.
template <typename T>
T* openSheetOf() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = w->findChild<T*>(); s && w->isVisible()) return s;
  return nullptr;
}

// Finds a visible top-level window by its object name, for the slot menu and the name dialog,
// which the tests know by name and not by type. Returns null while it isn't shown.
QWidget* shownWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == name) return w;
  return nullptr;
}

// Holds the real repositories, the rights check, the exporter and one page at a time. The page
// reports back through `opened_` and `bakes_`, which the callbacks from deps() fill.
class MountEditorPageTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // English and the light theme are the starting point, since most checks compare English text.
    applyLook(nullptr, false, false);
    // Film files live in a folder outside the database, so it is emptied to keep one test's
    // pictures from reaching the next.
    QDir(RadiographStorage::folder()).removeRecursively();
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
    mounts_ = std::make_unique<OfflineRadiographMountRepository>(*db_, *engine_, session_, *permissions_);
    check_ = std::make_unique<FilmWriteCheck>(*permissions_, db_.get());
    exporter_ = std::make_shared<PdfExport>();
    exporter_->setFolders([this] { return downloads_.path(); }, [this] { return downloads_.path(); });
    exporter_->setFileOpener(std::make_shared<NoOpener>());
  }
  // The order matters. Open dialogs are rejected first, so that tasks waiting for an answer can
  // end; the page goes next, while the repositories it reads still exist; then the store is closed
  // and the repositories built on it are dropped, before the base fixture takes down its own part.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    settleEvents();
    page_.reset();
    settleEvents();
    closeStore();
    mounts_.reset();
    films_.reset();
    check_.reset();
    ChartStoreFixture::TearDown();
  }
  MountScreenDeps deps() {
    // The callbacks keep this bare pointer, so `check_` has to outlive any page made from these
    // deps. TearDown resets it after the page.
    FilmWriteCheck* check = check_.get();
    MountScreenDeps d{
        .mounts = *mounts_,
        .films = *films_,
        .immediateBlocker = [check] { return check->blocker(); },
        .writeBlocker = [check](QString id) { return check->blockerForPatient(std::move(id)); },
        .rights = permissions_.get(),
        .renderer = &renderer_,
        .clinicName = [] { return QStringLiteral("Lotus Dental"); },
    };
    // One picture per film, as the viewer's baker draws it.
    // The viewer's own baker, counted.
    d.bake = [this](Radiograph film, bool fa) -> QCoro::Task<std::optional<QByteArray>> {
      // Counts only films that gave a picture, so a print with one good and one undecodable film
      // ends at 1.
      const std::optional<QByteArray> png = co_await bakeStoredFilm(renderer_, std::move(film), fa);
      if (png) ++bakes_;
      co_return png;
    };
    // Opening a film just records its id, in order, so a test can tell one opening from two or
    // from the wrong film.
    d.openFilm = [this](QWidget*, Radiograph film) { opened_ << film.id; };
    return d;
  }
  // Writes the bytes to a real file, saves the row that points to it, and returns the film as read
  // back from the store. The bytes aren't checked and get the extension png whatever they hold,
  // which is how a test files a film that can't be decoded.
  Radiograph film(const QString& id, const QByteArray& bytes, RadiographType type = RadiographType::other,
                  std::optional<QString> teeth = std::nullopt) {
    Radiograph f;
    f.id = id;
    f.patientId = QStringLiteral("patient-1");
    f.type = type;
    f.toothNumbers = std::move(teeth);
    f.captureDate = DateTime::utc(2024, 5, 1, 9, 0);
    f.localPath = RadiographStorage().saveBytes(bytes, QStringLiteral("png"));
    runTask(films_->saveRadiograph(f));
    return *runTask(films_->getRadiograph(id));
  }
  // The id is fixed, so a test has one mount at a time; open() and stored() look for that same id.
  void mount(const QString& templateId, QMap<int, QString> slots = {}, std::optional<QString> name = std::nullopt) {
    RadiographMount m;
    m.id = QStringLiteral("mount-1");
    m.patientId = QStringLiteral("patient-1");
    m.templateId = templateId;
    m.name = std::move(name);
    m.slotMap = std::move(slots);
    m.createdAt = DateTime::local(2024, 5, 2, 10, 0);
    runTask(mounts_->saveMount(m));
  }
  // Shows the page and waits until its film list has arrived. A page whose list is held back or
  // fails would not get past this wait; openOver() is meant for those. When a page is already
  // open, the new one is built before the old one is destroyed.
  MountEditorPage& open(QSize size = {1200, 800}) {
    page_ = std::make_unique<MountEditorPage>(QStringLiteral("mount-1"), deps(), exporter_);
    page_->resize(size);
    page_->show();
    EXPECT_TRUE(waitUntil([&] { return page_->cubit().state().filmsLoaded; }));
    settleEvents();
    return *page_;
  }
  std::optional<RadiographMount> stored() { return runTask(mounts_->getMount(QStringLiteral("mount-1"))); }
  // The editor over `films`, once its mount is read (the films may not be).
  MountEditorPage& openOver(RadiographRepository& films, QSize size = {1200, 800}) {
    MountScreenDeps d = deps();
    // Only these four are passed on; the callbacks, such as the write check, the baker and the
    // film opener, stay empty. The caller's `films` is held by reference and must outlive the
    // page.
    MountScreenDeps over{.mounts = d.mounts, .films = films, .rights = d.rights, .renderer = d.renderer};
    page_ = std::make_unique<MountEditorPage>(QStringLiteral("mount-1"), over, exporter_);
    page_->resize(size);
    page_->show();
    // Waits for the mount alone, because the film list may still be held or have failed.
    EXPECT_TRUE(waitUntil([&] { return !page_->cubit().state().loading; }));
    settleEvents();
    return *page_;
  }

  // Receives the exported PDFs and the page image made from one, and is deleted with the fixture.
  QTemporaryDir downloads_;
  RadiographRenderer renderer_{nullptr};
  std::unique_ptr<OfflineRadiographRepository> films_;
  std::unique_ptr<OfflineRadiographMountRepository> mounts_;
  std::unique_ptr<FilmWriteCheck> check_;
  std::shared_ptr<PdfExport> exporter_;
  std::unique_ptr<MountEditorPage> page_;
  QStringList opened_;
  int bakes_ = 0;
};

TEST_F(MountEditorPageTest, TheBoardsUnitNeverGoesUnder88AndALargerBoardScrolls) {
  struct Case {
    const char* name;
    const char* templateId;
    QSize window;
    // Whether the window is too small for the template, so that the unit rests on its lower limit.
    bool unitAtFloor;
    bool scrolls;
  };
  const std::vector<Case> cases = {
      {"a full-mouth series in a small window", "fmx18", {520, 420}, true, true},
      {"four bitewings in a wide window", "bw4", {1400, 700}, false, false},
      {"a panoramic in a wide window", "pano", {1400, 800}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql(QStringLiteral("DELETE FROM radiograph_mounts"));
    mount(QString::fromLatin1(c.templateId));
    MountEditorPage& page = open(c.window);
    MountBoard* board = page.board();
    // The unit is known only once the board has been laid out, so a positive value is awaited
    // before it is compared.
    ASSERT_TRUE(waitUntil([&] { return board->isVisible() && board->unit() > 0; }));
    if (c.unitAtFloor) EXPECT_DOUBLE_EQ(board->unit(), MountBoard::kMinUnit);
    else EXPECT_GT(board->unit(), MountBoard::kMinUnit);
    // One scroll bar with a range is enough: a board can overflow in either direction.
    const bool scrolls =
        board->area()->verticalScrollBar()->maximum() > 0 || board->area()->horizontalScrollBar()->maximum() > 0;
    EXPECT_EQ(scrolls, c.scrolls);
    EXPECT_EQ(board->shownSlots().size(), mountTemplateById(QString::fromLatin1(c.templateId))->slotList.size());
  }
  EXPECT_EQ(MountBoard::unitFor(7, 3, QSizeF(2100, 600)), 200);
  EXPECT_EQ(MountBoard::unitFor(7, 3, QSizeF(300, 200)), MountBoard::kMinUnit);
}

TEST_F(MountEditorPageTest, AnEmptySlotsPickerPlacesAFilmAndTheSlotMenuClearsIt) {
  film(QStringLiteral("pa"), editorPng(Qt::gray), RadiographType::periapical);
  film(QStringLiteral("bw"), editorPng(Qt::darkGray), RadiographType::bitewing);
  // The bitewing was filed over another person's name in its file.
  Radiograph stranger = *runTask(films_->getRadiograph(QStringLiteral("bw")));
  // The name is stored in its encoded form, the way the film's row carries it. Only this film gets
  // one, so the other serves as the counter-example.
  stranger.namedInFile = FilmNamedPerson{QStringLiteral("Dave Stranger"), std::nullopt, std::nullopt}.encode();
  runTask(films_->saveRadiograph(stranger));
  mount(QStringLiteral("fmx18"));
  MountEditorPage& page = open();
  MountSlotView* slot0 = page.board()->slotView(0);
  ASSERT_TRUE(slot0);
  EXPECT_EQ(slot0->objectName(), QStringLiteral("mount-slot-0"));
  EXPECT_EQ(slot0->labelText(), QStringLiteral("UR molars"));
  // An empty slot has nothing to open or clear, so its menu button stays hidden; it is checked
  // again once a film is placed.
  EXPECT_FALSE(slot0->menuButton()->isVisible());

  QTest::mouseClick(slot0, Qt::LeftButton);
  MountPlaceSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = openSheetOf<MountPlaceSheet>()) != nullptr; }));
  EXPECT_EQ(sheet->shownFilms(), (QStringList{"pa", "bw"}));  // the periapical fits the slot
  EXPECT_TRUE(sheet->tileTexts(QStringLiteral("bw")).contains(QStringLiteral("Bitewing")));
  // Whose its file says it is, before it is placed; the patient's own film says nothing of it.
  const auto marked = [&](const QString& id) {
    // Each text is copied, because the two invisible isolate characters around the name are
    // removed before comparing. They keep a name in another script from reordering the sentence,
    // and a plain literal would not match with them in place.
    for (QString t : sheet->tileTexts(id))
      if (t.remove(QChar(0x2068)).remove(QChar(0x2069)) == u"⚠ Its file named Dave Stranger.") return true;
    return false;
  };
  EXPECT_TRUE(marked(QStringLiteral("bw"))) << sheet->tileTexts(QStringLiteral("bw")).join(u'|').toStdString();
  EXPECT_FALSE(marked(QStringLiteral("pa")));
  QTest::mouseClick(sheet->tileOf(QStringLiteral("pa")), Qt::LeftButton);
  // A film without teeth of its own is tagged from its place only when the member says so.
  ASSERT_TRUE(waitUntil([] { return openQuestion() != nullptr; }));
  // The answer "tag" is what makes the store hold 18,17,16 below; the film itself was saved
  // without teeth.
  QTest::mouseClick(openQuestion()->findChild<QAbstractButton*>(QStringLiteral("tag")), Qt::LeftButton);
  // The mount, the slot's view and the film's tags are updated at different moments, so each has
  // its own wait.
  ASSERT_TRUE(waitUntil([&] { return stored()->slotMap.value(0) == u"pa"; }));
  ASSERT_TRUE(waitUntil([&] { return slot0->film() && slot0->thumbnail(); }));
  ASSERT_TRUE(waitUntil([&] {
    return runTask(films_->getRadiograph(QStringLiteral("pa")))->toothNumbers == QStringLiteral("18,17,16");
  }));
  EXPECT_TRUE(page.board()->headerText().startsWith(u"1 of 18 placed"));
  EXPECT_TRUE(slot0->menuButton()->isVisible());

  // A filled slot opens its film.
  QTest::mouseClick(slot0, Qt::LeftButton);
  // The whole list is compared: the earlier click on the then empty slot must not have opened
  // anything.
  ASSERT_TRUE(waitUntil([&] { return opened_ == QStringList{"pa"}; }));

  // The picker of another slot says where the film already sits.
  auto picking = page.pick(1);
  ASSERT_TRUE(waitUntil([&] { return (sheet = openSheetOf<MountPlaceSheet>()) != nullptr; }));
  EXPECT_TRUE(sheet->tileTexts(QStringLiteral("pa")).contains(QStringLiteral("In slot: UR molars")));
  qobject_cast<GlassSheet*>(sheet->window())->reject();
  runTask(std::move(picking));

  // The slot menu's "Clear slot" empties it and takes back the teeth it wrote.
  QTest::mouseClick(slot0, Qt::RightButton);
  QWidget* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = shownWindow(QStringLiteral("mountSlotMenu"))) != nullptr; }));
  ASSERT_TRUE(menu->findChild<ListRow*>(QStringLiteral("open")));
  QTest::mouseClick(menu->findChild<ListRow*>(QStringLiteral("clear")), Qt::LeftButton);
  // Clearing is complete in three places: the mount's entry, the teeth written on the film, and
  // the slot's view.
  ASSERT_TRUE(waitUntil([&] { return !stored()->slotMap.contains(0); }));
  ASSERT_TRUE(waitUntil([&] { return !runTask(films_->getRadiograph(QStringLiteral("pa")))->toothNumbers; }));
  ASSERT_TRUE(waitUntil([&] { return !slot0->film(); }));
}

// A mount keeps a film's own type and teeth: placed by hand into a bitewing
// place, an "Other" film without teeth stays so unless the member has it
// tagged from the place, and a film with tags of its own is placed without a
// question and keeps them. Placed without a word, such a film became a
// bitewing of the place's teeth, which its viewer and report then printed.
TEST_F(MountEditorPageTest, APlacedFilmKeepsItsOwnTypeAndTeethUnlessTaggedFromItsPlace) {
  const struct {
    const char* name;
    RadiographType type;
    std::optional<QString> teeth;
    const char* answer;  // "" when nothing is asked
    RadiographType typeAfter;
    std::optional<QString> teethAfter;
  } cases[] = {
      {"untagged, kept", RadiographType::other, std::nullopt, "keep", RadiographType::other, std::nullopt},
      {"untagged, tagged", RadiographType::other, std::nullopt, "tag", RadiographType::bitewing,
       QStringLiteral("18,17,16,48,47,46")},
      {"its own tags", RadiographType::periapical, QStringLiteral("36"), "", RadiographType::periapical,
       QStringLiteral("36")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same id is used for each case, so the row of the case before is overwritten with this
    // one's type and teeth.
    film(QStringLiteral("f"), editorPng(Qt::gray), c.type, c.teeth);
    mount(QStringLiteral("bw4"));
    MountEditorPage& page = open();
    auto picking = page.pick(0);
    MountPlaceSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = openSheetOf<MountPlaceSheet>()) != nullptr; }));
    QTest::mouseClick(sheet->tileOf(QStringLiteral("f")), Qt::LeftButton);
    // Tests the first character, which is the terminator for "". Only then is no question
    // expected, and the task below has to finish without an answer.
    if (*c.answer) {
      ASSERT_TRUE(waitUntil([] { return openQuestion() != nullptr; }));
      QTest::mouseClick(openQuestion()->findChild<QAbstractButton*>(QString::fromLatin1(c.answer)), Qt::LeftButton);
    }
    runTask(std::move(picking));
    // Checked after the task has ended, so a question raised late in the placement would still be
    // seen.
    EXPECT_FALSE(openQuestion()) << "asked of a film with tags of its own";
    EXPECT_EQ(stored()->slotMap.value(0), QStringLiteral("f"));
    const std::optional<Radiograph> after = runTask(films_->getRadiograph(QStringLiteral("f")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type, c.typeAfter);
    EXPECT_EQ(after->toothNumbers, c.teethAfter);
    // The page goes before its mount is deleted, so it doesn't react to the deletion and the next
    // case starts with neither.
    page_.reset();
    runTask(mounts_->deleteMount(QStringLiteral("mount-1")));
  }
}

TEST_F(MountEditorPageTest, TheKeyboardReachesEverySlotOpensItAndAsksForItsMenu) {
  film(QStringLiteral("pa"), editorPng(Qt::gray), RadiographType::periapical);
  mount(QStringLiteral("fmx18"));
  MountEditorPage& page = open();
  MountSlotView* slot0 = page.board()->slotView(0);
  MountSlotView* slot1 = page.board()->slotView(1);
  ASSERT_TRUE(slot0 && slot1);
  // A screen reader is given the slot's label and its state; the state is compared again once a
  // film is in.
  EXPECT_EQ(slot0->accessibleName(), QStringLiteral("UR molars, Empty"));
  // Tab goes from one slot to the next.
  slot0->setFocus();
  // Focus arrives only when the window is active, so it is awaited before Tab is sent; otherwise
  // the key would start from the wrong place.
  ASSERT_TRUE(waitUntil([&] { return slot0->hasFocus(); }));
  QTest::keyClick(slot0, Qt::Key_Tab);
  EXPECT_TRUE(waitUntil([&] { return slot1->hasFocus(); }));

  // Return on an empty slot opens its picker, as a tap does.
  slot0->setFocus();
  QTest::keyClick(slot0, Qt::Key_Return);
  MountPlaceSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = openSheetOf<MountPlaceSheet>()) != nullptr; }));
  QTest::mouseClick(sheet->tileOf(QStringLiteral("pa")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return openQuestion() != nullptr; }));
  // "keep" leaves the film untagged but still places it, which is all this test needs.
  QTest::mouseClick(openQuestion()->findChild<QAbstractButton*>(QStringLiteral("keep")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return slot0->film() && slot0->thumbnail(); }));
  EXPECT_EQ(slot0->accessibleName(), QStringLiteral("UR molars, Film"));

  // Enter opens the film; the Menu key asks for the slot's menu.
  slot0->setFocus();
  // Qt tells the main Return key from Enter on the keypad. The empty slot was opened with the
  // first, the filled one is opened with the second.
  QTest::keyClick(slot0, Qt::Key_Enter);
  ASSERT_TRUE(waitUntil([&] { return opened_ == QStringList{"pa"}; }));
  slot0->setFocus();
  QTest::keyClick(slot0, Qt::Key_Menu);
  QWidget* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = shownWindow(QStringLiteral("mountSlotMenu"))) != nullptr; }));
  menu->close();
}

// Counts the paints of the widgets it watches.
class PaintCount : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false lets the event go on to the widget, so counting doesn't stop it from
    // painting.
    if (event->type() == QEvent::Paint) ++counts[watched];
    return false;
  }
  QHash<QObject*, int> counts;
};

TEST_F(MountEditorPageTest, APlacementDrawsAgainOnlyTheSlotItChanged) {
  film(QStringLiteral("a"), editorPng(Qt::gray));
  film(QStringLiteral("b"), editorPng(Qt::darkGray));
  mount(QStringLiteral("bw4"), {{0, QStringLiteral("a")}});
  MountEditorPage& page = open();
  ASSERT_TRUE(waitUntil([&] { return page.board()->slotView(0)->film() && page.cubit().state().filmsLoaded; }));
  // The picture of slot 0 is loaded later than the film list and repaints the slot when it comes.
  // Counting starts after that, or this repaint would be taken for one caused by the placement.
  ASSERT_TRUE(waitUntil([&] { return page.board()->slotView(0)->thumbnail()->hasPicture(); }));
  settleEvents();
  PaintCount paints;
  for (int i = 0; i < 4; ++i) page.board()->slotView(i)->installEventFilter(&paints);

  // Placed through the page's state holder, without the picker: a sheet over the board could cause
  // paints of its own.
  runTask(page.cubit().place(2, *runTask(films_->getRadiograph(QStringLiteral("b")))));
  ASSERT_TRUE(waitUntil([&] { return page.board()->slotView(2)->film().has_value(); }));
  settleEvents();
  EXPECT_GT(paints.counts.value(page.board()->slotView(2)), 0);
  // A slot that was never painted has no entry in the hash, and value() gives 0 for it.
  for (int i : {0, 1, 3}) EXPECT_EQ(paints.counts.value(page.board()->slotView(i)), 0) << "slot " << i;
}

TEST_F(MountEditorPageTest, AnOpeningBoardPlacesEachSlotWhereItStays) {
  struct Case {
    const char* name;
    UserRole role;
  };
  const Case cases[] = {{"a member who arranges mounts", UserRole::dentist},
                        {"a view-only member, the sentence above the slots", UserRole::receptionist}};
  film(QStringLiteral("a"), editorPng(Qt::gray));
  mount(QStringLiteral("bw4"), {{0, QStringLiteral("a")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signed in before the page is made, so that the page starts out with this role's rights.
    signInAs(c.role);
    page_.reset();
    settleEvents();
    // Made by hand, since open() returns only after the moment to be measured. The listener below
    // is connected before show(), so the first visible board is not missed.
    page_ = std::make_unique<MountEditorPage>(QStringLiteral("mount-1"), deps(), exporter_);
    MountEditorPage& page = *page_;
    // Where the slots are as the board first shows them, before the event
    // loop turns again (the page renders each state before this hears it).
    QList<QPoint> first;
    // Heard only while `first` lives: the next sign-in and the fixture's
    // teardown change the page's state again.
    QObject listening;
    QObject::connect(&page.cubit(), &MountEditorCubit::stateChanged, &listening, [&] {
      // Records once, at the first state in which the board is visible and its last slot exists;
      // later states are ignored.
      if (!first.isEmpty() || !page.board()->isVisible() || !page.board()->slotView(3)) return;
      for (int i = 0; i < 4; ++i) first << page.board()->slotView(i)->mapTo(&page, QPoint(0, 0));
    });
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !first.isEmpty() && page.cubit().state().filmsLoaded; }));
    settleEvents();
    // By now the films and the rights are in. A sentence or header added late would have pushed
    // the slots down, and the positions would differ.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.board()->slotView(i)->mapTo(&page, QPoint(0, 0)), first[i]) << i;
  }
}

TEST_F(MountEditorPageTest, AFullMountSaysSoAndAutoFillFindsNothing) {
  film(QStringLiteral("a"), editorPng(Qt::gray));
  film(QStringLiteral("b"), editorPng(Qt::gray));
  mount(QStringLiteral("bw2"), {{0, QStringLiteral("a")}, {1, QStringLiteral("b")}});
  MountEditorPage& page = open();
  // A slot counts as filled only when its film is in the loaded list, so the mount is not full
  // before that.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().isFull(); }));
  settleEvents();
  EXPECT_FALSE(page.captureButton()->isEnabled());
  EXPECT_EQ(page.captureButton()->toolTip(), QStringLiteral("Capture into this mount · Full"));
  // Filling in stays enabled on a full mount, and answers with a notice instead of being greyed
  // out like the capture button.
  EXPECT_TRUE(page.autoFillButton()->isEnabled());
  runTask(page.runAutoFill());
  ASSERT_TRUE(waitUntil([&] { return !noticeText(&page).isEmpty(); }));
  EXPECT_EQ(noticeText(&page),
            QStringLiteral("Nothing to place: tag images with their type and teeth, or place them by hand."));
  clearNotices(&page);
}

TEST_F(MountEditorPageTest, RenamingAndDeletingGoThroughTheirDialogs) {
  film(QStringLiteral("a"), editorPng(Qt::gray));
  mount(QStringLiteral("bw4"), {{2, QStringLiteral("a")}}, QStringLiteral("Recall"));
  MountEditorPage& page = open();
  EXPECT_EQ(page.titleText(), QStringLiteral("Recall"));
  EXPECT_TRUE(page.menuButton()->isVisible());

  auto renaming = page.renameMount();
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownWindow(QStringLiteral("mountNameDialog"))) != nullptr; }));
  auto* field = dialog->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("Recall"));
  field->selectAll();
  // The text is selected first, so the three blanks replace the old name and are not added to it.
  QTest::keyClicks(field, QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);
  runTask(std::move(renaming));
  // An empty name is stored, not none: an optional without a value is not equal to QString().
  ASSERT_TRUE(waitUntil([&] { return stored()->name == QString(); }));
  // A blank name shows the layout's name again.
  ASSERT_TRUE(waitUntil([&] { return page.titleText() == u"Bitewings (4)"; }));

  auto deleting = page.deleteMount();
  ASSERT_TRUE(waitUntil([] { return openQuestion() != nullptr; }));
  // The task waits for this answer; the mount is removed only after it.
  QTest::mouseClick(openQuestion()->findChild<QAbstractButton*>(QStringLiteral("delete")), Qt::LeftButton);
  runTask(std::move(deleting));
  EXPECT_FALSE(stored());
  EXPECT_TRUE(page.cubit().state().gone);
  EXPECT_TRUE(runTask(films_->getRadiograph(QStringLiteral("a"))));  // the films stay
}

TEST_F(MountEditorPageTest, AViewOnlyMemberReadsOpensAndPrintsButChangesNothing) {
  film(QStringLiteral("a"), editorPng(Qt::gray));
  mount(QStringLiteral("bw4"), {{0, QStringLiteral("a")}});
  // The page is opened with the lesser rights already in place.
  signInAs(UserRole::receptionist);
  MountEditorPage& page = open();
  // The rights check answers by itself, apart from the film list open() waits for, so its result
  // is awaited before the buttons are read.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().writeBlocker.has_value(); }));
  settleEvents();
  EXPECT_FALSE(page.editable());
  EXPECT_FALSE(page.captureButton()->isEnabled());
  EXPECT_FALSE(page.autoFillButton()->isEnabled());
  EXPECT_FALSE(page.menuButton()->isVisible());
  ASSERT_TRUE(page.printButton());
  EXPECT_TRUE(page.printButton()->isEnabled());
  EXPECT_TRUE(shownTexts(page.board()).contains(QStringLiteral("View only: your role can't arrange X-ray mounts.")));
  EXPECT_FALSE(page.board()->slotView(0)->menuButton()->isVisible());

  QTest::mouseClick(page.board()->slotView(1), Qt::LeftButton);  // an empty slot
  // A sheet would open on a later turn, so events are settled first; checking at once would pass
  // even if one were on its way. The same goes for the menu below.
  settleEvents();
  EXPECT_FALSE(openSheetOf<MountPlaceSheet>());
  QTest::mouseClick(page.board()->slotView(0), Qt::RightButton);
  settleEvents();
  EXPECT_FALSE(shownWindow(QStringLiteral("mountSlotMenu")));
  // The same slot that refused its menu still opens its film: reading isn't covered by the write
  // check.
  QTest::mouseClick(page.board()->slotView(0), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return opened_ == QStringList{"a"}; }));
}

TEST_F(MountEditorPageTest, ThePrintedMountHasEveryFilmAndAnUndecodableOneAsAnEmptySlot) {
  film(QStringLiteral("good"), editorPng(Qt::gray, 300, 200), RadiographType::bitewing);
  film(QStringLiteral("broken"), QByteArray("not a picture at all"), RadiographType::bitewing);
  mount(QStringLiteral("bw2"), {{0, QStringLiteral("good")}, {1, QStringLiteral("broken")}},
        QStringLiteral("Recall bitewings"));
  MountEditorPage& page = open();
  // Connected before the export starts, so the signal can't be missed. Its first argument is the
  // path of the written file.
  QSignalSpy printed(&page, &MountEditorPage::printed);
  runTask(page.exportPdf());
  ASSERT_EQ(printed.size(), 1);
  const QString path = printed.at(0).at(0).toString();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u"radiograph-mount-"));
  EXPECT_EQ(bakes_, 1);  // the undecodable film gives no picture
  // The "-" sends the text to standard output, where runTool picks it up.
  const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(u"Recall bitewings")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Lotus Dental")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Right BW")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Left BW")) << text.toStdString();
  // Both slots hold a film, so the one "Empty" on the page stands for the film that couldn't be
  // decoded.
  EXPECT_EQ(text.count(u"Empty"), 1) << text.toStdString();
  // One page, drawn: the film's white picture stands on it.
  const QString png = downloads_.filePath(QStringLiteral("page"));
  // With -singlefile the tool adds just ".png" to the given name and no page number, so the path
  // of the image is known beforehand. 40 dots per inch is enough to see that the page can be
  // drawn.
  runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                       QStringLiteral("-singlefile"), path, png});
  const QImage sheet(png + QStringLiteral(".png"));
  ASSERT_FALSE(sheet.isNull());
  // The word boundary after the 1 makes "Pages: 1" match and "Pages: 12" fail.
  EXPECT_EQ(runTool(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))),
            true);
}

TEST_F(MountEditorPageTest, AMountNeverFoundShowsAnEmptyPageTitledMount) {
  page_ = std::make_unique<MountEditorPage>(QStringLiteral("no-such-mount"), deps(), exporter_);
  page_->show();
  // Waits for the read to end, not for the films as open() does: there is no mount to show them
  // in.
  ASSERT_TRUE(waitUntil([&] { return !page_->cubit().state().loading; }));
  settleEvents();
  // With neither a name nor a layout to fall back on, the title is this plain word.
  EXPECT_EQ(page_->titleText(), QStringLiteral("Mount"));
  EXPECT_FALSE(page_->captureButton()->isEnabled());
  EXPECT_FALSE(page_->autoFillButton()->isEnabled());
  EXPECT_FALSE(page_->menuButton()->isVisible());
  EXPECT_FALSE(page_->board()->isVisible());
}

TEST_F(MountEditorPageTest, AFailedFirstReadShowsTheErrorPanelAndRetryReadsAgain) {
  mount(QStringLiteral("bw4"));
  // Earlier lines are dropped, so the message found below comes from this page.
  AppLogger::resetForTesting();
  FirstReadFails failing(*mounts_);
  // The page goes before the repository it reads, however the test ends.
  const auto closePage = qScopeGuard([this] { page_.reset(); });
  MountScreenDeps d = deps();
  // Films and renderer are the usual ones; just the repository of mounts is replaced, so the
  // failure can come from nowhere else.
  MountScreenDeps withFailing{.mounts = failing, .films = d.films, .renderer = d.renderer};
  page_ = std::make_unique<MountEditorPage>(QStringLiteral("mount-1"), withFailing, exporter_);
  page_->show();
  ASSERT_TRUE(waitUntil([&] { return page_->errorView() && page_->errorView()->isVisible(); }));
  bool logged = false;
  for (const QString& line : AppLogger::recentLines())
    logged = logged || (line.contains(u"Mount") && line.contains(u"mount load failed"));
  EXPECT_TRUE(logged);
  ASSERT_TRUE(page_->errorView()->retryButton());
  // The wrapper has used up its one failure, so this second read reaches the store and the board
  // appears.
  QTest::mouseClick(page_->errorView()->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->board()->isVisible(); }));
  EXPECT_EQ(page_->titleText(), QStringLiteral("Bitewings (4)"));
}

TEST_F(MountEditorPageTest, UntilTheFilmsAreReadNoSlotSaysEmptyAndAFailedReadShowsTheErrorPanel) {
  film(QStringLiteral("a"), editorPng(Qt::gray));
  film(QStringLiteral("b"), editorPng(Qt::darkGray));
  // Slots 1 and 3 are empty; slots 0 and 2 hold films not read yet.
  mount(QStringLiteral("bw4"), {{0, QStringLiteral("a")}, {2, QStringLiteral("b")}});
  struct Case {
    const char* name;
    FirstFilmsRead::Then first;
  };
  const std::vector<Case> cases = {
      {"the read is held open, then released", FirstFilmsRead::Then::held},
      {"the read fails, then Retry reads again", FirstFilmsRead::Then::fails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppLogger::resetForTesting();
    // Made anew for each case, because its special first watch can be used only once. It is
    // declared before the guard, so the page is gone when it is destroyed.
    FirstFilmsRead films(*films_, c.first);
    // The page goes before the repository it reads, however the case ends.
    const auto closePage = qScopeGuard([this] { page_.reset(); });
    MountEditorPage& page = openOver(films);
    if (c.first == FirstFilmsRead::Then::held) {
      // The mount is read: its name and actions show over the progress.
      EXPECT_EQ(page.titleText(), QStringLiteral("Bitewings (4)"));
      EXPECT_TRUE(page.progressView()->isVisible());
    } else {
      ASSERT_TRUE(waitUntil([&] { return page.errorView()->isVisible(); }));
      const QStringList logged = AppLogger::recentLines();
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString& line) {
        return line.contains(u"Mount") && line.contains(u"film list failed");
      }));
    }
    EXPECT_FALSE(page.board()->isVisible());
    // Slots 1 and 3 really are empty, but so would 0 and 2 appear while their films are unknown.
    // Until the list is there the page shows progress or the error, and no slot makes a claim.
    EXPECT_FALSE(shownTexts(&page).contains(QStringLiteral("Empty"))) << shownTexts(&page).join(u'|').toStdString();
    EXPECT_FALSE(page.cubit().state().filmsLoaded);

    // Two ways to the same end: the held list is let through on the watch already open, while
    // Retry opens a second watch, which reads straight from the store.
    if (c.first == FirstFilmsRead::Then::held) films.release();
    else QTest::mouseClick(page.errorView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.board()->isVisible() && page.cubit().state().filmsLoaded; }));
    settleEvents();
    ASSERT_TRUE(page.board()->slotView(0)->film());
    EXPECT_EQ(page.board()->slotView(0)->film()->id, QStringLiteral("a"));
    ASSERT_TRUE(page.board()->slotView(2)->film());
    EXPECT_EQ(page.board()->slotView(2)->film()->id, QStringLiteral("b"));
    // Exactly the two slots without an entry; 3 or 4 would mean that a placed film was not matched
    // to its slot.
    EXPECT_EQ(shownTexts(&page).count(QStringLiteral("Empty")), 2);
  }
}

TEST_F(MountEditorPageTest, TheEditorInEveryLookLoadingFailedAndFilled) {
  // The grey is remembered: it is looked for on the screen further down.
  film(QStringLiteral("a"), editorPng(QColor(90, 90, 90)), RadiographType::periapical, QStringLiteral("18,17,16"));
  film(QStringLiteral("b"), editorPng(QColor(150, 150, 150)), RadiographType::bitewing, QStringLiteral("46"));
  mount(QStringLiteral("fmx18"), {{0, QStringLiteral("a")}, {7, QStringLiteral("b")}});
  struct Case {
    const char* shot;
    FirstFilmsRead::Then first;
  };
  const std::vector<Case> cases = {
      // First, while the renderer has no picture kept: each comes later.
      {"editor", FirstFilmsRead::Then::reads},
      {"editor-loading", FirstFilmsRead::Then::held},
      {"editor-error", FirstFilmsRead::Then::fails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    FirstFilmsRead films(*films_, c.first);
    // The page goes before the repository it reads, however the case ends.
    const auto closePage = qScopeGuard([this] { page_.reset(); });
    MountEditorPage& page = openOver(films, {1400, 900});
    if (c.first == FirstFilmsRead::Then::fails) ASSERT_TRUE(waitUntil([&] { return page.errorView()->isVisible(); }));
    if (c.first == FirstFilmsRead::Then::reads) {
      // Asked again each time: the board makes its slot views anew as the films come.
      ASSERT_TRUE(waitUntil([&] {
        // The slot may not exist yet, and the thumbnail comes before its picture, so each is
        // checked in turn.
        MountSlotView* slot = page.board()->slotView(0);
        return slot && slot->thumbnail() && slot->thumbnail()->hasPicture();
      }));
      settleEvents();
      MountSlotView* slot0 = page.board()->slotView(0);
      ASSERT_TRUE(slot0);
      // On the screen itself, not a fresh rendering: the film's grey fills
      // the middle of its slot once its picture came.
      const QPoint middle = slot0->mapTo(page.window(), slot0->rect().center());
      // Grabs the window as the system shows it. Rendering the widget again would draw the picture
      // even if the repaint after its arrival had been left out.
      const QImage screen = page.screen()->grabWindow(page.window()->winId()).toImage();
      // Widget positions are in logical pixels and the grabbed image is in physical ones, so the
      // point is scaled: with a ratio of 2, (300, 200) is read at (600, 400).
      EXPECT_EQ(screen.pixelColor(middle * screen.devicePixelRatio()), QColor(90, 90, 90));
    }
    // The editor stands on the dark viewing theme in either theme of the app:
    // each language's two pictures are alike by design.
    shootEveryLook(QStringLiteral("mounts"), QString::fromLatin1(c.shot), &page, [&](bool fa, bool dark) {
      applyLook(&page, fa, dark);
      settleEvents();
      // The mount's own title is expected in all three states, as it is known before the films
      // are.
      QStringList keys{fa ? QStringLiteral("سری کامل دهان") : QStringLiteral("Full mouth series (18)")};
      const QString empty = fa ? QStringLiteral("خالی") : QStringLiteral("Empty");
      switch (c.first) {
        case FirstFilmsRead::Then::held: EXPECT_TRUE(page.progressView()->isVisible()); break;
        case FirstFilmsRead::Then::fails:
          keys << (fa ? QStringLiteral("این مونتاژ بارگیری نشد.") : QStringLiteral("Couldn't load this mount."))
               << (fa ? QStringLiteral("تلاش دوباره") : QStringLiteral("Retry"));
          break;
        case FirstFilmsRead::Then::reads:
          // Films a and b fill two of the 18 slots; the others say "Empty", so that word is
          // expected here and must be absent in the other two states.
          keys << (fa ? QStringLiteral("۲ از ۱۸ جایگذاری شده") : QStringLiteral("2 of 18 placed")) << empty;
          break;
      }
      expectLookShows(&page, fa, keys);
      if (c.first != FirstFilmsRead::Then::reads) EXPECT_FALSE(shownTexts(&page).contains(empty));
    });
    if (c.first == FirstFilmsRead::Then::reads) {
      // The slots keep the template's left-to-right order in Persian.
      applyLook(&page, true, false);
      settleEvents();
      // Persian reads from right to left and would mirror an ordinary row. The slots stand for
      // places in the mouth, so slot 0 has to stay to the left of slot 6.
      EXPECT_LT(page.board()->slotView(0)->x(), page.board()->slotView(6)->x());
      applyLook(&page, false, false);
    }
    if (c.first == FirstFilmsRead::Then::held) films.release();
  }
}

}  // namespace
}  // namespace qiv::test
