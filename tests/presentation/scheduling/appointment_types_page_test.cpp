// The visit types page over the real type repository and encrypted store,
// driven by mouse and key events; screenshots in English and Persian.

#include "presentation/features/scheduling/appointment_types_page.h"
#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/appointments/offline_appointment_type_repository.h"
#include "data/local/app_database.h"
#include "data/local/local_data_generation.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/access/access_refused.h"
#include "domain/appointments/appointment_types.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace qiv {
namespace {

using test::runTask;
using test::waitUntil;

// Runs the visit types page against a real store file in a temporary directory, with the
// repository, sync engine and permissions built around one owner session. A test first fills the
// store if it needs rows, then calls open(), which waits for the first load, and then acts by
// mouse, keys or direct calls. Results are checked twice: in the page's model, which mixes
// built-in types with the clinic's rows, and through stored(), which asks the repository. Writes
// reach the list some time after the click, so tests poll with waitUntil before they read a row.
const QString kClinic = QStringLiteral("c1");

// Holds the whole chain from store to page. What is built later is handed references to what was
// built before it, so SetUp and TearDown must keep opposite orders.
class AppointmentTypesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The instance is shared by the whole process, so it is reset here and again in TearDown to
    // keep one test's state out of the next.
    LocalDataGeneration::instance().resetForTesting();
    setLanguage(false);
    db_ = std::make_unique<AppDatabase>(test::fixedKeyStore(dir_.filePath(QStringLiteral("device.db"))));
    BackendConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:9");
    config.anonKey = QStringLiteral("anon");
    client_ = std::make_unique<BackendClient>(config, nullptr);
    session_.clinicId = kClinic;
    session_.userId = QStringLiteral("u1");
    session_.role = UserRole::owner;
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
    permissions_ = std::make_unique<Permissions>(session_);
    SyncEngineHooks hooks;
    hooks.clinicId = [] { return kClinic; };
    hooks.userId = [] { return QStringLiteral("u1"); };
    // An hour is far longer than a test runs, so saved changes are not pushed while the assertions
    // look at them.
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    repo_ = std::make_unique<OfflineAppointmentTypeRepository>(*db_, *engine_, session_, *permissions_);
  }

  void TearDown() override {
    // The page goes first because it works on the repository. The engine is then disposed, and
    // waited for, while the database it was given is still open; the database closes only after
    // repository and engine are gone.
    page_.reset();
    runTask(engine_->dispose());
    repo_.reset();
    engine_.reset();
    runTask(db_->close());
    db_.reset();
    client_.reset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LocalDataGeneration::instance().resetForTesting();
  }

  // Sets the process-wide default locale and theme first, then updates the page if there is one.
  // Called from SetUp it touches just the globals; called with a page open it also switches that
  // page's locale and layout direction.
  void setLanguage(bool fa) {
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    if (page_) {
      page_->setLocale(locale);
      page_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }

  AppointmentTypesPage* open() {
    // The write right is worked out once, here, and passed in as a plain value. A test that wants
    // another role must change session_ before calling open().
    page_ = std::make_unique<AppointmentTypesPage>(*repo_, kClinic, permissions_->can(Capability::clinicSettingsWrite));
    page_->resize(800, 640);
    page_->show();
    // The types load asynchronously, and the tests read rows straight after open(). EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(waitUntil([&] { return page_->cubit().state().types.has_value(); }));
    return page_.get();
  }

  // Gives the row now showing this id, or -1 when none does. The tests also use it to detect that
  // a row has changed its id after a save.
  int rowOf(const QString& id) const {
    for (int row = 0; row < page_->model().rowCount(); ++row)
      if (page_->model().recordAt(row)->id == id) return row;
    return -1;
  }
  // The id may be absent, in which case rowOf gives -1, so a polling caller tests the pointer
  // before reading through it. The pointer leads to the model's record; copy the record if it must
  // survive a reload.
  const AppointmentType* shown(const QString& id) const { return page_->model().recordAt(rowOf(id)); }

  // Clicks the row as a person would.
  void clickRow(const QString& id) {
    const int row = rowOf(id);
    ASSERT_GE(row, 0) << id.toStdString();
    auto* list = page_->list();
    // visualRect is in viewport coordinates, which is why the click goes to the viewport and not
    // to the list itself.
    const QRect rect = list->visualRect(page_->model().index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // Confirms that the click selected the intended row, since the edit, hide and restore buttons
    // are pressed next on the strength of that selection.
    ASSERT_EQ(list->currentId(), id);
  }

  // Replaces the field's content through key events, so the field handles input as it does for a
  // user, which setText would bypass. An empty text leaves the field cleared, which the validation
  // cases below rely on.
  static void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Key by key, as a Persian keyboard sends its digits (text without a Latin key code).
    for (QChar ch : text) {
      // QLineEdit inserts the text carried by the event, so a character with no matching key code,
      // such as ۴, still arrives.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(field, &press);
    }
  }

  // Reads the clinic's own rows from the repository, not from the page, so a change that was
  // merely displayed would not pass. It is empty while all types are untouched built-ins.
  QList<AppointmentType> stored() { return runTask(repo_->getOverrides()); }

  void shoot(QWidget* widget, const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots/scheduling");
    QDir().mkpath(dir);
    test::savePicture(widget->grab(), dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  // Members are destroyed in reverse order, so the directory, declared first, is removed after the
  // objects that use the file inside it.
  QTemporaryDir dir_;
  ClinicSession session_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineAppointmentTypeRepository> repo_;
  std::unique_ptr<AppointmentTypesPage> page_;
};

// With no clinic rows the list still holds the built-in types under their "builtin:" ids, and
// restoring is disabled because there is nothing to take back.
TEST_F(AppointmentTypesPageTest, EmptyStoreListsTheSixBuiltInTypesWithoutChips) {
  open();
  ASSERT_EQ(page_->model().rowCount(), 6);
  EXPECT_EQ(page_->model().recordAt(0)->id, "builtin:exam");
  for (int row = 0; row < 6; ++row) {
    const QString subtitle = page_->subtitleOf(*page_->model().recordAt(row));
    EXPECT_FALSE(subtitle.contains("Edited") || subtitle.contains("Hidden") || subtitle.contains("Your own"))
        << subtitle.toStdString();
  }
  clickRow("builtin:exam");
  EXPECT_FALSE(page_->restoreButton()->isEnabled());
  EXPECT_EQ(page_->toggleButton()->text(), "Hide from booking");
}

// Hiding stores the clinic's own row of the built-in type; restoring takes it back.
TEST_F(AppointmentTypesPageTest, HideThenRestoreOriginal) {
  open();
  clickRow("builtin:exam");
  QTest::mouseClick(page_->toggleButton(), Qt::LeftButton);
  // The save is asynchronous, and its sign is a changed id: the row "builtin:exam" gives way to
  // the clinic's row "c1:builtin:exam".
  ASSERT_TRUE(waitUntil([&] { return rowOf("c1:builtin:exam") >= 0; }));
  auto rows = stored();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id, "c1:builtin:exam");
  // The stored row stays marked as built-in although it belongs to the clinic. A custom type has
  // this flag false, and its restore button stays disabled.
  EXPECT_TRUE(rows[0].builtIn);
  EXPECT_FALSE(rows[0].active);
  const QString subtitle = page_->subtitleOf(*shown("c1:builtin:exam"));
  EXPECT_TRUE(subtitle.contains("Hidden"));
  EXPECT_TRUE(subtitle.contains("Edited"));
  // The row now has another id, so it is selected anew before the buttons are read.
  clickRow("c1:builtin:exam");
  EXPECT_EQ(page_->toggleButton()->text(), "Show in booking");
  ASSERT_TRUE(page_->restoreButton()->isEnabled());

  // The confirmation is answered first with Cancel (nothing happens), then with Restore.
  for (const bool restore : {false, true}) {
    // The click returns while the question is still open, so the box does not block in its own
    // event loop and the test can find it and answer it.
    QTest::mouseClick(page_->restoreButton(), Qt::LeftButton);
    // A QPointer turns null when its object is deleted, which lets the wait at the end of the
    // round notice that the box is gone.
    QPointer<QMessageBox> box = page_->findChild<QMessageBox*>(QStringLiteral("restoreConfirm"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isVisible());
    ASSERT_TRUE(box->defaultButton());
    // With Cancel as the default button, pressing Enter by reflex leaves the clinic's row alone.
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    // Picks the button by its label for this round. If no label matched, nothing would be clicked
    // and the wait for the box to vanish would fail.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == (restore ? "Restore original" : "Cancel")) QTest::mouseClick(b, Qt::LeftButton);
    // The question is deleted once its answer was acted on.
    ASSERT_TRUE(waitUntil([&] { return !box; }));
    // Checked after the box has gone, when the Cancel answer has already been dealt with: the
    // clinic's row is still there.
    if (!restore) EXPECT_EQ(stored().size(), 1);
  }
  // Restoring brings back the built-in id in its old first place, and the store holds no clinic
  // rows again.
  ASSERT_TRUE(waitUntil([&] { return rowOf("builtin:exam") == 0; }));
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_FALSE(page_->subtitleOf(*shown("builtin:exam")).contains("Edited"));
}

// A new custom type, then its colour and length changed; Persian digits are read.
TEST_F(AppointmentTypesPageTest, AddATypeThenEditItsColourAndLength) {
  open();
  QTest::mouseClick(page_->newButton(), Qt::LeftButton);
  AppointmentTypeEditor* editor = page_->editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->kind()->isEnabled());
  typeInto(editor->nameEn(), "Whitening");
  typeInto(editor->minutes(), QStringLiteral("۴۵"));
  shoot(editor, "editor_en");
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // Closing the editor and refreshing the list are separate events, so each gets its own wait.
  ASSERT_TRUE(waitUntil([&] { return page_->editor() == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return page_->model().rowCount() == 7; }));
  // Index 6 follows the six built-in types at 0 to 5. The record is copied because the edit below
  // reloads the model while added.id is still needed.
  AppointmentType added = *page_->model().recordAt(6);
  EXPECT_EQ(added.nameEn, "Whitening");
  EXPECT_EQ(added.defaultMinutes, 45);
  // No swatch was clicked, so this is the colour the editor gives a new type by itself.
  EXPECT_EQ(added.color, 0xFF1E6FD9u);
  EXPECT_TRUE(added.code.startsWith("custom_"));
  EXPECT_FALSE(added.builtIn);
  EXPECT_TRUE(page_->subtitleOf(added).contains("Your own"));
  EXPECT_FALSE(page_->subtitleOf(added).contains("Edited"));

  clickRow(added.id);
  // A custom type has no original to go back to, so restoring stays disabled even though its row
  // is stored.
  EXPECT_FALSE(page_->restoreButton()->isEnabled());
  QTest::mouseClick(page_->editButton(), Qt::LeftButton);
  editor = page_->editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->nameEn()->text(), "Whitening");
  // The argument is the button's id in the group, not a position on screen; id 4 must give the
  // colour checked below, 0xFFC62828.
  QTest::mouseClick(editor->swatches()->button(4), Qt::LeftButton);
  typeInto(editor->minutes(), "60");
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // The row may be missing for a moment during the reload, so the pointer is tested before its
  // minutes are read.
  ASSERT_TRUE(waitUntil([&] { return shown(added.id) && shown(added.id)->defaultMinutes == 60; }));
  const auto rows = stored();
  // Still one row with the same id: editing updated the stored type and did not add a second.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].color, 0xFFC62828u);
  EXPECT_EQ(rows[0].defaultMinutes, 60);
  EXPECT_EQ(rows[0].id, added.id);
}

