// The perio page and its tooth editor over the real store, on devices of one
// clinic that sync through the local backend, driven by keys and clicks: the
// ways the editor closes, a refused save that keeps the editor on its tooth
// with the values typed, the exam deleted at another chair, the copy of the
// previous exam, the read-only editor, what a key repaints, the delete
// dialog's words and the table choice kept.

#include "presentation/features/perio/perio_page.h"

#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/perio/perio_chart_view.h"
#include "presentation/features/perio/perio_legend.h"
#include "presentation/features/perio/perio_tooth_editor.h"
#include "support/sheet_pin_check.h"
#include "support/synced_device.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/glass_sheet.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// The pages, the exam saved directly and the chart records all use this one id, which is what lets
// a page find records saved outside it.
const QString kScreensPatient = QStringLiteral("patient-1");

// A member without the chart write right (a receptionist, say).
class ViewOnlyChartRights : public ChartWriteRights {
 public:
  // The scope answers below allow everything, so a refusal seen with these rights comes from the
  // missing write right and not from a doctor's scope.
  bool canWriteCharts() const override { return false; }
  bool narrowedByDoctorScope() const override { return false; }
  QCoro::Task<ChartScope> scopeOf(QString) override { co_return ChartScope::inScope; }
};

class PerioScreensDevice : public SyncedDevice {
 public:
  // The base is constructed first, so its database, engine, session and permissions exist before
  // the repositories here are built on them.
  PerioScreensDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                     UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    session.isProvider = role == UserRole::dentist;
    session.bumpRevision();
    perio = std::make_unique<OfflinePerioExamRepository>(*db, *engine, session, *permissions);
    records = std::make_unique<OfflineClinicalRecordRepository>(*db, *engine, session, *permissions);
    rights = std::make_unique<PermissionsChartRights>(*db, *permissions);
  }
  // The order matters. The page holds plain pointers to the repositories and rights, so it goes
  // first. The device is stopped next, while they still exist, and the base's database and engine
  // go last, after this body has run.
  ~PerioScreensDevice() override {
    page.reset();
    stop();
    rights.reset();
    records.reset();
    perio.reset();
  }

  // Hands out plain pointers that own nothing, so the device has to outlive any page built from
  // them. Each call returns a fresh struct, which a test can alter before passing it to open().
  PerioPageDeps deps() {
    PerioPageDeps d;
    d.exams = perio.get();
    d.records = records.get();
    d.rights = rights.get();
    d.session = &session;
    d.permissions = permissions.get();
    return d;
  }
  // Without arguments the page gets no preferences and the member's real rights. Whatever is
  // passed in is borrowed, not owned.
  PerioPage& open(Preferences* prefs = nullptr, ChartWriteRights* rightsInstead = nullptr) {
    PerioPageDeps d = deps();
    if (rightsInstead) d.rights = rightsInstead;
    d.preferences = prefs;
    return open(std::move(d));
  }
  PerioPage& open(PerioPageDeps d) {
    // A device has one page at a time. The new page is built before the old one is destroyed by
    // the assignment, and from then on a PerioPage reference from an earlier open() is dangling.
    page = std::make_unique<PerioPage>(kScreensPatient, std::move(d));
    page->resize(1100, 800);
    page->show();
    // The first load runs through the event loop, so returning earlier would hand the test a page
    // whose exams are not there yet.
    waitUntil([&] { return !page->cubit().state().loading; });
    return *page;
  }

  std::unique_ptr<OfflinePerioExamRepository> perio;
  std::unique_ptr<OfflineClinicalRecordRepository> records;
  std::unique_ptr<PermissionsChartRights> rights;
  std::unique_ptr<PerioPage> page;
};

// Opens the tooth editor of the page's selected exam on a tooth.
PerioToothEditor* openTooth(PerioPage& page, int tooth) {
  // Started without waiting for its result, because the test has to go on typing while the editor
  // is up. The loop below then polls until the page reports a visible editor.
  startDetached(page.openEditor(tooth), QStringLiteral("test"), QStringLiteral("open the editor"));
  PerioToothEditor* editor = nullptr;
  // The pointer is read anew at each poll. If the wait runs out, the last value read is returned,
  // which may be null, so a test asserts it before use.
  waitUntil([&] { return (editor = page.editor()) && editor->isVisible(); });
  return editor;
}

void pressKey(QWidget* editor, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(editor, k, modifiers);
}

void digits(QWidget* editor, const QList<int>& values) {
  // Qt's digit keys are consecutive, so 5 becomes Key_5. Values must stay within 0 to 9: a depth
  // of 10 would come out as the colon key.
  for (int v : values) pressKey(editor, Qt::Key(Qt::Key_0 + v));
}

QDialog* leaveDialog() {
  QDialog* d = nullptr;
  // The object name is checked as well, so that another question dialog that happens to be open is
  // not answered by mistake.
  waitUntil([&] { return (d = openQuestion()) && d->isVisible() && d->objectName() == u"perio-leave"; });
  return d;
}

