/*
 * Drives the import page as a user would, over a real offline store: pick a file, look through its
 * rows, import, read the summary. The file and save dialogs are replaced by callbacks that answer
 * from fixture members, so a test sets the answer first and clicks afterwards. The page works
 * asynchronously, so tests wait for its state to reach a stage before they look at widgets.
 * Several tests also draw the page in each look and check the texts on it.
 */
#include "presentation/features/patients/import/patient_import_page.h"

#include "core/utils/detached_task.h"
#include "data/local/local_data_generation.h"
#include "data/patients/offline_patient_repository.h"
#include "domain/patients/import/patient_import_plan.h"
#include "l10n/app_localizations.h"
#include "presentation/features/patient_import/import_csv_saver.h"
#include "presentation/features/patients/import/import_columns_section.h"
#include "presentation/features/patients/import/import_page_texts.h"
#include "presentation/features/patients/import/import_review_delegate.h"
#include "presentation/features/patients/import/import_review_model.h"
#include "presentation/features/patients/import/import_texts.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/empty/empty_state.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

namespace qiv::test {
namespace {

// Owns the page and what it works on. The page gets plain pointers to the store, the session and
// the saver, so these have to stay alive for as long as the page does.
class PatientImportPageTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    session_.role = UserRole::owner;
    permissions_ = std::make_unique<Permissions>(session_);
    store_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    // Notes the file name that was offered and answers with savePath_. Without a path this is a
    // save dialog the user cancelled.
    saver_ = std::make_unique<ImportCsvSaver>([this](const QString& name) -> std::optional<QString> {
      saveAskedFor_ = name;
      return savePath_;
    });
    PatientImportDeps deps;
    deps.patients = store_.get();
    deps.session = &session_;
    deps.saver = saver_.get();
    // Reads picked_ at the moment of the click, not when the page is built, so each test can
    // choose several files in turn.
    deps.pickFile = [this](QWidget*) { return picked_; };
    applyLook(nullptr, false, false);
    page_ = std::make_unique<PatientImportPage>(std::move(deps));
    applyLook(page_.get(), false, false);
    // The tests that measure positions start from this size; the one that changes the height
    // counts from 700.
    page_->resize(900, 700);
    page_->show();
  }
  void TearDown() override {
    // The page goes first because it points at the store. Events still waiting are then run while
    // the store and its engine exist, and only after that are those closed.
    page_.reset();
    settleEvents();
    store_.reset();
    stopEngine();
    closeStore();
    LocalDataGeneration::instance().resetForTesting();
  }
  QString fileWith(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // `count` people, and after them `nameless` rows without a name.
  QString listOf(int count, int nameless = 0) {
    QByteArray csv = "First name,Last name,Mobile\n";
    for (int i = 0; i < count; ++i)
      csv += "Name" + QByteArray::number(i) + ",Family" + QByteArray::number(i) + ",0912" +
             QByteArray::number(1000000 + i) + "\n";
    for (int i = 0; i < nameless; ++i) csv += ",,0935" + QByteArray::number(1000000 + i) + "\n";
    return fileWith(QStringLiteral("list.csv"), csv);
  }
  // Chooses `path` from the chooser and waits for its review (or its error).
  void choose(const QString& path) {
    picked_ = path;
    page_->chooser()->primaryButton()->click();
    // An empty stage alone does not end the wait, since the page is in that stage before the click
    // too; it has to come with an error. A failed ASSERT returns from this helper only, so the
    // test itself goes on.
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto stage = page_->state().stage;
          return !page_->state().planning && (stage == PatientImportStage::review ||
                                              (stage == PatientImportStage::empty && page_->state().fileError));
        },
        std::chrono::seconds(60)));
    settleEvents();
  }
  void importAll() {
    // Checked first because a click on a disabled button does nothing, and the wait below would
    // then run for its full minute.
    ASSERT_TRUE(page_->importButton()->isEnabled());
    page_->importButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page_->state().stage == PatientImportStage::done; }, std::chrono::seconds(60)));
    settleEvents();
  }
  int stored() { return int(runTask(store_->getAllPatients()).size()); }
  OrvaneButton* button(const QString& name) const { return page_->findChild<OrvaneButton*>(name); }
  // Gives null while no question is open, so a caller has to be sure that the dialog is there
  // before it clicks.
  QAbstractButton* inStopDialog(const QString& name) const {
    return page_->stopDialog() ? page_->stopDialog()->findChild<QAbstractButton*>(name) : nullptr;
  }
  const AppLocalizations& en() const { return AppLocalizations::of(page_.get()); }

  std::unique_ptr<OfflinePatientRepository> store_;
  std::unique_ptr<ImportCsvSaver> saver_;
  std::unique_ptr<PatientImportPage> page_;
  // Empty means that the file dialog was closed without a choice.
  std::optional<QString> picked_;
  std::optional<QString> savePath_;
  // Stays empty until the page first asks where to save, so it also shows that no save dialog was
  // opened.
  QString saveAskedFor_;
};