// One editor goes through all cases in turn, so the errors must disappear as well as appear: the
// empty name of the first case shows the name error, and "Scan" in the second must hide it while
// "4" raises the minutes error.
TEST_F(AppointmentTypesPageTest, SaveChecksNamesAndMinutes) {
  struct Case {
    const char* en;
    QString minutes;
    bool nameError;
    bool minutesError;
  };
  const Case cases[] = {
      {"", "30", true, false},   {"Scan", "4", false, true},  {"Scan", "481", false, true},
      {"Scan", "", false, true}, {"Scan", "3x", false, true}, {"", "0", true, true},
  };
  open();
  QTest::mouseClick(page_->newButton(), Qt::LeftButton);
  AppointmentTypeEditor* editor = page_->editor();
  ASSERT_NE(editor, nullptr);
  for (const Case& c : cases) {
    typeInto(editor->nameEn(), c.en);
    typeInto(editor->minutes(), c.minutes);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(editor->nameError()->isVisible(), c.nameError) << c.en << "/" << c.minutes.toStdString();
    EXPECT_EQ(editor->minutesError()->isVisible(), c.minutesError) << c.en << "/" << c.minutes.toStdString();
    // A refused save leaves the same editor open, ready for the next case.
    EXPECT_EQ(page_->editor(), editor);
  }
  EXPECT_EQ(editor->nameError()->text(), "Enter a name in at least one language");
  // Gives a save that was started by mistake time to reach the store before the store is found
  // empty.
  QTest::qWait(50);
  EXPECT_TRUE(stored().isEmpty());
  // Both ends of the range count: 5 and 480 are accepted, 4 and 481 give no value. Surrounding
  // spaces are ignored, and Persian ۴۵ and Arabic ٤٥ both read as 45.
  for (const auto& [text, minutes] : std::vector<std::pair<QString, std::optional<int>>>{
           {"5", 5}, {"480", 480}, {QStringLiteral(" ۴۵ "), 45}, {QStringLiteral("٤٥"), 45}, {"481", {}}, {"4", {}}})
    EXPECT_EQ(AppointmentTypeEditor::parseMinutes(text), minutes) << text.toStdString();
}

