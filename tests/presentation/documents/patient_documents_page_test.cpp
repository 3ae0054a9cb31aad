// The documents page as staff use it, offscreen over the real store and real
// files: the empty state, adding a picked file through the title and
// category sheet, the size limit, who may delete which card, delete with
// undo, opening a file on this device, and the page in English and Persian.

#include "data/patients/offline_patient_repository.h"
#include "support/chart_store_fixture.h"
#include "support/ui_test_helpers.h"

#include "data/documents/document_storage.h"
#include "data/documents/offline_patient_document_repository.h"
#include "presentation/features/documents/deleted_document_files.h"
#include "presentation/features/documents/patient_documents_page.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Answers true without starting a program, so the tests can check the exact path handed to the
// desktop, or that none was.
class RecordingDocumentOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened << path;
    return true;
  }
  QStringList opened;
};

class DocumentsPageTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    // The base goes first: the repositories below are built on its database, engine, session and
    // permissions.
    ChartStoreFixture::SetUp();
    setLanguage(false);
    docs_ = std::make_unique<OfflinePatientDocumentRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    // The row is written straight into the table. Its id is the one open() shows, and its name is
    // what the window and sheet titles are checked against.
    sql(
        QStringLiteral("INSERT INTO patients (id, clinic_id, first_name, last_name, updated_at, created_at) VALUES "
                       "('patient-1', 'clinic-1', 'Sara', 'Karimi', 0, 0);"));
    purge_ = std::make_unique<DeletedDocumentFiles>(*docs_);
    opener_ = std::make_shared<RecordingDocumentOpener>();
    // The null store means no object storage: a document with only a remote reference cannot be
    // fetched in these tests. The save target is empty as well, so no test here saves a copy.
    files_ = std::make_unique<DocumentFiles>(nullptr, opener_, DocumentFiles::SaveTarget{});
    // Writing records is always allowed, changing settings only while `settingsRight_` is set, and
    // other capabilities are denied. The flag is read at each call, so a test can grant the right
    // midway. The check is static and captures `this`, so TearDown must clear it before the
    // fixture goes.
    RecordDelete::setPermissionCheck([this](const QString& capability, bool) {
      if (capability == QStringLiteral("patientRecordsWrite")) return true;
      return capability == QStringLiteral("clinicSettingsWrite") && settingsRight_;
    });
    AccessibleNavigation::overrideForTesting(false);
  }
  void TearDown() override {
    // Dialogs still open after a failed or finished test are rejected, and events run once more,
    // while the page and its repositories still exist.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    QApplication::processEvents();
    // The order matters. The page was given bare pointers to the files, the purge and both
    // repositories, so it goes first; the purge was built on the documents repository, so it goes
    // before that.
    page_.reset();
    files_.reset();
    purge_.reset();
    docs_.reset();
    patients_.reset();
    // The permission check and the navigation override are static and would otherwise carry over
    // into the next test.
    RecordDelete::setPermissionCheck({});
    AccessibleNavigation::overrideForTesting(std::nullopt);
    QDir(DocumentStorage::folder()).removeRecursively();
    setLanguage(false);
    ChartStoreFixture::TearDown();
  }
  // Also called before the page is built and after it is gone, when `page_` is null.
  void setLanguage(bool fa, bool dark = false) { test::applyLook(page_.get(), fa, dark); }
  // Builds a fresh page for patient-1 and returns once its documents have loaded, so callers may
  // read the state's `documents` straight away. What should be listed at the start has to be saved
  // before this call.
  void open() {
    DocumentsDeps deps;
    deps.repository = docs_.get();
    deps.files = files_.get();
    deps.purge = purge_.get();
    deps.now = [] { return DateTime::now(); };
    // `picked_` is read when the page asks for a file, not when it is built, so a test sets it
    // just before the click.
    deps.pickFile = [this](QWidget*) { return picked_; };
    deps.patients = patients_.get();
    page_ = std::make_unique<PatientDocumentsPage>(QStringLiteral("patient-1"), std::move(deps));
    page_->resize(1100, 720);
    page_->show();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return page_->cubit().state().documents.has_value(); }));
  }
  // Makes a file of exactly `size` bytes without writing content, which keeps the files near the
  // size limit cheap to create. It lies in a temporary folder outside the app's own, as a file
  // picked by a user would.
  QString pickable(const QString& name, qint64 size = 64) {
    const QString path = picks_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.resize(size);
    return path;
  }
  void shoot(const QString& name) {
    test::shootEveryLook(QStringLiteral("documents"), name, page_.get(),
                         [this](bool fa, bool dark) { setLanguage(fa, dark); });
  }
  // The notice showing now (over a dialog or as a snack bar), or none.
  NoticeCard* notice() {
    // A notice over a dialog wins over the page's snack bar. One that is already closing counts as
    // gone, so the snack bar is looked at instead.
    if (NoticeCard* card = OverlayNotice::current(); card && !card->closing()) return card;
    SnackBarHost* host = SnackBarHost::of(page_->window());
    return host ? host->current() : nullptr;
  }
  // The text of the notice showing now; it is closed, so the next one shows.
  QString lastNotice() {
    // Returns an empty string when no notice shows. The message is copied before the card is
    // closed, and the events then processed let a waiting notice take its place, so two calls in a
    // row can read two notices.
    NoticeCard* card = notice();
    if (!card) return QString();
    const QString message = card->request().message;
    card->close(false);
    QApplication::processEvents();
    return message;
  }

  std::unique_ptr<OfflinePatientDocumentRepository> docs_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<DeletedDocumentFiles> purge_;
  std::shared_ptr<RecordingDocumentOpener> opener_;
  std::unique_ptr<DocumentFiles> files_;
  std::unique_ptr<PatientDocumentsPage> page_;
  QTemporaryDir picks_;
  std::optional<QString> picked_;
  // Off by default, so a test starts as staff who may write records but not change settings.
  bool settingsRight_ = false;
};