TEST_F(PatientImportPageTest, AChosenFileIsReviewedImportedAndSummed) {
  EXPECT_TRUE(page_->shownView()->isAncestorOf(page_->chooser()));
  EXPECT_FALSE(page_->importBar()->isVisible());
  // A dialog closed without a file changes nothing.
  picked_ = std::nullopt;
  page_->chooser()->primaryButton()->click();
  settleEvents();
  EXPECT_EQ(page_->state().stage, PatientImportStage::empty);

  choose(listOf(2));
  EXPECT_EQ(page_->shownView(), page_->reviewView());
  EXPECT_TRUE(page_->importBar()->isVisible());
  EXPECT_EQ(page_->importButton()->text(), QStringLiteral("Import 2 patients"));
  EXPECT_FALSE(page_->blockLabel()->isVisible());
  // No row needs attention here, so the list shows both people instead of opening on a filter.
  EXPECT_EQ(page_->reviewRows()->model()->rowCount(), 2);

  importAll();
  EXPECT_EQ(page_->shownView(), page_->summaryView());
  EXPECT_FALSE(page_->importBar()->isVisible());
  EXPECT_EQ(page_->headline()->text(), QStringLiteral("2 patients imported"));
  EXPECT_FALSE(page_->summaryWarns());
  // isVisibleTo asks whether the button would show inside the page, whatever the state of the
  // window around it. Nothing was skipped, so it is hidden.
  EXPECT_FALSE(button(QStringLiteral("import-show-skipped"))->isVisibleTo(page_.get()));
  EXPECT_EQ(stored(), 2);

  // Another file: back to the chooser.
  button(QStringLiteral("import-another-file"))->click();
  EXPECT_EQ(page_->state().stage, PatientImportStage::empty);
  EXPECT_FALSE(page_->fileErrorLabel()->isVisibleTo(page_.get()));
}

TEST_F(PatientImportPageTest, AFileOfOnlyDuplicatesCannotBeImported) {
  choose(listOf(1));
  EXPECT_EQ(page_->importButton()->text(), QStringLiteral("Import 1 patient"));
  importAll();
  EXPECT_EQ(page_->headline()->text(), QStringLiteral("1 patient imported"));

  // The same row again is already in the list: nothing is ready.
  button(QStringLiteral("import-another-file"))->click();
  // The file holds the same person with the same name and phone, so the plan has one duplicate and
  // no ready row. The button then drops its count, and the label beside it says why it is
  // disabled.
  choose(listOf(1));
  EXPECT_EQ(page_->importButton()->text(), QStringLiteral("Import"));
  EXPECT_FALSE(page_->importButton()->isEnabled());
  EXPECT_TRUE(page_->blockLabel()->isVisible());
  EXPECT_EQ(page_->blockLabel()->text(), QStringLiteral("Every row is already in your patients."));
}