// A built-in type keeps its kind; a colour outside the palette is offered last, chosen.
TEST_F(AppointmentTypesPageTest, BuiltInKindIsFixedAndOwnColourIsOfferedLast) {
  // Copies the library's entry and gives it the clinic's override id, so that saving it makes a
  // clinic row for the built-in type.
  AppointmentType exam = AppointmentTypeLibrary::entries().front();
  exam.id = AppointmentType::overrideId(kClinic, exam.code);
  exam.color = 0xFF123456u;
  runTask(repo_->saveType(exam));
  open();
  page_->openEditor(*shown("c1:builtin:exam"));
  AppointmentTypeEditor* editor = page_->editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->kind()->isEnabled());
  // The type's own colour is the tenth button, with id 9 after the palette's 0 to 8.
  EXPECT_EQ(editor->swatches()->buttons().size(), 10);
  EXPECT_EQ(editor->swatches()->checkedId(), 9);
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return page_->editor() == nullptr; }));
}

// A member without the clinic settings right sees the list only; the store refuses her writes.
TEST_F(AppointmentTypesPageTest, MemberWithoutSettingsRightSeesTheListReadOnly) {
  // Must come before open(), which asks for the right. The Permissions object was built from this
  // session in SetUp and is expected to follow the change.
  session_.role = UserRole::receptionist;
  open();
  EXPECT_EQ(page_->model().rowCount(), 6);
  EXPECT_TRUE(page_->readOnlyNote()->isVisible());
  for (QPushButton* b : {page_->newButton(), page_->editButton(), page_->toggleButton(), page_->restoreButton()})
    EXPECT_FALSE(b->isVisible());
  const int row = rowOf("builtin:exam");
  // The buttons are hidden, but the list still takes clicks, so a double click must not open the
  // editor either.
  QTest::mouseDClick(page_->list()->viewport(), Qt::LeftButton, {},
                     page_->list()->visualRect(page_->model().index(row)).center());
  EXPECT_EQ(page_->editor(), nullptr);
  // Calls the cubit directly, past the hidden buttons, to show that the refusal does not depend on
  // the page. runTask passes the exception on to the test.
  EXPECT_THROW(runTask(page_->cubit().setActive(*shown("builtin:exam"), false)), AccessRefused);
  EXPECT_TRUE(stored().isEmpty());
}