TEST_F(DocumentsPageTest, AddingAPickedFileThroughTheSheetListsItWaitingToUpload) {
  // The patient photo is stored as a document but never listed.
  runTask(docs_->saveDocument(PatientDocument{.id = QStringLiteral("avatar"),
                                              .patientId = QStringLiteral("patient-1"),
                                              .title = kAvatarDocumentTitle,
                                              .fileName = QStringLiteral("me.jpg"),
                                              .createdAt = DateTime::now()}));
  open();
  // The photo is already in the store, so this also shows that the page counts listed documents
  // and not stored ones.
  EXPECT_TRUE(page_->showsEmpty());
  EXPECT_EQ(page_->emptyState()->title(), "No documents yet.");
  shoot(QStringLiteral("empty"));

  // The page says whose documents they are.
  const auto names = [](const QString& title) { return QString(title).remove(QChar(0x2068)).remove(QChar(0x2069)); };
  // The patient's name arrives apart from the documents, so the title is waited for. names()
  // strips the two Unicode direction isolates that may surround a name, and the comparison can
  // then be written as plain text.
  ASSERT_TRUE(waitUntil([&] { return names(page_->windowTitle()) == u"Documents — Sara Karimi"; }))
      << page_->windowTitle().toStdString();
  picked_ = pickable(QStringLiteral("Scan 2024.PDF"));
  page_->emptyState()->primaryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->sheet() != nullptr; }));
  DocumentMetaSheet* sheet = page_->sheet();
  // The sheet says whose record takes the document.
  EXPECT_EQ(names(sheet->windowTitle()), u"Add document — Sara Karimi");
  EXPECT_EQ(sheet->titleField()->text(), "Scan 2024.PDF");  // the name, never the folder it came from
  EXPECT_EQ(sheet->categoryField()->currentText(), "Other");
  // The sheet stands on the theme's panel, in light as in dark.
  for (const bool dark : {true, false}) {
    // Dark comes first and light last, so the page is back in its usual look for the rest of the
    // test. The sheet must follow a change of theme while it is open.
    test::applyLook(page_.get(), false, dark);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->autoFillBackground());
    EXPECT_EQ(sheet->palette().color(QPalette::Window), OrvaneThemeX::mc(sheet).surface) << dark;
    if (dark) savePicture(sheet->grab(), testBuildDir() + QStringLiteral("/shots/documents/title_sheet_en_dark.png"));
  }
  // The spaces on both ends are deliberate: the stored title is checked without them below.
  sheet->titleField()->setText(QStringLiteral("  Referral from Dr. Nouri "));
  sheet->categoryField()->setCurrentIndex(1);
  sheet->saveButton()->click();
  // The row and the end of adding are waited for separately, since the list may show the document
  // before the page has finished its own work.
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !page_->cubit().state().adding; }));

  const QString id = page_->shownIds().first();
  // Read back from the repository instead of the page. If the id is not found, `added` keeps its
  // defaults and the checks below fail.
  PatientDocument added;
  for (const PatientDocument& d : runTask(docs_->getDocumentsForPatient(QStringLiteral("patient-1"))))
    if (d.id == id) added = d;
  EXPECT_EQ(added.title, "Referral from Dr. Nouri");
  EXPECT_EQ(added.category, DocumentCategory::referral);
  EXPECT_EQ(added.fileName, "Scan 2024.PDF");
  ASSERT_TRUE(added.localPath);
  EXPECT_TRUE(added.localPath->startsWith(DocumentStorage::folder()));
  // The stored copy gets a lowercase extension, while the document's file name keeps "PDF" as it
  // was picked.
  EXPECT_TRUE(added.localPath->endsWith(QStringLiteral(".pdf")));
  EXPECT_TRUE(QFile::exists(*added.localPath));
  EXPECT_TRUE(page_->rowOf(id)->subtitle().contains(QStringLiteral("Referral letter")));
  EXPECT_TRUE(page_->rowOf(id)->subtitle().contains(QStringLiteral("Waiting to upload")));

  // Dismissing the sheet adds nothing; a file without a dot keeps its name and goes in as "bin".
  picked_ = pickable(QStringLiteral("scan"));
  page_->addButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->sheet() != nullptr; }));
  page_->sheet()->reject();
  // Both conditions are needed: the sheet has to be gone and the page ready to add again before
  // the count is worth checking.
  ASSERT_TRUE(waitUntil([&] { return !page_->cubit().state().adding && page_->sheet() == nullptr; }));
  QApplication::processEvents();
  EXPECT_EQ(page_->shownIds().size(), 1);
  // Calls the step behind the sheet directly, with an empty title, so the file name has to serve
  // as the title.
  runTask(page_->addPicked(*picked_, DocumentMeta{QString(), DocumentCategory::other}));
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
  PatientDocument plain;
  // The store now holds three documents. Leaving out the first one added and the photo leaves the
  // one just added.
  for (const PatientDocument& d : runTask(docs_->getDocumentsForPatient(QStringLiteral("patient-1"))))
    if (d.id != id && d.title != kAvatarDocumentTitle) plain = d;
  EXPECT_EQ(plain.fileName, "scan");
  EXPECT_TRUE(plain.localPath->endsWith(QStringLiteral(".bin")));
  EXPECT_EQ(page_->rowOf(plain.id)->title(), "scan");  // an empty title shows the file name
  shoot(QStringLiteral("list"));
}