TEST_F(PatientImportPageTest, AFileThatCannotBeUsedIsExplainedOnTheChooser) {
  choose(fileWith(QStringLiteral("empty.csv"), QByteArray()));
  ASSERT_TRUE(page_->state().fileError);
  EXPECT_TRUE(page_->shownView()->isAncestorOf(page_->chooser()));
  EXPECT_TRUE(page_->fileErrorLabel()->isVisibleTo(page_.get()));
  // The expected text comes from the function the message is made with, so a change of wording
  // needs no change here.
  EXPECT_EQ(page_->fileErrorLabel()->text(),
            importFileErrorText(en(), *page_->state().fileError, QStringLiteral("empty.csv"), std::nullopt));
}

TEST_F(PatientImportPageTest, BackDuringTheWriteAsksToStopAndTheQuestionGoesWhenTheWriteEnds) {
  choose(listOf(450));
  bool asked = false;
  // Empty until confirmLeaving answers, which keeps "not answered yet" apart from "may not leave".
  std::optional<bool> mayLeave;
  // The coroutine uses what this lambda captured, and captures live in the lambda object, not in
  // the coroutine. It is a named local so that it outlasts the detached task.
  auto leave = [&]() -> QCoro::Task<> { mayLeave = co_await page_->confirmLeaving(); };
  QObject::connect(page_->cubit(), &PatientImportCubit::stateChanged, page_.get(), [&](const PatientImportState& s) {
    // The first slice of 450 rows is done at this point and two are still to come. The flag keeps
    // a further state with 200 processed from asking a second time.
    if (asked || s.stage != PatientImportStage::importing || s.processed != 200) return;
    asked = true;
    // Started without waiting, because the question stays open and waiting for its answer here
    // would hold up the write that is meant to go on.
    startDetached(leave(), QStringLiteral("test"), QStringLiteral("leave"));
  });
  EXPECT_TRUE(runTask(page_->confirmLeaving())) << "the review may be left";
  importAll();
  ASSERT_TRUE(asked);
  // The end of the write answers the open question with "no", so the user stays on the page and
  // sees the summary.
  EXPECT_EQ(mayLeave, false) << "the page stayed during the write";
  // The question, left open, closed itself without stopping the write.
  EXPECT_EQ(page_->stopDialog(), nullptr);
  EXPECT_EQ(openQuestion(), nullptr);
  EXPECT_EQ(page_->state().created, 450);
  EXPECT_FALSE(page_->state().stopReason);
  EXPECT_TRUE(runTask(page_->confirmLeaving())) << "the summary may be left";
}

TEST_F(PatientImportPageTest, StoppingKeepsThePatientsAddedAndTheSummaryWarns) {
  choose(listOf(650));
  QStringList questions;
  QObject::connect(page_->cubit(), &PatientImportCubit::stateChanged, page_.get(), [&](const PatientImportState& s) {
    // 650 rows are written as 200, 200, 200 and 50, so the question comes up after each of the
    // first two slices and gets a different answer each time.
    if (s.stage != PatientImportStage::importing || (s.processed != 200 && s.processed != 400)) return;
    page_->stopButton()->click();
    ASSERT_NE(page_->stopDialog(), nullptr);
    // Collects the dialog's texts while it is open, since the click below closes it. They are
    // compared after the import.
    for (auto* label : page_->stopDialog()->findChildren<QLabel*>()) questions << label->text();
    // "Keep importing" lets the write go on; "Stop" ends it after the slice being written.
    inStopDialog(s.processed == 200 ? QStringLiteral("import-keep-importing") : QStringLiteral("import-stop-confirm"))
        ->click();
  });
  importAll();
  EXPECT_TRUE(questions.contains(
      QStringLiteral("200 of 650 rows are done. Patients already added stay; the rest won't be added.")))
      << questions.join(u'|').toStdString();
  EXPECT_EQ(page_->state().stopReason, PatientImportStopReason::cancelled);
  // The slice being written when the answer came is kept; nothing after it is written.
  const int created = page_->state().created;
  // Both counts are right: the third slice may or may not have been under way when "Stop" was
  // clicked. What matters is that the store holds exactly as many as the page reports.
  EXPECT_TRUE(created == 400 || created == 600) << created;
  EXPECT_EQ(stored(), created);
  EXPECT_TRUE(page_->summaryWarns());
  EXPECT_EQ(page_->headline()->text(), QStringLiteral("%1 patients imported").arg(created));
  EXPECT_TRUE(button(QStringLiteral("import-show-skipped"))->isVisibleTo(page_.get()));
}