// Stores a hidden built-in type and a custom one before opening, so the pictures show both kinds
// of chip. The same open page is then switched from English to Persian.
TEST_F(AppointmentTypesPageTest, ScreenshotsInEnglishAndPersian) {
  AppointmentType exam = AppointmentTypeLibrary::entries().front();
  exam.id = AppointmentType::overrideId(kClinic, exam.code);
  exam.active = false;
  runTask(repo_->saveType(exam));
  AppointmentType own;
  own.id = QStringLiteral("t-own");
  own.code = QStringLiteral("custom_abcd1234");
  own.nameEn = QStringLiteral("Whitening");
  own.nameFa = QStringLiteral("سفید کردن");
  own.color = 0xFFAD1457u;
  own.defaultMinutes = 45;
  runTask(repo_->saveType(own));
  open();
  for (bool fa : {false, true}) {
    setLanguage(fa);
    // Lets the locale and layout changes be handled before the picture is taken.
    QApplication::processEvents();
    const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
    EXPECT_EQ(page_->model().recordAt(6)->name(fa), fa ? QStringLiteral("سفید کردن") : QStringLiteral("Whitening"));
    EXPECT_TRUE(page_->subtitleOf(*shown("t-own")).contains(fa ? QStringLiteral("ساختهٔ شما") : "Your own"));
    shoot(page_.get(), "types_" + lang);
    page_->openEditor(*shown("t-own"));
    ASSERT_NE(page_->editor(), nullptr);
    QApplication::processEvents();
    shoot(page_->editor(), "editor_" + lang);
    // The editor must be gone before the next round opens its own, hence the wait that follows.
    page_->editor()->reject();
    ASSERT_TRUE(waitUntil([&] { return page_->editor() == nullptr; }));
  }
  // TearDown resets the default locale but not the theme, so the English theme is put back here.
  setLanguage(false);
}

}  // namespace
}  // namespace qiv