TEST_F(DocumentsPageTest, FilesAboveTwentyFiveMegabytesAreRefused) {
  open();
  // The limit itself is allowed: one byte above it is refused and leaves nothing in the store, and
  // exactly that size is accepted below.
  runTask(page_->addPicked(pickable(QStringLiteral("big.pdf"), kMaxDocumentBytes + 1),
                           DocumentMeta{QStringLiteral("Big"), DocumentCategory::other}));
  EXPECT_EQ(lastNotice(), "This file is larger than 25 MB. Choose a smaller file.");
  EXPECT_TRUE(runTask(docs_->getDocumentsForPatient(QStringLiteral("patient-1"))).isEmpty());
  // A file of the full size is really read and stored here, hence the longer wait.
  runTask(page_->addPicked(pickable(QStringLiteral("fits.pdf"), kMaxDocumentBytes),
                           DocumentMeta{QStringLiteral("Fits"), DocumentCategory::other}),
          std::chrono::seconds(20));
  EXPECT_EQ(runTask(docs_->getDocumentsForPatient(QStringLiteral("patient-1"))).size(), 1);
  // The path was never created, so this reaches the message for a file that cannot be read, which
  // differs from the one about size.
  runTask(page_->addPicked(picks_.filePath(QStringLiteral("missing.pdf")), DocumentMeta{}));
  EXPECT_EQ(lastNotice(), "Couldn't read that file. Try again, or save it to this device first.");
}