TEST_F(PatientImportPageTest, TheSkippedRowsAreSavedWhereTheUserChooses) {
  choose(listOf(2, 1));
  importAll();
  OrvaneButton* save = button(QStringLiteral("import-save-rows"));
  ASSERT_TRUE(save);
  // More than one view can hold a button of this name, and findChild may return one that is
  // hidden. The loop picks the one the user can see at this stage.
  QList<OrvaneButton*> saves = page_->findChildren<OrvaneButton*>(QStringLiteral("import-save-rows"));
  OrvaneButton* shown = nullptr;
  for (OrvaneButton* b : saves)
    if (b->isVisibleTo(page_.get())) shown = b;
  ASSERT_TRUE(shown) << "the summary offers the row that needed attention";

  // A cancelled dialog writes nothing and says nothing.
  shown->click();
  settleEvents();
  // The name offered is made from the picked file's name: list.csv gives list-rows.csv.
  EXPECT_EQ(saveAskedFor_, QStringLiteral("list-rows.csv"));
  EXPECT_EQ(noticeText(page_.get()), QString());

  // From here on the same callback answers with a path, so the second click goes through to a
  // saved file.
  savePath_ = dir_.filePath(QStringLiteral("saved rows.csv"));
  shown->click();
  ASSERT_TRUE(waitUntil([&] { return !noticeText(page_.get()).isEmpty(); }));
  EXPECT_EQ(noticeText(page_.get()), importSavedNotice(en(), *savePath_));
  QFile file(*savePath_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The nameless row is known by its phone, which starts with 0935, while Name0 was imported and
  // has to be left out.
  EXPECT_TRUE(text.contains(QStringLiteral("0935"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Name0"))) << "ready rows are not saved";
  clearNotices(page_.get());

  // The skipped rows reopen in the review.
  button(QStringLiteral("import-show-skipped"))->click();
  // Reopening plans the file again, so the wait asks for the plan as well as for the stage.
  ASSERT_TRUE(waitUntil([&] { return page_->state().stage == PatientImportStage::review && page_->state().plan; },
                        std::chrono::seconds(60)));
  settleEvents();
  // The two people are stored by now and read as duplicates, but the nameless row still needs
  // attention, and that group is opened first.
  EXPECT_EQ(page_->reviewModel()->filter(), ImportRowFilter::attention);
}

// The summary's buttons stay where they were drawn when the page's height
// changes (a strip above it comes or goes, the window is made shorter): a
// click aimed at "View patients" lands on it, never on the row-saving button
// above it.
TEST_F(PatientImportPageTest, TheSummarysButtonsStayUnderThePointerWhenThePageChangesHeight) {
  choose(listOf(3, 1));
  importAll();
  QWidget* view = page_->findChild<QWidget*>(QStringLiteral("import-view-patients"));
  ASSERT_TRUE(view && view->isVisibleTo(page_.get()));
  QSignalSpy viewed(qobject_cast<QAbstractButton*>(view), &QAbstractButton::clicked);
  // Taken once, at the height of 700, and used unchanged for all three clicks, like a pointer that
  // does not move while the window does.
  const QPoint aimed = view->mapTo(page_.get(), view->rect().center());
  // Shorter, taller and back again: 616, 784 and 700.
  for (int height : {700 - 84, 700 + 84, 700}) {
    SCOPED_TRACE(height);
    page_->resize(900, height);
    settleEvents();
    // childAt returns the innermost widget at the point, which may be a part drawn inside the
    // button, so an ancestor counts as a hit too.
    QWidget* under = page_->childAt(aimed);
    ASSERT_TRUE(under);
    EXPECT_TRUE(under == view || view->isAncestorOf(under)) << under->objectName().toStdString();
    // The click goes to whatever lies under the point, not straight to the button. Had the layout
    // moved, the wrong button would get it and the counts below would show it.
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(page_.get(), aimed));
    settleEvents();
  }
  EXPECT_EQ(viewed.size(), 3);
  EXPECT_EQ(saveAskedFor_, QString()) << "the rows were never offered for saving";
}

TEST_F(PatientImportPageTest, TheReviewsChipsChoicesAndAddAnyway) {
  // One patient in the list already; the file repeats them and adds two.
  choose(listOf(1));
  importAll();
  button(QStringLiteral("import-another-file"))->click();
  // Row 2 repeats the stored patient, rows 3 and 4 are new, and row 5 has no name. That gives one
  // duplicate, two ready rows and one that needs attention.
  choose(listOf(3, 1));
  ImportReviewModel* model = page_->reviewModel();
  // Rows that need attention come first.
  EXPECT_EQ(model->filter(), ImportRowFilter::attention);
  ASSERT_TRUE(page_->filterChip(ImportRowFilter::duplicates));
  EXPECT_EQ(page_->filterChip(ImportRowFilter::attention)->variant(), OrvaneButton::Variant::tonal);
  // A filter without rows gets no chip, and no row here carries a warning.
  EXPECT_EQ(page_->filterChip(ImportRowFilter::warnings), nullptr);
  EXPECT_EQ(model->rowCount(), 1);
  page_->filterChip(ImportRowFilter::duplicates)->click();
  EXPECT_EQ(model->filter(), ImportRowFilter::duplicates);
  ASSERT_EQ(model->rowCount(), 1);
  const QModelIndex duplicate = model->index(0);
  EXPECT_TRUE(duplicate.data(ImportReviewModel::AnywayOfferedRole).toBool());
  EXPECT_EQ(page_->importButton()->text(), QStringLiteral("Import 2 patients"));
  shootAndCheckEveryLook(
      QStringLiteral("patient_import"), QStringLiteral("review_duplicates"), page_.get(),
      [&](bool fa, bool dark) { applyLook(page_.get(), fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral("۱ مورد تکراری") : QStringLiteral("1 duplicate")}; });

  // A click on the row's "Add anyway" chip adds it to the import; the picked filter stays.
  page_->reviewRows()->doItemsLayout();
  QStyleOptionViewItem option;
  // Built the way the view builds it for painting, so the delegate works out the chip's place with
  // the same font, direction and row rectangle.
  option.initFrom(page_->reviewRows());
  option.rect = page_->reviewRows()->visualRect(duplicate);
  const QRect chip = page_->reviewDelegate()->anywayChipRect(option, duplicate);
  ASSERT_FALSE(chip.isEmpty());
  // The chip is painted, not a widget of its own, so the click goes to the viewport, whose
  // coordinates visualRect uses.
  QTest::mouseClick(page_->reviewRows()->viewport(), Qt::LeftButton, {}, chip.center());
  // importAnyway holds file rows, and the duplicate is the first person, on row 2.
  ASSERT_TRUE(waitUntil([&] { return !page_->state().planning && page_->state().importAnyway.contains(2); }));
  settleEvents();
  EXPECT_EQ(model->filter(), ImportRowFilter::duplicates);
  // The two new people and the duplicate that was let in.
  EXPECT_EQ(page_->importButton()->text(), QStringLiteral("Import 3 patients"));

  // The file numbers: on, the rest get the next numbers; off, they stay without.
  ASSERT_TRUE(page_->giveFileNumbers()->isVisibleTo(page_.get()));
  EXPECT_TRUE(page_->giveFileNumbers()->isChecked());
  page_->giveFileNumbers()->click();
  ASSERT_TRUE(waitUntil([&] { return !page_->state().planning && !page_->state().giveFileNumbers; }));
  settleEvents();
  EXPECT_EQ(page_->giveFileNumbersSubtitle()->text(),
            QStringLiteral("Patients without a file number stay without one."));
  EXPECT_FALSE(page_->giveFileNumbers()->isChecked());

  // On a narrow window the chips go on to another line, each with its whole label.
  page_->resize(360, 700);
  settleEvents();
  QSet<int> lines;
  // Only filters that have a chip are looked at. Chips on the same line share a y, so the number
  // of different values is the number of lines.
  for (const ImportRowFilter filter : kImportRowFilters)
    if (OrvaneButton* chip = page_->filterChip(filter)) {
      EXPECT_GE(chip->width(), chip->sizeHint().width()) << code(filter).toStdString();
      lines.insert(chip->mapTo(page_.get(), QPoint()).y());
    }
  EXPECT_GT(lines.size(), 1);
  // A widget cannot be made narrower than its minimum size, so a chip row that refused to wrap
  // would have kept the page wider than asked.
  EXPECT_LE(page_->width(), 360);
}

// A phone a stored patient or an earlier row has is named on the row, as
// the new patient's form stops on it; the rows are imported all the same.
TEST_F(PatientImportPageTest, APhoneAnotherPersonHasIsNamedOnTheRow) {
  choose(fileWith(QStringLiteral("first.csv"), "First name,Last name,Mobile\nOld,Holder,09121112233\n"));
  importAll();
  button(QStringLiteral("import-another-file"))->click();
  // Mina's phone is the stored one written with spaces, and Reza on row 4 has the phone of Sara on
  // row 3.
  choose(fileWith(QStringLiteral("shared.csv"),
                  "First name,Last name,Mobile\n"
                  "Mina,Rahimi,0912 111 2233\n"
                  "Sara,Ahmadi,09351112233\n"
                  "Reza,Ahmadi,09351112233\n"));
  ASSERT_TRUE(page_->filterChip(ImportRowFilter::warnings));
  page_->filterChip(ImportRowFilter::warnings)->click();
  ImportReviewModel* model = page_->reviewModel();
  // Mina and Reza are warned about. Sara comes first with her number, so her row has nothing to
  // name, and the list shows Mina at 0 and Reza at 1.
  ASSERT_EQ(model->rowCount(), 2);
  const auto linesOf = [&](int row) { return model->index(row).data(ImportReviewModel::LinesRole).toStringList(); };
  EXPECT_TRUE(linesOf(0).contains(QStringLiteral(
      "Same phone number \u20660912 111 2233\u2069 as \u2068Old Holder\u2069, under another name \u2014 both keep it")))
      << linesOf(0).join(u'|').toStdString();
  EXPECT_TRUE(linesOf(1).join(u'|').contains(u"as row 3,"));
  EXPECT_EQ(page_->importButton()->text(), QStringLiteral("Import 3 patients"));
  shootAndCheckEveryLook(
      QStringLiteral("patient_import"), QStringLiteral("review_shared_phone"), page_.get(),
      [&](bool fa, bool dark) { applyLook(page_.get(), fa, dark); },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("وارد کردن ۳ بیمار") : QStringLiteral("Import 3 patients")};
      });
  applyLook(page_.get(), true, false);
  settleEvents();
  EXPECT_TRUE(linesOf(1).contains(
      QStringLiteral("شماره تلفنش، \u2066۰۹۳۵ ۱۱۱ ۲۲۳۳\u2069، با سطر ۳ یکی است اما نامش فرق دارد؛ هر دو همین شماره را "
                     "نگه می\u200cدارند")))
      << linesOf(1).join(u'|').toStdString();
  // Catches a number put into the Persian sentence without being turned into its digits, be it the
  // phone or the row.
  EXPECT_FALSE(linesOf(1).join(u'|').contains(QRegularExpression(QStringLiteral("[0-9]"))))
      << "every number in the screen's digits: " << linesOf(1).join(u'|').toStdString();
  applyLook(page_.get(), false, false);
}

// A row's texts stand beside its status icon: from the left in English, from
// the right in Persian.
TEST_F(PatientImportPageTest, ARowsTextsStartBesideItsIcon) {
  choose(listOf(3, 1));
  QListView* rows = page_->reviewRows();
  // The nameless row is the only one shown, because the review opens on the rows that need
  // attention.
  ASSERT_EQ(rows->model()->rowCount(), 1);
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    applyLook(page_.get(), fa, false);
    settleEvents();
    rows->doItemsLayout();
    const QRect row = rows->visualRect(rows->model()->index(0, 0));
    // In a narrow row the texts could reach past the middle simply for lack of space, and the
    // halves compared below would say nothing.
    ASSERT_GT(row.width(), 300);
    const QImage picture = rows->viewport()->grab().toImage();
    // The background colour, read just under the row's top edge, where no text is drawn.
    const QRgb ground = picture.pixel(row.center().x(), row.top() + 1);
    // The ink of the row, short of the line drawn under it.
    int left = row.right(), right = row.left();
    for (int y = row.top(); y < row.bottom() - 2; ++y)
      for (int x = row.left(); x <= row.right(); ++x)
        if (picture.pixel(x, y) != ground) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_LE(left, right) << "nothing drawn";
    // In Persian even the leftmost ink has to lie in the right half; in English the rightmost has
    // to lie in the left half.
    if (fa) EXPECT_GT(left, row.center().x()) << "the texts stand far from the icon on the right";
    else EXPECT_LT(right, row.center().x()) << "the texts run far past their start";
  }
  applyLook(page_.get(), false, false);
}