// Returns void because the ASSERT macros need it. A failure here ends this helper, not the calling
// test, which runs on to its own next check.
void answer(QDialog* dialog, const QString& button) {
  ASSERT_TRUE(dialog) << "no leave dialog";
  OrvaneButton* b = dialog->findChild<OrvaneButton*>(button);
  ASSERT_TRUE(b) << button.toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
  // The editor hears the answer from the event loop, once the dialog has gone.
  ASSERT_TRUE(waitUntil([] { return !openQuestion(); }));
}

std::optional<PerioMeasurement> storedTooth(PerioScreensDevice& device, const QString& examId, int tooth) {
  // Reads through the repository and not from the page's state, so it shows what was really saved
  // on this device. A tooth without a record gives nullopt, which tests compare against directly.
  for (const PerioMeasurement& m : runTask(device.perio->getMeasurementsForExam(examId)))
    if (m.toothNumber == tooth) return m;
  return std::nullopt;
}

class PerioScreensTest : public SyncedDeviceFixture<PerioScreensDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    // The tests compare English texts, so each one starts from the English look whatever the
    // previous test left behind.
    applyLook(nullptr, false, false);
    // Two different members of the same clinic, one per device, so that a change made by one
    // reaches the other through sync as it would between two chairs.
    const auto a = standIn_->addMember(owner_.clinicId, QStringLiteral("pa@clinic.test"), QStringLiteral("pass-pa-1"),
                                       QStringLiteral("dentist"));
    const auto b = standIn_->addMember(owner_.clinicId, QStringLiteral("pb@clinic.test"), QStringLiteral("pass-pb-1"),
                                       QStringLiteral("dentist"));
    first_ = newDevice(QStringLiteral("first"), a, UserRole::dentist);
    second_ = newDevice(QStringLiteral("second"), b, UserRole::dentist);
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    SyncedDeviceFixture::TearDown();
  }
  // A page on the first device with a new exam open.
  PerioPage& openExam(Preferences* prefs = nullptr) {
    // Replaces the first device's page, so this belongs at the start of a test, before any
    // reference to an earlier page is kept.
    PerioPage& page = first_->open(prefs);
    runTask(page.createExam());
    // Waits for the selection and for the measurements, since the exam can be selected while its
    // teeth are still loading.
    waitUntil([&] { return page.cubit().state().selectedExamId && !page.cubit().state().measurementsLoading; });
    return page;
  }
  std::unique_ptr<PerioScreensDevice> first_;
  std::unique_ptr<PerioScreensDevice> second_;
};

TEST_F(PerioScreensTest, TheEditorClosesByItsButtonsFreelyWhenCleanAndAsksWhenValuesAreUnsaved) {
  PerioPage& page = openExam();
  const QString examId = *page.cubit().state().selectedExamId;
  enum class Act { saveButton, saveNextButton, escape };
  struct Case {
    const char* name;
    int tooth;
    bool typed;
    Act act;
    const char* leave;  // the leave dialog's answer, none when it must not ask
    bool stillOpen;
    bool stored;
  };
  // Each case has a tooth of its own, so a tooth stored by one case cannot make the next look
  // saved. Saving 16 and moving on shows 15, which is left clean there and so is still uncharted
  // when the following case opens it.
  const Case cases[] = {
      {"Save tooth", 17, true, Act::saveButton, nullptr, false, true},
      {"Save & next tooth", 16, true, Act::saveNextButton, nullptr, true, true},
      {"Escape with nothing changed", 15, false, Act::escape, nullptr, false, false},
      {"Escape, Discard", 14, true, Act::escape, "perio-leave-discard", false, false},
      {"Escape, Keep editing", 13, true, Act::escape, "perio-leave-keep", true, false},
      {"Escape, Save", 12, true, Act::escape, "perio-leave-save", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PerioToothEditor* editor = openTooth(page, c.tooth);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->model().tooth(), c.tooth);
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "nothing to save yet";
    // Three digits fill the first three of the six sites: enough to make the tooth dirty without
    // reaching the end of the walk.
    if (c.typed) digits(editor, {5, 4, 3});
    EXPECT_EQ(editor->saveButton()->isEnabled(), c.typed);
    // Taken before the button or key acts, to prove that "Keep editing" returns to the same site
    // and not to the start.
    const PerioCursor cursor = editor->model().cursor();
    switch (c.act) {
      case Act::saveButton: QTest::mouseClick(editor->saveButton(), Qt::LeftButton); break;
      case Act::saveNextButton: QTest::mouseClick(editor->saveNextButton(), Qt::LeftButton); break;
      case Act::escape: pressKey(editor, Qt::Key_Escape); break;
    }
    if (c.leave) {
      QDialog* dialog = leaveDialog();
      ASSERT_TRUE(dialog);
      // The question must name the tooth being left, so the expected text is built from the case's
      // number.
      EXPECT_TRUE(shownTexts(dialog).join(u'|').contains(QStringLiteral("Save the changes to tooth %1?").arg(c.tooth)));
      answer(dialog, QString::fromLatin1(c.leave));
    }
    if (c.stillOpen) {
      // The editor moves to the next tooth after its save has finished, so the tooth is not read
      // while a save is running.
      waitUntil([&] { return !editor->model().saving(); });
      ASSERT_TRUE(page.editor());
      if (c.act == Act::saveNextButton) {
        EXPECT_EQ(editor->model().tooth(), 15) << "the next tooth of the walk";
        EXPECT_FALSE(editor->model().dirty());
      } else {
        // The walk's first step need not be index 0 of the list, so siteAt translates the step
        // into the index where the first digit, 5, was put.
        EXPECT_EQ(editor->model().depths()[size_t(PerioProbingOrder::siteAt(c.tooth, 0))], 5) << "values kept";
        EXPECT_EQ(editor->model().cursor(), cursor) << "the cursor kept";
        EXPECT_TRUE(editor->model().dirty());
      }
      // Leaves without saving what is left.
      pressKey(editor, Qt::Key_Escape);
      // After "Save & next" the new tooth is clean and Escape closes at once. After "Keep editing"
      // the values are still unsaved, so the question comes a second time and has to be answered.
      if (editor->model().dirty()) answer(leaveDialog(), QStringLiteral("perio-leave-discard"));
    }
    ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
    // Checked against the case's own tooth, not the one the editor ended on: 16 is stored although
    // the editor had moved to 15. The "Keep editing" tooth is not stored, because its values were
    // discarded just above.
    EXPECT_EQ(storedTooth(*first_, examId, c.tooth).has_value(), c.stored);
  }
}