TEST_F(DocumentsPageTest, DeletingNeedsTheSettingsRightExceptForDocumentsAddedHereAndCanBeUndone) {
  // Saved through the repository before the page exists, so the page sees it as a document it did
  // not add itself.
  const QString earlier = DocumentStorage::saveBytes("%PDF", QStringLiteral("pdf"));
  runTask(docs_->saveDocument(PatientDocument{.id = QStringLiteral("earlier"),
                                              .patientId = QStringLiteral("patient-1"),
                                              .title = QStringLiteral("Insurance card"),
                                              .category = DocumentCategory::insurance,
                                              .fileName = QStringLiteral("card.pdf"),
                                              .localPath = earlier,
                                              .createdAt = DateTime::now()}));
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  // Without the settings right there is no delete button at all, not a disabled one. The document
  // added just below gets one under the same rights.
  EXPECT_EQ(page_->deleteButtonOf(QStringLiteral("earlier")), nullptr);
  runTask(page_->addPicked(pickable(QStringLiteral("new.pdf")), DocumentMeta{QStringLiteral("New"), {}}));
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
  // The order of the cards is not assumed: of the two ids, the added one is whichever is not
  // "earlier".
  const QString added = page_->shownIds().first() == u"earlier" ? page_->shownIds().last() : page_->shownIds().first();
  ASSERT_NE(page_->deleteButtonOf(added), nullptr);

  // Tapping a card on this device opens the file with the default program.
  QTest::mouseClick(page_->rowOf(QStringLiteral("earlier")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !opener_->opened.isEmpty(); }));
  // The opener gets the stored path itself, so no copy is made for a file that is already on this
  // device.
  EXPECT_EQ(opener_->opened, QStringList{earlier});

  page_->deleteButtonOf(added)->click();
  ASSERT_TRUE(waitUntil([] { return RecordDelete::openConfirmation() != nullptr; }));
  RecordDelete::openConfirmation()->findChild<QAbstractButton*>(QStringLiteral("delete"))->click();
  // The list shrinks and the notice appears as separate events, so each has its own wait. The
  // notice is tested for null first because it may not be there yet.
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds() == QStringList{QStringLiteral("earlier")}; }));
  ASSERT_TRUE(waitUntil([&] { return notice() && notice()->request().message == u"Deleted"; }));
  QTest::mouseClick(notice()->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));

  // With the settings right, the earlier document may go as well.
  settingsRight_ = true;
  // The flag is set before the page is rebuilt, so the new page draws its cards with the right in
  // place. The reset lets the old page go before open() makes its successor.
  page_.reset();
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  EXPECT_NE(page_->deleteButtonOf(QStringLiteral("earlier")), nullptr);
}

TEST_F(DocumentsPageTest, OpeningSaysWhereAFileIsAndShowsPicturesInTheViewer) {
  const auto save = [this](const QString& id, const QString& name, std::optional<QString> path,
                           std::optional<QString> url) {
    // With both `path` and `url` empty, the document is known here but its file is neither on this
    // device nor stored in the cloud.
    runTask(docs_->saveDocument(PatientDocument{.id = id,
                                                .patientId = QStringLiteral("patient-1"),
                                                .fileName = name,
                                                .localPath = std::move(path),
                                                .remoteUrl = std::move(url),
                                                .createdAt = DateTime::now()}));
  };
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const QString png = DocumentStorage::folder() + QStringLiteral("/photo.png");
  // QImage does not create folders, and no document has been saved yet in this test, so the folder
  // is made before the picture is written.
  QDir().mkpath(DocumentStorage::folder());
  picture.save(png);
  save(QStringLiteral("photo"), QStringLiteral("photo.png"), png, std::nullopt);
  // The name says picture but the bytes are none, so it still goes to the viewer and fails there.
  save(QStringLiteral("broken"), QStringLiteral("broken.jpg"), DocumentStorage::saveBytes("nope", "jpg"), std::nullopt);
  save(QStringLiteral("elsewhere"), QStringLiteral("x.pdf"), std::nullopt, std::nullopt);
  save(QStringLiteral("cloud"), QStringLiteral("y.pdf"), std::nullopt, QStringLiteral("documents/y.pdf"));
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 4; }));
  const auto docOf = [this](const QString& id) {
    // `documents` is optional and may be dereferenced only because open() waited for it. An
    // unknown id gives an empty document.
    for (const PatientDocument& d : *page_->cubit().state().documents)
      if (d.id == id) return d;
    return PatientDocument{};
  };

  runTask(page_->open(docOf(QStringLiteral("elsewhere"))));
  // lastNotice() also closes the notice, so the next check cannot read this message again.
  EXPECT_EQ(lastNotice(), "This file hasn't reached the cloud yet. It is only on the device that added it.");
  // Without object storage on this build, a cloud-only file cannot be fetched; the card stops spinning.
  runTask(page_->open(docOf(QStringLiteral("cloud"))));
  EXPECT_EQ(lastNotice(), "Couldn't open this file. Check the connection and try again.");
  // `opening` has to be cleared on failure as well as on success, or the card would go on showing
  // progress.
  EXPECT_EQ(page_->cubit().state().opening, std::nullopt);
  // Neither the file on another device nor the failed fetch got as far as the desktop.
  EXPECT_TRUE(opener_->opened.isEmpty());

  runTask(page_->open(docOf(QStringLiteral("photo"))));
  auto* viewer = page_->findChild<DocumentImageViewer*>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_FALSE(viewer->showsFailure());
  viewer->close();
  // Closed and then deleted at once, so that the findChild below can only find the viewer of the
  // broken picture.
  delete viewer;
  runTask(page_->open(docOf(QStringLiteral("broken"))));
  viewer = page_->findChild<DocumentImageViewer*>();
  ASSERT_NE(viewer, nullptr);
  // An undecodable picture still opens the viewer, which then shows the failure itself.
  EXPECT_TRUE(viewer->showsFailure());
}

}  // namespace
}  // namespace qiv::test