TEST_F(PatientImportPageTest, DatesThatReadBothWaysAskForTheirOrder) {
  // No part of either date goes past 12, so 03/04/1990 is 3 April or March 4 and nothing in the
  // file decides it.
  choose(fileWith(QStringLiteral("dates.csv"),
                  "First name,Last name,Date of birth\nSara,Karimi,03/04/1990\n"
                  "Ali,Rad,05/06/1985\n"));
  ASSERT_FALSE(page_->state().dateOrderProven);
  ASSERT_TRUE(page_->dateOrderChoice());
  EXPECT_TRUE(page_->dateOrderChoice()->isVisibleTo(page_.get()));
  auto* monthFirst = page_->findChild<OrvaneButton*>(QStringLiteral("import-date-order-monthFirst"));
  ASSERT_TRUE(monthFirst);
  EXPECT_TRUE(monthFirst->text().startsWith(QStringLiteral("Month first"))) << monthFirst->text().toStdString();
  monthFirst->click();
  // The order is part of the state, and every birthday has to be read again with it, so the wait
  // also covers the new plan.
  ASSERT_TRUE(
      waitUntil([&] { return !page_->state().planning && page_->state().dateOrder == ImportDateOrder::monthFirst; }));
  settleEvents();
  EXPECT_EQ(page_->dateOrderChoice()->value().toInt(), int(ImportDateOrder::monthFirst));
}