// Over a window too short for a tooth's sites, the tooth stays named while
// they scroll, in either language.
TEST_F(PerioScreensTest, TheToothStaysNamedWhileItsSitesScrollOnAShortWindow) {
  PerioPage& page = openExam();
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    // The helper gets a coroutine that opens the sheet in a given host. The lambda's captures live
    // in the lambda object and not in the coroutine's frame, so that object has to last until the
    // coroutine ends.
    expectSheetPartsStayInView(
        [&page, fa](QWidget* host) -> QCoro::Task<> {
          // The page is laid in the host for the sheet's time, then handed back.
          page.setParent(host);
          applyLook(&page, fa, false);
          page.setGeometry(host->rect());
          // Qt hides a widget when its parent changes, so the page has to be shown again before
          // the editor over it can become visible.
          page.show();
          // Waiting for the sheet's finished signal keeps the page inside the host for as long as
          // the sheet is open. If the editor did not appear, the page is handed back straight
          // away.
          if (PerioToothEditor* editor = openTooth(page, 18))
            if (auto* sheet = qobject_cast<GlassSheet*>(editor->window()))
              co_await signalOrGone(static_cast<QDialog*>(sheet), &QDialog::finished);
          // The page must leave the host before the host is destroyed. A Qt parent deletes its
          // children, and the device's unique_ptr would then delete the same page again.
          page.hide();
          page.setParent(nullptr);
        },
        "perio-editor-title", nullptr, QSize(1100, 360), fa, fa ? QStringLiteral("perio_tooth_sheet_fa") : QString());
  }
}

TEST_F(PerioScreensTest, ASaveRefusedBecauseTheToothChangedElsewhereKeepsTheEditorOnTheToothWithItsValues) {
  PerioPage& page = openExam();
  const QString examId = *page.cubit().state().selectedExamId;
  // This input lists recession right after the depths, whereas PerioMeasurement further down puts
  // it after the two bool lists. The order must be watched when copying values between them.
  runTask(page.cubit().saveMeasurement({18,
                                        {2, 2, 2, 2, 2, 2},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));
  // Opened before the other chair's change, so the editor starts from the depths of 2 and its
  // later save rests on an outdated tooth.
  PerioToothEditor* editor = openTooth(page, 18);
  ASSERT_TRUE(editor);
  // The other chair changes tooth 18 meanwhile; this device pulls it.
  first_->sync();
  // The first device pushes the exam and this one pulls it. Without the exchange in this order the
  // second chair would not have the exam it is about to change.
  second_->sync();
  // Built with the same id function for the same exam and tooth, so this changes the record the
  // first chair made and does not add a second one for tooth 18.
  runTask(second_->perio->saveMeasurement(PerioMeasurement{perioMeasurementId(examId, 18),
                                                           examId,
                                                           18,
                                                           {7, 7, 7, 7, 7, 7},
                                                           QList<bool>(6, false),
                                                           QList<bool>(6, false),
                                                           QList<int>(6, 0),
                                                           2,
                                                           std::nullopt}));
  // Now the other way round: the second device must push before the first one pulls, or the wait
  // below would run out.
  second_->sync();
  first_->sync();
  // Mobility 2 marks the other chair's version, as the first save left it unset. Seeing it proves
  // that the change has arrived before the typing starts.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().measurements.value(18).mobility == 2; }));

  // Six depths, then digits past the last site: each asks to save and cross, and is refused.
  digits(editor, {3, 3, 3, 4, 4, 4, 5, 6});
  ASSERT_TRUE(waitUntil([&] { return !editor->model().saving(); }));
  ASSERT_TRUE(page.editor()) << "a refused save keeps the editor open";
  EXPECT_EQ(editor->model().tooth(), 18) << "and on its tooth";
  // Steps 0 to 5 are the sites, so 6 is the place past the last one: the refused crossing neither
  // advanced the cursor nor sent it back.
  EXPECT_EQ(editor->model().cursor().step, 6);
  EXPECT_EQ(editor->model().depths()[size_t(PerioProbingOrder::siteAt(18, 0))], 3) << "with the values typed";
  EXPECT_TRUE(editor->model().dirty());
  // The 5 and the 6 were meant for the next tooth, so a record for 17 would show that they got
  // across in spite of the refusal.
  EXPECT_EQ(storedTooth(*first_, examId, 17), std::nullopt) << "nothing typed on the next tooth";
  // The store still holds the other chair's sevens, so the refused save overwrote nothing.
  EXPECT_EQ(storedTooth(*first_, examId, 18)->probingDepths, QList<int>({7, 7, 7, 7, 7, 7}));
  pressKey(editor, Qt::Key_Escape);
  answer(leaveDialog(), QStringLiteral("perio-leave-discard"));
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
}

TEST_F(PerioScreensTest, AnExamDeletedAtAnotherChairClosesTheEditorWithOneNotice) {
  PerioPage& page = openExam();
  runTask(page.cubit().saveMeasurement({18,
                                        {2, 2, 2, 2, 2, 2},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));
  const QString examId = *page.cubit().state().selectedExamId;
  first_->sync();
  second_->sync();
  QStringList notices;
  QObject::connect(&page, &PerioPage::noticed, [&](const QString& text) { notices << text; });
  PerioToothEditor* editor = openTooth(page, 17);
  // One unsaved digit, so that the deletion finds the editor dirty, the state in which Escape
  // would ask first.
  digits(editor, {4});
  runTask(second_->perio->deleteExam(examId));
  second_->sync();
  first_->sync();
  // The editor goes although its digit is unsaved, and nothing in this test answers a leave
  // question: with the exam gone there is nothing left to save into.
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
  // Lets queued events run before the comparison, so that a second notice arriving late would
  // still be counted.
  settleEvents();
  // Comparing the whole list checks the number of notices as well as the wording.
  EXPECT_EQ(notices,
            QStringList{QStringLiteral("This exam was deleted on another device, so the tooth was not saved.")});
  EXPECT_FALSE(page.cubit().state().selectedExamId);
}

TEST_F(PerioScreensTest, ThePreviousExamIsOfferedOnlyForAToothNotChartedAndOnlyWhileNothingIsTyped) {
  // An older exam with tooth 16, then today's.
  PerioPage& page = openExam();
  // The values are uneven on purpose. Depth 5 at index 0 and recession 2 at index 5 show that each
  // site is copied to its own place, while the bleeding and mobility 1 are there to prove that
  // they are not copied.
  runTask(page.cubit().saveMeasurement({16,
                                        {5, 4, 3, 2, 1, 6},
                                        {1, 1, 0, 0, 0, 2},
                                        {true, false, false, false, false, false},
                                        QList<bool>(6, false),
                                        1,
                                        std::nullopt}));
  // Tooth 26 is charted in both exams. It therefore has previous values to offer, and only its
  // record in the new exam can be the reason for the missing button.
  runTask(page.cubit().saveMeasurement({26,
                                        {3, 3, 3, 3, 3, 3},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));
  const QString older = *page.cubit().state().selectedExamId;
  // Saving under the same id gives the exam just made an earlier date, so the one created next
  // counts as the later exam.
  runTask(first_->perio->saveExam(
      PerioExam{older, kScreensPatient, DateTime::local(2024, 5, 1, 9), std::nullopt, std::nullopt}));
  page.cubit().clearSelection();
  // It is the patient's only exam so far, hence index 0. Waiting for the new date makes sure the
  // page has seen the change before another exam is added.
  ASSERT_TRUE(
      waitUntil([&] { return page.cubit().state().exams.value(0).dateRecorded == DateTime::local(2024, 5, 1, 9); }));
  runTask(page.createExam());
  // The previous exam's teeth load on their own after the new exam is made, and an editor opened
  // before that would have nothing to offer.
  ASSERT_TRUE(waitUntil([&] { return !page.cubit().state().previousMeasurements.isEmpty(); }));
  runTask(page.cubit().saveMeasurement({26,
                                        {2, 2, 2, 2, 2, 2},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));

  PerioToothEditor* editor = openTooth(page, 16);
  ASSERT_TRUE(editor->copyButton()->isVisibleTo(editor));
  pressKey(editor, Qt::Key_B);
  EXPECT_FALSE(editor->copyButton()->isVisibleTo(editor)) << "gone once something is typed";
  // The second B takes the bleeding mark off again and the button returns, so the offer depends on
  // whether values differ from the start and not on whether a key was pressed.
  pressKey(editor, Qt::Key_B);
  ASSERT_TRUE(editor->copyButton()->isVisibleTo(editor));
  QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
  EXPECT_EQ(editor->model().depths()[0], 5);
  EXPECT_EQ(editor->model().recession()[5], 2);
  EXPECT_FALSE(editor->model().bleeding()[0]) << "bleeding stays as it was";
  EXPECT_EQ(editor->model().mobility(), std::nullopt) << "the grades stay as they were";
  EXPECT_TRUE(editor->model().dirty()) << "copied values are unsaved";
  EXPECT_FALSE(editor->copyButton()->isVisibleTo(editor));
  pressKey(editor, Qt::Key_Escape);
  answer(leaveDialog(), QStringLiteral("perio-leave-discard"));
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));

  // Nothing is typed here, so the Escape below closes the editor without a question.
  editor = openTooth(page, 26);
  EXPECT_FALSE(editor->copyButton()->isVisibleTo(editor)) << "tooth 26 is charted in this exam";
  pressKey(editor, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
}

TEST_F(PerioScreensTest, AKeyRepaintsOnlyTheCellsItTouched) {
  PerioPage& page = openExam();
  PerioToothEditor* editor = openTooth(page, 18);
  ASSERT_TRUE(editor);
  // The first paints of the freshly opened editor have to be over before the filter is installed,
  // or every cell would count as repainted.
  settleEvents();
  QList<QWidget*> cells;
  // Gathers 24 cells: depth, recession and the two toggles for each of the six sites. The casts
  // are needed because value and toggle cells have different types and the inner list takes one.
  for (int site = 0; site < 6; ++site)
    for (QWidget* cell : {static_cast<QWidget*>(editor->valueCell(site, PerioField::depth)),
                          static_cast<QWidget*>(editor->valueCell(site, PerioField::recession)),
                          static_cast<QWidget*>(editor->toggleCell(site, true)),
                          static_cast<QWidget*>(editor->toggleCell(site, false))})
      cells << cell;
  struct PaintCount : QObject {
    // A set, so a cell painted twice for one key counts once; the test asks which cells were
    // touched, not how often.
    QSet<QObject*> painted;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted.insert(o);
      // Returning false passes the event on, so the cells still paint as usual while being
      // watched.
      return false;
    }
  } counter;
  for (QWidget* c : cells) c->installEventFilter(&counter);
  const int first = PerioProbingOrder::siteAt(18, 0), second = PerioProbingOrder::siteAt(18, 1);
  // The 4 is written at the first step and the cursor moves to the second, so exactly these two
  // depth cells have a reason to change.
  pressKey(editor, Qt::Key_4);
  settleEvents();
  QSet<QObject*> expected{editor->valueCell(first, PerioField::depth), editor->valueCell(second, PerioField::depth)};
  EXPECT_EQ(counter.painted, expected) << "the typed cell and the cursor's new cell";
  // Emptied after each key, or the depth cells of the first key would be counted against the
  // second.
  counter.painted.clear();
  pressKey(editor, Qt::Key_B);
  settleEvents();
  // The cursor already stands on the second site, yet the mark goes to the first, and neither
  // depth cell needs painting again.
  EXPECT_EQ(counter.painted, QSet<QObject*>{editor->toggleCell(first, true)});
  EXPECT_TRUE(editor->model().bleeding()[size_t(first)]) << "B marks the site just typed";
  pressKey(editor, Qt::Key_Escape);
  answer(leaveDialog(), QStringLiteral("perio-leave-discard"));
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
}

// The grades are typed too: M or F, then the grade's digit, which is no
// depth and leaves the walk where it was; Backspace after M clears the grade.
// Before, they were reached only by Tab and Space.
TEST_F(PerioScreensTest, MobilityAndFurcationAreTypedWithMAndF) {
  PerioPage& page = openExam();
  const QString examId = *page.cubit().state().selectedExamId;
  PerioToothEditor* editor = openTooth(page, 16);
  ASSERT_TRUE(editor);
  auto* mobility = editor->findChild<PerioGradeSelector*>(QStringLiteral("perio-mobility"));
  auto* furcation = editor->findChild<PerioGradeSelector*>(QStringLiteral("perio-furcation"));
  ASSERT_TRUE(mobility && furcation);
  // Looks for a visible label with exactly this text. A prompt that is hidden or has changed back
  // therefore does not match, which is how the test sees a grade's typing begin and end.
  const auto labelShown = [editor](const QString& text) {
    for (QLabel* label : editor->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  };
  digits(editor, {3});
  // Taken after one depth, with the cursor past the first site, so that a grade digit taken for a
  // depth would show as a further step.
  const PerioCursor cursor = editor->model().cursor();
  pressKey(editor, Qt::Key_M);
  EXPECT_TRUE(labelShown(QStringLiteral("Mobility — type 0 to 3")));
  digits(editor, {2});
  EXPECT_EQ(mobility->value(), 2);
  // The plain label is back after a single digit: the grade takes one digit, and a following one
  // would be a depth again.
  EXPECT_TRUE(labelShown(QStringLiteral("Mobility")));
  pressKey(editor, Qt::Key_F);
  EXPECT_TRUE(labelShown(QStringLiteral("Furcation — type 0 to 3")));
  digits(editor, {1});
  EXPECT_EQ(furcation->value(), 1);
  pressKey(editor, Qt::Key_M);
  pressKey(editor, Qt::Key_Backspace);
  // Backspace leaves the grade unset, which is not the same as grade 0.
  EXPECT_EQ(mobility->value(), std::nullopt);
  pressKey(editor, Qt::Key_M);
  digits(editor, {3});
  EXPECT_EQ(mobility->value(), 3);
  EXPECT_EQ(editor->model().cursor(), cursor) << "a grade's digit is no site's value";
  EXPECT_EQ(editor->model().depths()[size_t(PerioProbingOrder::siteAt(16, 0))], 3);
  // The second site is where the cursor stood throughout, so a stray 2, 1 or 3 would have landed
  // here.
  EXPECT_EQ(editor->model().depths()[size_t(PerioProbingOrder::siteAt(16, 1))], 0);

  pressKey(editor, Qt::Key_Return);
  // Return saves and moves on. Waiting for both the new tooth and the end of saving makes the read
  // from the store below reliable.
  ASSERT_TRUE(waitUntil([&] { return editor->model().tooth() != 16 && !editor->model().saving(); }));
  const std::optional<PerioMeasurement> stored = storedTooth(*first_, examId, 16);
  ASSERT_TRUE(stored);
  // The last grade typed, 3, is stored, not the 2 that was cleared before it.
  EXPECT_EQ(stored->mobility, 3);
  EXPECT_EQ(stored->furcation, 1);
  pressKey(editor, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
}

TEST_F(PerioScreensTest, AMemberWhoMayNotChartSeesTheExamsButChangesNothing) {
  PerioPage& mine = openExam();
  runTask(mine.cubit().saveMeasurement({18,
                                        {2, 2, 2, 2, 2, 2},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));
  // Copied out now, because opening the second page destroys this one and "mine" with it.
  const QString examId = *mine.cubit().state().selectedExamId;
  ViewOnlyChartRights viewOnly;
  PerioPage& page = first_->open(nullptr, &viewOnly);
  // This page selects no exam by itself here, so the test waits for the exam's row and selects it
  // below.
  ASSERT_TRUE(waitUntil([&] { return page.row(examId) && page.row(examId)->isVisible(); }));
  EXPECT_FALSE(page.newButton()->isVisible());
  EXPECT_FALSE(page.row(examId)->deleteButton()->isVisible());
  runTask(page.cubit().selectExam(examId));
  PerioToothEditor* editor = openTooth(page, 18);
  ASSERT_TRUE(editor);
  // In the read-only editor saveButton() is null and not merely disabled, so code that uses it
  // must check first.
  EXPECT_FALSE(editor->saveButton()) << "no buttons";
  EXPECT_FALSE(editor->findChild<QWidget*>(QStringLiteral("perio-keypad"))) << "no keypad";
  // The signature is compared as a whole, so one check covers all the ways of input tried below:
  // digits, B, an arrow key and clicks on a value and on a toggle.
  const QString before = editor->model().signature();
  digits(editor, {5, 5, 5});
  pressKey(editor, Qt::Key_B);
  pressKey(editor, Qt::Key_Up);
  QTest::mouseClick(editor->valueCell(0, PerioField::recession), Qt::LeftButton);
  QTest::mouseClick(editor->toggleCell(0, true), Qt::LeftButton);
  EXPECT_EQ(editor->model().signature(), before);
  // Typed digits do not move the cursor either, so nothing suggests that they were accepted.
  EXPECT_EQ(editor->model().cursor().step, 0);
  // No question is answered here: without a change there is nothing to ask about.
  pressKey(editor, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
}

TEST_F(PerioScreensTest, TheTableChoiceOutlivesThePageWhileTheOtherChoicesDoNot) {
  TempPreferences prefs;
  PerioPage& page = openExam(&prefs.prefs());
  EXPECT_FALSE(page.chartView()->showsGrid());
  // Segment 1 is the second option of each switch, so all three choices are moved off their
  // starting value.
  QTest::mouseClick(page.chartView()->viewSwitch()->segment(1), Qt::LeftButton);
  QTest::mouseClick(page.chartView()->measureSwitch()->segment(1), Qt::LeftButton);
  QTest::mouseClick(page.chartView()->dentitionSwitch()->segment(1), Qt::LeftButton);
  // Ten rows are the primary teeth of one arch; the permanent arch has sixteen. The count
  // therefore shows that the grid followed the dentition switch.
  EXPECT_EQ(page.chartView()->grid()->model(true)->rowCount(), 10) << "the primary upper arch";
  // The choice is in the preferences as soon as it is made, not first when the page closes.
  EXPECT_EQ(prefs.prefs().getBool(QString::fromLatin1(PerioPage::kTableViewKey)), true);
  // Taken before the second page is opened, which destroys this one.
  const QString examId = *page.cubit().state().selectedExamId;
  runTask(page.cubit().saveMeasurement({18,
                                        {2, 2, 2, 2, 2, 2},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));

  // A new page with the preferences reopened, so the table choice cannot come from the first
  // page's memory.
  PerioPage& again = first_->open(&prefs.reopen());
  runTask(again.cubit().selectExam(examId));
  ASSERT_TRUE(waitUntil([&] { return !again.cubit().state().measurementsLoading; }));
  EXPECT_TRUE(again.chartView()->showsGrid());
  // Measure and dentition are back at their starting values: depth, and the permanent teeth with
  // their sixteen rows.
  EXPECT_EQ(again.chartView()->measureSwitch()->value().toInt(), int(PerioGridMeasure::depth));
  EXPECT_EQ(again.chartView()->dentitionSwitch()->value().toBool(), false);
  EXPECT_EQ(again.chartView()->grid()->model(true)->rowCount(), 16);
}

TEST_F(PerioScreensTest, AToothMissingOnTheChartIsFadedRefusedAndPassedOverByTheWalk) {
  // A completed extraction of the whole tooth is what makes 17 absent for the page.
  ClinicalRecord gone;
  gone.id = QStringLiteral("x17");
  gone.patientId = kScreensPatient;
  gone.toothNumber = 17;
  gone.surfaceId = QStringLiteral("WHOLE");
  gone.conditionCode = QStringLiteral("EXTRACT");
  gone.status = QStringLiteral("COMPLETED");
  gone.dateRecorded = DateTime::local(2024, 1, 1, 9);
  // Copies the extraction, then replaces the id, tooth and condition. Without its own id the two
  // records would collide when saved together.
  ClinicalRecord implant = gone;
  implant.id = QStringLiteral("i36");
  implant.toothNumber = 36;
  implant.conditionCode = QStringLiteral("IMPLANT");
  runTask(first_->records->saveRecords({gone, implant}));
  PerioPage& page = openExam();
  // The chart's records load separately from the exam, so the tile is read after the absence has
  // reached the page.
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().isAbsent(17); }));
  PerioToothTile* missing = page.chartView()->tile(17);
  EXPECT_EQ(missing->facts().boxText, QStringLiteral("×"));
  EXPECT_EQ(missing->focusPolicy(), Qt::NoFocus) << "not reached by Tab";
  // An implant is named in the tile's tooltip, so tooth 36 has to be told apart from a tooth that
  // is simply gone.
  EXPECT_EQ(page.chartView()->tile(36)->toolTip(), conditionLabel(false, QStringLiteral("IMPLANT")));
  QTest::mouseClick(missing, Qt::LeftButton);
  // Gives an editor the time to appear, without which the check below would pass before anything
  // could have opened.
  settleEvents();
  EXPECT_FALSE(page.editor()) << "a missing tooth opens nothing";
  // The refusal also holds when the editor is asked for directly and not through the tile. Waiting
  // for the task is fine here because no editor stays open.
  runTask(page.openEditor(17));
  EXPECT_FALSE(page.editor());

  // The walk from 18 goes on to 16.
  PerioToothEditor* editor = openTooth(page, 18);
  // All six sites are filled, then Return saves. The next tooth would be 17, so arriving at 16
  // shows that the walk steps over the missing one.
  digits(editor, {3, 3, 3, 3, 3, 3});
  pressKey(editor, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return editor->model().tooth() == 16 && !editor->model().saving(); }));
  pressKey(editor, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !page.editor(); }));
}