TEST_F(PatientImportPageTest, TheColumnSectionRematchesAColumnAndKeepsOthersInTheNotes) {
  choose(fileWith(QStringLiteral("cols.csv"), "First name,Last name,Mobile,Colour\nSara,Karimi,09121234567,Blue\n"));
  ImportColumnsSection* section = page_->columnsSection();
  // The names were guessed: the section starts closed.
  EXPECT_FALSE(section->isOpen());
  // The pickers are made only when the section is opened, so there is none to find before that.
  EXPECT_EQ(section->picker(PatientImportField::firstName), nullptr);
  section->toggle()->click();
  ASSERT_TRUE(section->isOpen());
  QComboBox* first = section->picker(PatientImportField::firstName);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->currentData().toInt(), 0);
  // The phone's column chosen for the first name: the phone loses it, and the user is told.
  const int phoneEntry = first->findData(2);
  ASSERT_GE(phoneEntry, 0);
  first->setCurrentIndex(phoneEntry);
  // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
  // so the signal is sent by hand.
  Q_EMIT first->activated(phoneEntry);
  EXPECT_EQ(noticeText(page_.get()), importColumnTakenNotice(en(), PatientImportField::phone));
  ASSERT_TRUE(waitUntil([&] { return !page_->state().planning && page_->state().plan; }));
  settleEvents();
  // Column 2 now gives the first name and belongs to that field alone, so the phone is left
  // without a column.
  EXPECT_EQ(page_->state().mapping.value(PatientImportField::firstName), 2);
  EXPECT_FALSE(page_->state().mapping.contains(PatientImportField::phone));
  clearNotices(page_.get());

  // An unused column kept in the notes.
  QCheckBox* colour = section->noteSwitch(3);
  ASSERT_TRUE(colour);
  colour->click();
  ASSERT_TRUE(waitUntil([&] { return !page_->state().planning && page_->state().noteColumns.contains(3); }));
}