TEST(PerioChartLegendTest, TheChartsLegendSaysWhatItDraws) {
  applyLook(nullptr, false, false);
  PerioChartLegend legend;
  legend.show();
  EXPECT_EQ(legend.heading(), QStringLiteral("Loading the perio exam…"));
  // Before the first setExam the legend speaks of loading; an empty date means that loading is
  // over and found no exam. The two must stay distinct, or a slow load would look like an empty
  // chart.
  legend.setExam(std::nullopt, true);
  EXPECT_EQ(legend.heading(), QStringLiteral("No perio exam charted yet"));
  legend.setExam(DateTime::local(2025, 3, 4, 9), true);
  EXPECT_TRUE(legend.heading().startsWith(QStringLiteral("Perio exam of "))) << legend.heading().toStdString();
  EXPECT_TRUE(shownTexts(&legend).contains(QStringLiteral("M1–M3 mobility")));
  EXPECT_TRUE(legend.findChild<QWidget*>(QStringLiteral("perio-legend-bleeding"))->isVisible());
  EXPECT_FALSE(legend.findChild<QWidget*>(QStringLiteral("perio-legend-suppuration"))) << "the chart draws no pus";
  // The look changes while the legend is showing, so its heading and its entries, digits included,
  // must be rewritten in place and not only at construction.
  applyLook(&legend, true, false);
  EXPECT_TRUE(legend.heading().startsWith(QStringLiteral("معاینه پریو "))) << legend.heading().toStdString();
  EXPECT_TRUE(shownTexts(&legend).contains(QStringLiteral("۶ میلی‌متر یا بیشتر")));
  // Returns to the look the test began with, as this test has no fixture to do it.
  applyLook(nullptr, false, false);
}