// A long file's rows end with four-digit row numbers, which stand whole
// beside the list's scroll bar at the app's smallest window, in every look.
TEST_F(PatientImportPageTest, FourDigitRowNumbersStandWholeBesideTheScrollBar) {
  page_->resize(1280, 800);
  // The header takes row 1, so the last person stands on row 1201.
  choose(listOf(1200));
  QListView* rows = page_->reviewRows();
  ASSERT_TRUE(rows);
  rows->scrollToBottom();
  shootAndCheckEveryLook(
      QStringLiteral("patient_import"), QStringLiteral("review_long"), page_.get(),
      [&](bool fa, bool dark) {
        applyLook(page_.get(), fa, dark);
        // A new look can change the height of the rows, which moves the end of the list, so it is
        // scrolled down again before measuring.
        rows->scrollToBottom();
        settleEvents();
        const QModelIndex last = rows->model()->index(rows->model()->rowCount() - 1, 0);
        // A row wider than the viewport would run under the scroll bar or need scrolling sideways,
        // and its number would be cut off.
        EXPECT_LE(rows->visualRect(last).right(), rows->viewport()->width()) << "the last row ends at the scroll bar";
        EXPECT_FALSE(rows->horizontalScrollBar()->isVisible()) << "no sideways scrolling";
      },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("وارد کردن ۱٬۲۰۰ بیمار") : QStringLiteral("Import 1,200 patients")};
      });
}