// Opens nothing: the test reads what was saved.
class PerioNoOpener : public FileOpener {
 public:
  // Reports success, so the export goes on as if the file had been opened while no viewer starts
  // on the machine running the tests.
  bool open(const QString&) override { return true; }
};

TEST_F(PerioScreensTest, APdfNamesItsPatientAndIsNotWrittenWhileThePatientCannotBeRead) {
  QTemporaryDir downloads;
  auto exporter = std::make_shared<PdfExport>();
  // Both folders lead to the same temporary directory, so a file is found there whichever one the
  // export picks, and it is removed with the directory.
  exporter->setFolders([&] { return downloads.path(); }, [&] { return downloads.path(); });
  exporter->setFileOpener(std::make_shared<PerioNoOpener>());
  int reads = 0;
  // Counts down with each read: 2 and 1 throw, 0 lets the third read through. The page's opening
  // uses up the first failure and the first export the second.
  int failures = 2;
  PerioPageDeps deps = first_->deps();
  deps.pdfExport = exporter;
  deps.loadPatient = [&]() -> QCoro::Task<std::optional<Patient>> {
    ++reads;
    // Thrown inside a coroutine, the exception is kept in the task and reaches whoever awaits it,
    // as a failed read from the store would.
    if (failures-- > 0) throw std::runtime_error("the store is busy");
    Patient p;
    p.firstName = QStringLiteral("Sara");
    p.lastName = QStringLiteral("Ahmadi");
    p.fileNumber = QStringLiteral("1002");
    co_return p;
  };
  PerioPage& page = first_->open(std::move(deps));
  runTask(page.createExam());
  ASSERT_TRUE(waitUntil([&] { return !page.cubit().state().measurementsLoading; }));
  runTask(page.cubit().saveMeasurement({16,
                                        {5, 4, 3, 2, 1, 6},
                                        QList<int>(6, 0),
                                        QList<bool>(6, false),
                                        QList<bool>(6, false),
                                        std::nullopt,
                                        std::nullopt}));
  QStringList notices;
  // Connected after the page has opened, so the list holds what the exports report and nothing
  // from the opening.
  QObject::connect(&page, &PerioPage::noticed, [&](const QString& text) { notices << text; });
  // The first read failed with the page's opening; the export reads again, fails again: no file.
  runTask(page.exportPdf());
  // The count of 2 shows that the export tried the read again and did not settle for the failure
  // left from the opening.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(notices, QStringList{QStringLiteral("Export failed")});
  // The directory must be completely empty, so a partly written or differently named file would
  // fail the test too.
  EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
  // The next export reads the patient, who is named in the document.
  runTask(page.exportPdf());
  EXPECT_EQ(reads, 3);
  const QStringList files = QDir(downloads.path()).entryList({QStringLiteral("perio-*.pdf")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // The page keeps the name from the read that succeeded, so it is filled in although the read at
  // its opening failed.
  EXPECT_EQ(page.patientName(), QStringLiteral("Sara Ahmadi"));
}

TEST(PerioDeleteBodyTest, TheDialogCountsTheChartedTeethInEachLanguage) {
  // English needs three wordings: none charted, "the 1 tooth" and "the 12 teeth". The Persian
  // count appears in Persian digits. The date is passed in as finished text and placed unchanged,
  // which is why "May 1" also stands in the Persian sentences.
  const struct {
    bool fa;
    int count;
    const char16_t* text;
  } cases[] = {
      {false, 0, u"The perio exam of May 1 will be deleted. Nothing is charted in it yet."},
      {false, 1, u"The perio exam of May 1 and the 1 tooth charted in it will be deleted."},
      {false, 12, u"The perio exam of May 1 and the 12 teeth charted in it will be deleted."},
      {true, 0,
       u"معاینهٔ پریو May 1 حذف می‌شود. هنوز دندانی در آن ثبت نشده است."},
      {true, 3, u"معاینهٔ پریو May 1 و ۳ دندانِ ثبت‌شده در آن حذف می‌شود."},
  };
  // The texts are UTF-16 literals, so they are converted with fromUtf16 before the comparison; the
  // count names the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(perioDeleteExamBody(c.fa, c.count, QStringLiteral("May 1")), QString::fromUtf16(c.text)) << c.count;
}

}  // namespace
}  // namespace qiv::test