TEST_F(PatientImportPageTest, EveryStageInEveryLook) {
  // Shared by all the pictures below: the helper calls it with the language and the darkness it
  // wants next.
  const auto look = [&](bool fa, bool dark) { applyLook(page_.get(), fa, dark); };
  shootAndCheckEveryLook(QStringLiteral("patient_import"), QStringLiteral("chooser"), page_.get(), look, [](bool fa) {
    return QStringList{fa ? QStringLiteral("انتخاب فایل") : QStringLiteral("Choose a file")};
  });
  choose(listOf(3, 1));
  shootAndCheckEveryLook(QStringLiteral("patient_import"), QStringLiteral("review"), page_.get(), look, [](bool fa) {
    return QStringList{fa ? QStringLiteral("وارد کردن ۳ بیمار") : QStringLiteral("Import 3 patients")};
  });
  // The section is opened for this picture and stays open during the import that follows.
  page_->columnsSection()->toggle()->click();
  shootAndCheckEveryLook(QStringLiteral("patient_import"), QStringLiteral("review_columns"), page_.get(), look,
                         [](bool fa) {
                           return QStringList{fa ? QStringLiteral("ستون‌ها را تطبیق دهید")
                                                 : QStringLiteral("Match your columns")};
                         });
  importAll();
  shootAndCheckEveryLook(QStringLiteral("patient_import"), QStringLiteral("summary"), page_.get(), look, [](bool fa) {
    return QStringList{fa ? QStringLiteral("۳ بیمار اضافه شد") : QStringLiteral("3 patients imported")};
  });
  button(QStringLiteral("import-another-file"))->click();
  // Comes last because the chooser has to be pictured with an error this time; the first picture
  // showed it without one.
  choose(fileWith(QStringLiteral("empty.csv"), QByteArray()));
  shootAndCheckEveryLook(
      QStringLiteral("patient_import"), QStringLiteral("file_error"), page_.get(), look,
      [](bool fa) { return QStringList{fa ? QStringLiteral("انتخاب فایل") : QStringLiteral("Choose a file")}; });
}

}  // namespace
}  // namespace qiv::test
